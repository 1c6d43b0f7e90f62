#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/thicknessfit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace lamivex {

class App;

// The thickness fit: a table of the layers (whether each varies, its bounds, and after a fit its
// fitted thickness and error), what to fit, the scale of the measured values, the band and the
// per-material option. "開始" runs the fit on a thread of its own while the graph window shows
// the current fitted curve; "中止" stops it with the best result so far; "適用" hands the result to
// the layer editor as one edit. Closing leaves the design as it was. Not modal; destroyed when
// closed.
class WindowFit : public QDialog {
    Q_OBJECT
public:
    explicit WindowFit(App& app);
    ~WindowFit() override;

    // The table and the defaults read from the document afresh (not while a fit runs).
    void reload();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the fit thread leaves for the window; the window looks at it at most 30 times a second.
    struct Shared {
        std::mutex mutex;
        std::optional<std::vector<double>> thickness;  // the latest iteration's, not yet shown
        int iteration = 0;
        double rms = 0;
        std::optional<FitResult> result;
    };

    FitSettings settingsFromControls() const;
    void showResult();
    void showProgress();
    void previewCurve(const std::vector<double>& thickness);
    void restoreCurve();
    void stopFit();
    void setRunning(bool running);

    void start();
    void cancelFit();
    void apply();

    App& app_;
    QTableWidget* table_ = nullptr;
    QCheckBox* fitT_ = nullptr;
    QCheckBox* fitR_ = nullptr;
    QRadioButton* fraction_ = nullptr;
    QRadioButton* percent_ = nullptr;
    QLabel* detected_ = nullptr;
    QLineEdit* bandFrom_ = nullptr;
    QLineEdit* bandTo_ = nullptr;
    QCheckBox* perMaterial_ = nullptr;
    QLabel* backSurface_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* results_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;

    // The stack the table was read from; a fit's result belongs to it.
    std::vector<std::string> materials_;
    std::vector<double> thickness_;
    std::optional<FitInput> input_;
    std::optional<FitResult> result_;

    // The curve the graph window showed before the fit drew its own, put back unless applied.
    std::vector<double> savedT_;
    std::vector<double> savedR_;
    std::optional<Design> preview_;  // the design on the graph's grid

    Shared shared_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::jthread worker_;
    QTimer poll_;
};

}  // namespace lamivex
