// Terminal sessions with real shells on real pseudo consoles.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "terminal_test_support.h"

namespace orv::terminal {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Processes whose parent is this test process, as "pid state" (a zombie shows state Z).
std::vector<std::string> child_processes() {
  const std::string self = fs::read_symlink("/proc/self").string();
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid != self) continue;
    std::ifstream cmd(entry.path() / "cmdline");
    std::string command;
    std::getline(cmd, command, '\0');
    out.push_back(name + " " + state + " " + command);
  }
  return out;
}

// True while the process runs; an ended one that waits for its new parent to reap it counts as ended.
bool is_running(const fs::path& proc_entry) {
  std::ifstream in(proc_entry / "stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.substr(close + 2, 1) != "Z";
}

// Runs the call on a thread of its own; false when it has not returned within the patience.
bool returns_in_time(std::function<void()> call) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([call = std::move(call), done] {
    call();
    done->set_value();
  }).detach();
  return finished.wait_for(kPatience) == std::future_status::ready;
}

// Points HOME at a folder of the test's for the fixture's lifetime, so the shells do not run the start-up files
// of whoever runs the tests (a profile that is slow, or waits on a lock a killed shell left behind, hangs them).
class HomeFolder {
 public:
  HomeFolder() : previous_(read("HOME")) { ::setenv("HOME", folder_.path().c_str(), 1); }
  ~HomeFolder() {
    if (previous_)
      ::setenv("HOME", previous_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  HomeFolder(const HomeFolder&) = delete;
  HomeFolder& operator=(const HomeFolder&) = delete;
  const fs::path& path() const { return folder_.path(); }

 private:
  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): set up before any shell starts
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  TempDir folder_;
  std::optional<std::string> previous_;
};

class RealShells : public ::testing::Test {
 protected:
  std::shared_ptr<IdeTerminalManager> make_manager(std::function<std::optional<fs::path>()> profile) {
    TerminalServices services;
    services.events = sink;
    services.consoles = platform::make_system_pseudo_consoles();  // as the program runs them
    services.profile_folder = std::move(profile);
    return IdeTerminalManager::create(std::move(services));
  }

  std::uint64_t open(std::optional<std::string> cwd = std::nullopt, std::optional<std::string> shell = "linux-sh") {
    auto id = manager->spawn(cwd, shell);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
  }

  void type(std::uint64_t id, const std::string& text) {
    auto r = manager->write(id, b64(text));
    ASSERT_TRUE(r) << r.error();
  }

  // Runs a command whose answer is marked by a tag that the echo of the typed line does not contain.
  std::string ask(std::uint64_t id, const std::string& shell_expression) {
    const std::string tag = "A" + std::to_string(++asked_);
    type(id, "printf '%s<%s>\\n' " + tag + " \"" + shell_expression + "\"\n");
    const std::string start = tag + "<";
    if (!sink->wait_until([&] {
          auto out = sink->output(id);
          auto at = out.find(start);
          return at != std::string::npos && out.find('>', at) != std::string::npos;
        })) {
      ADD_FAILURE() << "no answer to " << shell_expression << "; output so far: " << sink->output(id);
      return {};
    }
    auto out = sink->output(id);
    auto at = out.find(start) + start.size();
    return out.substr(at, out.find('>', at) - at);
  }

  void TearDown() override {
    manager->kill_all_sessions();
    EXPECT_TRUE(wait_for_threads(*manager));
    EXPECT_EQ(child_processes(), std::vector<std::string>{});
  }

  HomeFolder home;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<IdeTerminalManager> manager = make_manager([this] { return std::optional(home.path()); });
  int asked_ = 0;
};

TEST_F(RealShells, IdsCountUpWithAGapAfterAFailedSpawn) {
  EXPECT_EQ(open(), 1u);
  EXPECT_EQ(open(), 2u);
  auto failed = manager->spawn(std::nullopt, " linux-sh");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "unknown or unavailable terminal shell:  linux-sh");
  EXPECT_EQ(manager->spawn(std::nullopt, "Linux-sh").error(), "unknown or unavailable terminal shell: Linux-sh");
  EXPECT_EQ(manager->spawn(std::nullopt, "linux-sh\t").error(), "unknown or unavailable terminal shell: linux-sh\t");
  EXPECT_EQ(open(), 6u);
}

