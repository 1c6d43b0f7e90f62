#pragma once

#include <optional>
#include <vector>

#include "analysis/characterisation.h"
#include "ui/analysis/analysisrun.h"
#include "ui/analysis/analysiswindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace lamivex {

class App;
class IndexPlot;

// The optical constants of one film from the reference spectrum: which layer is the film, a
// dispersion model with the start, bounds and holding of each parameter, whether the thickness is
// fitted too, what is fitted, the unit and the band. "開始" runs the fit on a thread of its own while
// the graph window shows the fitted curve; "中止" stops it with the best result so far. The result
// gives each parameter with ±1σ, the strongly correlated pairs, the RMS before and after, and a plot
// of the fitted n and k beside the starting material's; "材料として保存..." writes the film into
// the user's own Materials folder. Closing puts the graph window's curve back. Not modal;
// destroyed when closed.
class WindowCharacterise : public AnalysisWindow {
    Q_OBJECT
public:
    explicit WindowCharacterise(App& app);

    // The layers and the defaults read from the document afresh (not while a fit runs).
    void reload();
    // The list of layers as the document has them, the chosen one kept where it still is.
    void followLayers();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the fit thread leaves for the window: the latest iteration.
    struct Shown {
        DispersionModel model;
        double thickness = 0;
        int iteration = 0;
        double rms = 0;
    };

    void chooseModel();
    std::optional<CharacterisationSettings> settingsFromControls();
    void start();
    void showProgress(const Shown& shown);
    void finish(CharacterisationResult result);
    void showResult();
    void previewCurve(const DispersionModel& model, double thickness);
    void dropPreview();
    void setRunning(bool running);
    void saveMaterial();

    QComboBox* layer_ = nullptr;
    QComboBox* model_ = nullptr;
    QSpinBox* terms_ = nullptr;
    QTableWidget* table_ = nullptr;
    QCheckBox* fitThickness_ = nullptr;
    QLineEdit* thicknessLower_ = nullptr;
    QLineEdit* thicknessUpper_ = nullptr;
    QCheckBox* fitT_ = nullptr;
    QCheckBox* fitR_ = nullptr;
    QRadioButton* fraction_ = nullptr;
    QRadioButton* percent_ = nullptr;
    QLabel* unitJudged_ = nullptr;  // the unit the reference spectrum was judged to be in, and why
    QLineEdit* bandFrom_ = nullptr;
    QLineEdit* bandTo_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* results_ = nullptr;
    IndexPlot* plot_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    // The stack the controls were read from; a fit's result belongs to it.
    DocumentLayers layers_;
    std::optional<FitInput> input_;
    std::optional<CharacterisationSettings> settings_;
    std::optional<CharacterisationResult> result_;

    // The curve the graph window showed before the fit drew its own, put back on closing.
    std::optional<Design> preview_;  // the design on the graph's grid, the film its own material

    AnalysisRun<Shown, CharacterisationResult> run_{
        [this](const Shown& shown) { showProgress(shown); },
        [this](CharacterisationResult result) { finish(std::move(result)); }};
};

}  // namespace lamivex
