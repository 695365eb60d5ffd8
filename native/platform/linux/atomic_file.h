// Replacing a file's content so that a crash or a full disk never leaves it half written.
#pragma once

#include <filesystem>
#include <string_view>

#include "native/platform/result.h"

namespace orv::platform::linux_os {

// Writes the bytes to a temporary file beside the target, flushes them to disk and renames it over the
// target. An existing file keeps its permission bits; a symbolic link is written through to its target.
// The error text is the cause alone ("Permission denied"); callers add what failed.
Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orv::platform::linux_os
