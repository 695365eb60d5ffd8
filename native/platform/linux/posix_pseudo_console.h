// Pseudo consoles on the POSIX pty. The master is non-blocking: input goes through a bounded queue drained
// by a writer thread, so a shell that does not read never blocks the caller; output ends when the slave
// side is closed or when the shell itself has ended (background jobs may keep the slave open), after
// what was already written has been read.
#pragma once

#include <cstddef>
#include <memory>

#include "native/terminal/pseudo_console.h"

namespace orv::platform::posix {

// Input bytes a session may hold before they reach the shell; a write beyond it is refused whole.
inline constexpr std::size_t kConsoleInputQueueLimit = std::size_t{1} << 20;

std::shared_ptr<terminal::PseudoConsoleSystem> make_posix_pseudo_consoles();

}  // namespace orv::platform::posix
