// What a window does when its web process ends (a crash, the memory limit, a kill from outside): it loads its
// page again and tells the page why; a process that keeps ending is not restarted for ever, the window shows
// an error with a way out instead.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace orv::platform::linux_os {

inline constexpr std::size_t kWebProcessEndsBeforeGivingUp = 3;
inline constexpr std::chrono::seconds kWebProcessEndSpan{60};
// The script message a Quit on the error page sends.
inline constexpr std::string_view kRecoveryHandler = "orvRecovery";

// The ends of one window's web process, by when they happened.
class WebProcessEnds {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Answer { Reload, GiveUp };

  // Records an end; GiveUp when it is the third within a minute.
  Answer ended(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

// The reason WebKit gives (a WebKitWebProcessTerminationReason), as the log says it.
std::string_view web_process_end_reason(int reason);

// Shows the reloaded page a notice that the interface was restarted.
std::string restarted_notice_script();

// The page shown in place of one whose web process ended too often.
std::string web_process_error_page();

}  // namespace orv::platform::linux_os
