#include "ui/shell/commandhandler.h"

namespace lamivex {

void CommandHandler::runCommand(const QString& command) const
{
    if (const auto found = actions_.find(command); found != actions_.end()) found->second();
}

void CommandHandler::registerCommand(const QString& command, std::function<void()> action)
{
    actions_[command] = std::move(action);
}

}  // namespace lamivex
