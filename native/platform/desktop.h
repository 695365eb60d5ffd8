// The desktop application: windows with web views, the event loop, the command bridge of the pages and
// event delivery to them. Platform-neutral; the Linux implementation lives in platform/linux.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/log.h"
#include "native/base/result.h"
#include "native/platform/asset_serving.h"
#include "native/platform/dialog_host.h"
#include "native/platform/host.h"

namespace orv::platform {

// The look of the toolkit's own parts (file pickers, message boxes), following the pages' theme.
enum class ColorScheme { Dark, Light };

// How one window is made. Sizes are logical pixels.
struct WindowSpec {
  std::string label;
  std::string url;  // a page of the packed assets ("index.html", "/splashscreen.html") or an absolute address
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;  // 0: no minimum
  double min_height = 0;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool focus = true;
  bool maximized = false;
  bool skip_taskbar = false;
  // What the window and its web view show until the page paints its first frame ("#rrggbb"); empty: the
  // toolkit's own colours.
  std::string background{};
  // The page gets the command bridge (only the program's own windows; never a window showing a remote page).
  bool bridge = false;
  // Browsing data (cookies, storage, caches): the store the program's own pages share, or one of the
  // window's own, kept in `data_directory`, or in memory only when that is not given.
  bool own_data_store = false;
  std::optional<std::filesystem::path> data_directory{};
  // A close from outside the page (the window manager's) is held so that the page can save first: this event
  // goes to the page, and the window closes when the page closes it or `close_hold` has passed. Empty: such a
  // close goes ahead at once.
  std::string close_request_event{};
  std::chrono::milliseconds close_hold{5000};
  // A page of the program's own (HTML) shown in place of an address that cannot be loaded at all (no answer,
  // no network); empty: the web view's own error text.
  std::string load_error_page{};
};

struct DesktopOptions {
  std::vector<WindowSpec> windows;      // created in this order when the loop starts
  const AssetSource* assets = nullptr;  // the pages under the local origin; must outlive the application
  std::optional<std::string> dev_url;   // pages come from this server instead ("http://localhost:1420")
  std::optional<std::filesystem::path> website_data_dir;  // storage of the pages; nothing: kept in memory only
  std::optional<std::filesystem::path> website_cache_dir;
  std::span<const std::uint8_t> icon_rgba;  // 32 x 32 RGBA, rows top to bottom; empty: no icon
  // Gets the links that pages hand to the system (http, https, mailto and tel only).
  std::function<void(const std::string& url)> open_external;
  // Addresses of these schemes (the program's deep links) are never loaded in a window: a navigation to one,
  // in any window, is handed to `open_app_url` instead (main thread).
  std::vector<std::string> app_url_schemes;
  std::function<void(const std::string& url)> open_app_url;
  // Shows the pages' alert and confirm boxes as native message boxes; nothing: the web view's own boxes.
  DialogHost* dialogs = nullptr;
  base::LineLog* log = nullptr;  // where the host reports what it could not do

  // A WebDriver server may drive the program: the web views can be handed to an automation session, which
  // gets the window `automation_window` as its browsing context. Only ever set for a start with the
  // automation flag.
  bool automation = false;
  std::string automation_window = "main";
  std::string app_name;     // reported to the automation session
  std::string app_version;  // "major.minor.micro"
  // Runs at document start in the program's own pages, after the bridge script; empty: none.
  std::string page_script;
  ColorScheme color_scheme = ColorScheme::Dark;  // until set_color_scheme changes it
};

// The windows as the pages' window services see them. Main thread only.
class WindowManager {
 public:
  virtual ~WindowManager() = default;
  // Nothing when no window has that label (any more).
  virtual Window* window(std::string_view label) = 0;
  // The labels of the open windows, in the order they were created.
  virtual std::vector<std::string> window_labels() const = 0;
  // Opens another window. Fails when the label is taken.
  virtual Result<Window*> create_window(const WindowSpec& spec) = 0;
  // Calls `done` once `settled` holds, checked after every change of the window's state (maximized,
  // minimized ...), or when `limit` has passed or the window has gone, whichever comes first.
  virtual void when_window_state(std::string_view label, std::function<bool()> settled, std::chrono::milliseconds limit,
                                 std::function<void()> done) = 0;
  // Removes everything the window's pages stored in its browsing-data store; answers when done.
  virtual void clear_browsing_data(std::string_view label, std::function<void(Result<void>)> done) = 0;
  // Calls `gone` once the window has closed (by anyone, or with the program) and its web view has let go of
  // its browsing-data store; at once when no window has that label.
  virtual void when_window_gone(std::string_view label, std::function<void()> gone) = 0;
};

class DesktopApp : public WindowHost, public WindowManager, public EventSink {
 public:
  Window* window(std::string_view label) override = 0;

  // The scheme of the local origin. It never changes: the pages' storage belongs to its origin.
  static constexpr std::string_view kAssetScheme = "orvantelix-app";
  static constexpr std::string_view kAssetOrigin = "orvantelix-app://localhost";

  // Where the calls of the pages go. Set before run; calls that arrive without one are answered
  // "Command {key} not found".
  virtual void set_dispatcher(base::CommandDispatcher* dispatcher) = 0;

  // Switches the toolkit's own parts (dialogs opened from now on) to the dark or light look.
  virtual void set_color_scheme(ColorScheme scheme) = 0;

  // Registers the event commands ("plugin:event|listen", "unlisten", "emit", "emit_to").
  virtual void register_commands(base::CommandRegistry& registry) = 0;

  // Creates the windows of the options, runs `setup` once on the main thread, then runs the event loop until
  // the application exits. Run-event listeners see ExitRequested and then Exit. Returns the exit code.
  virtual int run(std::function<void()> setup) = 0;
};

// Opens the display and prepares the web views; fails when there is no display.
Result<std::unique_ptr<DesktopApp>> make_desktop_app(DesktopOptions options);

}  // namespace orv::platform
