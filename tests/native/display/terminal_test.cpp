// A page of the main window runs a shell through the terminal commands and reads its output and end from
// the terminal events.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace orv::test
