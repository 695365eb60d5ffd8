// Nothing the program started outlives it, however it ends: the engine stand-in with a descendant that
// called setsid and a double-forked daemon, and a terminal shell with background jobs (`&`, nohup, setsid,
// disowned, double-forked). Each way of ending is repeated and the runs that leave anything behind are counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files_and_processes.h"

namespace orv::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 20;
// The terminal jobs made to outlive the shell's hang-up that the harness starts besides a plain `&` job.
constexpr const char* kTerminalJobKinds[] = {"nohup", "setsid", "disowned", "double-forked"};

template <class F>
bool eventually(F condition, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::vector<int> pids_in(const fs::path& file) {
  std::ifstream in(file);
  std::vector<int> out;
  for (int pid = 0; in >> pid;) out.push_back(pid);
  return out;
}

// One run of the harness, from its start to the check of what is left.
class HarnessRun {
 public:
  // `terminal_guard`: terminals run under the tree guard, as in the program; without it they are started
  // directly (as when the guard is missing), and only the session-wide end keeps their jobs from outliving
  // the shutdown.
  explicit HarnessRun(bool terminal_guard) {
    testing::copy_python_modules(fs::path(ORV_SOURCE_DIR) / "substitutes/py-core", work() / "py-core");
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      // The terminal's shell reads no start-up files of the user running the tests: they may take seconds.
      ::setenv("HOME", work().c_str(), 1);
      const std::string guard = "built-in", harness = ORV_LIFETIME_HARNESS, py_core = (work() / "py-core").string(),
                        folder = work().string();
      const char* terminals = terminal_guard ? "guarded" : "direct";
      ::execl(harness.c_str(), harness.c_str(), guard.c_str(), py_core.c_str(), folder.c_str(), terminals, nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    stdin_ = in[1];
  }
  ~HarnessRun() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HarnessRun(const HarnessRun&) = delete;
  HarnessRun& operator=(const HarnessRun&) = delete;

  const fs::path& work() const { return folder_.path(); }
  int pid() const { return pid_; }
  void type(const std::string& line) const { (void)!::write(stdin_, line.data(), line.size()); }

  // Every process the run started, by name, once all of them are there.
  std::map<std::string, int> started() const {
    std::map<std::string, int> pids;
    const bool ready = eventually(
        [&] {
          const auto engine = pids_in(work() / "engine.pid");
          const auto descendants = pids_in(work() / "engine.pids");
          const auto shell = pids_in(work() / "shell.pid");
          const auto job = pids_in(work() / "job.pid");
          if (engine.empty() || descendants.size() < 2 || shell.empty() || job.empty()) return false;
          pids = {{"engine", engine[0]},
                  {"engine guard", process_parent(engine[0])},
                  {"setsid descendant", descendants[0]},
                  {"daemon", descendants[1]},
                  {"terminal shell", shell[0]},
                  {"terminal job", job[0]}};
          for (const char* kind : kTerminalJobKinds) {
            const auto pid = pids_in(work() / (std::string(kind) + ".pid"));
            if (pid.empty()) return false;
            pids[std::string(kind) + " terminal job"] = pid[0];
          }
          return true;
        },
        60s);
    if (!ready) return {};
    return pids;
  }

  // The exit status, or nothing when the run did not end in time (it is then killed).
  std::optional<int> wait(std::chrono::milliseconds limit) {
    const bool ended = eventually(
        [&] {
          int raw = 0;
          if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
          status_ = raw;
          return true;
        },
        limit);
    if (!ended) return std::nullopt;
    return status_;
  }

 private:
  TempDir folder_;
  int pid_ = -1;
  int stdin_ = -1;
  std::optional<int> status_;
};

struct Ending {
  const char* name;
  std::function<void(HarnessRun&)> end;
  bool terminal_guard = true;
};

// Runs the harness `kRepeats` times, a few side by side, ends it the given way and answers, per run that left
// anything behind, what was left.
std::vector<std::string> leftovers_after(const Ending& ending) {
  constexpr int kSideBySide = 4;
  std::vector<std::string> faults;
  const auto start = Clock::now();
  for (int first = 1; first <= kRepeats; first += kSideBySide) {
    std::vector<std::unique_ptr<HarnessRun>> runs;
    for (int i = 0; i < kSideBySide && first + i <= kRepeats; ++i)
      runs.push_back(std::make_unique<HarnessRun>(ending.terminal_guard));
    std::vector<std::map<std::string, int>> pids;
    for (auto& run : runs) pids.push_back(run->started());
    std::vector<std::string> left(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (pids[i].empty()) left[i] = " (did not start everything)";
      for (const auto& [name, pid] : pids[i])
        if (!process_alive(pid)) left[i] += " " + name + " (not running before the end)";
      ending.end(*runs[i]);
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (!runs[i]->wait(20s)) left[i] += " the harness itself";
    eventually(
        [&] {
          for (const auto& one : pids)
            for (const auto& [name, pid] : one)
              if (process_alive(pid)) return false;
          return true;
        },
        5s);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      for (const auto& [name, pid] : pids[i])
        if (process_alive(pid)) {
          left[i] += " " + name;
          ::kill(pid, SIGKILL);
        }
      if (!left[i].empty()) faults.push_back("run " + std::to_string(first + static_cast<int>(i)) + ":" + left[i]);
    }
  }
  std::cout << ending.name << (ending.terminal_guard ? "" : ", terminals without guard") << ": " << kRepeats
            << " runs, " << faults.size() << " left something, "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() << " s\n";
  return faults;
}

TEST(Lifetime, NothingOutlivesAKill) {
  const auto faults = leftovers_after({"SIGKILL", [](HarnessRun& h) { ::kill(h.pid(), SIGKILL); }});
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST(Lifetime, NothingOutlivesATerminationSignal) {
  const auto faults = leftovers_after({"SIGTERM", [](HarnessRun& h) { ::kill(h.pid(), SIGTERM); }});
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST(Lifetime, NothingOutlivesTheShutdown) {
  const auto faults = leftovers_after({"close", [](HarnessRun& h) { h.type("close\n"); }});
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// The shutdown's own end of every terminal session, without the guard behind it.
TEST(Lifetime, TheShutdownEndsTerminalJobsByItself) {
  for (const Ending& ending : {Ending{"SIGTERM", [](HarnessRun& h) { ::kill(h.pid(), SIGTERM); }, false},
                               Ending{"close", [](HarnessRun& h) { h.type("close\n"); }, false}}) {
    const auto faults = leftovers_after(ending);
    EXPECT_TRUE(faults.empty()) << ending.name << ": " << ::testing::PrintToString(faults);
  }
}

}  // namespace
}  // namespace orv::testing
