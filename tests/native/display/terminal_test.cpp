// A page of the main window runs a shell through the terminal commands and reads its output and end from
// the terminal events.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "native/terminal/ide_terminal_manager.h"
#include "support.h"

namespace orv::test {
namespace {

using nlohmann::json;

TEST(Terminal, APageRunsAShellTypesIntoItReadsItsOutputAndSeesItsEnd) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();

  run.child().send(R"(eval main import("/assets/terminal.js").then((m) => m.run("linux-sh")))");
  json seen = run.report("terminal");
  ASSERT_FALSE(seen.is_null()) << run.errors();
  ASSERT_FALSE(seen.contains("error")) << seen;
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

  run.child().send("quit");
  EXPECT_EQ(run.child().wait(), 0);
}

// The shell writes 40 MB while the page holds its output listener's promise: the shell is held back (it
// reads on only while little is untaken) instead of the output piling up, other events still reach the
// page, and once the page lets go every byte arrives and the session ends as usual.
TEST(Terminal, AShellIsHeldBackWhileThePageHasNotTakenItsOutput) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();

  constexpr long kTotal = 40'000'000;
  run.child().send("eval main import(\"/assets/terminal_hold.js\").then((m) => m.run(\"linux-sh\", " +
                   std::to_string(kTotal) + "))");
  json seen = run.report("terminal-hold");
  ASSERT_FALSE(seen.is_null()) << run.errors();
  ASSERT_FALSE(seen.contains("error")) << seen;
  const auto while_held = seen["whileHeld"].get<long>();
  EXPECT_GT(while_held, 0);
  EXPECT_LE(while_held, static_cast<long>(terminal::kTerminalUntakenLimit + 2 * terminal::kTerminalReadSize));
  EXPECT_EQ(seen["probes"], 1);
  EXPECT_GE(seen["bytes"].get<long>(), kTotal);
  EXPECT_EQ(seen["exit"]["code"], 0);

  run.child().send("quit");
  EXPECT_EQ(run.child().wait(), 0);
}

// A page that goes away while it holds the shell's output (a reload) holds it no longer: the shell writes
// the rest and ends.
TEST(Terminal, APageThatGoesAwayNoLongerHoldsTheShell) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();

  run.child().send("eval main import(\"/assets/terminal_hold.js\").then((m) => m.holdThenReload(\"linux-sh\", " +
                   std::to_string(2 * terminal::kTerminalUntakenLimit) + "))");
  json held = run.report("terminal-held");
  ASSERT_FALSE(held.is_null()) << run.errors();
  ASSERT_FALSE(held.contains("error")) << held;
  EXPECT_LE(held["bytes"].get<long>(),
            static_cast<long>(terminal::kTerminalUntakenLimit + 2 * terminal::kTerminalReadSize));
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();  // the reloaded page

  run.child().send("eval main import(\"/assets/terminal_hold.js\").then((m) => m.sessionEnds(" +
                   std::to_string(held["id"].get<std::uint64_t>()) + "))");
  json ended = run.report("terminal-ended");
  ASSERT_FALSE(ended.is_null()) << run.errors();
  EXPECT_EQ(ended["answer"], "terminal session not found");

  run.child().send("quit");
  EXPECT_EQ(run.child().wait(), 0);
}

}  // namespace
}  // namespace orv::test
