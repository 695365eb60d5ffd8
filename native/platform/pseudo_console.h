// What terminal sessions need of the platform's pseudo consoles. The Linux implementation sits on the POSIX
// pty (platform/linux); tests may pass their own. Error texts are the one-line cause of the failing
// operation; the session manager puts its own prefix in front.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "native/base/result.h"

namespace orv::platform {

struct ConsoleSize {
  std::uint16_t rows = 24;
  std::uint16_t cols = 80;
};

// A program started on a console's terminal end, by argument vector (never through a command line).
struct ShellCommand {
  std::string program;  // a full path, or a bare name looked up through the search path of the new environment
  std::vector<std::string> args;
  std::filesystem::path cwd;
};

// The shell's process. Used by one owner at a time.
class ConsoleChild {
 public:
  virtual ~ConsoleChild() = default;
  // Asks the process to end now. An ended process is no error.
  virtual Result<void> kill() = 0;
  // Ends every process of the shell's terminal session, background jobs too, also after the shell itself has
  // ended: a hang-up first, then a request to terminate, then a forced end, all within `limit`. Call it before
  // the console closes. By default: kill().
  virtual Result<void> end_session([[maybe_unused]] std::chrono::milliseconds limit) { return kill(); }
  // Sends every process of the shell's terminal session the hang-up that end_session starts with, without
  // waiting for anything, so that many sessions can be ended side by side; end_session follows. By default:
  // nothing.
  virtual void hang_up() {}
  // The exit code once the process has ended, nothing while it runs; does not block.
  virtual Result<std::optional<std::uint32_t>> try_wait() = 0;
  // Blocks until the process has ended and gives its exit code.
  virtual Result<std::uint32_t> wait() = 0;
};

// The console's output. Used by one thread.
class ConsoleReader {
 public:
  virtual ~ConsoleReader() = default;
  // Blocks until output is there and copies up to buffer.size() bytes; 0 means the output has ended.
  virtual Result<std::size_t> read(std::span<std::byte> buffer) = 0;
};

// The console's input (the shell's keyboard).
class ConsoleWriter {
 public:
  virtual ~ConsoleWriter() = default;
  virtual Result<void> write_all(std::span<const std::byte> bytes) = 0;
  virtual Result<void> flush() = 0;
};

class PseudoConsole {
 public:
  virtual ~PseudoConsole() = default;
  virtual Result<void> resize(ConsoleSize size) = 0;
  // Starts the command on the terminal end. At most once per console.
  virtual Result<std::unique_ptr<ConsoleChild>> spawn(const ShellCommand& command) = 0;
  virtual Result<std::unique_ptr<ConsoleReader>> take_reader() = 0;
  virtual Result<std::unique_ptr<ConsoleWriter>> take_writer() = 0;
};

class PseudoConsoleSystem {
 public:
  virtual ~PseudoConsoleSystem() = default;
  virtual Result<std::unique_ptr<PseudoConsole>> open(ConsoleSize size) = 0;
};

// The pseudo consoles of the platform the program was built for (implemented under platform/<system>/).
// On Linux: the POSIX pty. Input goes through a queue of at most 1 MiB per session, drained by a writer of
// its own, so a shell that does not read never blocks the caller; a write that would pass the limit is
// refused whole with "input queue full". Output ends when the terminal is closed on the shell's side or
// when the shell itself has ended (background jobs may keep the terminal open), after what the terminal
// already holds has been read. Each shell runs under the process tree guard (`tree_guard_program`, a program
// started with the guard's argument; by default the guard built into the program), so that its session, background jobs
// too, ends with the program however the program ends; without a guard the shell is started directly.
std::shared_ptr<PseudoConsoleSystem> make_system_pseudo_consoles(
    std::optional<std::filesystem::path> tree_guard_program = std::nullopt);

}  // namespace orv::platform
