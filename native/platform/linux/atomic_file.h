// Replacing a file's content so that a crash or a full disk never leaves it half written: the one way every
// writer of whole files on Linux goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/result.h"

namespace orv::platform::linux_os {

struct ReplaceOptions {
  // The file's mode, exactly (the umask does not apply); without one a new file gets 0666 less the umask.
  std::optional<mode_t> mode{};
  // An existing file keeps its permission bits instead of taking `mode`.
  bool keep_mode = true;
  // Nothing is written when the file holds the bytes already.
  bool skip_if_unchanged = false;
  // A symbolic link at the name is replaced itself, and the temporary file is never reached through a link;
  // otherwise the link's target is written.
  bool no_follow = false;
  // The temporary file is "<name>.tmp" (for a file that one writer at a time replaces) instead of a fresh
  // unique name beside it.
  bool fixed_temp_name = false;
  // Anything at the name but a regular file (or, with no_follow, a link) is refused before a byte is written;
  // otherwise the rename meets it and the system's own error stands.
  bool only_regular = true;
};

// Writes the bytes to a temporary file in the target's folder, flushes it to disk, renames it over the target
// and flushes the folder. On failure the old file is as it was and the temporary file is gone. Errors read
// "<step> <path>: <cause>".
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes, const ReplaceOptions& options);

// replace_file with the default options, for the page-facing file service: the error text is the cause alone
// ("Permission denied"); the caller adds what failed.
Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

// Writes a new file (an existing one is emptied first unless `exclusive`; a final link is never followed)
// with exactly `mode` and flushes it to disk; removes it on failure. The temporary-file step of replace_file.
Result<void> write_flushed(const std::filesystem::path& file, std::string_view bytes, mode_t mode, bool exclusive);

// Removes what interrupted replacements of `path` left beside it: regular files named "<name>.tmp" or
// "<name>.tmp-" and the ten letters or digits of a unique name. Only the one writer of the file may call it,
// before its first write, since a temporary file in use looks the same. A missing folder holds nothing; a
// file that cannot be removed is left for the next time. Answers the files removed.
Result<std::vector<std::filesystem::path>> remove_leftover_temporaries(const std::filesystem::path& path);

// Flushes a folder, so that a rename or link in it reaches the disk.
Result<void> sync_folder(const std::filesystem::path& dir);

}  // namespace orv::platform::linux_os
