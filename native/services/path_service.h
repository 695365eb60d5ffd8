// The pages' path service:
//   "plugin:path|join" {paths: [text]} -> the parts joined with exactly one "/" between neighbours (a part's
//     trailing and the next part's leading slashes fold into one; empty parts are left out);
//   "plugin:path|resolve_directory" {directory: "Document"} -> the user's Documents folder (on Linux the XDG
//     documents folder, else the home folder); "the Documents folder is unknown" when neither is known.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/result.h"

namespace orv::services {

std::string join_paths(const std::vector<std::string>& parts);

class PathService {
 public:
  explicit PathService(std::optional<std::filesystem::path> documents_dir);

  void register_commands(base::CommandRegistry& registry);

  Result<std::string> resolve_directory(const std::string& directory) const;

 private:
  std::optional<std::filesystem::path> documents_dir_;
};

}  // namespace orv::services
