// Starting the local engine as a child of the shell: command line, working folder, environment, output into
// the engine log, and the engine's process group, which is ended with the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native/base/log.h"
#include "native/engine/workspace.h"
#include "native/platform/process.h"

namespace orv::engine {

inline constexpr std::string_view kEngineLogName = "Orvantelix-python.log";
// How long one run of the IDE environment's bootstrap script may take before its process group is killed.
inline constexpr std::chrono::milliseconds kBootstrapRunLimit = std::chrono::minutes(10);
// How long the shutdown waits for the killed engine to be reaped.
inline constexpr std::chrono::milliseconds kEngineExitWait = std::chrono::seconds(5);
// How often the watch over a running engine looks up from its wait (an engine's end wakes it at once).
inline constexpr std::chrono::milliseconds kEngineWatchStep = std::chrono::milliseconds(250);

class PythonBackendManager;

// What the engine steps report to and start children with.
struct EngineContext {
  base::LineLog& log;
  base::StatusSink& splash;
  platform::ProcessSpawner& spawner;
  std::filesystem::path engine_log;                 // Orvantelix-python.log in the temporary folder
  std::optional<std::string> inherited_pythonpath;  // the program's own PYTHONPATH
  std::chrono::milliseconds bootstrap_limit = kBootstrapRunLimit;
  PythonBackendManager* manager = nullptr;  // lets the shutdown end a bootstrap run in progress
};

// The program's PYTHONPATH as the engine steps see it.
std::optional<std::string> program_pythonpath();

// Owns the running engine and the process groups of every engine started ("the job"); emptied once by the
// shutdown. Thread-safe. A kept engine is watched: when it ends while the program runs, it is reaped at once
// and its end is logged to the start-up log and the engine log.
class PythonBackendManager {
 public:
  PythonBackendManager() = default;
  ~PythonBackendManager();
  PythonBackendManager(const PythonBackendManager&) = delete;
  PythonBackendManager& operator=(const PythonBackendManager&) = delete;

  // Puts a new engine's process group into the job; the first one creates it and logs how the tree is made to
  // end with the program (`tree_guard` and, as an error, `tree_guard_problem`: see ProcessSpawner::tree_guard).
  void assign_to_job(const platform::ChildProcess& child, base::LineLog& log, const std::string& tree_guard = {},
                     const std::string& tree_guard_problem = {});
  // Keeps a new engine, ending the one kept before, and watches it; its end is also appended to `engine_log`
  // when there is one. After the shutdown the new engine is ended instead and false is returned.
  bool keep_child(std::unique_ptr<platform::ChildProcess> child, base::LineLog& log,
                  std::shared_ptr<const platform::OutputFile> engine_log = nullptr);

  // A bootstrap run in progress, so that the shutdown can end it. False after the shutdown.
  bool track_helper(std::shared_ptr<platform::ChildProcess> helper);
  void release_helper();
  bool closed() const;

  // Ends the engine's process tree (with every descendant that left its group), waits for it at most
  // `wait_limit`, ends the rest of the job and any bootstrap run. Logs each step.
  void shutdown(base::LineLog& log, std::chrono::milliseconds wait_limit = kEngineExitWait);

  // The kept engine's process id, if any (for tests and diagnostics).
  std::optional<int> child_pid() const;

 private:
  void watch(const std::stop_token& stop, const std::shared_ptr<platform::ChildProcess>& child, base::LineLog& log,
             const std::shared_ptr<const platform::OutputFile>& engine_log);
  void stop_watch();

  mutable std::mutex child_mu_;
  std::shared_ptr<platform::ChildProcess> child_;
  bool closed_ = false;
  std::mutex job_mu_;
  std::optional<std::vector<int>> job_;  // process group ids
  mutable std::mutex helper_mu_;
  std::shared_ptr<platform::ChildProcess> helper_;
  std::mutex watch_mu_;
  std::jthread watcher_;  // last: stopped before anything it uses goes
};

// <venv>/bin/python when it is a file.
std::optional<std::filesystem::path> venv_python_path(const std::filesystem::path& venv_folder);

// Prepends `folder` to the command's PYTHONPATH (its own value, else the program's), joined with ":".
void python_path_value(platform::SpawnSpec& command, const std::string& folder, const EngineContext& ctx);

// Adds the variables that depend on the workspace kind.
void python_child_env(platform::SpawnSpec& command, const PyCoreWorkspace& workspace, const EngineContext& ctx);

// Engine log as output of the command (null input in every case).
void open_python_log(platform::SpawnSpec& command, const EngineContext& ctx);

// Starts the command, reports it, puts it into the job and keeps it. True when the process was created.
bool spawn_backend_in_job(PythonBackendManager& manager, const EngineContext& ctx, const platform::SpawnSpec& command,
                          std::string_view started_text, const std::string& label);

// Starts the engine for the workspace: the frozen engine directly, a source workspace through uvicorn with
// the first interpreter that can be started. Every outcome goes to the splash and the logs.
void start_python_backend(PythonBackendManager& manager, const EngineContext& ctx, const PyCoreWorkspace& workspace,
                          std::uint16_t port, const std::optional<std::filesystem::path>& bulk_state_dir,
                          const std::optional<std::filesystem::path>& ide_venv_dir);

}  // namespace orv::engine
