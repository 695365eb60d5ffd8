/*
 * Writes start-up messages to the log file and mirrors status texts into the splash page by
 * running a small script there.
 */
#include "native/shell/startup_log.h"

#include <nlohmann/json.hpp>

#include "native/base/script_text.h"
#include "native/platform/system.h"

namespace orv::shell {

void StartupLog::line(std::string_view text) { (void)platform::append_private_line(file_, text); }

std::string splash_status_script(std::string_view text) {
  // If the text cannot be turned into a script literal, an empty literal takes its place, so the
  // script stays valid.
  const std::string literal = base::script_json(nlohmann::json(std::string(text))).value_or("\"\"");
  return "(()=>{var e=document.getElementById('splash-status');if(e)e.textContent=" + literal + ";})()";
}

void eval_splash_status(platform::WindowHost& host, base::LineLog& log, std::string_view text) {
  platform::Window* splash = host.window("splash");
  if (splash == nullptr) return;
  // Reported to the log only; going through the status sink would queue another script for the
  // same window.
  if (auto done = splash->eval(splash_status_script(text)); !done) log.line("splash eval failed: " + done.error());
}

void SplashStatus::status(std::string_view text) {
  log_.line(text);
  // The text is copied because the view may be gone by the time the main thread runs this. The
  // sink itself must outlive the queued call.
  host_.run_on_main([this, copy = std::string(text)] { eval_splash_status(host_, log_, copy); });
}

}  // namespace orv::shell
