/*
 * Brings the program from created windows to a running engine and a visible main window, and ends
 * the children again. setup_app starts one worker that runs run_setup and then run_readiness; both
 * report through the log and the splash status instead of returning errors. One stop token goes
 * through every wait and is tested between the slow steps, so a shutdown can cut the sequence
 * short. Window changes are handed to the main thread, and several exit paths meet in
 * shutdown_app_children, which acts once.
 */
#include "native/shell/startup.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "native/engine/ide_venv.h"
#include "native/engine/workspace.h"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whole seconds are shortened: 30000 gives "30s", 1500 stays "1500ms".
std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + "s";
  return std::to_string(limit.count()) + "ms";
}

}  // namespace

Result<void> write_backend_port_file(std::uint16_t port, const fs::path& work_dir,
                                     const platform::ReplaceFileFn& replace_file) {
  const fs::path path = work_dir / std::string(kPortFileName);
  // The caller decides how serious a failure is; run_setup treats it as a warning and still starts
  // the engine.
  if (auto written = replace_file(path, "{\"port\": " + std::to_string(port) + "}"); !written)
    return Err{"Failed to write backend port file " + path.string() + ": " + written.error()};
  std::cout << "Wrote backend port " << port << " to " << path.string() << std::endl;
  return {};
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout,
                   const std::function<bool(std::uint16_t)>& probe, std::chrono::milliseconds interval,
                   std::stop_token stop) {
  const auto start = Clock::now();
  std::mutex mu;
  std::condition_variable_any cv;
  for (;;) {
    // False stands for both a stop and a timeout, so a caller that cares must look at the token
    // itself. A timeout of zero returns without a single probe.
    if (stop.stop_requested() || Clock::now() - start >= timeout) return false;
    if (probe(port)) return true;
    std::unique_lock lock(mu);
    // Nobody notifies this condition variable and the predicate is never true: the wait ends after
    // the interval, or at once when a stop is requested. With the default 120 ms and 30000 ms and
    // instant probes, that makes about 250 attempts.
    cv.wait_for(lock, stop, interval, [] { return false; });
  }
}

// The context is built from s_ because `services` has already been moved from. This relies on s_
// being declared before ctx_ in the class, since members are initialized in declaration order.
Startup::Startup(StartupServices services, std::uint16_t port)
    : s_(std::move(services)),
      port_(port),
      ctx_{s_.log,
           s_.splash,
           s_.spawner,
           s_.paths.temp_dir / std::string(engine::kEngineLogName),
           s_.inherited_pythonpath,
           s_.bootstrap_limit,
           &s_.engine} {}

Startup::~Startup() {
  // The children go first, then the worker is joined while the members it uses through `this`
  // still exist. The stop is requested again because shutdown_app_children returns early if it ran
  // before; a second request does no harm.
  shutdown_app_children();
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void Startup::setup_app() {
  s_.log.line("setup_app: start");
  s_.splash.status("Initializing…");
  try {
    worker_ = std::jthread([this](std::stop_token stop) {
      // A failed setup does not end the sequence: the readiness part follows anyway, so the main
      // window still opens. Only a stop skips it.
      run_setup(stop);
      if (!stop.stop_requested()) run_readiness(stop);
    });
  } catch (const std::system_error&) {
    throw std::runtime_error("failed to spawn thread");
  }
}

void Startup::wait_until_done() {
  if (worker_.joinable()) worker_.join();
}

void Startup::sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // Same wait as in wait_for_port: a sleep that a stop request cuts short.
  cv.wait_for(lock, stop, duration, [] { return false; });
}

