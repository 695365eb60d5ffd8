// The close hand-shake of main: a close by the window manager is held while the page saves; the page hears
// "app-close-requested" and the window closes when the page closes it, or 5 s later when it never does.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

#include "support.h"

namespace orv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Reports each close request; with `answer_ms` >= 0 the page closes the window that long after the first.
std::string listener(int answer_ms) {
  const std::string answer = answer_ms < 0 ? ""
                                           : "if (!window.answering) { window.answering = true; setTimeout(() => "
                                             "s.invoke('plugin:window|close'), " +
                                                 std::to_string(answer_ms) + "); } ";
  return "(() => { const s = window.__ORVANTELIX__; const h = s.transformCallback(() => { "
         "s.invoke('report', {kind: 'close-request'}); " +
         answer + "}); return s.invoke('plugin:event|listen', {event: 'app-close-requested', handler: h}); })()";
}

// Shows main with the listener in its page, under a window manager.
void open_main(Harness& run, int answer_ms) {
  Child& harness = run.child();
  harness.send("show main");
  ASSERT_TRUE(harness.wait_for("ok show"));
  ASSERT_TRUE(run.own_page_loaded("main"));
  ASSERT_TRUE(run.probe("main", listener(answer_ms)).is_number()) << run.errors();
  ASSERT_TRUE(eventually([&] { return run.frame("main").has_value(); }, 20s));
}

// The window manager's close of the focused window (its Alt+F4 binding).
void close_by_window_manager(Harness& run) { run.xdotool({"key", "--clearmodifiers", "alt+F4"}); }

long count(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

const std::string kTimedOut = "the page did not close main in time; closing it";

TEST(CloseHandshake, AWindowManagerCloseOfMainWaitsForThePageToCloseIt) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err", {.window_manager = true, .arguments = {}});
  ASSERT_TRUE(run.ready()) << run.errors();
  open_main(run, 1500);
  Child& harness = run.child();

  close_by_window_manager(run);
  ASSERT_FALSE(run.report("close-request", 20s).is_null()) << run.errors();
  const auto first = Clock::now();
  // A second close while the first is held changes nothing.
  close_by_window_manager(run);
  EXPECT_TRUE(harness.wait_for("close-requested main", 20s));
  const auto closed_after = Clock::now() - first;
  EXPECT_EQ(harness.wait(), 0);
  EXPECT_EQ(count(harness.lines(), "report close-request"), 1);
  EXPECT_EQ(count(harness.lines(), "close-requested main"), 1);
  const std::vector<std::string> log = read_lines(folders.startup_log());
  EXPECT_NE(std::find(log.begin(), log.end(), "close of main held for the page"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), kTimedOut), log.end());
  EXPECT_LT(closed_after, 4500ms);
}

TEST(CloseHandshake, MainClosesFiveSecondsAfterAWindowManagerCloseThatThePageNeverAnswers) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err", {.window_manager = true, .arguments = {}});
  ASSERT_TRUE(run.ready()) << run.errors();
  open_main(run, -1);
  Child& harness = run.child();

  close_by_window_manager(run);
  ASSERT_FALSE(run.report("close-request", 20s).is_null()) << run.errors();
  const auto asked = Clock::now();
  EXPECT_TRUE(harness.wait_for("close-requested main", 30s));
  // The report reaches the test a little after the request was held, so the wait seen here is a little short.
  EXPECT_GT(Clock::now() - asked, 4000ms);
  EXPECT_EQ(harness.wait(), 0);
  const std::vector<std::string> log = read_lines(folders.startup_log());
  EXPECT_NE(std::find(log.begin(), log.end(), kTimedOut), log.end());
}

// Being told to end (a logout or shutdown, Ctrl+C, a closed terminal) closes main as its Close does: the page
// hears the request and saves first, and the program ends once the page has closed main.
TEST(CloseHandshake, TerminationSignalsGoThroughTheHandShake) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    UserFolders folders(dir.path());
    Harness run(folders, dir.path() / "err", {.window_manager = true, .arguments = {}});
    ASSERT_TRUE(run.ready()) << run.errors();
    open_main(run, 1500);
    Child& harness = run.child();

    ASSERT_EQ(::kill(harness.pid(), signal_number), 0);
    ASSERT_FALSE(run.report("close-request", 20s).is_null()) << run.errors();
    // A second signal while the first is held changes nothing.
    ASSERT_EQ(::kill(harness.pid(), signal_number), 0);
    EXPECT_EQ(harness.wait(), 0);
    EXPECT_EQ(count(harness.lines(), "report close-request"), 1);
    const std::vector<std::string> log = read_lines(folders.startup_log());
    EXPECT_NE(std::find(log.begin(), log.end(), "exit requested by a signal"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "close of main held for the page"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), kTimedOut), log.end());
  }
}

}  // namespace
}  // namespace orv::test
