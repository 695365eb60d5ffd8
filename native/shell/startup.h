// The start of the program after its windows exist: the setup step (engine workspace, port file, IDE
// environment, engine), the readiness wait with the hand-over from the splash window to the main window, and
// the shutdown of every child process.
//
// The slow part of the setup runs on a worker thread so that the splash keeps painting; its status texts
// reach the splash through run-on-main in the order they were set. The readiness wait follows on the same
// thread once the setup has finished.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "native/base/log.h"
#include "native/base/result.h"
#include "native/engine/engine.h"
#include "native/platform/app_paths.h"
#include "native/platform/file_replace.h"
#include "native/platform/host.h"
#include "native/platform/loopback.h"
#include "native/platform/process.h"
#include "native/shell/startup_log.h"

namespace orv::shell {

inline constexpr std::string_view kPortFileName = "backend_port.json";

struct ReadinessTiming {
  std::chrono::milliseconds probe_interval{120};
  std::chrono::milliseconds limit{30000};
  std::array<std::chrono::milliseconds, 3> pacing{std::chrono::milliseconds(350), std::chrono::milliseconds(350),
                                                  std::chrono::milliseconds(300)};
};

struct StartupServices {
  platform::WindowHost& host;
  base::LineLog& log;        // the start-up log
  base::StatusSink& splash;  // logs and shows a text in the splash window; callable from any thread
  platform::ProcessSpawner& spawner;
  engine::PythonBackendManager& engine;
  platform::AppPaths paths;
  // Registers every configured deep-link scheme; called on the setup worker. Empty: nothing to register.
  std::function<Result<void>()> register_deep_links{};
  // Ends every terminal session; empty while there are none to end.
  std::function<void()> kill_all_sessions{};
  std::function<bool(std::uint16_t)> probe = platform::probe_loopback_port;
  // Writes the port file and the engine's unpack marker.
  platform::ReplaceFileFn replace_file = platform::replace_file;
  ReadinessTiming readiness{};
  std::chrono::milliseconds bootstrap_limit = engine::kBootstrapRunLimit;
  std::optional<std::string> inherited_pythonpath = engine::program_pythonpath();
};

// Writes exactly {"port": N} (no line end) into <work_dir>/backend_port.json with `replace_file`, replacing an
// earlier file.
Result<void> write_backend_port_file(std::uint16_t port, const std::filesystem::path& work_dir,
                                     const platform::ReplaceFileFn& replace_file);

// True as soon as `probe` succeeds; false when `timeout` passed or a stop was requested. The time is tested
// before each attempt, so the last attempt may start just before the limit.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout,
                   const std::function<bool(std::uint16_t)>& probe, std::chrono::milliseconds interval,
                   std::stop_token stop = {});

class Startup {
 public:
  Startup(StartupServices services, std::uint16_t port);
  // Ends the children if that has not happened yet, stops the worker and waits for it.
  ~Startup();
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  // The setup step; the host runs it once on the main thread after creating the windows. Returns at once.
  void setup_app();
  // Ends the engine's process tree, then the terminal sessions; does its work once, later calls return.
  void shutdown_app_children();
  // The run-event handler: exit and exit requests end the children.
  void on_run_event(platform::RunEvent event);
  // The main window's listener: a close request ends the children; the close itself is not prevented.
  void on_main_window_event(platform::WindowEvent event);

  // Waits until the setup and the readiness sequence have finished (tests).
  void wait_until_done();

 private:
  void run_setup(std::stop_token stop);
  void run_readiness(std::stop_token stop);
  void sleep_for(std::chrono::milliseconds duration, std::stop_token stop);

  StartupServices s_;
  const std::uint16_t port_;
  engine::EngineContext ctx_;
  std::atomic<bool> shut_down_{false};
  std::jthread worker_;
};

}  // namespace orv::shell
