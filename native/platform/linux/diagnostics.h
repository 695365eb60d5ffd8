// Looks into the running desktop host from tests: script results and screen captures.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "native/platform/desktop.h"
#include "native/platform/result.h"

namespace orv::platform {

// Evaluates a script in the page of a window and hands back its value as JSON text ("null" for undefined).
// Main thread.
void evaluate_for_result(DesktopApp& desktop, std::string_view label, std::string_view script,
                         std::function<void(Result<std::string>)> done);

// Saves the whole screen as a PNG file. Main thread.
Result<void> save_screen_png(const std::filesystem::path& file);

}  // namespace orv::platform
