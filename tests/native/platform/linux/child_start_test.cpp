#include "native/platform/linux/child_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "native/platform/linux/unique_fd.h"
#include "support/temp_dir.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  ChildStage stage = ChildStage::Started;
  std::string error;   // errno text of a failure
  std::string output;  // what a started child wrote to its standard output
};

// Starts the plan with a pipe as standard output and reads the child's output to its end.
Outcome run(ChildPlan& plan) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]);
  auto write_end = copy_above_stdio(ends[1]);
  ::close(ends[1]);
  plan.stdio[1] = write_end->get();
  const ChildStart started = start_child(plan);
  write_end->reset();
  Outcome outcome{started.stage, started.ok() ? "" : errno_text(started.error), ""};
  if (!started.ok()) return outcome;
  char buffer[4096];
  for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, n);
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  return outcome;
}

TEST(ChildStart, ReportsFailuresSearchesThePathAndHandsOnNothingOfOurs) {
  testing::TempDir dir;
  std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
  std::ofstream(dir / "tool") << "#!/bin/sh\necho tool \"$@\"\n";
  fs::permissions(dir / "tool", fs::perms::owner_all);
  const std::string search = "/nonexistent:" + dir.path().string();
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string cwd;
    std::function<void()> before;  // in the parent, undone by `after`
    std::function<void()> after;
    Outcome expected;
  };
  int leaked = -1;
  struct sigaction old_term {};
  sigset_t old_mask;
  // The kernel's x86-64 `struct sigaction`, for the signals that glibc's sigaction refuses.
  struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
  };
  KernelSigaction old_reserved[2]{};
  const Case cases[] = {
      {"a missing program",
       "/nonexistent/program",
       {},
       "",
       {},
       {},
       {ChildStage::Exec, "No such file or directory", ""}},
      {"a name found nowhere",
       "no-such-program-anywhere",
       {},
       "",
       {},
       {},
       {ChildStage::Exec, "No such file or directory", ""}},
      {"a file that may not run",
       (dir / "not-executable").string(),
       {},
       "",
       {},
       {},
       {ChildStage::Exec, "Permission denied", ""}},
      {"a missing working folder",
       "/bin/true",
       {},
       (dir / "missing").string(),
       {},
       {},
       {ChildStage::WorkingFolder, "No such file or directory", ""}},
      {"a name found on the search path", "tool", {"x"}, "", {}, {}, {ChildStage::Started, "", "tool x\n"}},
      {"the working folder",
       "/bin/pwd",
       {},
       dir.path().string(),
       {},
       {},
       {ChildStage::Started, "", fs::canonical(dir.path()).string() + "\n"}},
      {"no descriptor above 2",
       "/bin/sh",
       {"-c", "ls /proc/$$/fd"},
       "",
       [&] { leaked = ::open("/dev/null", O_RDONLY); },  // deliberately without close-on-exec
       [&] { ::close(leaked); },
       {ChildStage::Started, "", "0\n1\n2\n"}},
      {"signals back to their defaults",
       "/bin/sh",
       {"-c", "grep -E '^Sig(Ign|Blk)' /proc/self/status"},
       "",
       [&] {
         struct sigaction ignore {};
         ignore.sa_handler = SIG_IGN;
         ::sigaction(SIGTERM, &ignore, &old_term);
         sigset_t usr1;
         sigemptyset(&usr1);
         sigaddset(&usr1, SIGUSR1);
         ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
       },
       [&] {
         ::sigaction(SIGTERM, &old_term, nullptr);
         ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
       },
       {ChildStage::Started, "", "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"}},
      {"the real-time signals glibc keeps for itself back to their defaults",  // make leaves them ignored
       "/bin/sh",
       {"-c", "grep -E '^SigIgn' /proc/self/status"},
       "",
       [&] {
         const KernelSigaction ignore{SIG_IGN, 0, nullptr, 0};
         for (int sig : {32, 33})
           ::syscall(SYS_rt_sigaction, sig, &ignore, &old_reserved[sig - 32], sizeof ignore.mask);
       },
       [&] {
         for (int sig : {32, 33})
           ::syscall(SYS_rt_sigaction, sig, &old_reserved[sig - 32], nullptr, sizeof(std::uint64_t));
       },
       {ChildStage::Started, "", "SigIgn:\t0000000000000000\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildPlan plan(exec_candidates(c.program, search), c.program, c.args, current_environment());
    plan.cwd = c.cwd;
    if (c.before) c.before();
    const Outcome got = run(plan);
    if (c.after) c.after();
    EXPECT_EQ(got.stage, c.expected.stage);
    EXPECT_EQ(got.error, c.expected.error);
    EXPECT_EQ(got.output, c.expected.output);
  }
}

TEST(ChildStart, TheExecHelperSetsTheParentDeathSignalAndReportsFailures) {
  testing::TempDir dir;
  const auto helped = [](const std::string& program, std::vector<std::string> args) {
    auto plan = std::make_unique<ChildPlan>(exec_candidates(program, "/bin"), program, args, current_environment());
    plan->die_with_parent = true;
    plan->exec_helper = ORV_TREE_GUARD;
    return plan;
  };
  // Started from a thread that then ends: the child goes with it.
  auto sleeper = helped("sleep", {"60"});
  ChildStart started;
  std::thread([&] { started = start_child(*sleeper); }).join();
  ASSERT_TRUE(started.ok()) << errno_text(started.error);
  int status = 0;
  ASSERT_EQ(::waitpid(started.pid, &status, 0), started.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  auto echo = helped("echo", {"through", "the helper"});
  echo->cwd = dir.path().string();
  EXPECT_EQ(run(*echo).output, "through the helper\n");
  auto missing = helped("no-such-program-anywhere", {});
  const Outcome failed = run(*missing);
  EXPECT_EQ(failed.stage, ChildStage::Exec);
  EXPECT_EQ(failed.error, "No such file or directory");
  auto elsewhere = helped("true", {});
  elsewhere->cwd = (dir / "missing").string();
  EXPECT_EQ(run(*elsewhere).stage, ChildStage::WorkingFolder);
}

TEST(ChildStart, ASessionLeaderGetsItsTerminalAsControllingTerminal) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master);
  ASSERT_EQ(::grantpt(master.get()), 0);
  ASSERT_EQ(::unlockpt(master.get()), 0);
  UniqueFd slave(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(slave);
  auto terminal = copy_above_stdio(slave.get());
  ASSERT_TRUE(terminal);
  slave.reset();
  // Opening /dev/tty works only with a controlling terminal; the session's id is the leader's process id.
  ChildPlan plan({"/bin/sh"}, "sh",
                 {"-c", "exec 3</dev/tty && set -- $(cat /proc/$$/stat) && [ \"$6\" = $$ ] && echo leader with tty"},
                 current_environment());
  plan.own_session = true;
  plan.stdio = {terminal->get(), terminal->get(), terminal->get()};
  const ChildStart started = start_child(plan);
  terminal->reset();
  ASSERT_TRUE(started.ok()) << errno_text(started.error);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(master.get(), buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::waitpid(started.pid, nullptr, 0);
  EXPECT_EQ(output, "leader with tty\r\n");
}

TEST(ChildStart, CandidatesFollowTheSearchPathAsExecvpDoes) {
  using Candidates = std::vector<std::string>;
  EXPECT_EQ(exec_candidates("bash", "/usr/bin:/bin"), (Candidates{"/usr/bin/bash", "/bin/bash"}));
  EXPECT_EQ(exec_candidates("bash", "/a::/b"), (Candidates{"/a/bash", "./bash", "/b/bash"}));
  EXPECT_EQ(exec_candidates("bin/bash", "/a"), (Candidates{"bin/bash"}));
  EXPECT_EQ(exec_candidates("/bin/bash", "/a"), (Candidates{"/bin/bash"}));
  EXPECT_EQ(exec_candidates("", "/a"), (Candidates{""}));
}

}  // namespace
}  // namespace orv::platform::linux_os
