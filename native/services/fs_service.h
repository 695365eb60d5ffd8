// The pages' file access ("plugin:fs|…"). Paths are absolute, or relative to a base folder named by
// `baseDir` ("AppConfig": the application's configuration folder). Every command runs on one worker thread
// of its own, in the order the calls arrived, so the main thread never waits for the disk. Errors are texts
// that name the step and the path, then the cause ("read /x/y.json: No such file or directory").
//
// Commands (besides `path` and `baseDir?` where noted):
//   read_text_file -> text (bytes that are not UTF-8 are replaced)    read_file -> base64
//   write_text_file {contents, append?} -> null                       write_file {data: base64, append?} -> null
//   mkdir {recursive?} -> null        read_dir -> [{name, isDirectory, isFile, isSymlink}]   exists -> bool
//   stat / lstat -> {isFile, isDirectory, isSymlink, size, mtime (ms since 1970 or null), readonly}
//   remove {recursive?} -> null       rename {oldPath, newPath, oldPathBaseDir?, newPathBaseDir?} -> null
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "native/base/command_bus.h"
#include "native/base/result.h"
#include "native/base/worker_pool.h"
#include "native/platform/page_platform.h"

namespace orv::services {

class FsService {
 public:
  FsService(std::optional<std::filesystem::path> app_config_dir, platform::ReplaceFileFn replace_file);

  void register_commands(base::CommandRegistry& registry);

  // Runs one command ("read_text_file", …) at once on the calling thread.
  Result<nlohmann::json> run(std::string_view command, const nlohmann::json& args) const;

 private:
  std::optional<std::filesystem::path> app_config_dir_;
  platform::ReplaceFileFn replace_file_;
  base::WorkerPool worker_{1};  // last member: joined before the rest goes
};

}  // namespace orv::services
