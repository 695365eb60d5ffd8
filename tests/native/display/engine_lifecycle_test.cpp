// The real program with the engine stand-in beside it: start-up texts, hand-over to the main window, and the
// end of the engine's process tree when the main window closes or the program is killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "support.h"
#include "support/files_and_processes.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Asks a top-level window to close as a window manager does (WM_DELETE_WINDOW).
constexpr const char* kCloseWindow = R"(
import ctypes, sys
from ctypes import c_int, c_long, c_ulong, c_void_p, c_char_p
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, c_void_p]
x.XFlush.argtypes = [c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1], 0)
e = Event()
e.xclient.type = 33
e.xclient.window = w
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
x.XFlush(d)
print("sent")
)";

// The program that started the engine: the parent of the engine's tree guard.
int program_of(int engine) { return testing::process_parent(testing::process_parent(engine)); }

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A copy of the program with the engine stand-in beside it, where the program looks for a loose engine.
class InstalledProgram {
 public:
  explicit InstalledProgram(const fs::path& root) : folders(root / "user"), app_(root / "app") {
    testing::copy_python_modules(fs::path(ORV_SOURCE_DIR) / "substitutes/py-core", app_ / "py-core");
    fs::copy_file(ORV_EXECUTABLE, executable());
  }
  fs::path executable() const { return app_ / "orvantelix"; }
  std::map<std::string, std::string> env(const VirtualDisplay& display) const {
    auto vars = folders.env();
    vars["DISPLAY"] = display.name();
    return vars;
  }
  std::vector<std::string> log() const { return read_lines(folders.startup_log()); }
  std::string engine_log() const { return read_file(folders.temp / "Orvantelix-python.log"); }
  bool logged(const std::string& line) const { return has_line(log(), line); }

  // The engine's process id, as the stand-in writes it into the engine log.
  int engine_pid() const {
    static const std::regex kLine("py-core substitute: pid ([0-9]+)");
    std::smatch m;
    const std::string text = engine_log();
    return std::regex_search(text, m, kLine) ? std::stoi(m[1]) : 0;
  }

  UserFolders folders;

 private:
  fs::path app_;
};

std::string mapped_main_window(const std::string& display) {
  static const std::regex kLine(R"(^\s+(0x[0-9a-f]+) "Orvantelix": )");
  std::istringstream tree(capture({"xwininfo", "-root", "-children"}, {{"DISPLAY", display}}));
  for (std::string line; std::getline(tree, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) continue;
    const std::string info = capture({"xwininfo", "-id", m[1]}, {{"DISPLAY", display}});
    if (info.find("Map State: IsViewable") != std::string::npos && info.find("Width: 420") == std::string::npos)
      return m[1];
  }
  return {};
}

// Waits until the engine answers and gives its process id (0, with a failure, when it does not).
int responding_engine(const InstalledProgram& program) {
  if (!eventually([&] { return program.logged("Python API is responding."); }, 120s)) {
    ADD_FAILURE() << ::testing::PrintToString(program.log()) << program.engine_log();
    return 0;
  }
  return program.engine_pid();
}

