/*
 * Makes a program the user's default handler for its URL schemes by writing files below the data
 * and config folders. The request is checked in full before anything is written; then come the
 * desktop entry, the icons, and last the mimeapps.list, which refers to the entry by its file
 * name. A failure ends the run and goes to the caller, except for icons, and the files written
 * before it stay in place.
 */
#include "native/platform/deep_link_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "native/platform/linux/atomic_file.h"
#include "native/platform/linux/desktop_entry.h"
#include "native/platform/linux/desktop_icons.h"
#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// Unset, empty and relative values all count as missing, so a relative path never becomes a base
// folder that depends on where the program was started.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// With XDG_DATA_HOME unset or relative and HOME=/home/u, ".local/share" gives
// /home/u/.local/share.
std::optional<fs::path> xdg_home(const char* variable, const char* under_home) {
  if (auto set = absolute_env(variable)) return set;
  if (auto home = absolute_env("HOME")) return *home / under_home;
  return std::nullopt;
}

// The file's contents; nothing when it does not exist.
Result<std::optional<std::string>> read_text(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    // A missing file leaves `ec` clear. An error means its existence is unknown, and taking that
    // for "missing" would let the caller replace the user's list with a nearly empty one.
    if (ec) return Err{"read " + file.string() + ": " + ec.message()};
    return std::optional<std::string>{};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return os_error("read", file.string());
  std::ostringstream text;
  // An empty file sets the fail state of `text` only, which is not looked at, so it comes back as
  // an empty text.
  text << in.rdbuf();
  if (in.bad()) return os_error("read", file.string());
  return std::optional<std::string>{text.str()};
}

// Replaces the file with the bytes unless it holds them already; a file that is a symbolic link is replaced
// at the place it points to, and an existing file keeps its mode.
Result<void> replace_if_changed(const fs::path& file, std::string_view bytes, mode_t new_mode) {
  return replace_file(file, bytes, {.mode = new_mode, .skip_if_unchanged = true});
}

// Folders that exist already are not an error, so this can run before each write.
Result<void> make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err{"create " + dir.string() + ": " + ec.message()};
  return {};
}

void install_icons(const fs::path& data_home, const std::string& app_id) {
  for (const auto& icon : desktop_icons()) {
    // Size 16 goes to icons/hicolor/16x16/apps/<app_id>.png; the file name must match the entry's
    // Icon value.
    const std::string size = std::to_string(icon.size) + "x" + std::to_string(icon.size);
    const fs::path dir = data_home / "icons" / "hicolor" / size / "apps";
    if (!make_dirs(dir)) continue;
    // An icon that cannot be written leaves the desktop's generic one; the links still reach the program.
    (void)replace_if_changed(dir / (app_id + ".png"), icon.png, 0644);
  }
}

}  // namespace
}  // namespace orv::platform::linux_os

namespace orv::platform {

namespace fs = std::filesystem;

Result<void> register_deep_link_schemes(const DeepLinkRegistration& registration) {
  if (registration.schemes.empty()) return Err{"no URL scheme to register"};
  for (const auto& scheme : registration.schemes)
    if (!linux_os::valid_scheme(scheme)) return Err{"not a URL scheme: " + scheme};
  // The name becomes a file name below two folders, so a "/" would move the files elsewhere.
  if (registration.app_id.empty() || registration.app_id.find('/') != std::string::npos)
    return Err{"not a desktop entry name: " + registration.app_id};
  if (!registration.executable.is_absolute()) return Err{"executable path unknown"};

  const auto data_home =
      registration.data_home ? registration.data_home : linux_os::xdg_home("XDG_DATA_HOME", ".local/share");
  const auto config_home =
      registration.config_home ? registration.config_home : linux_os::xdg_home("XDG_CONFIG_HOME", ".config");
  if (!data_home || !config_home) return Err{"no home folder to register the URL schemes in"};

  const fs::path applications = *data_home / "applications";
  if (auto made = linux_os::make_dirs(applications); !made) return made;
  const std::string desktop_id = registration.app_id + ".desktop";
  if (auto written =
          linux_os::replace_if_changed(applications / desktop_id, linux_os::desktop_entry_text(registration), 0644);
      !written)
    return written;
  linux_os::install_icons(*data_home, registration.app_id);

  if (auto made = linux_os::make_dirs(*config_home); !made) return made;
  const fs::path mimeapps = *config_home / "mimeapps.list";
  auto old = linux_os::read_text(mimeapps);
  if (!old) return Err{old.error()};
  std::string text = old->value_or("");
  // Each round edits the text the round before returned, so all schemes end up in a single write.
  for (const auto& scheme : registration.schemes)
    text = linux_os::with_default_handler(text, "x-scheme-handler/" + scheme, desktop_id);
  return linux_os::replace_if_changed(mimeapps, text, 0644);
}

}  // namespace orv::platform
