// The desktop application: windows with web views, the event loop, the command bridge of the pages and
// event delivery to them. Platform-neutral; the Linux implementation lives in platform/linux.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/asset_serving.h"
#include "native/platform/bridge.h"
#include "native/platform/dialogs.h"
#include "native/platform/host.h"
#include "native/platform/log.h"
#include "native/platform/result.h"

namespace orv::platform {

// How one window is made. Sizes are logical pixels.
struct WindowSpec {
  std::string label;
  std::string url;  // a page of the packed assets ("index.html", "/splashscreen.html") or an absolute address
  std::string title;
  double width = 800;
  double height = 600;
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
  // The page gets the command bridge (only the program's own windows; never a window showing a remote page).
  bool bridge = false;
};

struct DesktopOptions {
  std::vector<WindowSpec> windows;         // created in this order when the loop starts
  const AssetSource* assets = nullptr;     // the pages under the local origin; must outlive the application
  std::optional<std::string> dev_url;      // pages come from this server instead ("http://localhost:1420")
  std::optional<std::filesystem::path> website_data_dir;   // storage of the pages; nothing: kept in memory only
  std::optional<std::filesystem::path> website_cache_dir;
  std::span<const std::uint8_t> icon_rgba;  // 32 x 32 RGBA, rows top to bottom; empty: no icon
  // Gets the links that pages hand to the system (http, https, mailto and tel only).
  std::function<void(const std::string& url)> open_external;
  // Shows the pages' alert and confirm boxes as native message boxes; nothing: the web view's own boxes.
  DialogHost* dialogs = nullptr;
  LineLog* log = nullptr;                   // where the host reports what it could not do
};

class DesktopApp : public WindowHost, public EventSink {
 public:
  // The scheme of the local origin. It never changes: the pages' storage belongs to its origin.
  static constexpr std::string_view kAssetScheme = "orvantelix-app";
  static constexpr std::string_view kAssetOrigin = "orvantelix-app://localhost";

  // Where the calls of the pages go. Set before run; calls that arrive without one are answered
  // "Command {key} not found".
  virtual void set_dispatcher(CommandDispatcher* dispatcher) = 0;

  // Registers the event commands ("plugin:event|listen", "unlisten", "emit", "emit_to").
  virtual void register_commands(CommandRegistry& registry) = 0;

  // Opens another window (main thread only). Fails when the label is taken.
  virtual Result<Window*> create_window(const WindowSpec& spec) = 0;

  // Creates the windows of the options, runs `setup` once on the main thread, then runs the event loop until
  // the application exits. Run-event listeners see ExitRequested and then Exit. Returns the exit code.
  virtual int run(std::function<void()> setup) = 0;
};

// Opens the display and prepares the web views; fails when there is no display.
Result<std::unique_ptr<DesktopApp>> make_desktop_app(DesktopOptions options);

}  // namespace orv::platform
