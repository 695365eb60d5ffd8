// The web process of a window ends (here: killed): the window loads its page again and the page shows that
// the interface was restarted, instead of a blank window for good.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"
#include "support/files_and_processes.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::string command_name(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The web processes below this test's children (the harness's own, started by WebKit).
std::vector<int> web_processes() {
  const int self = ::getpid();
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    if (!command_name(pid).starts_with("WebKitWebProces")) continue;
    for (int up = testing::process_parent(pid), depth = 0; up > 1 && depth < 4;
         up = testing::process_parent(up), ++depth) {
      if (up == self) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

TEST(WebProcessRecovery, AKilledWebProcessOfMainIsReplacedAndThePageShowsTheNotice) {
  TempDir dir;
  UserFolders folders{dir.path()};
  Harness run{folders, dir.path() / "err"};
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  ASSERT_TRUE(run.own_page_loaded("main"));
  ASSERT_EQ(run.probe("main", "(window.__beforeTheEnd = 1)"), 1);

  const auto web = web_processes();
  ASSERT_FALSE(web.empty());
  for (int pid : web) ASSERT_EQ(::kill(pid, SIGKILL), 0);

  // The page runs again from its start: it reports once more, without what the old one held.
  EXPECT_FALSE(run.report("page").is_null()) << run.errors();
  ASSERT_TRUE(run.own_page_loaded("main"));
  EXPECT_EQ(run.probe("main", "window.__beforeTheEnd ?? null"), nullptr);
  EXPECT_TRUE(eventually([&] {
    return run.probe("main", "document.getElementById('orv-restarted-notice')?.textContent ?? null") ==
           "The interface was restarted because its web process ended.";
  }));

  run.child().send("quit");
  EXPECT_EQ(run.child().wait(), 0);
}

}  // namespace
}  // namespace orv::test
