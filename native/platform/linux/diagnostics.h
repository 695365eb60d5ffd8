// Looks into the running desktop host from tests: script results and screen captures.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "native/base/result.h"
#include "native/platform/desktop.h"

namespace orv::platform::linux_os {

// Evaluates an expression in the page of a window and hands back its value as JSON text ("null" for
// undefined); a promise is waited for.
// Main thread.
void evaluate_for_result(DesktopApp& desktop, std::string_view label, std::string_view script,
                         std::function<void(Result<std::string>)> done);

// Calls back once the page of the window has painted its current content (or failed to). Main thread.
void after_next_paint(DesktopApp& desktop, std::string_view label, std::function<void()> done);

// Where a window is on the screen, frame included, and its native window id. Main thread.
struct WindowFrame {
  unsigned long native_id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};
Result<WindowFrame> window_frame(DesktopApp& desktop, std::string_view label);

// Saves the whole screen as a PNG file. Main thread.
Result<void> save_screen_png(const std::filesystem::path& file);

}  // namespace orv::platform::linux_os
