/*
 * Turns the compiled-in constants into the one AppContext the program starts with, or into an
 * error text. build_app_context drives the work: it has parse_semver check the version, reads the
 * plugin JSON for the deep-link schemes, takes the window records from default_windows and leaves
 * the permission tables to resolve_capabilities. The first check that fails ends the build, so a
 * caller gets a complete context or none. Errors travel as Result values, and the JSON text is
 * parsed with exceptions turned off.
 */
#include "manifest/app_config.h"

#include <charconv>

namespace orv::manifest {
namespace {

// Put in front of each error build_app_context returns. The path is plain text, so it has to be
// edited by hand if the file moves.
constexpr std::string_view kWhere = "application context (manifest/app_config.cpp)";

// Accepts "0" and "10" but not "", "01" or "+1". from_chars also reports a value too large for 64
// bits, and the end check refuses trailing characters such as "1x".
bool parse_number(std::string_view part, std::uint64_t& out) {
  if (part.empty() || (part.size() > 1 && part.front() == '0')) return false;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  return ec == std::errc{} && end == part.data() + part.size();
}

// Checks dot-separated identifiers. With numeric_rules an all-digit part may not start with zero,
// so "rc.01" fails as a pre-release while "001" passes as build data.
bool valid_identifiers(std::string_view dotted, bool numeric_rules) {
  if (dotted.empty()) return false;
  std::size_t start = 0;
  // The bound includes the end of the text, so that "rc." gets one more round with an empty part
  // and is refused.
  while (start <= dotted.size()) {
    auto dot = dotted.find('.', start);
    auto part = dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!alnum) return false;
      all_digits = all_digits && c >= '0' && c <= '9';
    }
    if (numeric_rules && all_digits && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  auto fail = [&] { return Err{"invalid semantic version \"" + std::string(text) + "\""}; };
  SemVer v;
  std::string_view core = text;
  // The build part is cut off first because it may itself hold hyphens: in "1.0.0+a-b" the hyphen
  // must not start a pre-release. "2.0.0-rc.1+abc" gives build "abc", then pre-release "rc.1", and
  // leaves "2.0.0".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return fail();
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return fail();
    core = core.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail();
    if (!parse_number(core.substr(0, dot), *fields[i])) return fail();
    core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
  }
  return v;
}

// Returns the first record with exactly this label, or null. The pointer leads into the windows
// vector and is good only until that vector changes or the config goes away.
const WindowConfig* AppConfig::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

// The labels "main" and "splash" are also written in the capability data and in
// PermissionTables::program_command_windows. A window renamed only here would lose its
// permissions.
std::vector<WindowConfig> default_windows(std::string_view title) {
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = title;
  main.width = 800;
  main.height = 600;
  main.visible = false;
  main.decorations = false;

  WindowConfig splash;
  splash.label = "splash";
  splash.url = "/splashscreen.html";
  splash.title = title;
  splash.width = 420;
  splash.height = 300;
  splash.center = true;
  splash.resizable = false;
  splash.maximizable = false;
  splash.minimizable = false;
  splash.closable = false;
  splash.visible = true;
  splash.decorations = false;
  splash.always_on_top = true;
  return {main, splash};
}

Result<AppContext> build_app_context(const ContextConstants& c) {
  auto version = parse_semver(c.version);
  if (!version) return Err{std::string(kWhere) + ": " + version.error()};
  if (!c.dev_url.starts_with("http://") && !c.dev_url.starts_with("https://"))
    return Err{std::string(kWhere) + ": invalid development address \"" + std::string(c.dev_url) + "\""};
  // A parse failure yields a discarded value, which is not an object, so the one test below covers
  // both broken JSON and JSON of the wrong type.
  auto plugins = nlohmann::json::parse(c.plugins_json, nullptr, /*allow_exceptions=*/false);
  if (!plugins.is_object()) return Err{std::string(kWhere) + ": invalid plugin configuration"};

  AppContext ctx;
  ctx.config.product_name = c.product_name;
  ctx.config.version = c.version;
  ctx.config.identifier = c.identifier;
  ctx.config.windows = default_windows(c.product_name);
  ctx.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                             "icons/icon.ico"};
  ctx.config.dev_url = c.dev_url;
  ctx.config.plugins = plugins;
  // An absent path falls back to an empty list, so a configuration without deep links is valid and
  // gives no schemes. The default constants give one, "orvantelix".
  const auto schemes = plugins.value("/deep-link/desktop/schemes"_json_pointer, nlohmann::json::array());
  if (!schemes.is_array()) return Err{std::string(kWhere) + ": invalid deep-link schemes"};
  for (const auto& s : schemes) {
    if (!s.is_string()) return Err{std::string(kWhere) + ": invalid deep-link scheme"};
    ctx.config.deep_link_schemes.push_back(s.get<std::string>());
  }
  // The package gets the parsed version, while config.version keeps the text as written. Moving
  // the value out is possible here because version is not read again.
  ctx.package = PackageInfo{std::string(c.product_name), std::move(version).value(), std::string(c.author),
                            std::string(c.short_name)};
  auto permissions = resolve_capabilities(c.capabilities_json, c.service_permissions_json);
  if (!permissions) return Err{std::string(kWhere) + ": " + permissions.error()};
  ctx.permissions = std::move(permissions).value();
  ctx.window_icon = window_icon_rgba();
  ctx.assets = &packed_assets();
  return ctx;
}

}  // namespace orv::manifest
