// Where the program finds itself and keeps its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "native/base/result.h"

namespace orv::platform {

struct AppPaths {
  Result<std::filesystem::path> executable = Err{"executable path unknown"};
  std::optional<std::filesystem::path> resources_dir;   // bundled resources; on Linux the executable's folder
  std::optional<std::filesystem::path> app_data_dir;    // engine runtime, protected store, venvs
  std::optional<std::filesystem::path> app_config_dir;  // app_config.json and friends
  std::filesystem::path temp_dir;                       // start-up and engine logs
  std::optional<std::filesystem::path> home_dir;
  std::optional<std::filesystem::path> documents_dir;  // the user's Documents folder, else the home folder
};

// Known folders for the application identifier, from the environment of this process.
AppPaths resolve_app_paths(const std::string& identifier);

}  // namespace orv::platform
