/*
 * Finds the program's executable, its data and configuration folders and the user's folders from
 * the environment, the password database and /proc. Each XDG folder comes from its variable, else
 * from a fixed place under the home folder, and stays unset when neither is known. Nothing is
 * cached or created here, so each call sees the environment as it is then.
 */
#include "native/platform/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "native/platform/user_dirs.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// A relative value counts as unset for HOME and TMPDIR too, so the caller's fallback applies.
std::optional<fs::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;  // XDG: relative paths are ignored
  return fs::path(value);
}

std::optional<fs::path> home() {
  if (auto h = env_path("HOME")) return h;
  // The path copies pw_dir, because getpwuid returns storage that a later call may overwrite.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0')
    return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> xdg(const char* var, const char* fallback_under_home) {
  if (auto p = env_path(var)) return p;
  if (auto h = home()) return *h / fallback_under_home;
  return std::nullopt;
}

// The user-directories file of the user's configuration folder, when it can be read.
std::optional<std::string> user_dirs_file() {
  auto config = xdg("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs", std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace
}  // namespace orv::platform::linux_os

namespace orv::platform {

namespace fs = std::filesystem;

AppPaths resolve_app_paths(const std::string& identifier) {
  AppPaths paths;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    paths.executable = Err{ec.message()};
  } else {
    paths.executable = exe;
    // Resources are looked for beside the real executable, since the link is already resolved:
    // /opt/x/app gives /opt/x.
    paths.resources_dir = exe.parent_path();
  }
  if (auto data = linux_os::xdg("XDG_DATA_HOME", ".local/share")) paths.app_data_dir = *data / identifier;
  if (auto config = linux_os::xdg("XDG_CONFIG_HOME", ".config")) paths.app_config_dir = *config / identifier;
  paths.temp_dir = linux_os::env_path("TMPDIR").value_or("/tmp");
  paths.home_dir = linux_os::home();
  paths.documents_dir = documents_folder(linux_os::user_dirs_file(), paths.home_dir);
  return paths;
}

}  // namespace orv::platform
