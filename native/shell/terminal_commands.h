// The five terminal commands on the command registry, with their arguments converted by key before they run.
#pragma once

#include <memory>

#include "native/base/command_bus.h"
#include "native/terminal/ide_terminal_manager.h"

namespace orv::shell {

void register_terminal_commands(base::CommandRegistry& registry, std::shared_ptr<terminal::IdeTerminalManager> manager);

}  // namespace orv::shell
