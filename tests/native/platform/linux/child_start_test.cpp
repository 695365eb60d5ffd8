/*
 * Starts real child processes from a ChildPlan and judges them by their output, by how they end,
 * and by the stage and error reported when they cannot start. run() connects a pipe to the child's
 * standard output, and a table sends one plan after another through it; tests that need a dying
 * parent, a fixed descriptor number or a terminal build their own plans. Several cases change
 * state of the whole test process, such as signal settings or open descriptors, so the order is
 * always change, start the child, restore.
 */
#include "native/platform/linux/child_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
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

// The defaults describe a child that started and printed nothing.
struct Outcome {
  ChildStage stage = ChildStage::Started;
  std::string error;   // errno text of a failure
  std::string output;  // what a started child wrote to its standard output
};

// Starts the plan with a pipe as standard output and reads the child's output to its end.
Outcome run(ChildPlan& plan) {
  int ends[2];
  // Close-on-exec keeps the pipe's own two descriptors out of the started program, which should
  // hold only what the plan gives it.
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]);
  auto write_end = copy_above_stdio(ends[1]);
  ::close(ends[1]);
  // The plan holds a bare number, so write_end has to stay open until start_child returns.
  plan.stdio[1] = write_end->get();
  const ChildStart started = start_child(plan);
  // While the parent still holds a write end, the read loop below would never see the end of the
  // output and would hang.
  write_end->reset();
  Outcome outcome{started.stage, started.ok() ? "" : errno_text(started.error), ""};
  if (!started.ok()) return outcome;
  char buffer[4096];
  // The output is drained before waitpid: a child blocked on a full pipe could not exit while the
  // parent waited for it.
  for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, n);
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  return outcome;
}

TEST(ChildStart, ReportsFailuresSearchesThePathAndHandsOnNothingOfOurs) {
  testing::TempDir dir;
  // Created without execute permission, which makes exec answer "Permission denied" rather than
  // "No such file or directory".
  std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
  std::ofstream(dir / "tool") << "#!/bin/sh\necho tool \"$@\"\n";
  fs::permissions(dir / "tool", fs::perms::owner_all);
  // The first entry does not exist, so finding "tool" proves that the search goes on after a
  // failed candidate.
  const std::string search = "/nonexistent:" + dir.path().string();
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string cwd;
    std::function<void()> before;  // in the parent, undone by `after`
    std::function<void()> after;
    Outcome expected;
    // It runs after `before` because it may need what that produced: the row handing on descriptor
    // 3 reads `leaked`, which is -1 until leak_null has opened it.
    std::function<void(ChildPlan&)> configure = {};  // after `before`
  };
  int leaked = -1;
  const auto leak_null = [&] { leaked = ::open("/dev/null", O_RDWR); };  // deliberately without close-on-exec
  const auto close_leaked = [&] { ::close(leaked); };
  const auto own_group = [](ChildPlan& plan) { plan.own_group = true; };
  const auto dying_with_parent = [](ChildPlan& plan) { plan.die_with_parent = true; };
  // Field 5 of /proc/<pid>/stat is the process group, field 6 the session.
  const std::string group_and_session = "set -- $(cat /proc/$$/stat); echo group $(($5 == $$)) session $(($6 == $$))";
  struct sigaction old_term {};
  sigset_t old_mask;
  // The kernel's x86-64 `struct sigaction`, for the signals that glibc's sigaction refuses.
  struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    // 64 signals in 8 bytes; the raw system call is told this size and refuses another.
    std::uint64_t mask;
  };
  // Indexed by signal number minus 32, so signal 32 uses slot 0 and signal 33 slot 1.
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
       leak_null,
       close_leaked,
       {ChildStage::Started, "", "0\n1\n2\n"}},
      {"a descriptor handed on as 3 and none above",
       "/bin/sh",
       {"-c", "ls /proc/$$/fd; readlink /proc/$$/fd/3"},
       "",
       leak_null,
       close_leaked,
       {ChildStage::Started, "", "0\n1\n2\n3\n/dev/null\n"},
       [&](ChildPlan& plan) { plan.pass_fd = leaked; }},
      {"the parent's process group and session",
       "/bin/sh",
       {"-c", group_and_session},
       "",
       {},
       {},
       {ChildStage::Started, "", "group 0 session 0\n"}},
      {"a process group of its own",
       "/bin/sh",
       {"-c", group_and_session},
       "",
       {},
       {},
       {ChildStage::Started, "", "group 1 session 0\n"},
       own_group},
      {"a session of its own needs a terminal",
       "/bin/true",
       {},
       "",
       leak_null,
       close_leaked,
       {ChildStage::Setup, "Inappropriate ioctl for device", ""},
       [&](ChildPlan& plan) {
         plan.own_session = true;
         // /dev/null is no terminal, so it cannot become the controlling terminal of the new
         // session; the failure belongs to the Setup stage, before any exec.
         plan.stdio[0] = leaked;
       }},
      {"dying with its parent, in a group of its own, in a working folder",
       "/bin/sh",
       {"-c", group_and_session + "; pwd"},
       dir.path().string(),
       {},
       {},
       {ChildStage::Started, "", "group 1 session 0\n" + fs::canonical(dir.path()).string() + "\n"},
       [](ChildPlan& plan) { plan.own_group = plan.die_with_parent = true; }},
      {"dying with its parent, a missing program",
       "no-such-program-anywhere",
       {},
       "",
       {},
       {},
       {ChildStage::Exec, "No such file or directory", ""},
       dying_with_parent},
      {"dying with its parent, a missing working folder",
       "/bin/true",
       {},
       (dir / "missing").string(),
       {},
       {},
       {ChildStage::WorkingFolder, "No such file or directory", ""},
       dying_with_parent},
      {"signals back to their defaults",
       "/bin/sh",
       {"-c", "grep -E '^Sig(Ign|Blk)' /proc/self/status"},
       "",
       [&] {
         // An ignored signal and a blocked one both survive fork and exec. Without a reset the
         // child would show SIGTERM (15) as 4000 in SigIgn and SIGUSR1 (10) as 200 in SigBlk,
         // since signal n is bit n - 1 of the hexadecimal mask.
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
         // Left ignored, signals 32 and 33 would set bits 31 and 32, and the child would print
         // 0000000180000000.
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
    // Candidates come from the test's own search string, so the result does not depend on the PATH
    // of whoever runs the tests.
    ChildPlan plan(exec_candidates(c.program, search), c.program, c.args, current_environment());
    plan.cwd = c.cwd;
    if (c.before) c.before();
    if (c.configure) c.configure(plan);
    const Outcome got = run(plan);
    // Restored before the results are compared, so the next row starts from an unchanged process.
    if (c.after) c.after();
    EXPECT_EQ(got.stage, c.expected.stage);
    EXPECT_EQ(got.error, c.expected.error);
    EXPECT_EQ(got.output, c.expected.output);
  }
}

