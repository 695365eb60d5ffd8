// Tells the desktop that this program opens the addresses of its URL schemes, for the current user only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "native/base/result.h"

namespace orv::platform {

struct DeepLinkRegistration {
  std::string app_id;  // names the desktop entry ("<app_id>.desktop") and the icon
  std::string name;    // the program's name as the desktop shows it
  std::filesystem::path executable;
  std::vector<std::string> schemes;  // "orvantelix"
  // Where the entry and the icons go, and where the user's default handlers are kept; nothing: the user's
  // own folders from the environment.
  std::optional<std::filesystem::path> data_home{};
  std::optional<std::filesystem::path> config_home{};
};

// Writes the program's desktop entry (the executable is started with the address as its one argument),
// installs its icons, and makes it the user's default handler of every scheme, keeping every other choice
// the user made. Files are only rewritten when their contents change. Fails with a text naming what could
// not be done; icons that cannot be installed do not make it fail.
Result<void> register_deep_link_schemes(const DeepLinkRegistration& registration);

}  // namespace orv::platform
