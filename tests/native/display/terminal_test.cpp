// A page of the main window runs a shell through the terminal commands and reads its output and end from
// the terminal events.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "native/terminal/ide_terminal_manager.h"
#include "support.h"

namespace orv::test {
namespace {

using nlohmann::json;

// The most output that can reach a page that takes none: the untaken bound, crossed by the last read.
constexpr long kMostWhileHeld = static_cast<long>(terminal::kTerminalUntakenLimit + 2 * terminal::kTerminalReadSize);

// The resident memory of a process, in bytes; 0 when it cannot be read.
long resident_bytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6)) * 1024;
  return 0;
}

// The program with its test page in main; a test calls functions of the page's modules and reads their reports.
class TerminalPage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(run.report("page").is_null()) << run.errors(); }
  void TearDown() override {
    run.child().send("quit");
    EXPECT_EQ(run.child().wait(), 0);
  }

  // Calls `call` (an exported function with its arguments) of the module in main's page; the report of that
  // kind which follows, failing the test when none comes or it carries an error.
  json call_for_report(const std::string& module, const std::string& call, const std::string& kind,
                       std::chrono::milliseconds timeout = 60s) {
    run.child().send("eval main import(\"/assets/" + module + "\").then((m) => m." + call + ")");
    json seen = run.report(kind, timeout);
    EXPECT_FALSE(seen.is_null()) << run.errors();
    EXPECT_FALSE(seen.contains("error")) << seen;
    return seen;
  }

  TempDir dir;
  UserFolders folders{dir.path()};
  Harness run{folders, dir.path() / "err"};
};

TEST_F(TerminalPage, APageRunsAShellTypesIntoItReadsItsOutputAndSeesItsEnd) {
  json seen = call_for_report("terminal.js", "run(\"linux-sh\")", "terminal");
  ASSERT_TRUE(seen.is_object());
  EXPECT_EQ(seen["shells"][0], (json{{"id", "linux-bash"}, {"label", "Bash"}}));
  EXPECT_EQ(seen["id"], 1);
  EXPECT_EQ(seen["sawHi"], true);
  EXPECT_EQ(seen["exit"], (json{{"id", 1}, {"code", 0}}));
  EXPECT_EQ(seen["exits"], 1);
  EXPECT_EQ(seen["outputsAfterExit"], 0);
  EXPECT_GT(seen["outputs"].get<int>(), 0);
  EXPECT_EQ(seen["afterExit"], "terminal session not found");
  EXPECT_EQ(seen["badBase64"], "invalid terminal input (base64): Invalid padding");
  EXPECT_NE(seen["badArgs"].get<std::string>().find("rows"), std::string::npos) << seen["badArgs"];
}

// The shell writes 40 MB while the page holds its output listener's promise: the shell is held back (it
// reads on only while little is untaken) instead of the output piling up, other events still reach the
// page, and once the page lets go every byte arrives and the session ends as usual.
TEST_F(TerminalPage, AShellIsHeldBackWhileThePageHasNotTakenItsOutput) {
  constexpr long kTotal = 40'000'000;
  json seen = call_for_report("terminal_hold.js", "run(\"linux-sh\", " + std::to_string(kTotal) + ")", "terminal-hold");
  ASSERT_TRUE(seen.contains("whileHeld")) << seen;
  const auto while_held = seen["whileHeld"].get<long>();
  EXPECT_GT(while_held, 0);
  EXPECT_LE(while_held, kMostWhileHeld);
  EXPECT_EQ(seen["probes"], 1);
  EXPECT_GE(seen["bytes"].get<long>(), kTotal);
  EXPECT_EQ(seen["exit"]["code"], 0);
}

// A page that goes away while it holds the shell's output (a reload) holds it no longer: the shell writes
// the rest and ends.
TEST_F(TerminalPage, APageThatGoesAwayNoLongerHoldsTheShell) {
  json held = call_for_report(
      "terminal_hold.js", "holdThenReload(\"linux-sh\", " + std::to_string(2 * terminal::kTerminalUntakenLimit) + ")",
      "terminal-held");
  ASSERT_TRUE(held.contains("id")) << held;
  EXPECT_LE(held["bytes"].get<long>(), kMostWhileHeld);
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();  // the reloaded page

  json ended = call_for_report(
      "terminal_hold.js", "sessionEnds(" + std::to_string(held["id"].get<std::uint64_t>()) + ")", "terminal-ended");
  EXPECT_EQ(ended["answer"], "terminal session not found");
}

// What output the program keeps of a flood: three floods of `yes` in a row, under a page that takes it all,
// leave the program's memory where it was before them (delivered output is released, not kept by the event
// batches on their way to the page).
TEST_F(TerminalPage, FloodsOfOutputTheyTakeLeaveTheProgramsMemoryWhereItWas) {
  constexpr long kSpread = 50L * 1024 * 1024;
  constexpr int kFloodMs = 10'000;
  json opened = call_for_report("terminal_flood.js", "open(\"linux-sh\")", "flood-open");
  ASSERT_TRUE(opened.contains("id")) << opened;
  const long before = resident_bytes(run.child().pid());
  ASSERT_GT(before, 0);
  for (int round = 0; round < 3; ++round) {
    // Ten seconds of flood, longer until twice what may wait for the page has gone through (two loaded cores
    // moved 12 MiB in ten seconds), then the page takes what is on its way: on a loaded machine (seen: the whole
    // test run beside it) that took over a minute.
    const std::string call =
        "flood(" + std::to_string(kFloodMs) + ", false, " + std::to_string(2 * terminal::kTerminalUntakenLimit) + ")";
    json seen = call_for_report("terminal_flood.js", call, "flood", 180s);
    ASSERT_TRUE(seen.contains("bytes")) << seen;
    // Far more than may wait for the page: the output went through.
    EXPECT_GT(seen["bytes"].get<long>(), static_cast<long>(terminal::kTerminalUntakenLimit)) << "round " << round;
    std::cout << "flood " << round << ": " << seen["bytes"].get<long>() / 1024 / 1024
              << " MiB, get_backend_port median " << seen["median"] << " ms\n";
    const long after = resident_bytes(run.child().pid());
    EXPECT_LE(after, before + kSpread) << "round " << round << ": " << before / 1024 / 1024 << " MiB before, "
                                       << after / 1024 / 1024 << " MiB after";
  }
}

// A listener whose promises never settle holds the shell at the bound, also when nothing but the program's
// wait keeps those promises and the page's collector runs meanwhile.
TEST_F(TerminalPage, AListenerThatNeverSettlesHoldsTheShellAtTheBound) {
  json opened = call_for_report("terminal_flood.js", "open(\"linux-sh\")", "flood-open");
  ASSERT_TRUE(opened.contains("id")) << opened;
  const long before = resident_bytes(run.child().pid());
  json seen = call_for_report("terminal_flood.js", "flood(10000, true)", "flood", 180s);
  ASSERT_TRUE(seen.contains("bytes")) << seen;
  EXPECT_GT(seen["bytes"].get<long>(), 0);
  EXPECT_LE(seen["bytes"].get<long>(), kMostWhileHeld);
  EXPECT_LE(resident_bytes(run.child().pid()), before + 4 * kMostWhileHeld);
}

}  // namespace
}  // namespace orv::test
