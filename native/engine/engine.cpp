/*
 * Builds the command line and environment for the local engine, starts it, and keeps watch over it
 * until it ends or the program does. `start_python_backend` picks the executable or interpreter by
 * workspace kind, and `spawn_backend_in_job` turns a finished spec into a process, which goes
 * first to `assign_to_job` and then to `keep_child`. From there a thread running `watch` reports
 * an unexpected end, while `shutdown` sets `closed_` and takes the child, the job and the helper
 * out of the manager. Each of these has its own mutex, and threads are joined with none of them
 * held.
 */
#include "native/engine/engine.h"

#include <cstdlib>
#include <iostream>

#include "native/base/text.h"

namespace orv::engine {
namespace {

constexpr std::string_view kCouldNotStart = "Could not start Python backend. UI will load without local API.";

std::vector<std::string> uvicorn_args(std::uint16_t port) {
  return {"-m", "uvicorn", "main:app", "--host", "127.0.0.1", "--port", std::to_string(port)};
}

void write_error_line(std::string_view text) { std::cerr << text << std::endl; }

}  // namespace

// An unset variable gives nothing and a set but empty one gives an empty string;
// `python_path_value` ends up with the same path for both. The text is copied because a later
// change to the environment may invalidate the pointer from `getenv`.
std::optional<std::string> program_pythonpath() {
  if (const char* value = std::getenv("PYTHONPATH")) return std::string(value);
  return std::nullopt;
}

// ---- manager ----

PythonBackendManager::~PythonBackendManager() { stop_watch(); }

// The presence of `job_` doubles as the "first engine" flag: the guard report and the job message
// are logged when it is created, and later engines join without a message.
void PythonBackendManager::assign_to_job(const platform::ChildProcess& child, base::LineLog& log,
                                         const std::string& tree_guard, const std::string& tree_guard_problem) {
  std::lock_guard lock(job_mu_);
  if (!job_) {
    job_.emplace();
    // Without the guard a descendant that left the engine's group outlives a program that is killed.
    if (tree_guard.empty())
      log.line(
          "Error: Python backend tree guard: none (process group only); the engine's descendants may outlive "
          "the program");
    else if (!tree_guard_problem.empty())
      log.line("Error: Python backend tree guard: " + tree_guard_problem + "; instead " + tree_guard);
    else
      log.line("Python backend tree guard: " + tree_guard);
    // A pid is also a process group id only when the child leads its own group. Without that
    // check, `shutdown` would pass `kill_process_group` a number that names no group of this
    // engine.
    if (child.own_group()) {
      job_->push_back(child.pid());
      log.line("Python backend assigned to kill-on-close job");
    } else {
      log.line("Warning: AssignProcessToJobObject failed: the engine does not lead a process group of its own");
    }
  } else if (child.own_group()) {
    job_->push_back(child.pid());
  }
}

// Swaps the new engine in under the child lock, but kills and waits outside it, so `closed`,
// `child_pid` and `shutdown` are not held up for as long as `kEngineExitWait`.
bool PythonBackendManager::keep_child(std::unique_ptr<platform::ChildProcess> child, base::LineLog& log,
                                      std::shared_ptr<const platform::OutputFile> engine_log) {
  std::shared_ptr<platform::ChildProcess> previous;
  std::shared_ptr<platform::ChildProcess> kept;
  bool refused = false;
  // The old watch is joined before the swap, so it cannot report the replaced engine's end. This
  // must come before taking `child_mu_`, which the watch itself locks; joining under that lock
  // could deadlock.
  stop_watch();
  {
    std::lock_guard lock(child_mu_);
    // Checked under the same lock that `shutdown` holds when it sets `closed_` and takes `child_`.
    // An engine is therefore either stored in time for the shutdown to take it, or refused here.
    refused = closed_;
    if (refused) {
      previous = std::move(child);
    } else {
      kept = std::move(child);
      previous = std::exchange(child_, kept);
    }
  }
  if (kept) {
    std::lock_guard lock(watch_mu_);
    // The thread shares ownership of the child and the engine log, but holds `log` by reference,
    // so `log` must outlive the watch.
    watcher_ = std::jthread(
        [this, kept, &log, engine_log](const std::stop_token& stop) { watch(stop, kept, log, engine_log); });
  }
  if (!previous) return true;
  if (refused) {
    // Started while the program shuts down: it must not outlive the shutdown that already ran.
    log.line("Python backend started during shutdown; stopping it (pid " + std::to_string(previous->pid()) + ")");
    previous->kill_tree();
  } else {
    previous->kill();
  }
  [[maybe_unused]] auto ended = previous->wait_for(kEngineExitWait);
  return !refused;
}

void PythonBackendManager::watch(const std::stop_token& stop, const std::shared_ptr<platform::ChildProcess>& child,
                                 base::LineLog& log, const std::shared_ptr<const platform::OutputFile>& engine_log) {
  while (!stop.stop_requested()) {
    // The wait has three outcomes: an error, no status because the step ran out, or a status
    // because the engine ended. The short step bounds how long a stop request goes unnoticed,
    // about 250 ms.
    auto status = child->wait_for(kEngineWatchStep);
    if (!status) return;  // cannot be waited for: the shutdown reports it
    if (!status->has_value()) continue;
    // The shutdown and a newer engine report their own ends.
    std::lock_guard lock(child_mu_);
    // `child_mu_` stays held through the logging below, so a shutdown cannot begin between this
    // check and the line that reports the end.
    if (closed_ || child_ != child) return;
    const std::string line = "Python backend exited: " + (*status)->text;
    log.line(line);
    if (engine_log) (void)engine_log->append(line + "\n");
    return;
  }
}

void PythonBackendManager::stop_watch() {
  std::jthread watcher;
  {
    // Moving the thread out leaves `watcher_` empty, so when two callers meet here only one gets a
    // joinable thread and the other returns without waiting.
    std::lock_guard lock(watch_mu_);
    watcher = std::move(watcher_);
  }
  // Joined outside the lock: the watch may be logging under the child lock.
  if (watcher.joinable()) {
    watcher.request_stop();
    watcher.join();
  }
}

// `closed()` is asked while `helper_mu_` is held. `shutdown` sets `closed_` before it takes that
// mutex, so a helper is either stored before the shutdown collects it or refused. The nesting
// order is helper lock, then child lock; `shutdown` takes them one after the other, so the two
// cannot deadlock.
bool PythonBackendManager::track_helper(std::shared_ptr<platform::ChildProcess> helper) {
  std::lock_guard lock(helper_mu_);
  if (closed()) return false;
  helper_ = std::move(helper);
  return true;
}

void PythonBackendManager::release_helper() {
  std::lock_guard lock(helper_mu_);
  helper_.reset();
}

bool PythonBackendManager::closed() const {
  std::lock_guard lock(child_mu_);
  return closed_;
}

std::optional<int> PythonBackendManager::child_pid() const {
  std::lock_guard lock(child_mu_);
  if (!child_) return std::nullopt;
  return child_->pid();
}

// Each resource is moved out under its lock and ended after the lock is released. A repeated call
// finds nothing left to end and logs nothing.
void PythonBackendManager::shutdown(base::LineLog& log, std::chrono::milliseconds wait_limit) {
  std::shared_ptr<platform::ChildProcess> child;
  {
    std::lock_guard lock(child_mu_);
    // Set before anything is killed, so that the watch stays silent about an end caused here and
    // engines or helpers arriving later are refused.
    closed_ = true;
    child = std::move(child_);
  }
  if (child) {
    log.line("Stopping Python backend (pid " + std::to_string(child->pid()) + ")…");
    child->kill_tree();
    auto status = child->wait_for(wait_limit);
    if (!status) {
      log.line("Python backend wait error: " + status.error());
    } else if (!status->has_value()) {
      log.line("Python backend wait error: still running " + std::to_string(wait_limit.count()) +
               " ms after it was killed");
    } else {
      log.line("Python backend exited: " + (*status)->text);
    }
  }

  std::optional<std::vector<int>> job;
  {
    std::lock_guard lock(job_mu_);
    job = std::exchange(job_, std::nullopt);
  }
  if (job) {
    // The list also holds the groups of engines that were replaced earlier, so descendants they
    // left behind in those groups end here too.
    for (int group : *job) platform::kill_process_group(group);
    log.line("Python backend job object closed (child tree terminated)");
  }

  std::shared_ptr<platform::ChildProcess> helper;
  {
    std::lock_guard lock(helper_mu_);
    helper = std::move(helper_);
  }
  if (helper) helper->kill_tree();  // its runner waits for it and reports the end
  stop_watch();
}

// ---- environment ----

std::optional<std::filesystem::path> venv_python_path(const std::filesystem::path& venv_folder) {
  auto python = venv_folder / "bin" / "python";
  if (is_file(python)) return python;
  return std::nullopt;
}

// The command's own value wins even when it is empty, so repeated calls stack: "/b" onto "/x:/y"
// gives "/b:/x:/y". An inherited value that is not valid UTF-8 is dropped, and an empty one adds
// no trailing ":", which would be an empty path entry.
void python_path_value(platform::SpawnSpec& command, const std::string& folder, const EngineContext& ctx) {
  std::string current;
  if (const std::string* own = command.env_value("PYTHONPATH")) {
    current = *own;
  } else if (ctx.inherited_pythonpath && base::is_valid_utf8(*ctx.inherited_pythonpath)) {
    current = *ctx.inherited_pythonpath;
  }
  command.set_env("PYTHONPATH", current.empty() ? folder : folder + ":" + current);
}

void python_child_env(platform::SpawnSpec& command, const PyCoreWorkspace& workspace, const EngineContext& ctx) {
  if (const auto* layout = workspace.binary()) {
    command.set_env("VASKEL_DOR_RUNTIME_DIR", layout->runtime_dir.string());
    command.set_env("VASKEL_DOR_BOOTSTRAP_DIR", layout->bootstrap_dir.string());
    command.set_env("VASKEL_DOR_EMBEDDED_PYTHON", layout->embedded_python.string());
    command.set_env("ZV_RELEASE_USE_CLOUD_DATA", "1");
    // Added before the bootstrap folder because each call prepends. With bootstrap folder "/b" and
    // an inherited "/x", the result is "/b:/b/src:/x", so the bootstrap folder is searched first.
    if (is_dir(layout->bootstrap_dir / "src"))
      python_path_value(command, (layout->bootstrap_dir / "src").string(), ctx);
    python_path_value(command, layout->bootstrap_dir.string(), ctx);
    ctx.log.line("Python child env: release binary bootstrap=" + layout->bootstrap_dir.string() +
                 ", embedded_python=" + layout->embedded_python.string() + ", PYTHONPATH+=bootstrap");
  } else if (const auto* zip = workspace.zip_bundle()) {
    const std::string bundle = zip->bundle_zip.string();
    command.set_env("VASKEL_DOR_PY_CORE_BUNDLE", bundle);
    command.set_env("VASKEL_DOR_RUNTIME_DIR", zip->runtime_dir.string());
    python_path_value(command, bundle, ctx);
    ctx.log.line("Python child env: VASKEL_DOR_PY_CORE_BUNDLE=" + bundle + ", PYTHONPATH+=zip");
  }
}

// A log that cannot be opened costs a warning, not the start: `command.output` stays as it was and
// the engine runs without it. The file is shared because the watch later appends the exit line to
// it.
void open_python_log(platform::SpawnSpec& command, const EngineContext& ctx) {
  auto file = platform::OutputFile::open_append(ctx.engine_log);
  if (!file) {
    ctx.log.line("Warning: could not open " + ctx.engine_log.string() + " for Python logs: " + file.error());
    return;
  }
  command.output = std::make_shared<const platform::OutputFile>(std::move(*file));
  ctx.log.line("Python process stdout/stderr -> " + ctx.engine_log.string());
}

// ---- start ----

bool spawn_backend_in_job(PythonBackendManager& manager, const EngineContext& ctx, const platform::SpawnSpec& command,
                          std::string_view started_text, const std::string& label) {
  // Success means that the process was created, not that the engine answers. One that exits right
  // afterwards is reported by the watch and does not lead to another attempt.
  auto child = ctx.spawner.spawn(command);
  if (!child) {
    ctx.log.line(label + " spawn error: " + child.error());
    return false;
  }
  ctx.splash.status(started_text);
  ctx.log.line(label);
  // Needs the child before `keep_child` takes ownership of it. The result of `keep_child` is not
  // passed on, so an engine refused during shutdown still counts as started and the caller tries
  // no further interpreter.
  manager.assign_to_job(**child, ctx.log, ctx.spawner.tree_guard(), ctx.spawner.tree_guard_problem());
  manager.keep_child(std::move(*child), ctx.log, command.output);
  return true;
}

void start_python_backend(PythonBackendManager& manager, const EngineContext& ctx, const PyCoreWorkspace& workspace,
                          std::uint16_t port, const std::optional<std::filesystem::path>& bulk_state_dir,
                          const std::optional<std::filesystem::path>& ide_venv_dir) {
  const std::string port_text = std::to_string(port);
  const std::filesystem::path& work_dir = workspace.work_dir();

  // Takes the spec by value and returns the completed copy. The two optional folders are exported
  // only when given, so their variables are otherwise left unset on the command.
  auto with_common = [&](platform::SpawnSpec command) {
    command.working_dir = work_dir;
    command.guard_tree = true;
    if (bulk_state_dir) command.set_env("VASKEL_DOR_BULK_STATE_DIR", bulk_state_dir->string());
    if (ide_venv_dir) command.set_env("VASKEL_DOR_IDE_VENV_DIR", ide_venv_dir->string());
    python_child_env(command, workspace, ctx);
    open_python_log(command, ctx);
    return command;
  };

  if (const auto* layout = workspace.binary()) {
    platform::SpawnSpec command;
    command.program = layout->backend_exe.string();
    command.working_dir = work_dir;
    command.set_env("VASKEL_DOR_BACKEND_PORT", port_text);
    command.set_env("VASKEL_DOR_BACKEND_HOST", "127.0.0.1");
    command = with_common(std::move(command));
    if (!spawn_backend_in_job(manager, ctx, command, "Python API process started (release binary).",
                              "python backend: " + layout->backend_exe.string())) {
      ctx.splash.status(kCouldNotStart);
      write_error_line("Warning: Failed to start Python backend (release binary)");
    }
    return;
  }

  // Builds a new spec for each attempt. Reusing one would prepend the workspace folders to
  // PYTHONPATH again after every failed start.
  auto interpreter = [&](std::string program) {
    platform::SpawnSpec command;
    command.program = std::move(program);
    command.args = uvicorn_args(port);
    return with_common(std::move(command));
  };

  std::optional<std::filesystem::path> private_python;
  std::string_view started_text;
  if (ide_venv_dir) private_python = venv_python_path(*ide_venv_dir);
  if (private_python) {
    started_text = "Python API process started (app-data ide-venv).";
  } else {
    const auto* loose = workspace.loose();
    // Binary workspaces have already returned, so one that is not loose is taken to be a zip
    // bundle and its pointer is used without a check.
    const std::filesystem::path base = loose ? loose->folder : workspace.zip_bundle()->runtime_dir;
    private_python = venv_python_path(base / ".venv");
    started_text = "Python API process started (py-core/.venv).";
  }
  // With neither virtual environment present, this goes straight to `python3` from the system. A
  // failed spawn moves on to the next candidate, and the first success ends the search.
  if (private_python) {
    if (spawn_backend_in_job(manager, ctx, interpreter(private_python->string()), started_text,
                             "python backend: " + private_python->string()))
      return;
    ctx.splash.status("Bundled Python failed to start; trying system Python…");
  }

  if (spawn_backend_in_job(manager, ctx, interpreter("python3"), "Python API process started (python3).",
                           "python backend: python3"))
    return;
  ctx.splash.status("python3 unavailable; trying python…");

  if (spawn_backend_in_job(manager, ctx, interpreter("python"), "Python API process started (python).",
                           "python backend: python"))
    return;
  ctx.splash.status(kCouldNotStart);
  write_error_line("Warning: Failed to start Python backend");
}

}  // namespace orv::engine
