/*
 * Decides whether a window whose web process ended reloads or gives up, and supplies the log
 * wording, notice script and error page for that. The window's termination handler calls ended()
 * first and logs the reason; on Reload the notice script runs once the new load finishes, on
 * GiveUp the error page is loaded instead. Only the list of recent end times is kept between
 * calls.
 */
#include "native/platform/linux/web_process_recovery.h"

#include <webkit2/webkit2.h>

namespace orv::platform::linux_os {

// Times must not run backwards, as only the front is checked for age. Ends at 0, 20 and 59 s give
// up; at 0, 20 and 60 s the first is dropped, two remain and the page reloads.
WebProcessEnds::Answer WebProcessEnds::ended(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWebProcessEndSpan) recent_.pop_front();
  recent_.push_back(now);
  return recent_.size() >= kWebProcessEndsBeforeGivingUp ? Answer::GiveUp : Answer::Reload;
}

std::string_view web_process_end_reason(int reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended by the program";
    // Keeps the log sentence whole for a reason not listed above.
    default: return "ended";
  }
}

// The id check leaves a notice still on display as the only one.
std::string restarted_notice_script() {
  // Built with DOM calls and the CSS object model, so the page's content security policy does not stand in
  // the way; the notice goes with a click.
  return R"js((() => {
  if (document.getElementById("orv-restarted-notice")) return;
  const notice = document.createElement("div");
  notice.id = "orv-restarted-notice";
  notice.setAttribute("role", "status");
  notice.textContent = "The interface was restarted because its web process ended.";
  Object.assign(notice.style, {
    position: "fixed", left: "50%", bottom: "24px", transform: "translateX(-50%)", zIndex: "2147483647",
    padding: "10px 16px", borderRadius: "6px", background: "#1e293b", color: "#f8fafc",
    font: "13px system-ui, sans-serif", boxShadow: "0 4px 16px rgba(0,0,0,.4)", cursor: "pointer",
  });
  notice.addEventListener("click", () => notice.remove());
  (document.body || document.documentElement).appendChild(notice);
})())js";
}

// The handler name in onclick must equal kRecoveryHandler, and "three times within a minute" is
// fixed text to change along with the two limits.
std::string web_process_error_page() {
  return R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Orvantelix</title></head>
<body style="margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:#0b1220;
color:#e2e8f0;font:14px system-ui,sans-serif">
<div style="max-width:460px;text-align:center">
<p id="orv-web-process-error">The interface stopped working: its web process ended three times within a minute.</p>
<button id="orv-quit" style="margin-top:12px;padding:6px 18px;font:inherit"
 onclick="window.webkit.messageHandlers.orvRecovery.postMessage('quit')">Quit</button>
</div></body></html>)html";
}

}  // namespace orv::platform::linux_os
