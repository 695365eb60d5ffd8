/*
 * Runs the application's startup against a real process spawner, a real loopback port and a fake
 * window host. Startup works off the main thread and hands its status texts and window requests to
 * the host's queue; the test thread plays the main thread and runs that queue with pump_until.
 * Both kinds of entry go into one journal, so their order relative to each other can be checked.
 * The engine is a shell script named python3, written into a temporary folder, which leaves a
 * grandchild behind to show that the whole process tree is ended. The port wait and the port file
 * writer are also tested alone, with a probe and a replace function handed in.
 */
#include "native/shell/startup.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>

#include "engine/support.h"
#include "native/platform/system.h"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orv::testing::RecordingLog;
using orv::testing::TempDir;
using orv::testing::write_file;

// What the main thread saw, in order: status texts and window requests.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy made under the lock, so callers can walk the entries while other threads add
  // more.
  std::vector<std::string> entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  // Matches a whole entry, prefix included: "status: Initializing…" is found, "Initializing…" is
  // not. The search runs on a copy, after the lock has been released.
  bool has(const std::string& entry) const {
    auto all = entries();
    return std::find(all.begin(), all.end(), entry) != all.end();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> entries_;
};

// Turns each request into an entry such as "main.show" and changes nothing else: after "maximize"
// is_maximized still answers false. The journal is held by reference and must outlive the window.
class JournalWindow : public platform::Window {
 public:
  JournalWindow(std::string label, Journal& journal) : label_(std::move(label)), journal_(journal) {}
  const std::string& label() const override { return label_; }
  Result<void> close() override { return record("close"); }
  Result<void> maximize() override { return record("maximize"); }
  Result<void> unmaximize() override { return record("unmaximize"); }
  Result<void> minimize() override { return record("minimize"); }
  Result<void> show() override { return record("show"); }
  Result<void> set_focus() override { return record("set_focus"); }
  bool is_maximized() const override { return false; }
  bool is_visible() const override { return true; }
  Result<void> eval(std::string_view) override { return {}; }

 private:
  Result<void> record(const std::string& what) {
    journal_.add(label_ + "." + what);
    return {};
  }
  std::string label_;
  Journal& journal_;
};

// Stands in for the windowing system. The thread that builds it is the main thread, and tasks from
// other threads wait until that thread calls pump_until.
class FakeHost : public platform::WindowHost {
 public:
  FakeHost() {
    windows_.emplace("splash", std::make_unique<JournalWindow>("splash", journal));
    windows_.emplace("main", std::make_unique<JournalWindow>("main", journal));
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
  // A call from the main thread runs its task before returning, without the queue; waiting for the
  // queue there would block the one thread that empties it.
  void run_on_main(std::function<void()> task) override {
    if (is_main_thread()) {
      task();
      return;
    }
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(task));
    }
    // Notifies after the inner block has released the lock, so the woken thread can take it
    // straight away.
    cv_.notify_all();
  }
  // Closing only writes to the journal, so "splash" is still found here after its close.
  platform::Window* window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }
  void on_window_event(std::string_view label, std::function<void(platform::WindowEvent)> listener) override {
    window_listeners_[std::string(label)].push_back(std::move(listener));
  }
  void on_run_event(std::function<void(platform::RunEvent)> listener) override {
    run_listeners_.push_back(std::move(listener));
  }
  // Only notes the code; the test process goes on.
  void exit(int code) override { journal.add("exit " + std::to_string(code)); }

  // Runs queued main-thread tasks until the journal holds `entry` or the time is up.
  bool pump_until(const std::string& entry, std::chrono::milliseconds limit) {
    // One deadline for the whole call: a steady flow of tasks does not extend it.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!journal.has(entry)) {
      std::unique_lock lock(mu_);
      // When the time is up the journal is looked at once more, because an entry added without a
      // queued task does not wake this wait.
      if (!cv_.wait_until(lock, end, [&] { return !queue_.empty(); })) return journal.has(entry);
      auto task = std::move(queue_.front());
      queue_.pop_front();
      // Released before the task runs, so that other threads can go on queueing meanwhile.
      lock.unlock();
      task();
    }
    return true;
  }
  // Calls the listeners on the calling thread, in the order they were added. A label without
  // listeners gets an empty list from operator[] and nothing happens.
  void fire_window(const std::string& label, platform::WindowEvent event) {
    for (auto& l : window_listeners_[label]) l(event);
  }
  std::size_t window_listener_count(const std::string& label) { return window_listeners_[label].size(); }

  // Declared before windows_, whose windows refer to it, so it is destroyed after them.
  Journal journal;

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::map<std::string, std::unique_ptr<JournalWindow>> windows_;
  std::map<std::string, std::vector<std::function<void(platform::WindowEvent)>>> window_listeners_;
  std::vector<std::function<void(platform::RunEvent)>> run_listeners_;
};

