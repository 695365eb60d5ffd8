/*
 * Feeds made-up times to the counter of web process ends and checks whether the last answer is to
 * reload or to give up, then checks the log wording for each reason. No web process or real
 * waiting is involved, since the caller passes in the time of each end.
 */
#include "native/platform/linux/web_process_recovery.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace orv::platform::linux_os {
namespace {

using namespace std::chrono_literals;
using Answer = WebProcessEnds::Answer;

TEST(WebProcessEnds, TheThirdEndWithinAMinuteGivesUp) {
  const auto t0 = WebProcessEnds::Clock::time_point{} + 1h;
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> at;  // after t0
    Answer last;
  };
  // The window is just under a minute: a third end at 59.999 s gives up, while at 60 s the first
  // has aged out and two remain. In the last case the ends at 0 and 1 s no longer count, but those
  // at 120, 121 and 122 s do.
  const std::vector<Case> cases = {
      {"one end", {0ms}, Answer::Reload},
      {"two ends", {0ms, 1s}, Answer::Reload},
      {"three within a minute", {0ms, 30s, 59'999ms}, Answer::GiveUp},
      {"three at once", {0ms, 0ms, 0ms}, Answer::GiveUp},
      {"the first one a minute old", {0ms, 30s, 60s}, Answer::Reload},
      {"ends spread out", {0ms, 50s, 100s, 150s}, Answer::Reload},
      {"two old, three new", {0ms, 1s, 120s, 121s, 122s}, Answer::GiveUp},
  };
  for (const Case& c : cases) {
    WebProcessEnds ends;
    Answer last = Answer::Reload;
    for (auto at : c.at) last = ends.ended(t0 + at);
    EXPECT_EQ(last, c.last) << c.name;
  }
}

TEST(WebProcessEnds, TheReasonsReadAsTheLogSaysThem) {
  EXPECT_EQ(web_process_end_reason(WEBKIT_WEB_PROCESS_CRASHED), "crashed");
  EXPECT_EQ(web_process_end_reason(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT), "exceeded its memory limit");
  EXPECT_EQ(web_process_end_reason(WEBKIT_WEB_PROCESS_TERMINATED_BY_API), "was ended by the program");
  // A value outside the known reasons still gets a usable text.
  EXPECT_EQ(web_process_end_reason(99), "ended");
}

}  // namespace
}  // namespace orv::platform::linux_os
