#pragma once

#include <QMainWindow>
#include <array>
#include <string>
#include <vector>

#include "engine/userio.h"
#include "engine/workspace.h"
#include "ui/shell/commandhandler.h"

class QCheckBox;
class QListWidgetItem;
class QRadioButton;

namespace lamivex {

class AnchoredPanel;
class App;
class LayerTable;
class MaterialList;

// One stack of layers held apart from the document: layer j (1 to NumberOfLayers) at index j,
// as in the document's own tables. Copying a record copies the whole stack.
struct LayerStructure {
    Integer NumberOfLayers = 0;
    Table<std::string, 999> NameOfMaterials;
    Table<double, 999> Thickness;
};

// The layer editor: the stack as an editable list (ListBox1), the materials catalogue to add from
// (ListBox2), thickness steps for the selected layer, and one level of undo. While CheckBoxSim is
// checked every edit goes into the document at once and the spectrum is simulated again;
// otherwise the document's stack is written when the editor is closed with "閉じる".
class WindowLayer : public QMainWindow, public CommandHandler {
    Q_OBJECT
public:
    explicit WindowLayer(App& app);
    ~WindowLayer() override;

    // The list shows the document's stack.
    void ShowLayer();
    // InitialLayer and NowLayer take the document's stack.
    void BackupInitialLayer();
    // NowLayer takes the list; while CheckBoxSim is checked so does the document, which is then
    // simulated (building a grid first when there is none) and repainted.
    void UpdateLayer();
    // The editor starts over from the document's stack, as after a layer file has been opened.
    void LoadNewLayer();
    // New thicknesses for every layer from outside the editor (a fit's result), as one edit that
    // undo takes back. The document takes them and is simulated again whether or not CheckBoxSim
    // is checked.
    void ApplyThicknesses(const std::vector<double>& thickness);
    // A whole new stack from outside the editor (a design run's result), the same way: one edit,
    // however many layers it adds or removes.
    void ApplyStack(const LayerStructure& stack);

    // The stack when the editor opened or was last reloaded ("キャンセル" writes it back).
    const LayerStructure& InitialLayer() const { return initialLayer_; }
    // The stack as UpdateLayer last read it from the list; committed cells are compared with it.
    const LayerStructure& NowLayer() const { return nowLayer_; }
    // NowLayer as it was before the last undoable edit; undo rebuilds the list from it.
    const LayerStructure& BeforeLayer() const { return beforeLayer_; }
    // An edit that undo can take back has been made.
    bool ChangeLayer() const { return changeLayer_; }

    void enableMenuItems(MenuBar& menu) override;

protected:
    // The close box writes nothing further into the document, not even a cell still being edited.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(AnchoredPanel* content);
    void fillList(const LayerStructure& stack);
    LayerStructure readList();
    void applyToDocument(const LayerStructure& stack);
    // The list as it now stands becomes the document's stack as one undoable edit, simulated at once.
    void commitOutsideEdit();
    void simulateDocument();
    bool roomForAnotherLayer();
    void placeNewLayer(int row, const QString& material);
    bool showThicknessAsStored(int row, const QString& before);
    void stepThickness(int direction);

    void ListBox1_DropObject(const QString& text);
    void ListBox2_DoubleClick(QListWidgetItem* material);
    void ListBox1_CellTextChange();
    void ListBox1_CellLostFocus(int row, int column, const QString& before);
    void CheckBoxSim_Action(bool checked);
    void PushButton2_Action();
    void PushButton3_Action();
    void PushButton4_Action();
    void EditUndo_Action();
    void EditCut_Action();
    void MaterialDatabase_Action();

    App& app_;
    Workspace& ws_;
    UserIO& io_;
    LayerTable* layerList_ = nullptr;          // ListBox1
    MaterialList* materialList_ = nullptr;     // ListBox2
    QCheckBox* applyAsYouGo_ = nullptr;        // CheckBoxSim
    std::array<QRadioButton*, 4> stepButtons_{};  // RadioButton1 … RadioButton4, dstep 1 … 4
    LayerStructure initialLayer_;
    LayerStructure nowLayer_;
    LayerStructure beforeLayer_;
    bool changeLayer_ = false;
    bool closing_ = false;
};

}  // namespace lamivex