// Logs the text, then shows it on the main thread, as the host's splash status does.
class FakeSplash : public base::StatusSink {
 public:
  FakeSplash(FakeHost& host, base::LineLog& log) : host_(host), log_(log) {}
  void status(std::string_view text) override {
    log_.line(text);
    // The text is copied into the task because the view may no longer be valid when the task runs
    // later. The task also holds `this`, so the sink has to live until the queue has been emptied
    // or dropped.
    host_.run_on_main([this, t = std::string(text)] { host_.journal.add("status: " + t); });
  }

 private:
  FakeHost& host_;
  base::LineLog& log_;
};

// Members are built in the order they are declared, and that order matters: splash needs host and
// log, bin needs tree, and spawner needs bin. Destruction runs the other way, so the temporary
// folder goes last.
class StartupTest : public ::testing::Test {
 protected:
  TempDir tree;
  FakeHost host;
  RecordingLog log;
  FakeSplash splash{host, log};
  fs::path bin = tree / "bin";
  std::unique_ptr<platform::ProcessSpawner> spawner = platform::make_process_spawner(bin.string());
  engine::PythonBackendManager manager;
  std::uint16_t port = 0;
  fs::path grandchild_file = tree / "grandchild.pid";
  int sessions_killed = 0;
  // Copied into the services by make_startup; a test that wants its own function must assign it
  // before that call.
  platform::ReplaceFileFn replace = platform::replace_file;

  void SetUp() override {
    // Each test gets its own free port. If none can be had, the assertion ends the setup and the
    // test body is not run.
    auto free_port = platform::pick_loopback_port();
    ASSERT_TRUE(free_port) << free_port.error();
    port = *free_port;
    fs::create_directories(bin);
  }

  std::unique_ptr<Startup> make_startup(std::chrono::milliseconds readiness_limit = 10s) {
    // The services refer to the fixture's host, log, splash, spawner and engine manager, so the
    // Startup built here must go before the fixture does. The tests keep it in a local variable,
    // which ensures that.
    StartupServices services{.host = host,
                             .log = log,
                             .splash = splash,
                             .spawner = *spawner,
                             .engine = manager,
                             .paths = orv::testing::app_paths_in(tree.path())};
    services.kill_all_sessions = [this] { ++sessions_killed; };
    services.replace_file = replace;
    services.readiness.limit = readiness_limit;
    // Pauses of a few milliseconds, so that pacing adds next to nothing to a test's time.
    services.readiness.pacing = {5ms, 5ms, 5ms};
    services.inherited_pythonpath.reset();
    return std::make_unique<Startup>(std::move(services), port);
  }