TEST_F(RealShells, AShellThatCannotStartFailsTheSpawnWithTheSystemsReason) {
  TempDir bin;
  const auto not_executable = bin.file("plain-file", "echo never\n");
  const auto not_a_program = bin.file("garbage", std::string("\x7f"
                                                             "ELF\x01\x01garbage",
                                                             13));
  fs::permissions(not_a_program, fs::perms::owner_exec, fs::perm_options::add);
  TerminalServices services;
  services.events = sink;
  services.consoles = platform::make_system_pseudo_consoles();  // as the program runs them
  services.shells = ShellTable{'/',
                               {
                                   {"plain", "Plain", {{"", not_executable.string()}}, std::nullopt, {}},
                                   {"garbage", "Garbage", {{"", not_a_program.string()}}, std::nullopt, {}},
                                   {"nowhere", "Nowhere", {}, "orv-no-such-shell-anywhere", {}},
                                   {"by-name", "By name", {}, "sh", {}},
                               }};
  manager = IdeTerminalManager::create(std::move(services));
  EXPECT_EQ(manager->spawn(std::nullopt, "plain").error(), "spawn shell: Permission denied");
  EXPECT_EQ(manager->spawn(std::nullopt, "garbage").error(), "spawn shell: Exec format error");
  EXPECT_EQ(manager->spawn(std::nullopt, "nowhere").error(), "spawn shell: No such file or directory");
  EXPECT_EQ(child_processes(), std::vector<std::string>{});  // the failed children are reaped
  auto id = manager->spawn(std::nullopt, "by-name");         // found through the search path
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, 4u);
  EXPECT_EQ(ask(*id, "$((6*7))"), "42");
  EXPECT_TRUE(sink->events(kTerminalExitEvent, 1).empty());
}

TEST_F(RealShells, ShellRunsInTheTrimmedFolderElseInTheHomeFolder) {
  TempDir work;
  const auto file = work.file("not-a-folder.txt");
  EXPECT_EQ(ask(open("\u3000 " + work.path().string() + " \t\n"), "$(pwd)"), work.path().string());
  EXPECT_EQ(ask(open(file.string()), "$(pwd)"), home.path().string());
  EXPECT_EQ(ask(open((work.path() / "gone").string()), "$(pwd)"), home.path().string());
  EXPECT_EQ(ask(open(std::nullopt), "$(pwd)"), home.path().string());

  manager->kill_all_sessions();
  manager = make_manager([] { return std::nullopt; });
  EXPECT_EQ(ask(open(std::nullopt), "$(pwd)"), fs::current_path().string());
}

TEST_F(RealShells, BashIsTheDefaultAndGetsThisEnvironmentWithTheTerminalVariables) {
  auto id = open(std::nullopt, std::nullopt);
  EXPECT_EQ(ask(id, "${BASH_VERSION:+bash}:$TERM:$COLORTERM"), "bash:xterm-256color:truecolor");
  EXPECT_EQ(ask(id, "$HOME"), home.path().string());
}

TEST_F(RealShells, TheShellInheritsNoDescriptorAboveStandardOnes) {
  TempDir dir;
  const auto marker = dir.file("inherit-marker");
  std::FILE* open_without_cloexec = std::fopen(marker.c_str(), "r");
  ASSERT_NE(open_without_cloexec, nullptr);
  auto id = open();
  // Counts the shell's descriptors that lead to the marker file or to another terminal's master.
  EXPECT_EQ(ask(id, "$(ls -l /proc/$$/fd | grep -c -e inherit-marker -e ptmx)"), "0");
  std::fclose(open_without_cloexec);
}

TEST_F(RealShells, SttySizeFollowsAResize) {
  auto id = open();
  EXPECT_EQ(ask(id, "$(stty size)"), "24 80");
  ASSERT_TRUE(manager->resize(id, 33, 101));
  EXPECT_EQ(ask(id, "$(stty size)"), "33 101");
  EXPECT_EQ(manager->resize(id + 100, 1, 1).error(), "terminal session not found");
}

