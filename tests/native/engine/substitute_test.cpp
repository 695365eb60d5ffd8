// The engine stand-in started the way the shell starts any loose engine folder: bootstrap of the IDE
// environment with the system's python3, then uvicorn with the environment's interpreter.
#include <gtest/gtest.h>

#include <cstdlib>

#include "native/engine/ide_venv.h"
#include "native/platform/loopback.h"
#include "native/platform/system.h"
#include "support.h"
#include "support/files_and_processes.h"

namespace orv::engine {
namespace {

using namespace std::chrono_literals;

// Probes every 100 ms until something accepts on the port or the limit has passed. The steady
// clock keeps the limit right even if the system time is changed meanwhile.
bool wait_listening(std::uint16_t port, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (platform::probe_loopback_port(port)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(EngineSubstitute, StartsFromItsFolderServesAndEndsWithItsGrandchild) {
  testing::TempDir tree;
  const auto paths = testing::app_paths_in(tree.path());
  const fs::path folder = tree / "app/py-core";
  // The copy goes into the folder below the resources folder of `paths`, where resolve_py_core is
  // to find it as a loose engine.
  testing::copy_python_modules(fs::path(ORV_SOURCE_DIR) / "substitutes/py-core", folder);
  const fs::path grandchild_file = tree / "grandchild.pid";
  // The grandchild leaves the engine's process group, so only the walk of the process tree can find it.
  ::setenv("PY_CORE_SUBSTITUTE_GRANDCHILD", "session", 1);
  ::setenv("PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE", grandchild_file.c_str(), 1);

  testing::RecordingLog log;
  testing::RecordingStatus splash(log);
  // No search folder is given, unlike in the shared fixture, so the system's real python3 is
  // found.
  auto spawner = platform::make_process_spawner();
  PythonBackendManager manager;
  // No inherited PYTHONPATH, and a bootstrap limit of 2 min, because a real environment is built
  // here.
  const EngineContext ctx{log,          splash, *spawner, paths.temp_dir / "Orvantelix-python.log",
                          std::nullopt, 2min,   &manager};
  const auto port = platform::pick_loopback_port();
  ASSERT_TRUE(port);

  auto workspace = resolve_py_core(paths, log, platform::replace_file);
  ASSERT_TRUE(workspace) << workspace.error();
  const auto venv = ide_venv_dir(paths, log);
  ASSERT_TRUE(venv);
  bootstrap_ide_venv(ctx, *workspace, *venv);
  // Stops here on failure, since the start below is meant to use the interpreter this step
  // creates.
  ASSERT_TRUE(log.has_prefix("release ide-venv bootstrap ok (python3)")) << ::testing::PrintToString(log.lines());
  start_python_backend(manager, ctx, *workspace, *port, std::nullopt, venv);
  EXPECT_EQ(splash.texts().back(), "Python API process started (app-data ide-venv).");
  // A started process does not listen yet, and the requests below would be refused. On failure the
  // engine's own log is the message.
  ASSERT_TRUE(wait_listening(*port, 30s)) << testing::read_file(ctx.engine_log);

  // Both routes answer JSON; the app's origin is allowed by CORS.
  platform::SpawnSpec get;
  get.program = "/usr/bin/python3";
  // Prints the status, the CORS header and the body on a line each, which is the order the prefix
  // below expects. urlopen raises on an HTTP error, so a bad answer ends the script with a
  // traceback on stderr, shown by the failed check.
  get.args = {"-c",
              "import sys, urllib.request as u\n"
              "base = 'http://127.0.0.1:' + sys.argv[1]\n"
              "print(u.urlopen(base + '/openapi.json').status)\n"
              "r = u.urlopen(u.Request(base + '/app-memory-stats', headers={'Origin': 'orvantelix-app://localhost'}))\n"
              "print(r.headers['access-control-allow-origin'])\n"
              "print(r.read().decode())\n",
              std::to_string(*port)};
  get.collect_output = true;
  auto client = spawner->spawn(get);
  ASSERT_TRUE(client) << client.error();
  auto ended = (*client)->wait_for(30s);
  // Two things can go wrong here: the client is still running after 30 s, or waiting for it
  // failed.
  ASSERT_TRUE(ended && ended->has_value());
  const std::string answer = (*client)->collected_stdout();
  // rfind with position 0 can match just at the start, so this is a prefix test; the memory figure
  // after it varies.
  EXPECT_EQ(answer.rfind("200\norvantelix-app://localhost\n{\"python_rss_bytes\":", 0), 0u)
      << answer << (*client)->collected_stderr();
  EXPECT_NE(answer.find("\"alpaca_http\":{\"window_seconds\":60"), std::string::npos);

  const auto engine = manager.child_pid();
  ASSERT_TRUE(engine);
  const int grandchild = testing::wait_for_pid_file(grandchild_file);
  ASSERT_GT(grandchild, 0);
  // Drops the lines from the start, so the check below sees what the shutdown wrote.
  log.clear();
  manager.shutdown(log);
  EXPECT_TRUE(log.has("Python backend exited: signal: 9 (SIGKILL)"));
  EXPECT_FALSE(testing::process_alive(*engine));
  EXPECT_TRUE(testing::process_gone_within(grandchild, 3s));
  EXPECT_NE(testing::read_file(ctx.engine_log).find("py-core substitute: pid"), std::string::npos);
}

}  // namespace
}  // namespace orv::engine
