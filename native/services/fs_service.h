// The pages' file access ("plugin:fs|…"). Paths are absolute, or relative to a base folder named by
// `baseDir` ("AppConfig": the application's configuration folder). Every command runs on one worker thread
// of its own, in the order the calls arrived, so the main thread never waits for the disk. Errors are texts
// that name the step and the path, then the cause ("read /x/y.json: No such file or directory").
//
// Commands (besides `path` and `baseDir?` where noted):
//   read_text_file -> text (bytes that are not UTF-8 are replaced)    read_file -> base64
//   write_text_file {contents, append?} -> null                       write_file {data: base64, append?} -> null
//   mkdir {recursive?} -> null        exists -> bool
//   read_dir -> [{name, isDirectory, isFile, isSymlink, size, mtime}] (size and mtime as stat gives them)
//   stat / lstat -> {isFile, isDirectory, isSymlink, size, mtime (ms since 1970 or null), readonly}
//   remove {recursive?} -> null       rename {oldPath, newPath, oldPathBaseDir?, newPathBaseDir?} -> null
//   write_text_pieces {contents} or {revision, pieces} -> revision
//
// write_text_pieces replaces a text file as write_text_file does and keeps the text in memory under a new
// revision, so that the next write of that path may send only what changed: `pieces` are literal texts and
// [start, end) byte ranges of the text of `revision`, assembled in order. A revision is held only while it is
// the last write of that path through this service and the file on disk still has the size and modification
// time it had then; otherwise the write is refused as "write {path}: stale revision" and nothing is written.
#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "native/base/command_bus.h"
#include "native/base/result.h"
#include "native/base/worker_pool.h"
#include "native/platform/page_platform.h"

namespace orv::services {

class FsService {
 public:
  FsService(std::optional<std::filesystem::path> app_config_dir, platform::ReplaceFileFn replace_file);

  void register_commands(base::CommandRegistry& registry);

 private:
  struct PathArgument;

  // The text of a path's last write_text_pieces, with what the file looked like right after it.
  struct KeptText {
    std::filesystem::path path;
    std::string revision;
    std::string text;
    std::filesystem::file_time_type mtime;
    std::uintmax_t size = 0;
  };

  Result<std::filesystem::path> resolve(const PathArgument& where) const;
  // Resolves the path, then runs `step` on it.
  template <class Step>
  Result<nlohmann::json> at(const PathArgument& where, Step&& step) const;

  Result<nlohmann::json> rename(const PathArgument& from, const PathArgument& to) const;
  Result<nlohmann::json> write_whole_text(const std::filesystem::path& path, std::string text) const;
  Result<nlohmann::json> write_changed_text(const std::filesystem::path& path, const std::string& revision,
                                            const nlohmann::json& pieces) const;
  // Replaces the file with `text` and keeps it under a new revision; the caller holds kept_mutex_.
  Result<nlohmann::json> replace_and_keep(const std::filesystem::path& path, std::string text) const;
  // Drops the kept texts of the path and of everything under it (it was written, removed or renamed).
  void forget(const std::filesystem::path& path) const;

  std::optional<std::filesystem::path> app_config_dir_;
  platform::ReplaceFileFn replace_file_;
  std::string revision_prefix_;  // differs per service, so a revision never outlives the program's run
  mutable std::mutex kept_mutex_;
  mutable std::list<KeptText> kept_;  // most recent first
  mutable std::uint64_t revisions_ = 0;
  base::WorkerPool worker_{1};  // last member: joined before the rest goes
};

}  // namespace orv::services
