// Starting child programs: an argument vector (never a shell command line), a working folder, additions to
// the inherited environment, standard input from the null device and both output streams appended to a log
// file or collected. Every child leads a process group of its own, so that its whole tree can be ended, and
// dies with the program.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native/base/result.h"

namespace orv::platform {

struct ExitStatus {
  bool signaled = false;
  int value = 0;     // the exit code, or the number of the signal that ended the child
  std::string text;  // "exit code: 1", "signal: 9 (SIGKILL)"

  bool success() const { return !signaled && value == 0; }
};

// A file opened for appending: the program's logs and the output of children. Created owner-only when
// missing; a link or a file that belongs to another user is refused.
class OutputFile {
 public:
  static Result<OutputFile> open_append(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes all of `bytes` at the end of the file.
  Result<void> append(std::string_view bytes) const;
  int descriptor() const { return fd_; }

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct SpawnSpec {
  std::string program;  // a path, or a bare name searched on PATH
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_dir;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the inherited environment
  std::shared_ptr<const OutputFile> output;              // standard output and error are appended here
  bool collect_output = false;                           // without `output`: keep both streams for the caller
  // The child's whole tree, also descendants that leave its group or session, ends with the program however
  // the program ends (see ProcessSpawner::tree_guard).
  bool guard_tree = false;

  // Adds or replaces one variable.
  void set_env(std::string_view name, std::string value);
  // The value set here for the variable, if any.
  const std::string* env_value(std::string_view name) const;
};

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  // The process started from the SpawnSpec (under a tree guard: the guarded child, not the guard).
  virtual int pid() const = 0;
  // Whether the child leads a process group of its own.
  virtual bool own_group() const = 0;

  // Waits at most `limit` for the child to end, collecting its output meanwhile. Nothing when it is still
  // running; an error text when it cannot be waited for.
  virtual Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds limit) = 0;

  // SIGKILL to the child, its process group and every descendant, also those that left the group.
  // Safe from any thread.
  virtual void kill_tree() = 0;
  // SIGKILL to the child alone.
  virtual void kill() = 0;

  // What the child wrote while its output was collected (empty otherwise).
  virtual std::string collected_stdout() const = 0;
  virtual std::string collected_stderr() const = 0;
};

class ProcessSpawner {
 public:
  virtual ~ProcessSpawner() = default;
  // Starts the program. An error text, at once, when the process cannot be created or its program cannot
  // be run (missing, not executable, bad working folder).
  virtual Result<std::unique_ptr<ChildProcess>> spawn(const SpawnSpec& spec) = 0;
  // How a child with `guard_tree` is made to end with the program, for the log; empty when it is not (it then
  // runs like any child).
  virtual std::string tree_guard() const { return {}; }
  // Why the tree guard does not run the way it should (it runs in a slower way instead), for the log as an
  // error; empty when it does.
  virtual std::string tree_guard_problem() const { return {}; }
};

// The spawner of this platform. Its children are killed when the spawner is destroyed or the program ends,
// so the program keeps one for its whole life. `search_path` replaces PATH for finding bare program names.
// `tree_guard_program` is the guard of `guard_tree` children (a program started with the guard's argument); by
// default the guard built into the program.
std::unique_ptr<ProcessSpawner> make_process_spawner(
    std::optional<std::string> search_path = std::nullopt,
    std::optional<std::filesystem::path> tree_guard_program = std::nullopt);

// SIGKILL to a process group that is still there; the program's own group is never touched.
void kill_process_group(int pgid);

}  // namespace orv::platform
