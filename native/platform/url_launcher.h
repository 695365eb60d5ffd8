// What a desktop port supplies to hand addresses and files to the system's default handlers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "native/base/result.h"

namespace orv::platform {

// The desktop's default handlers. Called on the main thread; each callback is called exactly once.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual void open_uri(const std::string& uri, std::function<void(Result<void>)> done) = 0;
  // Shows the item selected in the file manager, or at least opens the folder that holds it.
  virtual void reveal(const std::filesystem::path& path, std::function<void(Result<void>)> done) = 0;
};

}  // namespace orv::platform
