#pragma once

#include <optional>

#include "analysis/tolerance.h"
#include "analysis/tolerancetable.h"
#include "ui/analysis/analysisrun.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/graphs/toleranceband.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace lamivex {

// The tolerance analysis of the document's design on the present grid: the thickness scatter per
// material, the number of trials and the seed, an optional target for the yield. Starting runs the
// trials in the background; the result goes to the graph window as a band and can be written to a
// file. Destroyed when closed, which stops a run.
class WindowTolerance : public AnalysisWindow {
    Q_OBJECT
public:
    explicit WindowTolerance(App& app);

private:
    // A row for each material of the stack not listed yet.
    void fillMaterials();
    std::optional<ToleranceSettings> readSettings() const;
    void start();
    void showProgress(double done);
    void finish(std::optional<ToleranceResult> outcome);
    void exportBand();
    void showRunning(bool running);
    // The last result goes, with a line that says so, once the document is no longer the one it
    // was computed for.
    void forgetChangedResult();

    QLineEdit* sigmaForAll_ = nullptr;
    QRadioButton* percent_ = nullptr;
    QTableWidget* materials_ = nullptr;
    QLineEdit* trials_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QGroupBox* target_ = nullptr;
    QLineEdit* targetFrom_ = nullptr;
    QLineEdit* targetTo_ = nullptr;
    QComboBox* targetQuantity_ = nullptr;
    QLineEdit* targetValue_ = nullptr;
    QComboBox* targetBound_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* outcomeText_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* export_ = nullptr;

    SpectrumInputs origin_;                 // the document the running analysis was started on
    std::optional<ToleranceResult> result_;   // the last finished run's, for the export
    ToleranceRecord record_;                  // what made the last run, written with its export
    // What the run shows is the fraction of it done; a run stopped has no result.
    AnalysisRun<double, std::optional<ToleranceResult>> run_{
        [this](double done) { showProgress(done); },
        [this](std::optional<ToleranceResult> outcome) { finish(std::move(outcome)); }};
};

}  // namespace lamivex