  // A loose engine folder beside the executable, and a python3 that runs its bootstrap script (status 0) and,
  // as the engine, starts a grandchild and listens on the port it was given.
  void install_engine(const std::string& bootstrap = "exit 0") {
    write_file(tree / "app/py-core/main.py");
    write_file(tree / "app/py-core/ide_venv.py");
    // Called with a path ending in ide_venv.py, the script runs `bootstrap`, and the default "exit
    // 0" ends it there. Otherwise the empty `for last` loop leaves the last argument, the port, in
    // `last`. `sleep 300` becomes the grandchild and its pid goes to the file. The final `exec`
    // replaces the shell with the listening Python, so the pid of the started process is that of
    // the listener itself.
    write_file(bin / "python3",
               "#!/bin/sh\n"
               "case \"$1\" in *ide_venv.py) " +
                   bootstrap +
                   ";; esac\n"
                   "for last; do :; done\n"
                   "sleep 300 & echo $! > '" +
                   grandchild_file.string() +
                   "'\n"
                   "exec /usr/bin/python3 -c 'import socket, sys, time\n"
                   "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                   "s.bind((\"127.0.0.1\", int(sys.argv[1]))); s.listen(); time.sleep(300)' \"$last\"\n",
               true);
  }

  // Keeps only the status entries and cuts off the eight characters of "status: ", so "status:
  // Almost ready…" becomes "Almost ready…".
  std::vector<std::string> statuses() {
    std::vector<std::string> texts;
    for (const auto& e : host.journal.entries())
      if (e.rfind("status: ", 0) == 0) texts.push_back(e.substr(8));
    return texts;
  }
  // The complement of statuses: window requests, and an "exit" entry too if there was one. An
  // exact comparison therefore also shows that no exit was asked for.
  std::vector<std::string> window_requests() {
    std::vector<std::string> requests;
    for (const auto& e : host.journal.entries())
      if (e.rfind("status: ", 0) != 0) requests.push_back(e);
    return requests;
  }
};

TEST_F(StartupTest, EngineStartsTheMainWindowOpensAndClosingItEndsEverything) {
  install_engine();
  // A port file left from before, with another port and a final newline; both must be gone after
  // the start.
  write_file(tree / "app/py-core/backend_port.json", "{\"port\": 1}\n");
  auto startup = make_startup();
  startup->setup_app();
  // Startup's window requests run only while this thread pumps, so waiting without pumping would
  // never see the main window open.
  ASSERT_TRUE(host.pump_until("main.set_focus", 20s)) << ::testing::PrintToString(host.journal.entries());
  // The focus request is seen while the setup's own thread may still be finishing, so the results
  // are checked only after it is done.
  startup->wait_until_done();

  const std::string p = std::to_string(port);
  // The full list, so a missing, extra or reordered text fails. The port is saved before the
  // engine process starts, and the environment is prepared between the two.
  EXPECT_EQ(statuses(), (std::vector<std::string>{
                            "Initializing…",
                            "Python workspace located (release loose py-core)",
                            "Saving backend configuration…",
                            "Backend port " + p + " configured.",
                            "Starting Python API on port " + p + "…",
                            "Preparing Python environment (first launch may take a minute)…",
                            "Python API process started (python3).",
                            "Waiting for Server Core…",
                            "Python API is responding.",
                            "Loading interface…",
                            "Almost ready…",
                            "Opening main window…",
                        }));
  // Every status reached the splash before it was closed; main is maximized, shown and focused in that order.
  EXPECT_EQ(window_requests(),
            (std::vector<std::string>{"splash.close", "main.maximize", "main.show", "main.set_focus"}));
  EXPECT_EQ(orv::testing::read_file(tree / "app/py-core/backend_port.json"), "{\"port\": " + p + "}");
  EXPECT_TRUE(fs::is_directory(tree / "data/bulk-forward"));
  EXPECT_TRUE(log.has("backend accepting connections on 127.0.0.1:" + p));
  EXPECT_TRUE(log.has("release ide-venv bootstrap ok (python3)"));
  EXPECT_TRUE(log.has("splash close requested"));
  EXPECT_TRUE(log.has("main show requested"));
  ASSERT_EQ(host.window_listener_count("main"), 1u);

  // Taken while the engine runs, since the checks after the shutdown need its pid.
  const auto engine = manager.child_pid();
  ASSERT_TRUE(engine);
  // The pid file is written by the engine script, in its own time, hence the wait.
  const int grandchild = orv::testing::wait_for_pid_file(grandchild_file);
  ASSERT_GT(grandchild, 0);
  // Emptied so that the exact comparison below sees the shutdown's lines alone.
  log.clear();
  // Closing the window and the two run events each lead to the shutdown. The lines below appear
  // once and the sessions are killed once, so repeated requests must do nothing more.
  host.fire_window("main", platform::WindowEvent::CloseRequested);
  startup->on_run_event(platform::RunEvent::ExitRequested);
  startup->on_run_event(platform::RunEvent::Exit);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "shutdown_app_children — stopping child processes",
                             "Stopping Python backend (pid " + std::to_string(*engine) + ")…",
                             "Python backend exited: signal: 9 (SIGKILL)",
                             "Python backend job object closed (child tree terminated)",
                         }));
  EXPECT_EQ(sessions_killed, 1);
  EXPECT_FALSE(orv::testing::process_alive(*engine));
  // The engine never stops its `sleep 300` itself, so its end shows that the whole tree was
  // killed. It is not a direct child of the test, so it gets up to two seconds to disappear.
  EXPECT_TRUE(orv::testing::process_gone_within(grandchild, 2s));
}

