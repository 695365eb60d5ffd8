// A small stand-in for the program, for the lifetime tests: it starts the engine stand-in as the program does
// (guarded, in the job, watched) and one terminal session with background jobs, then waits. A line "close"
// on standard input or a termination signal runs the program's shutdown (engine, then terminals); a SIGKILL
// ends it with nothing run.
//
// orv_lifetime_harness <tree guard> <py-core folder> <work folder> guarded|direct
// (<tree guard>: "built-in" for the guard built into the program, as the program runs it)
// ("direct": terminal shells are started without the guard, as when it is missing)
// Writes into the work folder: engine.pid, engine.log (with the stand-in's descendants in engine.pids),
// harness.log (the start-up log), and the terminal's shell.pid, job.pid and the pid files of the jobs made to
// outlive the shell (nohup.pid, setsid.pid, disowned.pid, double-forked.pid).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "native/base/base64.h"
#include "native/engine/engine.h"
#include "native/platform/pseudo_console.h"
#include "native/terminal/ide_terminal_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;

class FileLog final : public base::LineLog, public base::StatusSink {
 public:
  explicit FileLog(const fs::path& file) : out_(file, std::ios::app) {}
  void line(std::string_view text) override {
    std::lock_guard lock(mu_);
    out_ << text << std::endl;
  }
  void status(std::string_view text) override { line(text); }

 private:
  std::mutex mu_;
  std::ofstream out_;
};

class NoEvents final : public platform::EventSink {
 public:
  void emit(std::string_view, const nlohmann::json&) override {}
  void emit_to(std::string_view, std::string_view, const nlohmann::json&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::optional<fs::path> guard =
      std::string_view(argv[1]) == "built-in" ? std::nullopt : std::optional<fs::path>(argv[1]);
  const fs::path py_core = argv[2];
  const fs::path work = argv[3];
  const bool guarded_terminals = std::string_view(argv[4]) == "guarded";

  // Termination signals are read, not handled, so the shutdown runs on this thread as the program's does.
  sigset_t ends;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &ends, nullptr);
  const int signals = ::signalfd(-1, &ends, SFD_CLOEXEC);

  FileLog log(work / "harness.log");
  auto spawner = platform::make_process_spawner(std::nullopt, guard);
  engine::PythonBackendManager manager;
  engine::EngineContext ctx{log, log, *spawner, work / "engine.log", std::nullopt};

  platform::SpawnSpec command;
  command.program = "/usr/bin/python3";
  command.args = {"-c", "import main, time\nwhile True: time.sleep(3600)"};
  command.working_dir = py_core;
  command.guard_tree = true;
  command.set_env("PY_CORE_SUBSTITUTE_GRANDCHILD", "session,daemon");
  command.set_env("PY_CORE_SUBSTITUTE_GRANDCHILD_PID_FILE", (work / "engine.pids").string());
  engine::open_python_log(command, ctx);
  if (!engine::spawn_backend_in_job(manager, ctx, command, "engine started", "python backend: stand-in")) return 3;
  std::ofstream(work / "engine.pid") << manager.child_pid().value_or(0);

  auto terminals = terminal::IdeTerminalManager::create(
      {std::make_shared<NoEvents>(),
       platform::make_system_pseudo_consoles(guarded_terminals ? guard : std::optional<fs::path>("/nonexistent")),
       [] { return std::nullopt; }});
  auto session = terminals->spawn(work.string(), std::nullopt);
  if (!session) return 4;
  // Jobs in each of the ways a user makes one outlive the shell's hang-up; each writes its own pid.
  const auto job = [](const std::string& name) { return "sh -c 'echo $$ > " + name + ".pid; exec sleep 300'"; };
  const std::string typed = "sleep 300 & echo $! > job.pid; nohup " + job("nohup") + " >/dev/null 2>&1 & setsid " +
                            job("setsid") + " & " + job("disowned") + " & disown; ( " + job("double-forked") +
                            " & ); echo $$ > shell.pid\n";
  if (!terminals->write(*session, base::base64_encode(typed))) return 5;

  std::string line;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    if (fds[0].revents != 0 && !std::getline(std::cin, line)) break;  // standard input closed: as "close"
    if (line == "close") break;
  }
  log.line("shutdown");
  manager.shutdown(log);
  terminals->kill_all_sessions();
  return 0;
}
