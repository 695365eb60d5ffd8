// The start-up log (one line per message in the user's temporary folder) and the splash status line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "native/base/log.h"
#include "native/platform/host.h"

namespace orv::shell {

inline constexpr std::string_view kStartupLogName = "Orvantelix-startup.log";

// Opens, appends and closes the file for every line; a line that cannot be written is lost silently.
class StartupLog final : public base::LineLog {
 public:
  explicit StartupLog(std::filesystem::path file) : file_(std::move(file)) {}
  void line(std::string_view text) override;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// The script that puts the text (as text, never markup) into the element "splash-status".
std::string splash_status_script(std::string_view text);

// Main thread: shows the text in the splash window, if it is still open.
void eval_splash_status(platform::WindowHost& host, base::LineLog& log, std::string_view text);

// Logs every status and shows it in the splash window; callable from any thread.
class SplashStatus final : public base::StatusSink {
 public:
  SplashStatus(base::LineLog& log, platform::WindowHost& host) : log_(log), host_(host) {}
  void status(std::string_view text) override;

 private:
  base::LineLog& log_;
  platform::WindowHost& host_;
};

}  // namespace orv::shell