TEST_F(RealShells, TheShellsOwnEndGivesItsExitCode) {
  struct Case {
    const char* line;
    int code;
  };
  // A shell killed by a signal reports 128 + the signal's number.
  for (const Case& c : {Case{"exit 3\n", 3}, Case{"kill -KILL $$\n", 128 + 9}}) {
    auto id = open();
    EXPECT_EQ(ask(id, "ready"), "ready");
    type(id, c.line);
    auto code = sink->wait_for_exit(id);
    ASSERT_TRUE(code) << c.line;
    EXPECT_EQ(*code, c.code) << c.line;
    EXPECT_EQ(sink->events().back().name, kTerminalExitEvent);  // after the last output
    EXPECT_EQ(child_processes(), std::vector<std::string>{});   // reaped before the event
    EXPECT_EQ(manager->write(id, b64("x")).error(), "terminal session not found");
  }
}

TEST_F(RealShells, AKillGivesOneExitWithoutCodeAndNoSecondOne) {
  auto id = open();
  EXPECT_EQ(ask(id, "ready"), "ready");
  // A program in the foreground ends with the terminal, as when a console window is closed.
  type(id, "sh -c 'printf \"F%s<%s>\\n\" X $$; exec sleep 600'\n");
  ASSERT_TRUE(sink->wait_until([&] {
    auto out = sink->output(id);
    auto at = out.find("FX<");
    return at != std::string::npos && out.find('>', at) != std::string::npos;
  }));
  auto out = sink->output(id);
  const auto at = out.find("FX<") + 3;
  const fs::path program = fs::path("/proc") / out.substr(at, out.find('>', at) - at);
  ASSERT_TRUE(manager->kill(id));
  ASSERT_TRUE(sink->wait_for_exit(id));
  ASSERT_EQ(sink->exits(id).size(), 1u);
  EXPECT_EQ(sink->exits(id).front().payload, (nlohmann::json{{"id", id}, {"code", nullptr}}));
  EXPECT_EQ(child_processes(), std::vector<std::string>{});  // killed and reaped before its exit event
  ASSERT_TRUE(wait_for_threads(*manager));
  EXPECT_EQ(sink->exits(id).size(), 1u);
  ASSERT_TRUE(manager->kill(id));
  EXPECT_EQ(sink->exits(id).size(), 1u);
  EXPECT_TRUE(sink->wait_until([&] { return !is_running(program); })) << program;
}

TEST_F(RealShells, ABurstArrivesInChunksOfAtMost8192Bytes) {
  auto id = open();
  EXPECT_EQ(ask(id, "ready"), "ready");
  std::string expected;
  for (int n = 10000; n < 14000; ++n) expected += std::to_string(n);
  ASSERT_EQ(expected.size(), 20000u);
  type(id, "seq 10000 13999 | tr -d '\\n'; exit\n");
  ASSERT_TRUE(sink->wait_for_exit(id));
  const auto outputs = sink->events(kTerminalOutputEvent, id);
  std::string all;
  for (const auto& e : outputs) {
    auto bytes = base::base64_decode(e.payload.at("dataB64").get<std::string>(), base::Base64Decoding::Strict);
    ASSERT_TRUE(bytes);
    EXPECT_GE(bytes->size(), 1u);
    EXPECT_LE(bytes->size(), 8192u);
    all += *bytes;
  }
  EXPECT_NE(all.find(expected), std::string::npos);
  EXPECT_EQ(all, sink->output(id));
}

// Output that the page has not taken holds the shell back; taking it lets the shell go on, and a kill ends a
// session whose output thread waits for the page.
TEST_F(RealShells, AShellWaitsWhileThePageHasNotTakenItsOutput) {
  auto held_then_taken = open();
  auto held_then_killed = open();
  for (auto id : {held_then_taken, held_then_killed}) EXPECT_EQ(ask(id, "ready"), "ready");
  sink->hold_deliveries();
  constexpr std::size_t kBurst = 2 * kTerminalUntakenLimit;
  for (auto id : {held_then_taken, held_then_killed})
    type(id, "head -c " + std::to_string(kBurst) + " /dev/zero | tr '\\0' x; exit\n");
  // Each stops a little above the limit: the read that crossed it is the last until the page takes some. A
  // loaded machine may start the command late, so a pause counts as a stop only once output has come.
  auto stalled_at = [&](std::uint64_t id) {
    EXPECT_TRUE(sink->wait_until([&] { return sink->output(id).size() > kTerminalUntakenLimit / 2; })) << id;
    std::size_t last = 0;
    for (int still = 0; still < 3;) {
      std::this_thread::sleep_for(200ms);
      const std::size_t now = sink->output(id).size();
      still = now == last ? still + 1 : 0;
      last = now;
    }
    return last;
  };
  for (auto id : {held_then_taken, held_then_killed}) {
    const std::size_t seen = stalled_at(id);
    EXPECT_GT(seen, kTerminalUntakenLimit / 2) << id;
    EXPECT_LE(seen, kTerminalUntakenLimit + 2 * kTerminalReadSize + 4096) << id;  // 4096: the typed line's echo
    EXPECT_TRUE(sink->exits(id).empty()) << id;
  }

  ASSERT_TRUE(manager->kill(held_then_killed));
  EXPECT_TRUE(sink->wait_for_exit(held_then_killed));
  sink->release_deliveries();
  // The rest of the burst, some sixteen megabytes through the pseudo-terminal, still has to come: a loaded
  // machine (seen: the whole test run beside it) moves it at well under a megabyte a second.
  EXPECT_EQ(sink->wait_for_exit(held_then_taken, 3 * kPatience), nlohmann::json(0));
  EXPECT_GE(std::ranges::count(sink->output(held_then_taken), 'x'), static_cast<long>(kBurst));
  EXPECT_TRUE(wait_for_threads(*manager));
}

