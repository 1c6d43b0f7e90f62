#pragma once

#include <QString>
#include <functional>
#include <map>

namespace lamivex {

class MenuBar;

// What the application and each window with the menu bar provide: actions registered under
// command names (the names of the menu items) and a rule that enables the items it cares about.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;

    // Runs the action registered under command, if any. No action consumes a command, so the menu
    // bar always goes on to the application's action as well.
    void runCommand(const QString& command) const;

    // Called with every item disabled except the quit item (and, for a window, after the
    // application's rule): enable what this handler allows.
    virtual void enableMenuItems(MenuBar& menu) = 0;

protected:
    void registerCommand(const QString& command, std::function<void()> action);

private:
    std::map<QString, std::function<void()>> actions_;
};

}  // namespace lamivex
