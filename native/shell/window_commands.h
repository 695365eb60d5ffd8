// The window and web-view services of the pages: the frameless main window's own buttons, and the windows
// that show remote pages (the broker's sign-in), which never get the command bridge.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "native/base/command_bus.h"
#include "native/base/log.h"
#include "native/base/result.h"
#include "native/platform/desktop.h"

namespace orv::shell {

// Raised to the pages when a window asked for by "plugin:webview|create_webview_window" could not be made;
// the payload is {label, error}. The call itself fails with the same text.
inline constexpr std::string_view kWebviewWindowErrorEvent = "webview-window://error";

// A window for a remote page from the arguments of "plugin:webview|create_webview_window" (label, url, title,
// width, height, minWidth, minHeight, center, resizable, maximizable, minimizable, closable, decorations,
// focus, visible, dataDirectory, dataStoreIdentifier). The window gets no command bridge and a browsing-data
// store of its own: in `data_root`/dataDirectory (a relative path), else in `data_root`/store-<identifier in
// hex>, else in memory only; with no `data_root` always in memory.
Result<platform::WindowSpec> webview_window_spec(const nlohmann::json& args,
                                                 const std::optional<std::filesystem::path>& data_root);

// Broker sign-in windows ("alpaca-oauth-<ms>") keep their browsing data, which holds the broker's session
// cookies, in a folder of their own under `data_root`/alpaca-oauth; it is removed when the window has gone.
inline constexpr std::string_view kOAuthWindowLabelPrefix = "alpaca-oauth-";
inline constexpr std::string_view kOAuthWindowDataFolder = "alpaca-oauth";

// What a broker sign-in window shows when the broker's page cannot be loaded at all.
inline constexpr std::string_view kSignInUnreachableText =
    "Alpaca could not be reached. Check your connection and try again.";
// That page (HTML, in the program's own colours, without scripts).
std::string sign_in_error_page();

// Registers "plugin:window|is_maximized", "minimize", "maximize", "toggle_maximize", "close",
// "get_all_windows", and "plugin:webview|create_webview_window", "clear_all_browsing_data". The window
// commands act on the window named by the argument `label`, else on the caller's own window. The data folder
// of a broker sign-in window is removed once the window has gone (or its creation failed); what cannot be
// removed is written to `log`.
void register_window_commands(base::CommandRegistry& registry, platform::WindowManager& windows,
                              platform::EventSink& events, std::optional<std::filesystem::path> data_root,
                              base::LineLog* log = nullptr);

// Removes the data folders that broker sign-in windows left under `data_root`/alpaca-oauth when the program
// ended without closing them (a crash, a kill). Run at start, before any such window can be made.
void remove_oauth_window_leftovers(const std::filesystem::path& data_root, base::LineLog& log);

}  // namespace orv::shell
