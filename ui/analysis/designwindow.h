#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/targetdesign.h"
#include "ui/analysis/analysisrun.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/graphs/toleranceband.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace lamivex {

class App;
class MeritPlot;

// Design to targets: a table of targets (kept in target files), the method (refinement of the
// present layers or needle synthesis), the layers that may vary, the materials needles may take and
// the limits. "開始" runs on a thread of its own while the graph window shows the targets and the
// current design's curve over the document's; "中止" keeps the best design so far; "適用" hands it to
// the layer editor as one edit. "キャンセル" changes nothing. Not modal; destroyed when closed.
class DesignWindow : public AnalysisWindow {
    Q_OBJECT
public:
    explicit DesignWindow(App& app);

    // The layers and the materials read from the document afresh (not while a run goes on).
    void reload();

    // The layer table, the needle materials and the unit of the targets as the document has them,
    // leaving the last result as it is.
    void followLayers();

    bool mayClose() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the run's thread leaves for the window.
    struct Shown {
        std::vector<DesignLayer> layers;  // the latest better design
        std::vector<double> merits;       // one for each better design so far
        int step = 0;                     // of the synthesis, as its result counts them
        int iterations = 0;               // of the refinements
    };

    // A row of the target table as a line of a target file.
    std::string rowLine(int row) const;
    // The targets of the table, or a message naming the row that is wrong.
    std::optional<std::vector<Target>> targetsFromTable();
    void showTargets(const std::vector<Target>& targets);
    // The target values in the unit of the graph's reference data, fraction or %, as the fit shows
    // its differences (a target file always holds fractions); the table follows it when reloaded,
    // shown, or brought to the front.
    void followValueUnit();
    double valueUnit() const { return valuesInPercent_ ? 100 : 1; }
    // The table into the session's targets, which a window opened later shows again.
    void keepTargets(bool saved);
    void restoreKeptTargets();
    void targetsChanged();
    void addTarget();
    void deleteTargets();
    void openTargets();
    void saveTargets();
    void showOverlay(const std::vector<DesignLayer>* layers);

    void start();
    void apply();
    void showProgress(const Shown& shown);
    void finish(DesignResult result);
    void setRunning(bool running);

    QTableWidget* targets_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QTableWidget* layers_ = nullptr;
    QRadioButton* refine_ = nullptr;
    QRadioButton* needle_ = nullptr;
    QListWidget* candidates_ = nullptr;
    QLineEdit* minThickness_ = nullptr;
    QLineEdit* maxTotal_ = nullptr;
    QLineEdit* maxLayers_ = nullptr;
    QCheckBox* thickStart_ = nullptr;
    QComboBox* thickMaterial_ = nullptr;
    QLineEdit* thickOptical_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* results_ = nullptr;
    MeritPlot* meritPlot_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;

    bool valuesInPercent_ = false;  // the unit of the target table's values
    // The stack the layer table was read from; a run's result belongs to it.
    DocumentLayers stack_;
    // The document a run's result was made for; it may be applied only while the document has it.
    SpectrumInputs designedFor_;
    std::optional<DesignProblem> problem_;
    std::optional<DesignProblem> preview_;  // the same materials on the graph's grid
    std::optional<DesignResult> result_;

    AnalysisRun<Shown, DesignResult> run_{[this](const Shown& shown) { showProgress(shown); },
                                          [this](DesignResult result) { finish(std::move(result)); }};
};

}  // namespace lamivex
