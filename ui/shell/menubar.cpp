#include "ui/shell/menubar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <vector>

#include "ui/shell/commandhandler.h"

namespace lamivex {

namespace {

struct ItemEntry {
    const char* name;
    const char* caption;   // "-" for a separator line
    Qt::Key commandKey;    // taken with Ctrl; Qt::Key_unknown for none
    bool checkable = false;
};

struct MenuEntry {
    const char* name;
    const char* caption;
    std::vector<ItemEntry> items;
};

// The desktop has no application menu, so the About item sits in the help menu at the end, below
// the documents.
const std::vector<MenuEntry>& menuEntries()
{
    static const std::vector<MenuEntry> specs = {
        {"UntitledMenu10", "ファイル",
         {{"FileLayerOpen", "レイヤーを開く...", Qt::Key_O},
          {"FileSave", "レイヤーの保存", Qt::Key_S},
          {"FileSaveb", "レイヤーを別名で保存...", Qt::Key_unknown},
          {"FileOpen", "参照データを開く...", Qt::Key_unknown},
          {"ReferencePercent", "参照データはパーセント", Qt::Key_unknown, true},
          {"DataOutput", "データの書き出し...", Qt::Key_unknown},
          {"GraphImageSave", "グラフを画像で保存...", Qt::Key_unknown},
          {"GraphPrint", "印刷...", Qt::Key_unknown},
          {"FileQuit", "終了", Qt::Key_Q}}},
        {"UntitledMenu7", "編集",
         {{"EditUndo", "取り消し", Qt::Key_Z},
          {"UntitledMenu9", "-", Qt::Key_unknown},
          {"EditCut", "カット", Qt::Key_X},
          {"EditCopy", "コピー", Qt::Key_C},
          {"EditPaste", "ペースト", Qt::Key_V},
          {"EditClear", "クリア", Qt::Key_unknown}}},
        {"ViewMenu", "表示",
         {{"ViewRangeRestore", "表示範囲を戻す", Qt::Key_unknown},
          {"ViewAntialias", "アンチエイリアス", Qt::Key_unknown, true}}},
        {"UntitledMenu5", "光学素子",
         {{"SelSubstrate", "基板...", Qt::Key_B}, {"LayerSetting", "レイヤー...", Qt::Key_L}}},
        {"UntitledMenu3", "シミュレーション",
         {{"CalGo", "実行...", Qt::Key_G},
          {"CalFit", "測定データにフィット...", Qt::Key_F},
          {"CalCharacterise", "光学定数の推定...", Qt::Key_N},
          {"ColourWindow", "色...", Qt::Key_K},
          {"ToleranceAnalysis", "公差解析...", Qt::Key_T},
          {"DesignWindow", "設計最適化...", Qt::Key_D},
          {"StackWindow", "スタック解析...", Qt::Key_unknown}}},
        {"UntitledMenu1", "ウインドウ",
         {{"SimulationGraph", "シミュレーショングラフ", Qt::Key_unknown},
          {"MaterialDatabase", "光学定数グラフ", Qt::Key_unknown},
          {"WindowListSeparator", "-", Qt::Key_unknown},
          {"WindowListFit", "測定データにフィット", Qt::Key_unknown},
          {"WindowListColour", "色", Qt::Key_unknown},
          {"WindowListTolerance", "公差解析", Qt::Key_unknown},
          {"WindowListDesign", "設計最適化", Qt::Key_unknown},
          {"WindowListCharacterise", "光学定数の推定", Qt::Key_unknown},
          {"WindowListStack", "スタック解析", Qt::Key_unknown}}},
        {"UntitledMenu0", "ヘルプ",
         {{"HelpReadme", "説明書 (README) を開く", Qt::Key_unknown},
          {"HelpExamples", "サンプルのフォルダを開く", Qt::Key_unknown},
          {"HelpSeparator", "-", Qt::Key_unknown},
          {"AppleAbout", "Lamivex について...", Qt::Key_unknown}}},
    };
    return specs;
}

bool isSeparator(const ItemEntry& entry)
{
    return QString::fromUtf8(entry.caption) == QStringLiteral("-");
}

}  // namespace

MenuBar::MenuBar(CommandHandler& application) : application_(application)
{
    for (const MenuEntry& menu : menuEntries()) {
        for (const ItemEntry& entry : menu.items) {
            const QString name = QString::fromUtf8(entry.name);
            auto* action = new QAction(this);
            action->setObjectName(name);
            if (isSeparator(entry)) {
                action->setSeparator(true);  // without text, which a menu would draw beside the line
                continue;
            }
            action->setText(QString::fromUtf8(entry.caption));
            if (entry.commandKey != Qt::Key_unknown) action->setShortcut(QKeySequence(Qt::CTRL | entry.commandKey));
            action->setCheckable(entry.checkable);
            action->setEnabled(false);
            items_[name] = action;
        }
    }
    quitItem_ = items_.at(QStringLiteral("FileQuit"));
    quitItem_->setMenuRole(QAction::QuitRole);
    quitItem_->setEnabled(true);
    items_.at(QStringLiteral("AppleAbout"))->setMenuRole(QAction::AboutRole);

    for (const auto& [name, action] : items_) {
        if (action == quitItem_) continue;
        connect(action, &QAction::triggered, this, [this, command = name] { dispatch(command); });
    }
    // Quitting asks every window to close; a window that refuses (the graph window's save
    // prompt answered "Cancel") keeps the program running.
    connect(quitItem_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    qApp->installEventFilter(this);
}

QAction* MenuBar::item(const QString& name) const
{
    return items_.at(name);
}

void MenuBar::attachTo(QMainWindow& window)
{
    for (const MenuEntry& entry : menuEntries()) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(entry.caption));
        menu->setObjectName(QString::fromUtf8(entry.name));
        for (const ItemEntry& itemEntry : entry.items)
            menu->addAction(findChild<QAction*>(QString::fromUtf8(itemEntry.name), Qt::FindDirectChildrenOnly));
        connect(menu, &QMenu::aboutToShow, this, &MenuBar::enableMenuItems);
    }
}

void MenuBar::enableMenuItems()
{
    for (const auto& [name, action] : items_) action->setEnabled(action == quitItem_);
    application_.enableMenuItems(*this);
    if (auto* front = dynamic_cast<CommandHandler*>(QApplication::activeWindow())) front->enableMenuItems(*this);
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut is matched against the items' enabled state right after this event, so the
    // rules must have seen the current state of the document by then.
    if (event->type() == QEvent::ShortcutOverride) enableMenuItems();
    return QObject::eventFilter(watched, event);
}

void MenuBar::dispatch(const QString& command)
{
    if (auto* front = dynamic_cast<CommandHandler*>(QApplication::activeWindow())) front->runCommand(command);
    application_.runCommand(command);
}

}  // namespace lamivex