// install_engine is not called, so there is no py-core folder. The setup reports that, still waits
// out the 300ms for the port, and then opens the main window all the same.
TEST_F(StartupTest, WithoutEngineTheMainWindowOpensAfterTheTimeOut) {
  auto startup = make_startup(300ms);
  startup->setup_app();
  ASSERT_TRUE(host.pump_until("main.set_focus", 10s));
  const std::string p = std::to_string(port);
  const auto texts = statuses();
  // Checked fatally, because the lines below index into the list and step four places into it.
  ASSERT_EQ(texts.size(), 7u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "Initializing…");
  // A result of 0 from rfind with start 0 means the text begins this way; the list of checked
  // places that follows is left open.
  EXPECT_EQ(texts[1].rfind("Setup error: py-core not found (checked ", 0), 0u);
  EXPECT_NE(texts[1].find("For local release testing, run: scripts/sync-release-py-core"), std::string::npos);
  EXPECT_EQ(texts[2], "Waiting for Server Core…");
  EXPECT_EQ(texts[3], "Python did not listen on port " + p + " (connection refused / OS 111). Check:\n" +
                          (tree / "tmp/Orvantelix-python.log").string() + "\n" +
                          (tree / "tmp/Orvantelix-startup.log").string());
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 4, texts.end()),
            (std::vector<std::string>{"Loading interface…", "Almost ready…", "Opening main window…"}));
  EXPECT_EQ(window_requests(),
            (std::vector<std::string>{"splash.close", "main.maximize", "main.show", "main.set_focus"}));
  EXPECT_TRUE(log.has("warning: no TCP listener on 127.0.0.1:" + p + " within 300ms (check Python / uvicorn)"));
  // Without an engine folder the steps that prepare for it are skipped, so none of their files or
  // folders may appear.
  EXPECT_FALSE(fs::exists(tree / "app/py-core/backend_port.json"));
  EXPECT_FALSE(fs::exists(tree / "data/bulk-forward"));
  EXPECT_FALSE(fs::exists(tree / "data/ide-venv"));

  log.clear();
  startup->shutdown_app_children();
  // With no engine running there is nothing to stop and no further line, but the terminal sessions
  // are still killed.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"shutdown_app_children — stopping child processes"});
  EXPECT_EQ(sessions_killed, 1);
}

TEST_F(StartupTest, AnUnwritablePortFileIsAWarningAndTheStartGoesOn) {
  install_engine();
  // A file cannot be renamed over a folder, so the replace fails with "Is a directory" whatever
  // rights the test runs with.
  fs::create_directories(tree / "app/py-core/backend_port.json");  // a folder where the file should go
  auto startup = make_startup();
  startup->setup_app();
  ASSERT_TRUE(host.pump_until("main.set_focus", 20s));
  const std::string warning = "Warning: Failed to write backend port file " +
                              (tree / "app/py-core/backend_port.json").string() + ": Is a directory";
  const auto texts = statuses();
  // Searched for, not compared by position: what counts is that the warning was shown and that the
  // engine still came up after it.
  EXPECT_NE(std::find(texts.begin(), texts.end(), warning), texts.end()) << ::testing::PrintToString(texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Python API is responding."), texts.end());
  EXPECT_TRUE(manager.child_pid());
}

TEST_F(StartupTest, ThePortFileGoesThroughTheGivenReplace) {
  install_engine();
  std::vector<fs::path> written;
  // Notes the path and fails without touching the disk, as a full disk would.
  replace = [&](const fs::path& file, std::string_view) -> Result<void> {
    written.push_back(file);
    return Err{"No space left on device"};
  };
  auto startup = make_startup();
  startup->setup_app();
  ASSERT_TRUE(host.pump_until("main.set_focus", 20s));
  const fs::path port_file = tree / "app/py-core/backend_port.json";
  const auto texts = statuses();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Warning: Failed to write backend port file " + port_file.string() + ": No space left on device"),
            texts.end())
      << ::testing::PrintToString(texts);
  // One attempt only: the failure is neither retried nor got round by writing the file directly,
  // which the next line confirms.
  EXPECT_EQ(written, std::vector<fs::path>{port_file});
  EXPECT_FALSE(fs::exists(port_file));
  EXPECT_TRUE(manager.child_pid());
}

