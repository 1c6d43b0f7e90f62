#pragma once

#include <QMainWindow>
#include <QPointer>
#include <optional>

#include "engine/measurement.h"
#include "engine/userio.h"
#include "engine/workspace.h"
#include "ui/graphs/axisfields.h"
#include "ui/graphs/analysiscurve.h"
#include "ui/graphs/designoverlay.h"
#include "ui/graphs/toleranceband.h"
#include "ui/graphs/graphpicture.h"
#include "ui/shell/commandhandler.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lamivex {

class App;
class Canvas;
class PlotNavigator;
class SavePrompt;
class WindowCal;
class WindowDatabase;
class WindowFit;
class WindowLayer;
class WindowOutput;
class WindowTolerance;

// The main window: the spectrum plot (Canvas1) beside a side panel with the curve check boxes,
// the axis-range fields and the pointer readout. It carries most menu commands. It shows only what
// the workspace holds; every change goes into the workspace, followed by a repaint.
class GraphWindow : public QMainWindow, public CommandHandler {
    Q_OBJECT
public:
    explicit GraphWindow(App& app);
    ~GraphWindow() override;

    // Paints Canvas1 at once and brings the colour window up to date, for the code that has just
    // run the simulation.
    void refreshCanvas();

    // The X axis takes the range of a new simulation. A zoom in force ends on both axes: Y goes
    // back to where it was before the zoom.
    void showNewRange(double start, double end);

    // Lays band behind the simulated curves until the document no longer has the design and grid
    // described by origin.
    void showToleranceBand(ToleranceResult band, SpectrumInputs origin);

    // Lays an analysis's curve over the document's spectra until it is replaced or cleared (nothing).
    void showAnalysisCurve(std::optional<AnalysisCurve> curve);
    const std::optional<AnalysisCurve>& analysisCurve() const { return analysisCurve_; }
    // Draws a design run's targets and curve over the plot, with a box to hide them; none takes them away.
    void showDesignOverlay(std::optional<DesignOverlay> overlay);

    // Shows the optical-constants window WindowDatabase (the layer editor's command uses it too).
    void showOpticalConstantsWindow();

    // Shows the layer editor, opening it on the document's stack when it is not open.
    WindowLayer& showLayerEditor();

    void enableMenuItems(MenuBar& menu) override;

protected:
    // The program is ending: offers to save unsaved layer changes, and refuses when the user
    // cancels or the save does not succeed.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPanel(QWidget* panel);
    void Draw(QPainter& painter);
    // The plot on any painter, at size in pixels, as the canvas shows it; false when only the
    // prompt for a substrate was painted.
    bool paintPlot(QPainter& painter, QSize size, const SpectrumDifferences& differences) const;
    // The plot as the pictures of it are painted.
    GraphPainter plotPainter() const;
    // The differences the plot shows: those of T and of R while 差分 and both their boxes are on.
    SpectrumDifferences shownDifferences() const;
    void showRms(const SpectrumDifferences& differences);
    void bringPanelInLine();
    void showPointerReadout(QPointF position);
    void followCheckBox(QCheckBox* box, bool& shown);
    bool offerToSaveBeforeOpening();

    void FileLayerOpen_Action();
    void FileSave_Action();
    void FileSaveb_Action();
    void FileOpen_Action();
    void ReferencePercent_Action();
    void DataOutput_Action();
    void SelSubstrate_Action();
    void LayerSetting_Action();
    void CalGo_Action();
    void CalFit_Action();
    void MaterialDatabase_Action();
    void ToleranceAnalysis_Action();
    void GraphImageSave_Action();
    void GraphPrint_Action();
    void EditCopy_Action();
    void reloadLayerEditor();

    App& app_;
    Workspace& ws_;
    UserIO& io_;
    Canvas* canvas_ = nullptr;
    QCheckBox* simulatedT_ = nullptr;   // CheckBox5
    QCheckBox* simulatedR_ = nullptr;   // CheckBox3
    QCheckBox* measuredT_ = nullptr;    // CheckBox1
    QCheckBox* measuredR_ = nullptr;    // CheckBox2
    QLabel* backSurface_ = nullptr;     // Label1
    AxisFields axisFields_{};
    QLineEdit* readoutX_ = nullptr;     // EditFieldX
    QLineEdit* readoutY_ = nullptr;     // EditFieldY
    QCheckBox* difference_ = nullptr;   // CheckBox6
    QLabel* rmsT_ = nullptr;            // Label2
    QLabel* rmsR_ = nullptr;            // Label3
    bool showDifference_ = false;
    PlotNavigator* navigator_ = nullptr;
    QCheckBox* toleranceShown_ = nullptr;  // shown while there is a band
    // Forgetting a band that no longer belongs to the document changes nothing a caller sees.
    mutable ToleranceBand toleranceBand_;
    std::optional<AnalysisCurve> analysisCurve_;
    QCheckBox* designShown_ = nullptr;  // shown while a design run has an overlay
    std::optional<DesignOverlay> designOverlay_;
    QPointer<SavePrompt> fileSavePrompt_;
    QPointer<SavePrompt> quitPrompt_;
    QPointer<WindowCal> windowCal_;
    QPointer<WindowDatabase> windowDatabase_;
    QPointer<WindowFit> windowFit_;
    QPointer<WindowLayer> windowLayer_;
    QPointer<WindowOutput> windowOutput_;
    QPointer<WindowTolerance> windowTolerance_;
};

}  // namespace lamivex
