// Unpacking the frozen engine's archive into the application data folder, reused while its cache marker
// matches the manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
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

// How far unpacking the engine's archive may go before it counts as a zip bomb. The byte limits count the
// bytes really written, not the sizes the archive declares.
struct ArchiveLimits {
  // All entries together.
  std::uint64_t max_total_bytes = std::uint64_t{4} << 30;
  // One entry against its packed size, once the entry is past `ratio_free_bytes` (small entries of repeated
  // bytes pack very well and are harmless).
  std::uint64_t max_entry_ratio = 1000;
  std::uint64_t ratio_free_bytes = std::uint64_t{1} << 20;
  // All entries together against the archive file's own size (a real engine packs a few times at most), once
  // past `archive_ratio_free_bytes`; the lower of this and `max_total_bytes` holds.
  std::uint64_t max_archive_ratio = 20;
  std::uint64_t archive_ratio_free_bytes = std::uint64_t{1} << 20;
  // Entries of any kind, counted before anything is written.
  std::uint64_t max_entries = 100'000;
};

// Makes sure <extraction folder>/orvantelix-backend is the engine of `archive`: a cache hit when the marker
// matches and the unpacked tree is complete, otherwise a fresh extraction, after which the marker is written
// with `replace_file`. Returns the engine path.
Result<std::filesystem::path> materialize_dist_archive(const std::filesystem::path& archive,
                                                       const std::filesystem::path& extraction_dir,
                                                       const std::string& expected_text, base::LineLog& log,
                                                       const platform::ReplaceFileFn& replace_file,
                                                       const ArchiveLimits& limits = {}, std::stop_token stop = {});

// Replaces `target` with the archive's content. Entries that may not be written are skipped without a
// message; links are never created; only permission bits are applied. A stop request is honoured between
// entries (and between the pieces of a large one). An extraction that fails, passes a limit or is stopped
// removes `target` again: nothing half unpacked stays.
Result<void> extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                             const ArchiveLimits& limits = {}, std::stop_token stop = {});

inline constexpr std::string_view kExtractionStopped = "extraction stopped: the program is closing";

}  // namespace orv::engine
