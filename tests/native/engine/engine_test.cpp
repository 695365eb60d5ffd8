/*
 * Starts the Python engine through fake programs and checks the command, environment, log lines
 * and splash texts for each workspace form, and then how the manager keeps, replaces and ends the
 * process. The fakes record their start and keep running, so start_python_backend can return
 * before the record is complete; tests go through only_run(), which waits for it. The kept engine
 * lives in the fixture's manager, and TearDown shuts that down. A manager that has been shut down
 * keeps no further engine, so a test that needs another start after a shutdown has to use a new
 * manager.
 */
#include "native/engine/engine.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace orv::engine {
namespace {

using namespace std::chrono_literals;
using testing::RecordingLog;
using testing::write_fake_program;
using testing::write_file;

// Nothing listens on it, since the fakes just record what they are given. uvicorn() below spells
// the same number out as text, so change both together.
constexpr std::uint16_t kPort = 8000;

class EngineTest : public testing::EngineFixture {
 protected:
  // The engine log lies directly in the tree, which exists already, so no folder has to be made
  // for it.
  EngineTest() : EngineFixture("Orvantelix-python.log") {}

  // Must stay declared before `engine_tail`: members are initialized in declaration order, and the
  // tail is built from this path.
  fs::path grandchild_file = tree / "grandchild.pid";
  fs::path bulk = tree / "data/bulk-forward";
  // The fake engine records its start, starts a grandchild and keeps running.
  std::string engine_tail = "sleep 300 & echo $! > '" + grandchild_file.string() + "'; exec sleep 300";

  void SetUp() override {
    EngineFixture::SetUp();
    // The working folder of the frozen and zip forms.
    fs::create_directories(tree / "data/runtime");
  }
  // The fakes sleep for 300 s, so an engine still kept is ended here, before the tree is removed.
  // After a test that has already shut the manager down, this call finds nothing to stop.
  void TearDown() override {
    RecordingLog quiet;
    manager.shutdown(quiet);
  }