TEST(EngineLifecycle, StartsTheEngineHandsOverAndClosingMainEndsTheWholeTree) {
  TempDir dir;
  InstalledProgram program(dir.path());
  VirtualDisplay display;
  auto env = program.env(display);
  env["PY_CORE_SUBSTITUTE_GRANDCHILD"] = "session";  // leaves the engine's process group
  env["PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE"] = (dir.path() / "grandchild.pid").string();
  Child shell({program.executable().string()}, env, dir.path() / "err");
  const auto port_line = shell.wait_for("Backend will use port: ");
  ASSERT_TRUE(port_line) << read_file(dir.path() / "err");
  const std::string port = port_line->substr(std::string("Backend will use port: ").size());

  ASSERT_TRUE(eventually([&] { return program.logged("main show requested"); }, 120s))
      << ::testing::PrintToString(program.log()) << program.engine_log();
  const std::vector<std::string> in_order = {
      "Initializing…",
      "Python workspace located (release loose py-core)",
      "Saving backend configuration…",
      "Backend port " + port + " configured.",
      "Starting Python API on port " + port + "…",
      "Preparing Python environment (first launch may take a minute)…",
      "Python API process started (app-data ide-venv).",
      "Waiting for Server Core…",
      "Python API is responding.",
      "Loading interface…",
      "Almost ready…",
      "Opening main window…",
      "splash close requested",
      "main show requested",
  };
  const auto log = program.log();
  auto at = log.begin();
  for (const auto& line : in_order) {
    at = std::find(at, log.end(), line);
    ASSERT_NE(at, log.end()) << "missing or out of order: " << line << "\n" << ::testing::PrintToString(log);
  }
  EXPECT_EQ(read_file(dir.path() / "app/py-core/backend_port.json"), "{\"port\": " + port + "}");

  const int engine = program.engine_pid();
  ASSERT_GT(engine, 0);
  std::ifstream grandchild_file(dir.path() / "grandchild.pid");
  int grandchild = 0;
  ASSERT_TRUE(grandchild_file >> grandchild);
  ASSERT_TRUE(testing::process_alive(engine));
  ASSERT_TRUE(testing::process_alive(grandchild));

  // Right after it first appears the window may not take a close yet: it is sent again until the program says
  // it holds the close for the page.
  std::string main_window;
  bool held = false;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    ASSERT_TRUE(eventually([&] { return !(main_window = mapped_main_window(display.name())).empty(); }));
    EXPECT_EQ(capture({"/usr/bin/python3", "-c", kCloseWindow, main_window}, {{"DISPLAY", display.name()}}), "sent\n");
    held = eventually([&] { return program.logged("close of main held for the page"); }, 5s);
  }
  EXPECT_TRUE(held) << "closed window " << main_window << "\n"
                    << capture({"xwininfo", "-root", "-children"}, {{"DISPLAY", display.name()}})
                    << ::testing::PrintToString(program.log());
  EXPECT_EQ(shell.wait(), 0) << ::testing::PrintToString(program.log());

  const auto end_log = program.log();
  EXPECT_EQ(std::count(end_log.begin(), end_log.end(), "shutdown_app_children — stopping child processes"), 1);
  EXPECT_TRUE(has_line(end_log, "Stopping Python backend (pid " + std::to_string(engine) + ")…"));
  EXPECT_TRUE(has_line(end_log, "Python backend exited: signal: 9 (SIGKILL)")) << ::testing::PrintToString(
      std::vector<std::string>(end_log.end() - std::min<std::ptrdiff_t>(8, std::ssize(end_log)), end_log.end()));
  EXPECT_EQ(std::count(end_log.begin(), end_log.end(), "Python backend job object closed (child tree terminated)"), 1);
  EXPECT_TRUE(eventually([&] { return !testing::process_alive(engine) && !testing::process_alive(grandchild); }, 5s));
}

TEST(EngineLifecycle, KillingTheShellEndsTheEngine) {
  TempDir dir;
  InstalledProgram program(dir.path());
  VirtualDisplay display;
  Child shell({program.executable().string()}, program.env(display), dir.path() / "err");
  const int engine = responding_engine(program);
  ASSERT_GT(engine, 0);
  const int shell_pid = program_of(engine);
  ASSERT_GT(shell_pid, 1);
  ASSERT_EQ(::kill(shell_pid, SIGKILL), 0);
  EXPECT_EQ(shell.wait(), 128 + SIGKILL);
  EXPECT_TRUE(eventually([&] { return !testing::process_alive(engine); }, 5s));
}

