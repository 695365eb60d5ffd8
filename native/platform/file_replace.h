// Replacing a whole file in one step, so that a crash or a full disk never leaves it half written. Declared
// here, made by the platform layer; code that writes whole files takes a ReplaceFileFn so tests can fake it.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "native/base/result.h"

namespace orv::platform {

// Replaces a file's whole content in one step; the error is the cause alone.
using ReplaceFileFn = std::function<Result<void>(const std::filesystem::path&, std::string_view)>;

// The program's own files beside the engine (its port file, the unpack marker): a new file gets the default
// mode of new files, an existing one keeps its mode, a symbolic link's target is written. Whatever stands at
// the name is left to the operating system, so its own error is the cause (a folder: "Is a directory").
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace orv::platform
