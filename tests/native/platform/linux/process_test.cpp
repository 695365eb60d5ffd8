/*
 * Starts real shell commands through the process spawner and checks what they received, printed
 * and left behind. Most tests build a SpawnSpec, spawn it, wait through finish and only then
 * compare the collected output or the exit text. Start failures come back from spawn itself, while
 * exit codes and signals arrive through the wait. Process ids and output that must outlive a
 * command are passed through files in a temporary folder.
 */
#include "native/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/files_and_processes.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;

// The last "sh" becomes $0 of the script, so arguments appended by a test start at $1.
SpawnSpec shell(std::string script) {
  SpawnSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", std::move(script), "sh"};
  spec.collect_output = true;
  return spec;
}

// Fails the test if the wait errors or 10 seconds pass, and then returns an empty status, so the
// caller's checks can go on without reading a missing value.
ExitStatus finish(ChildProcess& child) {
  auto status = child.wait_for(10s);
  EXPECT_TRUE(status) << status.error();
  EXPECT_TRUE(status && status->has_value());
  return status && status->has_value() ? **status : ExitStatus{};
}

TEST(Process, PassesArgumentsEnvironmentFolderAndNullInput) {
  TempDir dir;
  auto spawner = make_process_spawner();
  // printf repeats its format for each argument, so brackets show where each one begins and ends,
  // even an empty one. The final cat ends at once only because the input is /dev/null; an open
  // terminal or pipe would hold it.
  SpawnSpec spec = shell(R"(printf '[%s]' "$@"; echo; echo "$ORV_X"; pwd; readlink /proc/self/fd/0; cat)");
  spec.args.insert(spec.args.end(), {"a b", "", "c;d $(x)"});
  spec.working_dir = dir.path();
  spec.set_env("ORV_X", "first");
  // Setting the same name again replaces the first value.
  spec.set_env("ORV_X", "second");
  auto child = spawner->spawn(spec);
  ASSERT_TRUE(child) << child.error();
  EXPECT_TRUE(finish(**child).success());
  EXPECT_EQ((*child)->collected_stdout(),
            "[a b][][c;d $(x)]\nsecond\n" + fs::canonical(dir.path()).string() + "\n/dev/null\n");
}

TEST(Process, LeadsItsOwnGroupAndKeepsNoDescriptorOfOurs) {
  auto spawner = make_process_spawner();
  const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  // A lower number would be one of the three standard descriptors, which the child has anyway, and
  // the check would prove nothing.
  ASSERT_GE(leaked, 3);
  auto child = spawner->spawn(shell("ls /proc/$$/fd"));
  ::close(leaked);
  ASSERT_TRUE(child) << child.error();
  finish(**child);
  EXPECT_TRUE((*child)->own_group());
  EXPECT_EQ((*child)->collected_stdout(), "0\n1\n2\n");
}

TEST(Process, ReportsStartFailuresAtOnce) {
  TempDir dir;
  std::ofstream(dir.path() / "not-executable") << "#!/bin/sh\n";
  auto spawner = make_process_spawner(dir.path().string());
  struct Case {
    std::string program;
    std::optional<fs::path> cwd;
    std::string error;
  };
  // A program that cannot be started gives the bare system text, while a bad working folder is
  // named in front of it, so the two can be told apart.
  const std::vector<Case> cases = {
      {"/nonexistent/program", std::nullopt, "No such file or directory"},
      {"no-such-program-anywhere", std::nullopt, "No such file or directory"},
      {(dir.path() / "not-executable").string(), std::nullopt, "Permission denied"},
      {"/bin/true", dir.path() / "missing",
       "working folder " + (dir.path() / "missing").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SpawnSpec spec;
    spec.program = c.program;
    spec.working_dir = c.cwd;
    auto child = spawner->spawn(spec);
    ASSERT_FALSE(child) << c.program;
    EXPECT_EQ(child.error(), c.error);
  }
}

TEST(Process, ExitTexts) {
  auto spawner = make_process_spawner();
  auto exit3 = spawner->spawn(shell("exit 3"));
  ASSERT_TRUE(exit3);
  const auto s3 = finish(**exit3);
  EXPECT_EQ(s3.text, "exit code: 3");
  EXPECT_FALSE(s3.success());
  // The shell sends the signal to itself, so the status has to report a signal and not an exit
  // code.
  auto killed = spawner->spawn(shell("kill -9 $$"));
  ASSERT_TRUE(killed);
  const auto s9 = finish(**killed);
  EXPECT_TRUE(s9.signaled);
  EXPECT_EQ(s9.text, "signal: 9 (SIGKILL)");
}

TEST(Process, OutputIsAppendedToAnOwnerOnlyFile) {
  TempDir dir;
  const auto log = dir.path() / "child.log";
  {
    std::ofstream(log) << "earlier\n";
    ::chmod(log.c_str(), 0600);
  }
  auto file = OutputFile::open_append(log);
  ASSERT_TRUE(file) << file.error();
  // Both children write through this one open file. Each is waited for before the next starts,
  // which fixes the order of the lines.
  auto shared = std::make_shared<const OutputFile>(std::move(*file));
  auto spawner = make_process_spawner();
  for (const char* word : {"one", "two"}) {
    SpawnSpec spec = shell(std::string("echo out-") + word + "; echo err-" + word + " >&2");
    spec.collect_output = false;
    spec.output = shared;
    auto child = spawner->spawn(spec);
    ASSERT_TRUE(child);
    finish(**child);
    // Output sent to a file is not collected as well.
    EXPECT_EQ((*child)->collected_stdout(), "");
  }
  EXPECT_EQ(read_file(log), "earlier\nout-one\nerr-one\nout-two\nerr-two\n");

  const auto fresh = dir.path() / "fresh.log";
  ASSERT_TRUE(OutputFile::open_append(fresh));
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);

  fs::create_symlink(log, dir.path() / "link.log");
  EXPECT_FALSE(OutputFile::open_append(dir.path() / "link.log"));
  ::mkfifo((dir.path() / "fifo.log").c_str(), 0600);
  // Opening a pipe for writing normally waits until a reader appears. With no reader here, the
  // call has to return an error and not hang.
  auto fifo = OutputFile::open_append(dir.path() / "fifo.log");
  ASSERT_FALSE(fifo);
}

