// The five terminal commands on the command registry. Arguments are taken by their camelCase keys and
// converted strictly before a command runs; a missing or mistyped argument is answered with an error that
// names the command and the key.
#pragma once

#include <memory>

#include "native/platform/bridge.h"
#include "native/terminal/ide_terminal_manager.h"

namespace orv::terminal {

void register_terminal_commands(platform::CommandRegistry& registry, std::shared_ptr<IdeTerminalManager> manager);

}  // namespace orv::terminal
