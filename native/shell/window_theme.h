// The theme the pages stored, as far as native code needs it before any page runs: the colour each window shows
// until its page paints, and the light or dark look of the native dialogs, which the pages switch with
// `set_native_theme` when the user changes the theme.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "native/base/command_bus.h"
#include "native/platform/desktop.h"

namespace orv::shell {

// The configuration key under which the pages keep the theme ("dark" or "light").
inline constexpr std::string_view kColorModeKey = "default_color_mode";

// The stored theme: `default_color_mode` of app_config.json in the configuration folder, or of its backup when
// the file itself cannot be read as a JSON object; dark (the pages' default) when neither holds "dark" or
// "light".
platform::ColorScheme stored_color_scheme(const std::optional<std::filesystem::path>& app_config_dir);

// What a window shows before its page's first frame: the splash page's background, and for every other window
// of the program the theme's page background.
std::string window_background(std::string_view label, platform::ColorScheme scheme);

// Registers `set_native_theme` {theme: "dark" | "light"}: hands the scheme to `apply` (the desktop's
// set_color_scheme), so that the native dialogs take that look from now on.
void register_native_theme_command(base::CommandRegistry& registry, std::function<void(platform::ColorScheme)> apply);

}  // namespace orv::shell