TEST(Process, WaitHasALimitAndKillTreeEndsEveryDescendant) {
  TempDir dir;
  auto spawner = make_process_spawner();
  // One grandchild stays in the group, one leaves it for a session of its own.
  const std::string script = "sleep 60 & echo $! > " + (dir.path() / "same").string() + "; setsid sh -c 'echo $$ > " +
                             (dir.path() / "away").string() + "; exec sleep 60' & sleep 60";
  auto child = spawner->spawn(shell(script));
  ASSERT_TRUE(child);
  // Waiting for both id files ensures that the two grandchildren exist before the tree is killed.
  const int same = testing::wait_for_pid_file(dir.path() / "same");
  const int away = testing::wait_for_pid_file(dir.path() / "away");
  ASSERT_GT(same, 0);
  ASSERT_GT(away, 0);
  // Running out of time is a successful wait without a status, not an error, and the child keeps
  // running.
  auto early = (*child)->wait_for(50ms);
  ASSERT_TRUE(early);
  EXPECT_FALSE(early->has_value());

  (*child)->kill_tree();
  const auto status = finish(**child);
  EXPECT_EQ(status.text, "signal: 9 (SIGKILL)");
  EXPECT_TRUE(testing::process_gone_within(same, 2s));
  // This one left the process group, so a signal to the group alone would not have reached it.
  EXPECT_TRUE(testing::process_gone_within(away, 2s));
}

TEST(Process, CollectedOutputDoesNotWaitForGrandchildrenHoldingThePipes) {
  auto spawner = make_process_spawner();
  // The background sleep inherits both output pipes and holds them open for 30 seconds, so reading
  // until they close would take that long. The 5 second bound below rules that out.
  auto child = spawner->spawn(shell("sleep 30 & echo done; echo oops >&2"));
  ASSERT_TRUE(child);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finish(**child).success());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ((*child)->collected_stdout(), "done\n");
  EXPECT_EQ((*child)->collected_stderr(), "oops\n");
  (*child)->kill_tree();
}

TEST(Process, ChildrenDieWithTheSpawner) {
  auto spawner = make_process_spawner();
  // With exec the sleep takes the place of the shell, so the process being waited for is the sleep
  // itself.
  auto child = spawner->spawn(shell("exec sleep 60"));
  ASSERT_TRUE(child);
  // The child handle stays usable after its spawner is gone, and it reports the kill.
  spawner.reset();
  const auto status = finish(**child);
  EXPECT_EQ(status.text, "signal: 9 (SIGKILL)");
}

TEST(Process, ProgramNamesAreSearchedOnTheGivenPath) {
  TempDir dir;
  { std::ofstream(dir.path() / "fake-tool") << "#!/bin/sh\necho fake \"$@\"\n"; }
  fs::permissions(dir.path() / "fake-tool", fs::perms::owner_all);
  // The first folder does not exist, so the search has to go on to the second.
  auto spawner = make_process_spawner("/nonexistent:" + dir.path().string());
  SpawnSpec spec;
  spec.program = "fake-tool";
  spec.args = {"x"};
  spec.collect_output = true;
  auto child = spawner->spawn(spec);
  ASSERT_TRUE(child) << child.error();
  finish(**child);
  EXPECT_EQ((*child)->collected_stdout(), "fake x\n");
}

}  // namespace
}  // namespace orv::platform