TEST_F(StartupTest, ExitDuringTheSetupStopsItWithoutStartingTheEngine) {
  // With `exec` the sleep takes over the shell's pid, so ending the started process ends the sleep
  // as well.
  install_engine("exec sleep 60");  // the bootstrap hangs
  auto startup = make_startup();
  startup->setup_app();
  // This status marks the moment when the setup is about to run, or already runs, the hanging
  // bootstrap.
  ASSERT_TRUE(host.pump_until("status: Preparing Python environment (first launch may take a minute)…", 10s));
  const auto start = std::chrono::steady_clock::now();
  startup->on_run_event(platform::RunEvent::Exit);
  startup->wait_until_done();
  // Five seconds is far below the bootstrap's sixty, so the wait must have been cut short and not
  // sat through.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(manager.child_pid());
  EXPECT_FALSE(log.has_prefix("python backend: "));
  EXPECT_FALSE(host.journal.has("main.show"));
}

TEST(WaitForPort, ProbesUntilSuccessTimeOutOrStop) {
  int calls = 0;
  // Succeeds on the third probe. The port number is merely passed on and no socket is opened; a
  // count of exactly 3 shows that probing stops at the first success.
  auto third = [&](std::uint16_t) { return ++calls == 3; };
  EXPECT_TRUE(wait_for_port(1, 5s, third, 1ms));
  EXPECT_EQ(calls, 3);

  calls = 0;
  const auto start = std::chrono::steady_clock::now();
  // The comma counts the probe and then yields false. With a 50ms pause, 200ms has room for about
  // four probes; asking for three leaves slack for a busy machine.
  EXPECT_FALSE(wait_for_port(
      1, 200ms, [&](std::uint16_t) { return ++calls, false; }, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_GE(calls, 3);

  std::stop_source stop;
  stop.request_stop();
  // The stop is already requested and the probe cannot succeed: the answer is false, the same as
  // for a time-out.
  EXPECT_FALSE(wait_for_port(
      1, 5s, [](std::uint16_t) { return false; }, 1s, stop.get_token()));
}

TEST(PortFile, ExactBytesReplacingAnEarlierFile) {
  TempDir tree;
  // The old content has 29 bytes and the new one 14, so writing over it without cutting the rest
  // off would leave a tail that the exact comparison catches.
  write_file(tree / "backend_port.json", "{\"port\": 60923, \"old\": true}\n");
  ASSERT_TRUE(write_backend_port_file(8000, tree.path(), platform::replace_file));
  EXPECT_EQ(orv::testing::read_file(tree / "backend_port.json"), "{\"port\": 8000}");
  // A missing folder is not created; the system's error is returned behind the full path of the
  // file.
  auto failed = write_backend_port_file(8000, tree / "missing", platform::replace_file);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to write backend port file " + (tree / "missing/backend_port.json").string() +
                                ": No such file or directory");
}

TEST(PortFile, IsWrittenThroughTheReplaceWhoseFailureIsReportedWithThePath) {
  std::vector<std::pair<fs::path, std::string>> writes;
  // Starts out as success and is captured by reference, so assigning an error later changes what
  // the next replace returns.
  Result<void> answer;
  const platform::ReplaceFileFn replace = [&](const fs::path& file, std::string_view bytes) {
    writes.emplace_back(file, bytes);
    return answer;
  };
  ASSERT_TRUE(write_backend_port_file(8000, "/opt/orvantelix/py-core", replace));
  answer = Err{"No space left on device"};
  auto failed = write_backend_port_file(60923, "/opt/orvantelix/py-core", replace);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Failed to write backend port file /opt/orvantelix/py-core/backend_port.json: No space left on device");
  const fs::path file = "/opt/orvantelix/py-core/backend_port.json";
  // The failed write is listed too, because the function notes its arguments before it answers.
  // The file name and the exact bytes are therefore checked for both ports.
  EXPECT_EQ(writes,
            (std::vector<std::pair<fs::path, std::string>>{{file, "{\"port\": 8000}"}, {file, "{\"port\": 60923}"}}));
}

}  // namespace
}  // namespace orv::shell