// Being told to end (a kill, Ctrl+C in a terminal) runs the shutdown, which ends the engine's process tree.
TEST(EngineLifecycle, TerminationSignalsRunTheShutdown) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    InstalledProgram program(dir.path());
    VirtualDisplay display;
    auto env = program.env(display);
    env["PY_CORE_SUBSTITUTE_GRANDCHILD"] = "session";
    env["PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE"] = (dir.path() / "grandchild.pid").string();
    Child shell({program.executable().string()}, env, dir.path() / "err");
    ASSERT_TRUE(eventually([&] { return program.logged("main show requested"); }, 120s))
        << ::testing::PrintToString(program.log()) << program.engine_log();
    const int engine = program.engine_pid();
    ASSERT_GT(engine, 0);
    std::ifstream grandchild_file(dir.path() / "grandchild.pid");
    int grandchild = 0;
    ASSERT_TRUE(grandchild_file >> grandchild);
    ASSERT_EQ(::kill(program_of(engine), signal_number), 0);
    EXPECT_EQ(shell.wait(), 0);
    const auto log = program.log();
    EXPECT_TRUE(has_line(log, "exit requested by a signal"));
    EXPECT_TRUE(has_line(log, "Stopping Python backend (pid " + std::to_string(engine) + ")…"));
    EXPECT_TRUE(eventually([&] { return !testing::process_alive(engine) && !testing::process_alive(grandchild); }, 5s));
  }
}

// An engine that dies while the program runs is reaped at once and its end logged; the program goes on.
TEST(EngineLifecycle, AnEngineKilledFromOutsideIsReapedAndLogged) {
  TempDir dir;
  InstalledProgram program(dir.path());
  VirtualDisplay display;
  Child shell({program.executable().string()}, program.env(display), dir.path() / "err");
  const int engine = responding_engine(program);
  ASSERT_GT(engine, 0);
  const int guard = testing::process_parent(engine);
  const auto start_log = program.log();
  EXPECT_TRUE(std::any_of(start_log.begin(), start_log.end(), [](const std::string& line) {
    return line.starts_with("Python backend tree guard: built-in guard process of ");
  })) << ::testing::PrintToString(start_log);
  ASSERT_EQ(::kill(engine, SIGKILL), 0);
  EXPECT_TRUE(eventually([&] { return program.logged("Python backend exited: signal: 9 (SIGKILL)"); }, 1s))
      << ::testing::PrintToString(program.log());
  EXPECT_NE(program.engine_log().find("Python backend exited: signal: 9 (SIGKILL)\n"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(guard)); }, 1s)) << "left as a zombie";
  EXPECT_TRUE(shell.running());
}

// A guard killed from outside cannot end the tree itself: the program, which watches the guard's channel,
// ends what is left of it (the engine's descendants that left its group and session too) and goes on.
TEST(EngineLifecycle, AKilledTreeGuardLeavesNothingOfTheEngineBehind) {
  TempDir dir;
  InstalledProgram program(dir.path());
  VirtualDisplay display;
  auto env = program.env(display);
  env["PY_CORE_SUBSTITUTE_GRANDCHILD"] = "session,daemon";
  env["PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE"] = (dir.path() / "grandchild.pid").string();
  Child shell({program.executable().string()}, env, dir.path() / "err");
  const int engine = responding_engine(program);
  ASSERT_GT(engine, 0);
  std::vector<int> descendants;
  ASSERT_TRUE(eventually(
      [&] {
        std::ifstream in(dir.path() / "grandchild.pid");
        descendants.clear();
        for (int pid = 0; in >> pid;) descendants.push_back(pid);
        return descendants.size() == 2;
      },
      5s));
  const int guard = testing::process_parent(engine);
  ASSERT_GT(guard, 1);
  ASSERT_EQ(::kill(guard, SIGKILL), 0);
  EXPECT_TRUE(eventually(
      [&] {
        return !testing::process_alive(engine) && !testing::process_alive(descendants[0]) &&
               !testing::process_alive(descendants[1]);
      },
      5s));
  EXPECT_TRUE(shell.running());
  for (int pid : descendants)
    if (testing::process_alive(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace orv::test
