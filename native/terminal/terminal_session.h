// One open terminal session: its console, the shell's keyboard and process, and its output on the way to the
// pages.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "native/platform/pseudo_console.h"
#include "native/terminal/output_backlog.h"
#include "native/terminal/poisonable_mutex.h"

namespace orv::terminal {

// The output a session may have on its way to the pages before its output thread stops reading the shell:
// several of the page's writes to its emulator, so that the page is never starved between them (a smaller
// bound, 4 MiB, gave about a sixth less throughput in the terminal bench).
inline constexpr std::size_t kTerminalUntakenLimit = 16 * 1024 * 1024;
// How long ending one session's processes may take (hang-up, then terminate, then kill).
inline constexpr std::chrono::milliseconds kSessionEndLimit = std::chrono::seconds(5);

struct TerminalSession {
  std::unique_ptr<platform::PseudoConsole> console;
  PoisonableMutex<std::unique_ptr<platform::ConsoleWriter>> writer;
  PoisonableMutex<std::unique_ptr<platform::ConsoleChild>> child;
  // Shared with the output thread, which waits on it; released when the session ends.
  std::shared_ptr<OutputBacklog> backlog = std::make_shared<OutputBacklog>(kTerminalUntakenLimit);

  TerminalSession(std::unique_ptr<platform::PseudoConsole> console_in,
                  std::unique_ptr<platform::ConsoleWriter> writer_in, std::unique_ptr<platform::ConsoleChild> child_in)
      : console(std::move(console_in)), writer(std::move(writer_in)), child(std::move(child_in)) {}
  ~TerminalSession() { backlog->release(); }
};

}  // namespace orv::terminal