  // The bootstrap folder exists either way; `with_src` decides whether it has the src folder that
  // joins PYTHONPATH. The engine script takes the value `engine_tail` has at the call.
  PyCoreWorkspace frozen(bool with_src = true) {
    const fs::path dist = tree / "dist";
    write_fake_program(dist / "orvantelix-backend", record, engine_tail);
    if (with_src) fs::create_directories(dist / "bootstrap/src");
    fs::create_directories(dist / "bootstrap");
    return release_in(dist);
  }
  PyCoreWorkspace loose() { return loose_in(tree / "py-core"); }
  // Waits first, because the start returns while the fake may still be writing. If no record turns
  // up, an empty one is returned, so the caller's checks fail instead of front() being called on
  // an empty vector.
  testing::Recorded only_run() {
    testing::wait_for_records(record, 1);
    auto runs = testing::read_records(record);
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? testing::Recorded{} : runs.front();
  }
  std::vector<std::string> uvicorn() { return {"-m", "uvicorn", "main:app", "--host", "127.0.0.1", "--port", "8000"}; }
};

TEST_F(EngineTest, FrozenEngineGetsPortAndHostInItsEnvironmentAndNoArguments) {
  const auto ws = frozen();
  start_python_backend(manager, ctx, ws, kPort, bulk, venv);
  const auto run = only_run();
  const auto dist = tree / "dist";
  EXPECT_EQ(run.program, (dist / "orvantelix-backend").string());
  // The frozen binary learns its port and host from the environment; the interpreter form further
  // down gets them as arguments and must not have these variables.
  EXPECT_TRUE(run.args.empty());
  EXPECT_EQ(run.cwd, (tree / "data/runtime").string());
  EXPECT_EQ(run.var("VASKEL_DOR_BACKEND_PORT"), "8000");
  EXPECT_EQ(run.var("VASKEL_DOR_BACKEND_HOST"), "127.0.0.1");
  EXPECT_EQ(run.var("VASKEL_DOR_BULK_STATE_DIR"), bulk.string());
  EXPECT_EQ(run.var("VASKEL_DOR_IDE_VENV_DIR"), venv.string());
  EXPECT_EQ(run.var("VASKEL_DOR_RUNTIME_DIR"), (tree / "data/runtime").string());
  EXPECT_EQ(run.var("VASKEL_DOR_BOOTSTRAP_DIR"), (dist / "bootstrap").string());
  EXPECT_EQ(run.var("VASKEL_DOR_EMBEDDED_PYTHON"), (dist / "embedded-python/bin/python3").string());
  EXPECT_EQ(run.var("ZV_RELEASE_USE_CLOUD_DATA"), "1");
  EXPECT_EQ(run.var("PYTHONPATH"), (dist / "bootstrap").string() + ":" + (dist / "bootstrap/src").string() + ":/lib");

  EXPECT_EQ(splash.texts(), std::vector<std::string>{"Python API process started (release binary)."});
  EXPECT_TRUE(log.has("python backend: " + (dist / "orvantelix-backend").string()));
  EXPECT_TRUE(log.has("Python backend assigned to kill-on-close job"));
  EXPECT_TRUE(log.has("Python process stdout/stderr -> " + ctx.engine_log.string()));
  EXPECT_TRUE(log.has("Python child env: release binary bootstrap=" + (dist / "bootstrap").string() +
                      ", embedded_python=" + (dist / "embedded-python/bin/python3").string() +
                      ", PYTHONPATH+=bootstrap"));
}

// Calls python_child_env directly and inspects the prepared command, so no process is started
// here.
TEST_F(EngineTest, PythonPathOfTheFrozenEngine) {
  struct Case {
    bool with_src;
    std::optional<std::string> inherited;
    std::string expected;  // with B for the bootstrap folder
  };
  const std::vector<Case> cases = {
      {true, "/lib", "B:B/src:/lib"},
      {false, "/lib", "B:/lib"},
      {true, "", "B:B/src"},
      {true, std::nullopt, "B:B/src"},
      {true, std::string("\xff\xfe"), "B:B/src"},  // not valid text: counts as absent
  };
  for (const auto& c : cases) {
    // Each case starts from a clean folder. The first one creates bootstrap/src, which would
    // otherwise still be there for the second one, where it must be absent.
    fs::remove_all(tree / "dist");
    const auto ws = frozen(c.with_src);
    platform::SpawnSpec command;
    EngineContext local{log, splash, *spawner, ctx.engine_log, c.inherited, 10s, nullptr};
    python_child_env(command, ws, local);
    std::string expected = c.expected;
    const std::string b = (tree / "dist/bootstrap").string();
    // The search goes on behind the inserted path, so a capital B inside the temporary folder's
    // name is not replaced in turn. "B:B/src:/lib" becomes the bootstrap path, a colon, the same
    // path with /src, and then :/lib.
    for (auto pos = expected.find('B'); pos != std::string::npos; pos = expected.find('B', pos + b.size()))
      expected.replace(pos, 1, b);
    // Has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(command.env_value("PYTHONPATH"), nullptr);
    EXPECT_EQ(*command.env_value("PYTHONPATH"), expected);
  }
}

TEST_F(EngineTest, InterpreterFormGetsHostAndPortOnItsCommandLineOnly) {
  write_fake_program(bin / "python3", record, engine_tail);
  // The two empty values are the bulk state folder and the IDE environment; without them their
  // variables are left out rather than set to an empty text.
  start_python_backend(manager, ctx, loose(), kPort, std::nullopt, std::nullopt);
  const auto run = only_run();
  EXPECT_EQ(run.program, (bin / "python3").string());
  EXPECT_EQ(run.args, uvicorn());
  EXPECT_EQ(run.cwd, (tree / "py-core").string());
  EXPECT_FALSE(run.var("VASKEL_DOR_BACKEND_PORT"));
  EXPECT_FALSE(run.var("VASKEL_DOR_BACKEND_HOST"));
  EXPECT_FALSE(run.var("VASKEL_DOR_BULK_STATE_DIR"));
  EXPECT_FALSE(run.var("VASKEL_DOR_IDE_VENV_DIR"));
  EXPECT_FALSE(run.var("VASKEL_DOR_RUNTIME_DIR"));
  EXPECT_EQ(splash.texts(), std::vector<std::string>{"Python API process started (python3)."});
  EXPECT_TRUE(log.has("python backend: python3"));
}

TEST_F(EngineTest, PrivateInterpretersComeFirst) {
  // The IDE environment has no interpreter, the loose folder's .venv has one.
  fs::create_directories(venv);
  write_fake_program(tree / "py-core/.venv/bin/python", record, engine_tail);
  // A working python3 stands ready, so the wrong order would show up as a different program in the
  // record.
  write_fake_program(bin / "python3", record, engine_tail);
  start_python_backend(manager, ctx, loose(), kPort, bulk, venv);
  EXPECT_EQ(only_run().program, (tree / "py-core/.venv/bin/python").string());
  EXPECT_EQ(splash.texts(), std::vector<std::string>{"Python API process started (py-core/.venv)."});

  // The IDE environment's interpreter wins over .venv.
  RecordingLog quiet;
  manager.shutdown(quiet);
  // The first manager has been shut down and would not keep another engine, hence the new one.
  PythonBackendManager second;
  // only_run() expects exactly one record, so the first engine's has to go.
  fs::remove(record);
  write_fake_program(venv / "bin/python", record, engine_tail);
  start_python_backend(second, ctx, loose(), kPort, bulk, venv);
  EXPECT_EQ(only_run().program, (venv / "bin/python").string());
  EXPECT_EQ(splash.texts().back(), "Python API process started (app-data ide-venv).");
  // TearDown covers just the fixture's own manager, so this engine must be ended here.
  second.shutdown(quiet);
}

TEST_F(EngineTest, FallbackTextsFollowTheChain) {
  // A private interpreter that cannot be run, no python3, a python that starts.
  write_file(venv / "bin/python", "not executable");
  // With no python3 in `bin`, the chain has to go through both kinds of spawn error, permission
  // denied and no such file, before it gets here.
  write_fake_program(bin / "python", record, engine_tail);
  start_python_backend(manager, ctx, loose(), kPort, bulk, venv);
  EXPECT_EQ(splash.texts(),
            (std::vector<std::string>{"Bundled Python failed to start; trying system Python…",
                                      "python3 unavailable; trying python…", "Python API process started (python)."}));
  EXPECT_TRUE(log.has("python backend: " + (venv / "bin/python").string() + " spawn error: Permission denied"));
  EXPECT_TRUE(log.has("python backend: python3 spawn error: No such file or directory"));
  EXPECT_EQ(only_run().program, (bin / "python").string());
}

TEST_F(EngineTest, NothingStartsWithoutAnyInterpreter) {
  start_python_backend(manager, ctx, loose(), kPort, bulk, venv);
  // There is no private interpreter either, so the text about the bundled Python does not appear;
  // that one is for an interpreter that exists but fails to start.
  EXPECT_EQ(splash.texts(),
            (std::vector<std::string>{"python3 unavailable; trying python…",
                                      "Could not start Python backend. UI will load without local API."}));
  EXPECT_FALSE(manager.child_pid());

  // A frozen engine that cannot start tries no interpreter.
  write_fake_program(bin / "python3", record);
  fs::remove_all(tree / "dist");
  // The bootstrap folder is there but the engine binary is not, so the spawn fails.
  fs::create_directories(tree / "dist/bootstrap");
  const PyCoreWorkspace ws = release_in(tree / "dist");
  start_python_backend(manager, ctx, ws, kPort, bulk, venv);
  EXPECT_EQ(splash.texts().back(), "Could not start Python backend. UI will load without local API.");
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(EngineTest, ZipWorkspacePutsTheArchiveOnThePath) {
  write_fake_program(bin / "python3", record, engine_tail);
  // The archive is not created; the fake never opens it, and the test is about the paths passed
  // on.
  const PyCoreWorkspace ws(ZipBundle{tree / "app/py-core.zip", tree / "data/runtime"});
  start_python_backend(manager, ctx, ws, kPort, std::nullopt, std::nullopt);
  const auto run = only_run();
  EXPECT_EQ(run.args, uvicorn());
  EXPECT_EQ(run.cwd, (tree / "data/runtime").string());
  EXPECT_EQ(run.var("VASKEL_DOR_PY_CORE_BUNDLE"), (tree / "app/py-core.zip").string());
  EXPECT_EQ(run.var("VASKEL_DOR_RUNTIME_DIR"), (tree / "data/runtime").string());
  EXPECT_EQ(run.var("PYTHONPATH"), (tree / "app/py-core.zip").string() + ":/lib");
  EXPECT_TRUE(log.has("Python child env: VASKEL_DOR_PY_CORE_BUNDLE=" + (tree / "app/py-core.zip").string() +
                      ", PYTHONPATH+=zip"));
}

TEST_F(EngineTest, UnopenableEngineLogIsAWarningOnly) {
  // A folder at the log's path cannot be opened for writing, yet the engine must start all the
  // same.
  fs::create_directories(ctx.engine_log);
  write_fake_program(bin / "python3", record, engine_tail);
  start_python_backend(manager, ctx, loose(), kPort, std::nullopt, std::nullopt);
  EXPECT_TRUE(log.has("Warning: could not open " + ctx.engine_log.string() + " for Python logs: Is a directory"));
  EXPECT_TRUE(manager.child_pid());
}

TEST_F(EngineTest, ShutdownEndsEngineAndGrandchildAndLogsOnce) {
  start_python_backend(manager, ctx, frozen(), kPort, bulk, venv);
  const auto pid = manager.child_pid();
  ASSERT_TRUE(pid);
  // Waits until the grandchild exists. A shutdown before that would leave nothing to show that the
  // whole tree is ended.
  const int grandchild = testing::wait_for_pid_file(grandchild_file);
  ASSERT_GT(grandchild, 0);

  RecordingLog down;
  manager.shutdown(down);
  // The whole list is compared, so the order counts as well: announce, report the engine's exit,
  // then close the job.
  EXPECT_EQ(down.lines(), (std::vector<std::string>{"Stopping Python backend (pid " + std::to_string(*pid) + ")…",
                                                    "Python backend exited: signal: 9 (SIGKILL)",
                                                    "Python backend job object closed (child tree terminated)"}));
  // The engine must be gone by the time shutdown returns, while the grandchild gets up to 2 s to
  // disappear.
  EXPECT_FALSE(testing::process_alive(*pid));
  EXPECT_TRUE(testing::process_gone_within(grandchild, 2s));

  // Nothing is left to stop, and an engine started afterwards is not kept.
  down.clear();
  manager.shutdown(down);
  EXPECT_TRUE(down.lines().empty());
  fs::remove(grandchild_file);
  start_python_backend(manager, ctx, frozen(), kPort, bulk, venv);
  // Shutdown is final for a manager: an engine handed to it later is stopped at once, so a start
  // that overlaps with the application's exit leaves no process behind.
  EXPECT_FALSE(manager.child_pid());
  EXPECT_TRUE(log.has_prefix("Python backend started during shutdown; stopping it"));
}

TEST_F(EngineTest, ANewEngineReplacesTheKeptOneAndJoinsTheJob) {
  // Without a grandchild, as this test is just about the engine process itself.
  write_fake_program(bin / "python3", record, "exec sleep 300");
  start_python_backend(manager, ctx, loose(), kPort, std::nullopt, std::nullopt);
  const auto first = manager.child_pid();
  start_python_backend(manager, ctx, loose(), kPort, std::nullopt, std::nullopt);
  const auto second = manager.child_pid();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // The old engine has already ended when the second start returns, so the two do not go on side
  // by side.
  EXPECT_FALSE(testing::process_alive(*first));
  // One line for two starts: the second engine joins the job made for the first.
  EXPECT_EQ(log.count_prefix("Python backend assigned to kill-on-close job"), 1u);
}

}  // namespace
}  // namespace orv::engine
