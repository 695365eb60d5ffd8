// Sinks for the start-up log and the splash status line, so that subsystems can report without knowing
// where the lines end up.
#pragma once

#include <string_view>

namespace orv::base {

class LineLog {
 public:
  virtual ~LineLog() = default;
  // Appends one line; failures to log are ignored.
  virtual void line(std::string_view text) = 0;
};

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // Logs the text and shows it as the splash status.
  virtual void status(std::string_view text) = 0;
};

}  // namespace orv::base
