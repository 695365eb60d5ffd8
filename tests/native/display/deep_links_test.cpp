// One running copy: a second launch hands its deep link to the first and ends without a window; a first
// launch's deep link is answered once; the start registers the scheme with the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "native/platform/linux/desktop_entry.h"
#include "support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kTradeLink = "orvantelix://app/open?next=/trade";

// The first copy's page records every link event, then two more launches run against the same
// folders and display. Their effects are read from the shared startup log, the page's list and the
// window count.
TEST(Launches, ASecondLaunchHandsItsLinkToTheRunningCopyAndEndsWithoutAWindow) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_TRUE(run.ready()) << run.errors();
  ASSERT_TRUE(run.own_page_loaded("main"));
  // A numeric id proves the listener is in place before the second launch, so the link cannot
  // arrive unheard.
  const json id = run.probe("main",
                            "(() => { window.links = []; const s = window.__ORVANTELIX__; "
                            "const h = s.transformCallback((m) => window.links.push(m.payload)); "
                            "return s.invoke('plugin:event|listen', {event: 'deep-link://new-url', handler: h}); })()");
  ASSERT_TRUE(id.is_number()) << id;
  // Two windows is the settled state of the first copy; the later counts compare with it to show
  // that no launch added one.
  ASSERT_TRUE(eventually([&] { return program_windows(run.display()).size() == 2; }));

  auto env = folders.env();
  env["DISPLAY"] = run.display();
  Child second({ORV_EXECUTABLE, kTradeLink}, env, dir.path() / "err2");
  EXPECT_EQ(second.wait(), 0) << read_file(dir.path() / "err2");
  EXPECT_TRUE(std::any_of(second.lines().begin(), second.lines().end(),
                          [](const std::string& l) { return l.starts_with("Backend will use port: "); }));

  const std::string argv_line =
      "single-instance argv: [\"" + std::string(ORV_EXECUTABLE) + "\", \"" + kTradeLink + "\"]";
  std::vector<std::string> log;
  // The line is polled for, as the second process ending does not prove that the first has already
  // logged the handover.
  ASSERT_TRUE(eventually([&] {
    log = read_lines(folders.startup_log());
    return std::find(log.begin(), log.end(), argv_line) != log.end();
  })) << "log:\n"
      << read_file(folders.startup_log());
  // The second launch got as far as choosing its port before it handed over.
  const auto argv_at = std::find(log.begin(), log.end(), argv_line) - log.begin();
  // The last "run(): enter" is taken because the first copy wrote one too. base() points one past
  // the match, hence the - 1: a match at index 7 gives 8, then 7.
  const auto last_enter = std::find(log.rbegin(), log.rend(), "run(): enter").base() - 1 - log.begin();
  EXPECT_LT(last_enter, argv_at);
  EXPECT_TRUE(log[static_cast<std::size_t>(last_enter) + 1].starts_with("backend port selected: "));

  // The page hears of the link once.
  ASSERT_TRUE(eventually([&] { return run.probe("main", "window.links") == json({{kTradeLink}}); }, 10s));
  poll_pause();
  std::this_thread::sleep_for(1s);
  // Asking again after a full second would reveal a repeated delivery as a second entry.
  EXPECT_EQ(run.probe("main", "window.links"), json({{kTradeLink}}));
  EXPECT_EQ(program_windows(run.display()).size(), 2u);

  // A launch without a link is logged and raises nothing.
  Child third({ORV_EXECUTABLE, "--something"}, env, dir.path() / "err3");
  EXPECT_EQ(third.wait(), 0);
  const std::string third_line = "single-instance argv: [\"" + std::string(ORV_EXECUTABLE) + "\", \"--something\"]";
  EXPECT_TRUE(eventually([&] {
    log = read_lines(folders.startup_log());
    return std::find(log.begin(), log.end(), third_line) != log.end();
  }));
  // Nothing signals that an event did not happen, so a fixed pause gives a wrong one time to show.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(run.probe("main", "window.links"), json({{kTradeLink}}));
  EXPECT_EQ(program_windows(run.display()).size(), 2u);
  // The running copy was started without a link, and the one handed to it went out as an event, so
  // there is none to fetch here.
  EXPECT_EQ(run.probe("main", "window.__ORVANTELIX__.invoke('plugin:deep-link|get_current')"), nullptr);
}

