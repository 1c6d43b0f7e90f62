#pragma once
// The layer editor as a user meets it: opened by the graph window's "レイヤー..." command on a
// started application, and driven through its own controls (clicks, double-clicks, typing,
// synthesised drops, menu commands).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <initializer_list>
#include <string>

#include "engine/text.h"
#include "ui/dialogs/layertable.h"
#include "ui/dialogs/materiallist.h"
#include "ui/dialogs/windowlayer.h"
#include "ui/shell/menubar.h"
#include "ui/started_app.h"

namespace lamivex::testing {

struct Layer {
    std::string name;
    double thickness;
};

// Counts how often a widget is painted.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

class EditorSession {
public:
    // The catalogue holds these four materials (and Glass is the substrate), so every layer made
    // of them simulates without a message.
    explicit EditorSession(std::initializer_list<Layer> stack = {}) : started({"Glass", "MgF2", "SiO2", "TiO2"})
    {
        for (const auto& [name, n] : {std::pair{"Glass", "1.52"}, {"MgF2", "1.38"}, {"SiO2", "1.46"}, {"TiO2", "2.35"}})
            started.materialsFolder.write(std::string(name) + ".nk", std::string("NK File ver 1.0\n") + name +
                                                                      "\n2\nwavelength,n,k\n150," + n + ",0\n1300," +
                                                                      n + ",0\nComment:\ntest material\nEOF\n");
        ws().SubstrateFileName = "Glass";
        setDocumentStack(stack);
    }

    Workspace& ws() { return started.ws; }
    MenuBar& menuBar() { return started.app->menuBar(); }

    void setDocumentStack(std::initializer_list<Layer> stack)
    {
        ws().LayerNumber = 0;
        for (const Layer& layer : stack) {
            ++ws().LayerNumber;
            ws().LayerNameOfMaterials(ws().LayerNumber) = layer.name;
            ws().LayerThickness(ws().LayerNumber) = layer.thickness;
        }
    }

    // Waits until the application counts window as the front window, which is what the menu bar
    // asks: the platform reports an activation before the application takes it in.
    static bool inFront(QWidget* window)
    {
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
    }

    bool bringGraphToFront()
    {
        started.bringGraphToFront();
        return inFront(&started.graph());
    }

    // Chooses "レイヤー..." with the graph window in front, as the user does.
    bool open()
    {
        if (!bringGraphToFront()) return false;
        menuBar().enableMenuItems();
        menuBar().item(QStringLiteral("LayerSetting"))->trigger();
        window = started.graph().findChild<WindowLayer*>(QStringLiteral("WindowLayer"));
        if (!window || !inFront(window)) return false;
        list = window->findChild<LayerTable*>(QStringLiteral("ListBox1"));
        materials = window->findChild<MaterialList*>(QStringLiteral("ListBox2"));
        applyAsYouGo = window->findChild<QCheckBox*>(QStringLiteral("CheckBoxSim"));
        if (QWidget* canvas = started.graph().findChild<QWidget*>(QStringLiteral("Canvas1")))
            canvas->installEventFilter(&canvasPaints);
        return list && materials && applyAsYouGo;
    }

    // The list row by row as "number name thickness".
    QStringList rows() const
    {
        QStringList shown;
        for (int r = 0; r < list->rowCount(); ++r)
            shown << list->cellText(r, 0) + ' ' + list->cellText(r, 1) + ' ' + list->cellText(r, 2);
        return shown;
    }

    // A stack layer by layer as "name thickness".
    static QStringList layers(const LayerStructure& stack)
    {
        QStringList shown;
        for (Integer i = 1; i <= stack.NumberOfLayers; ++i)
            shown << QString::fromStdString(stack.NameOfMaterials(i)) + ' ' +
                         QString::fromStdString(NumberText(stack.Thickness(i)));
        return shown;
    }

    QStringList documentLayers()
    {
        QStringList shown;
        for (Integer i = 1; i <= ws().LayerNumber; ++i)
            shown << QString::fromStdString(ws().LayerNameOfMaterials(i)) + ' ' +
                         QString::fromStdString(NumberText(ws().LayerThickness(i)));
        return shown;
    }

    template <typename W>
    W* control(const char* name) const
    {
        auto* found = window->findChild<W*>(QString::fromUtf8(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }

    void click(const char* name) { QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton); }

    QToolButton* arrow(const char* name) const
    {
        return control<QWidget>("UpDownArrows1")->findChild<QToolButton*>(QString::fromUtf8(name));
    }
    void clickUp() { QTest::mouseClick(arrow("Up"), Qt::LeftButton); }
    void clickDown() { QTest::mouseClick(arrow("Down"), Qt::LeftButton); }

    QPoint cellCentre(int row, int column) const
    {
        list->scrollToItem(list->item(row, column));
        return list->visualItemRect(list->item(row, column)).center();
    }

    // A user's double-click: a click, then the second press that the platform reports as a
    // double-click, and its release.
    static void doubleClick(QWidget* widget, QPoint at)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }

    // Clicks the row's number cell, which selects the row without editing anything.
    void selectRow(int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(row, 0)); }

    void doubleClickMaterial(const QString& name)
    {
        const auto found = materials->findItems(name, Qt::MatchExactly);
        if (found.isEmpty()) qFatal("no material %s", qPrintable(name));
        doubleClick(materials->viewport(), materials->visualItemRect(found.first()).center());
    }

    // Double-clicks the cell and types text over its contents; the cell stays open.
    QLineEdit* typeInCell(int row, int column, const QString& text)
    {
        doubleClick(list->viewport(), cellCentre(row, column));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor) qFatal("cell (%d, %d) did not open for editing", row, column);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }

    // Moves the focus out of the list, onto the empty part of the materials list.
    void clickElsewhere()
    {
        QTest::mouseClick(materials->viewport(), Qt::LeftButton, {}, QPoint(5, materials->viewport()->height() - 5));
    }

    void editCell(int row, int column, const QString& text)
    {
        typeInCell(row, column, text);
        clickElsewhere();
    }

    // Drags data over the layer list and drops it; true when the list took it as a copy.
    bool drop(const QMimeData& data)
    {
        QWidget* target = list->viewport();
        const QPoint at = target->rect().center();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
    }

    bool dropText(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        return drop(data);
    }

    bool enabled(const char* command)
    {
        menuBar().enableMenuItems();
        return menuBar().item(QString::fromUtf8(command))->isEnabled();
    }

    // Chooses a menu command with the editor in front; a disabled item does nothing, as in a menu.
    void command(const char* name)
    {
        menuBar().enableMenuItems();
        menuBar().item(QString::fromUtf8(name))->trigger();
    }

    // Marks the simulated spectrum so that a run that overwrites it shows.
    void markSpectrum() { ws().SimuT(1) = -1; }
    bool simulated() { return ws().SimuT(1) != -1; }

    StartedApp started;
    QPointer<WindowLayer> window;
    LayerTable* list = nullptr;
    MaterialList* materials = nullptr;
    QCheckBox* applyAsYouGo = nullptr;
    PaintCounter canvasPaints;
};

}  // namespace lamivex::testing
