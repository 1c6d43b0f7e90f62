#pragma once

#include <QObject>
#include <QString>
#include <map>

class QAction;
class QMainWindow;

namespace lamivex {

class CommandHandler;

// The program's one menu bar. Every item is a command named like the item; the items are shared
// by every window that shows the menu bar, so their enabled state and shortcuts are the same
// everywhere. Choosing an item runs the front window's action for it, then the application's.
class MenuBar : public QObject {
    Q_OBJECT
public:
    explicit MenuBar(CommandHandler& application);

    // The item named name (a command name such as "CalGo"); the name must exist.
    QAction* item(const QString& name) const;

    // Gives window the menu bar. A window that has it takes part in enabling and shortcuts.
    void attachTo(QMainWindow& window);

    // Disables every item but the quit item, then lets the application's rule and the front
    // window's rule enable theirs. Runs before a menu opens and before a shortcut acts; any code
    // that changes what the rules read may call it.
    void enableMenuItems();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dispatch(const QString& command);

    CommandHandler& application_;
    std::map<QString, QAction*> items_;
    QAction* quitItem_ = nullptr;
};

}  // namespace lamivex