void Startup::run_setup(std::stop_token stop) {
  auto setup_error = [&](const std::string& text) {
    s_.log.line(text);
    s_.splash.status("Setup error: " + text);
    std::cerr << text << std::endl;
  };

  // Failing to register the schemes is only logged; the rest of the start does not depend on it.
  if (s_.register_deep_links) {
    if (auto registered = s_.register_deep_links(); !registered)
      s_.log.line("deep_link register_all (dev / uninstalled): " + registered.error());
  }

  auto workspace = engine::resolve_py_core(s_.paths, s_.log, s_.replace_file, s_.archive_limits, stop);
  // Without a usable workspace there is nothing to start, so the port file, environment and engine
  // steps are all skipped.
  if (!workspace) {
    setup_error(workspace.error());
  } else {
    s_.splash.status("Python workspace located (" + std::string(engine::label(workspace->kind())) + ")");
    const fs::path& work_dir = workspace->work_dir();
    if (!engine::is_dir(work_dir)) {
      setup_error("py_core work dir is not a directory: " + work_dir.string());
    } else {
      s_.splash.status("Saving backend configuration…");
      if (auto written = write_backend_port_file(port_, work_dir, s_.replace_file); written) {
        s_.splash.status("Backend port " + std::to_string(port_) + " configured.");
      } else {
        s_.log.line(written.error());
        s_.splash.status("Warning: " + written.error());
        std::cerr << "Warning: " << written.error() << std::endl;
      }

      const auto ide_venv = engine::ide_venv_dir(s_.paths, s_.log);

      // Stays empty when there is no application data folder or it cannot be created; the engine
      // is started either way.
      std::optional<fs::path> bulk_state_dir;
      if (s_.paths.app_data_dir) {
        const fs::path dir = *s_.paths.app_data_dir / "bulk-forward";
        std::error_code ec;
        // A folder that already exists is not an error here, so ec is set only when the folder is
        // really unavailable.
        fs::create_directories(dir, ec);
        if (ec) {
          s_.log.line("bulk-forward state dir mkdir failed: " + ec.message() + "; using py-core/data");
        } else {
          s_.log.line("bulk forward state dir (VASKEL_DOR_BULK_STATE_DIR): " + dir.string());
          bulk_state_dir = dir;
        }
      } else {
        s_.log.line("app_data_dir() failed: " + std::string(engine::kNoAppDataDir));
      }

      s_.splash.status("Starting Python API on port " + std::to_string(port_) + "…");
      // The stop is tested again before each step, so that a shutdown during the bootstrap does
      // not go on to start an engine.
      if (ide_venv && !stop.stop_requested()) engine::bootstrap_ide_venv(ctx_, *workspace, *ide_venv);
      if (!stop.stop_requested())
        engine::start_python_backend(s_.engine, ctx_, *workspace, port_, bulk_state_dir, ide_venv);
    }
  }
  s_.log.line("setup_app: done");
}

void Startup::run_readiness(std::stop_token stop) {
  const auto& timing = s_.readiness;
  s_.splash.status("Waiting for Server Core…");
  const bool listening = wait_for_port(port_, timing.limit, s_.probe, timing.probe_interval, stop);
  // Comes before the result is used, because a stop also makes `listening` false and would be
  // reported as a missing listener.
  if (stop.stop_requested()) return;
  const std::string port = std::to_string(port_);
  if (listening) {
    s_.log.line("backend accepting connections on 127.0.0.1:" + port);
    s_.splash.status("Python API is responding.");
  } else {
    s_.log.line("warning: no TCP listener on 127.0.0.1:" + port + " within " + limit_text(timing.limit) +
                " (check Python / uvicorn)");
    s_.splash.status("Python did not listen on port " + port + " (connection refused / OS 111). Check:\n" +
                     (s_.paths.temp_dir / std::string(engine::kEngineLogName)).string() + "\n" +
                     (s_.paths.temp_dir / std::string(kStartupLogName)).string());
  }
  // One text for each entry of timing.pacing; the two arrays must keep the same length. The
  // default pauses add up to 350 + 350 + 300 = 1000 ms.
  const std::array<const char*, 3> pacing_texts = {"Loading interface…", "Almost ready…", "Opening main window…"};
  for (std::size_t i = 0; i < pacing_texts.size(); ++i) {
    s_.splash.status(pacing_texts[i]);
    sleep_for(timing.pacing[i], stop);
    if (stop.stop_requested()) return;
  }
  // Window requests are carried out on the main thread, after the status texts queued before them.
  s_.host.run_on_main([this] {
    // The windows are looked up only now, on the main thread, since either may have been closed
    // while this was queued.
    if (platform::Window* splash = s_.host.window("splash")) {
      s_.log.line("splash close requested");
      [[maybe_unused]] auto closed = splash->close();
    }
    if (platform::Window* main = s_.host.window("main")) {
      s_.log.line("main show requested");
      // The listener is in place before the window is shown, so a close request from the visible
      // window reaches the shutdown. The results below are ignored: a failed maximize must not
      // keep the window hidden.
      s_.host.on_window_event("main", [this](platform::WindowEvent event) { on_main_window_event(event); });
      [[maybe_unused]] auto maximized = main->maximize();
      [[maybe_unused]] auto shown = main->show();
      [[maybe_unused]] auto focused = main->set_focus();
    }
  });
}

void Startup::shutdown_app_children() {
  // The exchange lets exactly one caller through, even when the close request, the exit events and
  // the destructor all arrive here. A later caller may return before the first has finished.
  if (shut_down_.exchange(true)) return;
  s_.log.line("shutdown_app_children — stopping child processes");
  // Requested before the engine is shut down, so that the worker's remaining stop tests already
  // see it.
  worker_.request_stop();
  s_.engine.shutdown(s_.log);
  if (s_.kill_all_sessions) s_.kill_all_sessions();
}

void Startup::on_run_event(platform::RunEvent event) {
  if (event == platform::RunEvent::ExitRequested || event == platform::RunEvent::Exit) shutdown_app_children();
}

void Startup::on_main_window_event(platform::WindowEvent event) {
  if (event != platform::WindowEvent::CloseRequested) return;
  // The close goes on: the host then closes every other window (broker sign-in windows) and the program exits.
  shutdown_app_children();
}

}  // namespace orv::shell
