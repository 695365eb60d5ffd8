// Unpacking the frozen engine's archive into the application data folder, reused while its cache marker
// matches the manifest.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/log.h"
#include "native/base/result.h"
#include "native/platform/file_replace.h"

namespace orv::engine {

// The relative path an archive entry may be written to, or nothing when the entry must be skipped: a name
// with a NUL, a drive or network prefix, a root, or ".." steps that climb above the top. "\" counts as a
// separator; "." steps are dropped. Folder entries keep no trailing separator.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name);

// The manifest's "sha256" text from the first candidate that is a file, unchanged; empty in every other case.
std::string expected_manifest_text(const std::vector<std::filesystem::path>& manifest_candidates);

// Makes sure <extraction folder>/orvantelix-backend is the engine of `archive`: a cache hit when the marker
// matches and the unpacked tree is complete, otherwise a fresh extraction, after which the marker is written
// with `replace_file`. Returns the engine path.
Result<std::filesystem::path> materialize_dist_archive(const std::filesystem::path& archive,
                                                       const std::filesystem::path& extraction_dir,
                                                       const std::string& expected_text, base::LineLog& log,
                                                       const platform::ReplaceFileFn& replace_file);

// Replaces `target` with the archive's content. Entries that may not be written are skipped without a
// message; links are never created; only permission bits are applied.
Result<void> extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace orv::engine
