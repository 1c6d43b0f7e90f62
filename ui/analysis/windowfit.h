#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/thicknessfit.h"
#include "ui/analysis/analysisrun.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/graphs/toleranceband.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace lamivex {

class App;

// The thickness fit: a table of the layers (whether each varies, its bounds, and after a fit its
// fitted thickness and error), what to fit, the band and the per-material option, with the unit of
// the measured values, the back surface and the light shown as the document has them. "開始" runs
// the fit on a thread of its own while the graph window shows the current fitted curve as a curve
// of its own; "中止" stops it with the best result so far; "適用" hands the result to the layer
// editor as one edit. The window follows the document while it is open. Closing, Esc and
// "キャンセル" leave the design as it was (asking first when a result was not applied). Not modal;
// destroyed when closed.
class WindowFit : public AnalysisWindow {
    Q_OBJECT
public:
    explicit WindowFit(App& app);

    // Brings the window in line with the document at once: the table, the labels and the defaults
    // of whatever no longer applies (not while a fit runs).
    void follow();

    // The report of the last fit as text: the table, the RMS, the iterations and every note.
    QString reportText() const;

    bool mayClose() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the fit thread leaves for the window: the latest iteration.
    struct Shown {
        std::vector<double> thickness;
        int iteration = 0;
        double rms = 0;
    };

    // The document as far as the window shows it: when it changes, the window follows.
    struct Followed {
        SpectrumInputs spectrum;
        // The bits of wavelength, T and R of every measured row, so that a cell holding no number
        // compares equal to itself.
        std::vector<std::uint64_t> reference;
        bool percent = false;
        bool operator==(const Followed&) const = default;
    };
    Followed followedOfDocument() const;

    // The settings in the controls, or the message naming the field that does not read as a number.
    std::optional<FitSettings> settingsFromControls(std::string& problem) const;
    void showResult();
    void clearResult();
    void showProgress(const Shown& shown);
    void finish(FitResult result);
    void previewCurve(const std::vector<double>& thickness);
    void setRunning(bool running);
    bool resultPending() const { return result_ && !applied_ && result_->end != FitEnd::Failed && result_->end != FitEnd::NotANumber; }

    void start();
    void apply();
    void copyReport();
    void saveReport();

    QTableWidget* table_ = nullptr;
    QCheckBox* fitT_ = nullptr;
    QCheckBox* fitR_ = nullptr;
    QLabel* unit_ = nullptr;
    QLineEdit* bandFrom_ = nullptr;
    QLineEdit* bandTo_ = nullptr;
    QCheckBox* perMaterial_ = nullptr;
    QLabel* backSurface_ = nullptr;
    QLabel* light_ = nullptr;
    QLabel* held_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* results_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    Followed followed_;
    // The document a fit started from; its result may be applied only while the document has it.
    Followed fittedFrom_;
    std::optional<FitInput> input_;
    std::optional<FitResult> result_;
    bool applied_ = false;

    std::optional<Design> preview_;  // the design on the graph's grid, for the curve it shows

    AnalysisRun<Shown, FitResult> run_{[this](const Shown& shown) { showProgress(shown); },
                                       [this](FitResult result) { finish(std::move(result)); }};
};

}  // namespace lamivex
