#pragma once

#include <QMainWindow>
#include <QPointer>
#include <optional>

#include "engine/measurement.h"
#include "engine/userio.h"
#include "engine/workspace.h"
#include "ui/graphs/axisfields.h"
#include "ui/graphs/overlay.h"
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

    // Lays an overlay over the document's spectra for owner, in place of the one owner laid before;
    // nothing takes it away. While an overlay has targets, a box beside the plot hides those that do.
    void showOverlay(const QObject* owner, std::optional<Overlay> overlay);
    // What owner has laid over the plot, if anything.
    const Overlay* overlayOf(const QObject* owner) const;

    // Shows the optical-constants window WindowDatabase (the layer editor's command uses it too).
    void showOpticalConstantsWindow();

    // Shows the layer editor, opening it on the document's stack when it is not open.
    WindowLayer& showLayerEditor();

    void enableMenuItems(MenuBar& menu) override;

    // Whether the program may end: offers to save unsaved layer changes, and refuses when the user
    // cancels or the save does not succeed.
    bool mayQuit();

protected:
    // Only the program's end closes the graph window.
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
    // The name the save prompts give the document.
    QString documentName() const;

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
    QCheckBox* targetsShown_ = nullptr;  // shown while an overlay has targets
    std::vector<std::pair<const QObject*, Overlay>> overlays_;  // by their owners, oldest first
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
