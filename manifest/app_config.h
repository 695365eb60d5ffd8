// The application's identity and windows, fixed at build time and turned into one immutable context at start.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/capabilities.h"
#include "manifest/packed_assets.h"
#include "native/base/result.h"

namespace orv::manifest {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Strict semantic version ("1.1.0", "2.0.0-rc.1+abc"): three numbers without leading zeros.
Result<SemVer> parse_semver(std::string_view text);

// The desktop shell's window record, limited to the settings this program sets or reads.
struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  bool create = true;
  bool drag_drop_enabled = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool shadow = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::vector<std::string> bundle_icons;
  nlohmann::json plugins;
  std::string dev_url;  // pages come from here in development runs
  std::vector<std::string> deep_link_schemes;

  const WindowConfig* window(std::string_view label) const;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string author;
  std::string short_name;
};

// The compiled-in values the context is built from. Tests pass altered copies to exercise the failure path.
struct ContextConstants {
  std::string_view product_name = "Orvantelix";
  std::string_view version = "1.1.0";
  std::string_view identifier = "com.tavrendo.vaskel-dor";
  std::string_view author = "Orvantelix";
  std::string_view short_name = "orvantelix";
  std::string_view dev_url = "http://localhost:1420";
  std::string_view plugins_json = R"({"deep-link":{"desktop":{"schemes":["orvantelix"]}}})";
  std::string_view capabilities_json = default_capabilities_json();
  std::string_view service_permissions_json = default_service_permissions_json();
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::span<const std::uint8_t> window_icon;  // 32 x 32 RGBA, rows top to bottom
  const PackedAssets* assets = nullptr;       // non-owning: the table is static
  PermissionTables permissions;               // what each window's pages may call; fixed for the process
};

// Builds the context from the constants; a value that fails its parse gives an error naming this place.
Result<AppContext> build_app_context(const ContextConstants& constants = {});

std::vector<WindowConfig> default_windows(std::string_view title);

}  // namespace orv::manifest
