/*
 * Runs the IDE environment bootstrap against fake interpreters and checks which ones were started,
 * with what arguments, folder and environment, and what reached the log and the splash. A test
 * first writes shell scripts in place of the interpreters, then calls bootstrap_ide_venv, which
 * returns once the attempts are over, and then reads the runs back from one shared record file.
 * The workspace forms differ in their chain: a frozen release tries its embedded interpreter
 * before python3 and python, a loose folder starts with python3. The last test covers the choice
 * and creation of the environment folder on its own.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.h"
#include "native/engine/ide_venv.h"

namespace orv::engine {
namespace {

using namespace std::chrono_literals;
using testing::RecordingLog;
using testing::TempDir;
using testing::write_fake_program;
using testing::write_file;

class BootstrapTest : public testing::EngineFixture {
 protected:
  // The engine log lies in the tree's tmp folder, which the initializer of `paths` below creates.
  BootstrapTest() : EngineFixture("tmp/Orvantelix-python.log") {}

  // Needed for its side effect as well: app_paths_in creates <tree>/app and <tree>/tmp, and
  // without the latter the engine log could not be opened.
  platform::AppPaths paths = testing::app_paths_in(tree.path());

  // Writes the embedded interpreter with the value `embedded_tail` has at this moment, so a test
  // that wants another outcome sets the tail before it calls frozen().
  PyCoreWorkspace frozen() {
    const fs::path dist = tree / "data/py-core-dist";
    write_fake_program(dist / "embedded-python/bin/python3", record, embedded_tail);
    write_file(dist / "bootstrap/ide_venv.py");
    fs::create_directories(dist / "bootstrap/src");
    fs::create_directories(tree / "data/runtime");
    return release_in(dist);
  }
  PyCoreWorkspace loose() { return loose_in(tree / "app/py-core"); }
  // A name that is not written here cannot be found at all, since the spawner searches just `bin`;
  // that is how the tests get a spawn error instead of a failed run.
  void interpreter(const std::string& name, const std::string& tail) { write_fake_program(bin / name, record, tail); }
  // The fakes append to the same file, so the vector gives the order of the runs across different
  // programs.
  std::vector<testing::Recorded> runs() { return testing::read_records(record); }

  std::string embedded_tail = "exit 0";
};

TEST_F(BootstrapTest, FirstLaunchRunsTheEmbeddedInterpreterOnly) {
  // This python3 would work, so the single record below shows that a successful embedded run ends
  // the chain.
  interpreter("python3", "exit 0");
  const auto ws = frozen();
  bootstrap_ide_venv(ctx, ws, venv);

  EXPECT_EQ(splash.texts(), std::vector<std::string>{"Preparing Python environment (first launch may take a minute)…"});
  EXPECT_TRUE(log.has("bootstrapping release ide-venv (ide_venv)…"));
  EXPECT_TRUE(log.has("release ide-venv bootstrap ok (embedded python): "));
  const auto all = runs();
  ASSERT_EQ(all.size(), 1u);
  const auto dist = tree / "data/py-core-dist";
  EXPECT_EQ(all[0].program, (dist / "embedded-python/bin/python3").string());
  EXPECT_EQ(all[0].args, std::vector<std::string>{(dist / "bootstrap/ide_venv.py").string()});
  EXPECT_EQ(all[0].cwd, (dist / "bootstrap").string());
  EXPECT_EQ(all[0].var("VASKEL_DOR_IDE_VENV_DIR"), venv.string());
  EXPECT_EQ(all[0].var("VASKEL_DOR_BOOTSTRAP_DIR"), (dist / "bootstrap").string());
  EXPECT_EQ(all[0].var("VASKEL_DOR_EMBEDDED_PYTHON"), (dist / "embedded-python/bin/python3").string());
  EXPECT_EQ(all[0].var("VASKEL_DOR_RUNTIME_DIR"), (tree / "data/runtime").string());
  // Order matters, as Python searches from left to right: the bootstrap folder, its src folder,
  // then the inherited value, which the fixture sets to /lib.
  EXPECT_EQ(all[0].var("PYTHONPATH"),
            (dist / "bootstrap").string() + ":" + (dist / "bootstrap/src").string() + ":/lib");
}

TEST_F(BootstrapTest, LaterLaunchSyncsWithoutSplashText) {
  // An interpreter inside the environment is what makes this a later launch. The script still runs
  // once, but the log says syncing and the splash stays empty.
  write_file(venv / "bin/python", "", true);
  bootstrap_ide_venv(ctx, frozen(), venv);
  EXPECT_TRUE(splash.texts().empty());
  EXPECT_TRUE(log.has("syncing release ide-venv requirements (ide_venv)…"));
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(BootstrapTest, FailedEmbeddedRunFallsBackToPython3) {
  // The echo goes to the engine log, which is why stderr= and stdout= are empty in the failure
  // line and the text turns up in the file at the end.
  embedded_tail = "echo lost-in-log; exit 1";
  interpreter("python3", "exit 0");
  // Would leave a third record if the chain went on after python3 had succeeded.
  interpreter("python", "exit 0");
  bootstrap_ide_venv(ctx, frozen(), venv);
  EXPECT_TRUE(log.has("release ide-venv bootstrap failed (embedded python): status=exit code: 1 stderr= stdout="));
  EXPECT_TRUE(log.has("release ide-venv bootstrap ok (python3 fallback)"));
  const auto all = runs();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].program, (bin / "python3").string());
  EXPECT_EQ(all[1].args, std::vector<std::string>{(tree / "data/py-core-dist/bootstrap/ide_venv.py").string()});
  EXPECT_EQ(testing::read_file(ctx.engine_log), "lost-in-log\n");
}

TEST_F(BootstrapTest, NoInterpreterAtAllGivesSpawnErrorsAndTheFinalTexts) {
  bootstrap_ide_venv(ctx, loose(), venv);
  // The last text is a splash status; it is among the log lines because RecordingStatus writes
  // each status to the same log.
  const std::vector<std::string> expected_tail = {
      "release ide-venv bootstrap spawn error (python3): No such file or directory",
      "release ide-venv bootstrap spawn error (python): No such file or directory",
      "release ide-venv bootstrap failed; uvicorn will try system Python fallback",
      "Python environment setup failed; trying system Python…",
  };
  auto lines = log.lines();
  ASSERT_GE(lines.size(), expected_tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), expected_tail);
  EXPECT_EQ(splash.texts().back(), "Python environment setup failed; trying system Python…");
}

TEST_F(BootstrapTest, FrozenFallbacksReportTheirOwnShapes) {
  // Each step fails in its own way: the embedded interpreter exits with 2, python3 exits with 3,
  // and python does not exist.
  embedded_tail = "exit 2";
  interpreter("python3", "exit 3");
  bootstrap_ide_venv(ctx, frozen(), venv);
  EXPECT_TRUE(log.has("release ide-venv bootstrap failed (embedded python): status=exit code: 2 stderr= stdout="));
  EXPECT_TRUE(log.has("release ide-venv bootstrap failed (python3 fallback): status=exit code: 3"));
  EXPECT_TRUE(log.has("release ide-venv bootstrap spawn error (python fallback): No such file or directory"));
  EXPECT_TRUE(log.has("release ide-venv bootstrap failed; uvicorn will try system Python fallback"));
}

TEST_F(BootstrapTest, AHangingRunIsKilledAtTheLimit) {
  ctx.bootstrap_limit = 2s;  // long enough for the fake to have started its grandchild, even on a busy machine
  const auto grandchild_file = tree / "grandchild.pid";
  // The background sleep stays in the script's process group, since a non-interactive shell has no
  // job control. Killing the direct child alone would leave it running, and its pid in the file
  // lets the test check that the whole group died.
  interpreter("python3", "sleep 60 & echo $! > '" + grandchild_file.string() + "'; exec sleep 60");
  interpreter("python", "exit 0");
  const auto start = std::chrono::steady_clock::now();
  bootstrap_ide_venv(ctx, loose(), venv);
  // Well above the 2 s limit and well below the 60 s the fake would sleep if nobody killed it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);

  EXPECT_TRUE(log.has("release ide-venv bootstrap timed out (python3) after 2 s; its process group was killed"));
  // A timeout counts as a failed run, so python still gets its turn, unlike after a shutdown.
  EXPECT_TRUE(log.has_prefix("release ide-venv bootstrap failed (python3): status=signal: 9 (SIGKILL)"));
  EXPECT_TRUE(log.has("release ide-venv bootstrap ok (python)"));
  const int grandchild = testing::wait_for_pid_file(grandchild_file);
  ASSERT_GT(grandchild, 0);
  // The grandchild is not a child of this process and cannot be waited for directly, so it gets a
  // short time to disappear.
  EXPECT_TRUE(testing::process_gone_within(grandchild, 2s));
}

TEST_F(BootstrapTest, ZipWorkspaceImportsTheModuleFromTheArchive) {
  interpreter("python3", "exit 0");
  fs::create_directories(tree / "data/runtime");
  // The archive itself is not created: the fake imports nothing, and just the paths handed to it
  // are checked.
  const PyCoreWorkspace ws(ZipBundle{tree / "app/py-core.zip", tree / "data/runtime"});
  bootstrap_ide_venv(ctx, ws, venv);
  const auto all = runs();
  ASSERT_EQ(all.size(), 1u);
  // There is no script file to name on the command line, so the module is imported by name. That
  // works because Python can import from a zip archive on PYTHONPATH; the working folder is the
  // runtime folder, as an archive cannot be one.
  EXPECT_EQ(all[0].args, (std::vector<std::string>{"-c",
                                                   "import ide_venv; ide_venv.bootstrap_venv_if_needed(); "
                                                   "print(ide_venv.ide_python_executable())"}));
  EXPECT_EQ(all[0].cwd, (tree / "data/runtime").string());
  EXPECT_EQ(all[0].var("PYTHONPATH"), (tree / "app/py-core.zip").string() + ":/lib");
  EXPECT_EQ(all[0].var("VASKEL_DOR_PY_CORE_BUNDLE"), (tree / "app/py-core.zip").string());
  EXPECT_TRUE(log.has("release ide-venv bootstrap ok (python3)"));
}

TEST_F(BootstrapTest, LooseWorkspaceWithoutScriptRunsNothing) {
  interpreter("python3", "exit 0");
  // Written by hand because loose() would add ide_venv.py too. With a working python3 at hand, the
  // empty record can be put down to the missing script.
  write_file(tree / "app/py-core/main.py");
  bootstrap_ide_venv(ctx, PyCoreWorkspace(LooseFolder{tree / "app/py-core"}), venv);
  EXPECT_TRUE(log.has("ide_venv.py missing at " + (tree / "app/py-core/ide_venv.py").string()));
  EXPECT_TRUE(runs().empty());
}

TEST_F(BootstrapTest, UnopenableEngineLogCollectsTheOutput) {
  fs::create_directories(ctx.engine_log);  // a folder in the log's place
  // With no log file to write to, the output is collected instead, and the ok line carries what
  // the script printed on stdout, without the surrounding spaces.
  interpreter("python3", "echo '  /venv/bin/python  '; echo warn >&2; exit 0");
  bootstrap_ide_venv(ctx, loose(), venv);
  EXPECT_TRUE(log.has("release ide-venv bootstrap ok (python3): /venv/bin/python"));
  const auto all = runs();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].cwd, (tree / "app/py-core").string());
  EXPECT_EQ(all[0].args, std::vector<std::string>{(tree / "app/py-core/ide_venv.py").string()});
}

TEST_F(BootstrapTest, ShutdownEndsARunningBootstrapAndStopsTheFallbacks) {
  interpreter("python3", "exec sleep 60");
  interpreter("python", "exit 0");
  // bootstrap_ide_venv blocks the test's thread, so the shutdown has to come from another one. It
  // waits for the first record, so that it meets a running interpreter rather than a chain that
  // has not begun.
  std::thread stopper([&] {
    testing::wait_for_records(record, 1);  // the first run is under way
    // A log of its own keeps the shutdown's lines out of `log`, which is checked below for the
    // bootstrap's lines.
    RecordingLog shutdown_log;
    manager.shutdown(shutdown_log);
  });
  const auto start = std::chrono::steady_clock::now();
  bootstrap_ide_venv(ctx, loose(), venv);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The working python was not tried: a run ended by shutdown neither moves on to the next
  // interpreter nor is reported as a failure.
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_FALSE(log.has_prefix("release ide-venv bootstrap failed"));
}

TEST(IdeVenvDir, CreatesAndLogsTheFolder) {
  TempDir tree;
  auto paths = testing::app_paths_in(tree.path());
  RecordingLog log;
  EXPECT_EQ(ide_venv_dir(paths, log), tree / "data/ide-venv");
  EXPECT_TRUE(fs::is_directory(tree / "data/ide-venv"));
  EXPECT_TRUE(log.has("IDE venv dir (VASKEL_DOR_IDE_VENV_DIR): " + (tree / "data/ide-venv").string()));

  // A plain file where the data folder should be makes the creation of a folder below it fail; the
  // result is then empty and the reason is logged.
  testing::write_file(tree / "blocked");
  paths.app_data_dir = tree / "blocked";
  log.clear();
  EXPECT_FALSE(ide_venv_dir(paths, log));
  EXPECT_TRUE(log.has_prefix("ide-venv dir mkdir failed: "));

  // No data folder known at all is a different case: the result is empty again, but nothing is
  // logged.
  paths.app_data_dir.reset();
  log.clear();
  EXPECT_FALSE(ide_venv_dir(paths, log));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace orv::engine
