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
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "native/platform/bridge.h"
#include "native/platform/result.h"
#include "native/platform/worker_pool.h"

namespace orv::platform {

// Replaces a file's whole content in one step (the platform layer's durable write); the error is the cause.
using ReplaceFileFn = std::function<Result<void>(const std::filesystem::path&, std::string_view)>;

class FsService {
 public:
  FsService(std::optional<std::filesystem::path> app_config_dir, ReplaceFileFn replace_file);

  void register_commands(CommandRegistry& registry);

  // Runs one command ("read_text_file", …) at once on the calling thread.
  Result<nlohmann::json> run(std::string_view command, const nlohmann::json& args) const;

 private:
  std::optional<std::filesystem::path> app_config_dir_;
  ReplaceFileFn replace_file_;
  WorkerPool worker_{1};  // last member: joined before the rest goes
};

}  // namespace orv::platform