// The link is on the first copy's own command line, so the page has to ask for it. The first
// answer uses it up, and later ones are null.
TEST(Launches, AFirstLaunchsLinkIsAnsweredOnce) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err", {.window_manager = false, .arguments = {kTradeLink}});
  ASSERT_TRUE(run.ready()) << run.errors();
  ASSERT_TRUE(run.own_page_loaded("main"));
  const std::string ask = "window.__ORVANTELIX__.invoke('plugin:deep-link|get_current')";
  EXPECT_EQ(run.probe("main", ask), json({kTradeLink}));
  EXPECT_EQ(run.probe("main", ask), nullptr);
  // A reload of the page does not bring it back.
  run.child().send("eval main location.reload()");
  ASSERT_TRUE(run.child().wait_for("ok eval"));
  // The reload is only queued by the eval; without the pause the next check could be met by the
  // old page.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(run.own_page_loaded("main"));
  EXPECT_EQ(run.probe("main", ask), nullptr);
}

// The program runs without the harness here, as only the files it leaves in the user's folders
// matter.
TEST(Launches, EveryStartRegistersTheSchemeForTheUser) {
  TempDir dir;
  UserFolders folders(dir.path());
  VirtualDisplay display;
  auto env = folders.env();
  env["DISPLAY"] = display.name();
  Child program({ORV_EXECUTABLE}, env, dir.path() / "err");
  const fs::path entry = folders.data / "applications" / "com.tavrendo.vaskel-dor.desktop";
  // Both files are awaited, since either may appear first and the checks below read both.
  ASSERT_TRUE(eventually([&] { return fs::exists(entry) && fs::exists(folders.config / "mimeapps.list"); }))
      << read_file(folders.startup_log());
  const auto lines = read_lines(entry);
  // The expected path goes through the platform's own quoting, so the test holds wherever the
  // executable is built; %u is where the desktop puts the link.
  const std::string exec = "Exec=" + platform::linux_os::quote_exec_argument(ORV_EXECUTABLE) + " %u";
  EXPECT_NE(std::find(lines.begin(), lines.end(), exec), lines.end()) << read_file(entry);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MimeType=x-scheme-handler/orvantelix;"), lines.end());
  // The newline in the searched text pins the end of the value, so a longer entry would not match.
  EXPECT_NE(
      read_file(folders.config / "mimeapps.list").find("x-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop\n"),
      std::string::npos);
  EXPECT_TRUE(fs::exists(folders.data / "icons/hicolor/256x256/apps/com.tavrendo.vaskel-dor.png"));
}

TEST(Launches, AStartThatCannotRegisterLogsWhyAndGoesOn) {
  TempDir dir;
  UserFolders folders(dir.path());
  // A regular file stands where the configuration folder should be, so nothing can be created
  // beneath it.
  std::ofstream(folders.config / "blocked") << "not a folder";
  VirtualDisplay display;
  auto env = folders.env();
  env["DISPLAY"] = display.name();
  env["XDG_CONFIG_HOME"] = (folders.config / "blocked").string();
  Child program({ORV_EXECUTABLE}, env, dir.path() / "err");
  std::string line;
  ASSERT_TRUE(eventually([&] {
    for (const auto& l : read_lines(folders.startup_log()))
      if (l.starts_with("deep_link register_all (dev / uninstalled): ")) line = l;
    return !line.empty();
  })) << read_file(folders.startup_log());
  // The logged reason has to name the path that failed, not just report a failure.
  EXPECT_NE(line.find("blocked"), std::string::npos) << line;
  // Registration is optional: the process must outlive its failure.
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace orv::test