// The end of the thread that started the child, or of its whole process, takes the child along.
TEST(ChildStart, AChildThatDiesWithItsParentEndsWithTheSpawningThreadOrProcess) {
  // The 60 seconds only bound the wait if the child is not killed: a sleep that ends by itself
  // exits normally and fails the check for SIGKILL.
  const auto sleeper = [] {
    auto plan = std::make_unique<ChildPlan>(exec_candidates("sleep", "/bin"), "sleep", std::vector<std::string>{"60"},
                                            current_environment());
    plan->die_with_parent = true;
    return plan;
  };
  // From a thread that then ends.
  auto from_thread = sleeper();
  ChildStart started;
  // Linux ties the parent-death signal to the thread that created the child, so the end of this
  // thread is enough although the test process lives on.
  std::thread([&] { started = start_child(*from_thread); }).join();
  ASSERT_TRUE(started.ok()) << errno_text(started.error);
  int status = 0;
  ASSERT_EQ(::waitpid(started.pid, &status, 0), started.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // From a process that then ends: a go-between takes in the orphan (child subreaper) and reports how it
  // ended through its exit code.
  auto from_process = sleeper();
  const pid_t between = ::fork();
  ASSERT_GE(between, 0);
  // The forked processes leave through _exit, so they never return into the test framework or
  // flush its buffers a second time. Each exit code names the step that failed: 2 the pipe, 3 the
  // start, 4 the pid, 5 the spawner, 6 waiting for the orphan, 7 an end other than SIGKILL.
  if (between == 0) {
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(2);
    // Forked after the go-between has become a subreaper, so that the spawner's orphan passes to
    // it and not to init.
    const pid_t spawner = ::fork();
    if (spawner == 0) {
      const ChildStart child = start_child(*from_process);
      (void)!::write(ends[1], &child.pid, sizeof child.pid);
      ::_exit(child.ok() ? 0 : 3);
    }
    pid_t orphan = -1;
    // Blocks until the spawner has sent the child's pid; a failed start is caught here if the pid
    // is not positive.
    if (::read(ends[0], &orphan, sizeof orphan) != static_cast<ssize_t>(sizeof orphan) || orphan <= 0) ::_exit(4);
    int raw = 0;
    if (::waitpid(spawner, &raw, 0) != spawner || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) ::_exit(5);
    // Works only once the spawner has ended: until then the sleeper is not a child of this
    // process, and waitpid would fail at once.
    if (::waitpid(orphan, &raw, 0) != orphan) ::_exit(6);
    ::_exit(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL ? 0 : 7);
  }
  ASSERT_EQ(::waitpid(between, &status, 0), between);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A descriptor handed on that already sits at 3 stays there, without its close-on-exec flag.
TEST(ChildStart, ADescriptorAlreadyAtThreeIsHandedOn) {
  // Whatever this process holds at 3 is set aside for the test and put back after it.
  const int saved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
  // The close-on-exec flag belongs to each descriptor and not to the open file, so the copy does
  // not carry the original setting and it is kept separately.
  const int saved_flags = saved >= 0 ? ::fcntl(3, F_GETFD) : 0;
  {
    UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(null);
    // 3 is marked close-on-exec on purpose: the shell can see it only if starting the child clears
    // the flag.
    ASSERT_EQ(::dup3(null.get(), 3, O_CLOEXEC), 3);
  }
  ChildPlan plan({"/bin/sh"}, "sh", {"-c", "readlink /proc/$$/fd/3"}, current_environment());
  plan.pass_fd = 3;
  const Outcome got = run(plan);
  // Descriptor 3 is put back before the expectations, whether by restoring the copy or by closing
  // it.
  if (saved >= 0) {
    ::dup3(saved, 3, (saved_flags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
    ::close(saved);
  } else {
    ::close(3);
  }
  EXPECT_EQ(got.stage, ChildStage::Started);
  EXPECT_EQ(got.output, "/dev/null\n");
}

TEST(ChildStart, ASessionLeaderGetsItsTerminalAsControllingTerminal) {
  // O_NOCTTY keeps the terminal from becoming the test process's own, which would leave it
  // unavailable to the child's session.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master);
  ASSERT_EQ(::grantpt(master.get()), 0);
  ASSERT_EQ(::unlockpt(master.get()), 0);
  // Opens the other side straight from the master's descriptor, without going through a path name.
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
  // The parent gives up its last copy of the child's side, so that the terminal counts as closed
  // when the shell exits.
  terminal->reset();
  ASSERT_TRUE(started.ok()) << errno_text(started.error);
  std::string output;
  char buffer[256];
  // On Linux, reading the master after the other side has closed fails with EIO instead of
  // returning 0; the test for > 0 ends the loop either way.
  for (ssize_t n; (n = ::read(master.get(), buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::waitpid(started.pid, nullptr, 0);
  // The shell writes a plain newline; the terminal's default output processing turns it into a
  // carriage return and a newline.
  EXPECT_EQ(output, "leader with tty\r\n");
}

TEST(ChildStart, CandidatesFollowTheSearchPathAsExecvpDoes) {
  using Candidates = std::vector<std::string>;
  EXPECT_EQ(exec_candidates("bash", "/usr/bin:/bin"), (Candidates{"/usr/bin/bash", "/bin/bash"}));
  // An empty entry in the search path stands for the current folder, hence "./bash" between the
  // two others.
  EXPECT_EQ(exec_candidates("bash", "/a::/b"), (Candidates{"/a/bash", "./bash", "/b/bash"}));
  // A name containing a slash is used as it is and the search path is ignored, even if the name is
  // relative.
  EXPECT_EQ(exec_candidates("bin/bash", "/a"), (Candidates{"bin/bash"}));
  EXPECT_EQ(exec_candidates("/bin/bash", "/a"), (Candidates{"/bin/bash"}));
  // An empty name stays one empty candidate instead of being joined to "/a", which would name the
  // folder itself.
  EXPECT_EQ(exec_candidates("", "/a"), (Candidates{""}));
}

}  // namespace
}  // namespace orv::platform::linux_os
