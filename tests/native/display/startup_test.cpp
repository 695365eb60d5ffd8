// The program's start as a process: the backend port, the start-up log, and a start that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Without a display the program gets as far as building the application and stops there with 101.
int run_without_display(const UserFolders& folders, const fs::path& err, std::vector<std::string>* out = nullptr) {
  // An empty value removes the variable from the child's environment, so a display set for the
  // test process itself is not inherited.
  auto env = folders.env();
  env["DISPLAY"] = "";
  Child child({ORV_EXECUTABLE}, env, err);
  // The wait comes before the lines are copied because it reads the output to its end; copied
  // earlier, the list could be incomplete.
  const int code = child.wait();
  if (out != nullptr) *out = child.lines();
  return code;
}

// The whole line has to match, so "Backend will use port: 5000" gives "5000", while the same text
// with anything after the digits is passed over. Without a match the result is empty, which
// callers use as the sign that no port was printed.
std::string port_of(const std::vector<std::string>& stdout_lines) {
  static const std::regex kLine("Backend will use port: ([0-9]+)");
  for (const auto& line : stdout_lines) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) return m[1];
  }
  return {};
}

TEST(Startup, PrintsAndLogsTheBackendPort) {
  TempDir dir;
  UserFolders folders(dir.path());
  std::vector<std::string> out;
  EXPECT_EQ(run_without_display(folders, dir.path() / "err", &out), 101);
  const std::string port = port_of(out);
  ASSERT_FALSE(port.empty());
  EXPECT_GT(std::stoi(port), 0);
  EXPECT_LT(std::stoi(port), 65536);

  const auto log = read_lines(folders.startup_log());
  // Three lines are the least that can hold the entry, the port and a separate panic line. The
  // assertion also guards the indexing below.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "run(): enter");
  EXPECT_EQ(log[1], "backend port selected: " + port);
  // The missing display stops the start as a panic.
  EXPECT_TRUE(log.back().starts_with("panic: ")) << log.back();
  EXPECT_NE(log.back().find("cannot open display"), std::string::npos) << log.back();

  struct stat st {};
  ASSERT_EQ(::stat(folders.startup_log().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Startup, TwoRunsAppendToOneLog) {
  TempDir dir;
  UserFolders folders(dir.path());
  std::vector<std::string> first, second;
  run_without_display(folders, dir.path() / "err1", &first);
  run_without_display(folders, dir.path() / "err2", &second);
  const auto log = read_lines(folders.startup_log());
  std::vector<std::string> ports;
  for (const auto& line : log)
    if (line.starts_with("backend port selected: ")) ports.push_back(line.substr(23));
  // Each logged port is compared with the one its own run printed, in order, so a second run that
  // emptied the log or wrote ahead of the first would fail.
  EXPECT_EQ(ports, (std::vector<std::string>{port_of(first), port_of(second)}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "run(): enter"), 2);
  EXPECT_EQ(log.front(), "run(): enter");
}

TEST(Startup, FailingContextEndsWith101OneErrorLineAndNoWindow) {
  TempDir dir;
  UserFolders folders(dir.path());
  // With a working display the start gets past the point where the tests above stop, so the
  // failure comes from the broken context.
  VirtualDisplay display;
  auto env = folders.env();
  env["DISPLAY"] = display.name();
  Child child({ORV_HARNESS, "--pages", kTestPages, "--broken-context"}, env, dir.path() / "err");
  EXPECT_EQ(child.wait(), 101);
  // The port comes first, as in every start; the windows and the setup step never come.
  EXPECT_FALSE(port_of(child.lines()).empty());
  EXPECT_EQ(std::count(child.lines().begin(), child.lines().end(), "ready"), 0);

  const auto err = read_lines(dir.path() / "err");
  // The error file is emptied when the child starts, so its single line belongs to this run.
  ASSERT_EQ(err.size(), 1u) << read_file(dir.path() / "err");
  EXPECT_NE(err[0].find("context"), std::string::npos) << err[0];

  const auto log = read_lines(folders.startup_log());
  std::vector<std::string> panics;
  for (const auto& line : log)
    if (line.starts_with("panic: ")) panics.push_back(line);
  ASSERT_EQ(panics.size(), 1u);
  EXPECT_NE(panics[0].find("invalid semantic version"), std::string::npos) << panics[0];
  // The panic has to be the last entry too: nothing is logged after the start has failed.
  EXPECT_EQ(log.back(), panics[0]);

  const std::string windows = capture({"xwininfo", "-root", "-tree"}, {{"DISPLAY", display.name()}});
  EXPECT_EQ(windows.find("\"Orvantelix\""), std::string::npos);
}

TEST(Startup, ReadOnlyLogDoesNotStopTheProgram) {
  TempDir dir;
  UserFolders folders(dir.path());
  VirtualDisplay display;
  { std::ofstream(folders.startup_log()) << "earlier line\n"; }
  ::chmod(folders.startup_log().c_str(), 0400);
  std::vector<std::string> argv{ORV_HARNESS, "--pages", kTestPages};
  if (::geteuid() == 0) {
    // The superuser writes read-only files anyway: run as an unprivileged user that owns the folders.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    // The recursive iterator does not yield the folder it starts from, so the root changes owner
    // separately.
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    // The prefix goes in front of the harness and its arguments. setpriv replaces itself with that
    // command, so the process id and exit code seen by Child are those of the harness.
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  auto env = folders.env();
  env["DISPLAY"] = display.name();
  Child child(argv, env, dir.path() / "err");
  // The port is awaited before "ready" because each wait continues after the line found last; in
  // the other order the port line would already be passed.
  ASSERT_TRUE(child.wait_for("Backend will use port: ")) << read_file(dir.path() / "err");
  ASSERT_TRUE(child.wait_for("ready", 60s)) << read_file(dir.path() / "err");
  child.send("quit");
  EXPECT_EQ(child.wait(), 0);
  // Comparing the whole content shows that the log was neither extended nor replaced.
  EXPECT_EQ(read_file(folders.startup_log()), "earlier line\n");
}

}  // namespace
}  // namespace orv::test
