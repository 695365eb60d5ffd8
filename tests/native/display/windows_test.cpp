// The two windows right after start, and the splash status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Checks the state just after start: the main window exists but stays hidden, and the splash is
// the one shown. The port line in the output marks the point from which the windows are looked
// for.
TEST(Windows, ExactlyTwoRightAfterStart) {
  TempDir dir;
  UserFolders folders(dir.path());
  VirtualDisplay display;
  auto env = folders.env();
  env["DISPLAY"] = display.name();
  Child program({ORV_EXECUTABLE}, env, dir.path() / "err");
  ASSERT_TRUE(program.wait_for("Backend will use port: "));

  std::vector<XWindow> windows;
  // Each poll lists the windows anew, so after the wait `windows` holds the very list in which a
  // mapped one was first seen. The count below is checked on that same list.
  ASSERT_TRUE(eventually([&] {
    windows = program_windows(display.name());
    return std::any_of(windows.begin(), windows.end(), [](const XWindow& w) { return w.mapped; });
  })) << read_file(dir.path() / "err");
  ASSERT_EQ(windows.size(), 2u);
  // false sorts before true, so the hidden window comes to index 0 and the mapped one to index 1,
  // whatever order the display lists them in.
  std::sort(windows.begin(), windows.end(), [](const XWindow& a, const XWindow& b) { return a.mapped < b.mapped; });
  EXPECT_EQ(windows[0].size, "800x600");  // main: hidden
  EXPECT_FALSE(windows[0].mapped);
  EXPECT_EQ(windows[1].size, "420x300");  // splash: shown
  EXPECT_TRUE(windows[1].mapped);
  // Centred on the 1280 x 1024 screen.
  const std::string geometry = capture({"xwininfo", "-id", windows[1].id}, {{"DISPLAY", display.name()}});
  // (1280 - 420) / 2 = 430 and (1024 - 300) / 2 = 362, so a change of the splash size moves these
  // numbers too.
  EXPECT_NE(geometry.find("Absolute upper-left X:  430"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Absolute upper-left Y:  362"), std::string::npos) << geometry;
  EXPECT_TRUE(program.running());
}

TEST(Windows, SplashShowsStartingThenAStatusSetFromAnotherThreadLiterally) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_TRUE(run.ready()) << run.errors();
  Child& harness = run.child();
  auto splash_text = [&] {
    return run.probe("splash", "document.getElementById('splash-status')?.textContent ?? null");
  };

  ASSERT_TRUE(eventually([&] { return splash_text() == "Starting…"; }));

  // Quotes, a backslash, tags, a newline and U+2028 would change or break if the text were pasted
  // into a script or into HTML.
  const std::string status = "Setup error: \"quoted\" C:\\path <b>bold</b>\nsecond line \u2028 end";
  // dump() escapes the newline, so the whole status travels as one command line.
  harness.send("status " + nlohmann::json(status).dump());
  ASSERT_TRUE(harness.wait_for("ok status"));
  nlohmann::json shown;
  // The assignment keeps the last probed value for the failure message.
  ASSERT_TRUE(eventually([&] { return (shown = splash_text()) == status; })) << shown;
  // Text, not markup: the element has no child elements.
  EXPECT_EQ(run.probe("splash", "document.getElementById('splash-status').children.length"), 0);
  EXPECT_NE(std::find(harness.lines().begin(), harness.lines().end(), "ok status"), harness.lines().end());
  // The newline splits the status in the log, so the last line holds just the part after it;
  // U+2028 does not split.
  EXPECT_EQ(read_lines(folders.startup_log()).back(), "second line \u2028 end");

  const fs::path out = fs::path(ORV_BINARY_DIR) / "test-output";
  fs::create_directories(out);
  harness.send("screenshot " + (out / "splash.png").string());
  // If the answer does not come, the comparison shows the harness's last line instead.
  EXPECT_EQ(harness.wait_for("ok screenshot").value_or(harness.lines().back()), "ok screenshot");
  EXPECT_GT(fs::file_size(out / "splash.png"), 1000u);

  harness.send("quit");
  EXPECT_EQ(harness.wait(), 0);
}

TEST(Windows, ClosingMainClosesEveryWindowAndTheApplicationExits) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_TRUE(run.ready()) << run.errors();
  Child& harness = run.child();
  harness.send("open alpaca-oauth-1 about:blank");
  ASSERT_TRUE(harness.wait_for("ok open"));
  // Just main gets a close command; the splash and the window opened above have to go with it.
  harness.send("close main");
  EXPECT_TRUE(harness.wait_for("close-requested main"));
  // Asked to exit, then exiting: the shutdown step sees both.
  EXPECT_TRUE(harness.wait_for("shutdown"));
  EXPECT_TRUE(harness.wait_for("shutdown"));
  EXPECT_EQ(harness.wait(), 0);
  // The splash was closed with it, without a close request of its own.
  EXPECT_EQ(std::count(harness.lines().begin(), harness.lines().end(), "close-requested splash"), 0);
}

}  // namespace
}  // namespace orv::test