TEST_F(RealShells, KillAllEndsEveryShellWithoutEvents) {
  std::vector<std::uint64_t> ids{open(), open(std::nullopt, std::nullopt), open()};
  for (auto id : ids) EXPECT_EQ(ask(id, "ready"), "ready");
  type(ids[0], "sleep 600\n");
  manager->kill_all_sessions();
  EXPECT_EQ(child_processes(), std::vector<std::string>{});
  ASSERT_TRUE(wait_for_threads(*manager));
  for (auto id : ids) {
    EXPECT_TRUE(sink->exits(id).empty());
    EXPECT_EQ(manager->write(id, "").error(), "terminal session not found");
  }
  EXPECT_EQ(open(), ids.back() + 1);  // still served afterwards
}

// Jobs started so that they outlive the shell's hang-up, in each of the usual ways, end with their session
// all the same: when it is killed and when the program shuts down, under the tree guard and without it.
TEST_F(RealShells, JobsMadeToOutliveTheShellEndWithTheirSession) {
  struct Kind {
    const char* name;
    const char* start;  // %s: the job, a command that writes its own pid and then waits
  };
  const Kind kinds[] = {
      {"background", "%s &"},      {"nohup", "nohup %s >/dev/null 2>&1 &"}, {"setsid", "setsid %s &"},
      {"disowned", "%s & disown"}, {"double-forked", "( %s & )"},           {"double-forked daemon", "( setsid %s & )"},
  };
  struct Way {
    const char* name;
    bool guarded;
    bool shutdown;  // the program's shutdown instead of a kill of the session
  };
  const Way ways[] = {{"kill", true, false},
                      {"shutdown", true, true},
                      {"kill without guard", false, false},
                      {"shutdown without guard", false, true}};
  for (const Way& way : ways) {
    TerminalServices services;
    services.events = sink;
    services.consoles = way.guarded ? platform::make_system_pseudo_consoles()
                                    : platform::make_system_pseudo_consoles(fs::path("/nonexistent"));
    services.profile_folder = [this] { return std::optional(home.path()); };
    auto terminals = IdeTerminalManager::create(std::move(services));
    auto id = terminals->spawn(home.path().string(), "linux-bash");
    ASSERT_TRUE(id) << id.error();
    std::vector<std::pair<std::string, fs::path>> jobs;
    for (const Kind& kind : kinds) {
      const fs::path pid_file = home.path() / (std::string(kind.name) + ".pid");
      fs::remove(pid_file);
      const std::string job = "sh -c 'echo $$ > \"" + pid_file.string() + "\"; exec sleep 600'";
      std::vector<char> line(512);
      std::snprintf(line.data(), line.size(), kind.start, job.c_str());
      ASSERT_TRUE(terminals->write(*id, b64(std::string(line.data()) + "\n")));
      jobs.emplace_back(kind.name, pid_file);
    }
    std::vector<std::pair<std::string, fs::path>> running;
    for (const auto& [name, pid_file] : jobs) {
      std::string pid;
      ASSERT_TRUE(sink->wait_until([&] {
        std::ifstream in(pid_file);
        return static_cast<bool>(in >> pid);
      })) << way.name
          << ": " << name << " did not start; output: " << sink->output(*id);
      running.emplace_back(name, fs::path("/proc") / pid);
    }
    if (way.shutdown) {
      terminals->kill_all_sessions();
    } else {
      ASSERT_TRUE(terminals->kill(*id));
      EXPECT_TRUE(sink->wait_for_exit(*id)) << way.name;
    }
    for (const auto& [name, proc] : running) {
      EXPECT_TRUE(sink->wait_until([&] { return !is_running(proc); })) << way.name << ": " << name << " left running";
      if (is_running(proc)) ::kill(std::stoi(proc.filename().string()), SIGKILL);
    }
    terminals->kill_all_sessions();
    EXPECT_TRUE(wait_for_threads(*terminals)) << way.name;
  }
}

