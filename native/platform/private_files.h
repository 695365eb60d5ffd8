// Files that only the current user may read (the protected store and its key), written so that a failed write
// never leaves a half-written or missing file behind.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/result.h"

namespace orv::platform {

class PrivateFiles {
 public:
  virtual ~PrivateFiles() = default;
  // The whole file; nothing when it does not exist.
  virtual Result<std::optional<std::string>> read(const std::filesystem::path& file) const = 0;
  // Replaces the file's content atomically: a temporary file beside it ("<name>.tmp") is written, flushed to
  // disk and renamed over it, then the folder is flushed. The file gets mode 0600. On failure the old file is
  // as it was and the temporary file is gone.
  virtual Result<void> replace(const std::filesystem::path& file, std::string_view bytes) const = 0;
  // Writes a new file with mode 0600 unless the name exists; true when this call created it. The content
  // appears at once and whole, never partly written.
  virtual Result<bool> create_exclusive(const std::filesystem::path& file, std::string_view bytes) const = 0;
  // Removes the temporary files that interrupted writes of the file (replace or create_exclusive) left
  // beside it; only its one writer calls it, before writing. Answers the files removed.
  virtual Result<std::vector<std::filesystem::path>> remove_leftovers(const std::filesystem::path& file) const = 0;
  // Creates the folder and missing parents; the folder itself ends with mode 0700.
  virtual Result<void> make_private_dir(const std::filesystem::path& dir) const = 0;
  // Gives an existing file of this user mode 0600 and its folder mode 0700, as the writes above make them;
  // true when either mode had to change. A link or a file of another user is left alone and reported.
  virtual Result<bool> keep_private(const std::filesystem::path& file) const = 0;
};

// The operating system's implementation.
std::unique_ptr<PrivateFiles> make_private_files();

}  // namespace orv::platform
