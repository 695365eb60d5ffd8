/*
 * Settles the theme native code works with: the scheme comes from the pages' configuration on
 * disk, a window's first colour from its label and a scheme, and a later switch from the pages'
 * command. The stored value and the command's argument pass the same name check, but a bad stored
 * value quietly becomes dark while a bad argument is refused. Nothing is cached or written here,
 * so each lookup reads the disk again.
 */
#include "native/shell/window_theme.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "native/base/commands.h"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;

// The splash page's own background (its edge colour), and the theme tokens' page background.
constexpr std::string_view kSplashBackground = "#0b1224";
constexpr std::string_view kDarkBackground = "#0f172a";
constexpr std::string_view kLightBackground = "#f8fafc";

// The configuration object of a file, or nothing when it cannot be read as one.
std::optional<nlohmann::json> read_config_object(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // Exceptions are off, so broken text, an empty file included, comes back as a discarded value
  // instead of throwing.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// The match is exact: "Dark" or an empty name gives nothing.
std::optional<platform::ColorScheme> scheme_named(std::string_view name) {
  if (name == "dark") return platform::ColorScheme::Dark;
  if (name == "light") return platform::ColorScheme::Light;
  return std::nullopt;
}

}  // namespace

platform::ColorScheme stored_color_scheme(const std::optional<fs::path>& app_config_dir) {
  if (!app_config_dir) return platform::ColorScheme::Dark;
  // The pages fall back on the backup only when the file itself is damaged; so does this.
  auto config = read_config_object(*app_config_dir / "app_config.json");
  // A readable main file settles it: if that holds {}, the answer is dark even when the backup
  // says light.
  if (!config) config = read_config_object(*app_config_dir / "app_config.bak.json");
  if (!config) return platform::ColorScheme::Dark;
  const auto mode = config->find(kColorModeKey);
  // A number or null here would make get<std::string> throw, so only a string goes on.
  if (mode == config->end() || !mode->is_string()) return platform::ColorScheme::Dark;
  return scheme_named(mode->get<std::string>()).value_or(platform::ColorScheme::Dark);
}

std::string window_background(std::string_view label, platform::ColorScheme scheme) {
  if (label == "splash") return std::string(kSplashBackground);
  return std::string(scheme == platform::ColorScheme::Light ? kLightBackground : kDarkBackground);
}

void register_native_theme_command(base::CommandRegistry& registry, std::function<void(platform::ColorScheme)> apply) {
  base::add_command<std::string>(registry, "set_native_theme", {"theme"},
                                 [apply = std::move(apply)](const std::string& theme) -> Result<nlohmann::json> {
                                   auto scheme = scheme_named(theme);
                                   if (!scheme)
                                     return Err{
                                         "invalid arguments for command set_native_theme: key theme: "
                                         "expected \"dark\" or \"light\""};
                                   apply(*scheme);
                                   return nlohmann::json(nullptr);
                                 });
}

}  // namespace orv::shell