TEST_F(RealShells, WriteChecksBase64BeforeTheSession) {
  auto id = open();
  EXPECT_TRUE(manager->write(id, ""));
  EXPECT_TRUE(manager->write(id, "  " + b64("echo \"W$((40+2))\"\n") + "\u3000"));
  EXPECT_TRUE(sink->wait_for_output(id, "W42"));
  EXPECT_EQ(manager->write(id, "ZWNobwo").error(), "invalid terminal input (base64): Invalid padding");
  EXPECT_EQ(manager->write(id + 1, "ZWNobwo").error(), "invalid terminal input (base64): Invalid padding");
  EXPECT_EQ(manager->write(id + 1, "ZWNobwo=").error(), "terminal session not found");
}

TEST_F(RealShells, WritingToAShellThatDoesNotReadNeverBlocks) {
  auto id = open();
  EXPECT_EQ(ask(id, "ready"), "ready");
  type(id, "sleep 600\n");
  // Whole lines, so the terminal's line buffer fills up and stops taking input.
  std::string lines;
  while (lines.size() < (4u << 20)) lines += "echo this line waits for the shell\n";
  Result<void> too_much, first, second;
  ASSERT_TRUE(returns_in_time([&] {
    too_much = manager->write(id, b64(lines));
    first = manager->write(id, b64(lines.substr(0, 1u << 20)));
    second = manager->write(id, b64(lines.substr(0, 512u << 10)));
  }));
  ASSERT_FALSE(too_much);
  EXPECT_EQ(too_much.error(), "terminal write: input queue full");
  EXPECT_TRUE(first) << first.error();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "terminal write: input queue full");
  ASSERT_TRUE(returns_in_time([&] { ASSERT_TRUE(manager->kill(id)); }));
  EXPECT_TRUE(sink->wait_for_exit(id));
}

TEST_F(RealShells, ABackgroundJobHoldingTheTerminalDoesNotHoldBackTheExit) {
  auto id = open();
  type(id, "sleep 600 & printf 'B%s<%s>\\n' X $!; exit 5\n");
  auto code = sink->wait_for_exit(id);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 5);
  auto out = sink->output(id);
  auto at = out.find("BX<");
  ASSERT_NE(at, std::string::npos);
  const std::string job = out.substr(at + 3, out.find('>', at) - at - 3);
  // The job outlived its shell on purpose; end it from another one.
  auto cleaner = open();
  type(cleaner, "kill " + job + "; exit 0\n");
  auto cleaned = sink->wait_for_exit(cleaner);
  ASSERT_TRUE(cleaned);
  EXPECT_EQ(*cleaned, 0);
}

TEST_F(RealShells, SessionsRunSideBySideFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        auto id = manager->spawn(std::nullopt, "linux-sh");
        if (!id) {
          ++failures;
          continue;
        }
        const std::string word = "T" + std::to_string(t) + "R" + std::to_string(round);
        if (!manager->write(*id, b64("echo \"" + word + "$((1+1))\"\n"))) ++failures;
        (void)manager->resize(*id, 30, 100);
        if (!sink->wait_for_output(*id, word + "2")) ++failures;
        if (round % 2 == 0) {
          if (!manager->kill(*id)) ++failures;
        } else if (!manager->write(*id, b64("exit 7\n")) || sink->wait_for_exit(*id) != nlohmann::json(7)) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (std::uint64_t id = 1; id <= 12; ++id) {
    EXPECT_TRUE(sink->wait_for_exit(id)) << id;
    EXPECT_EQ(sink->exits(id).size(), 1u) << id;
  }
}

}  // namespace
}  // namespace orv::terminal
