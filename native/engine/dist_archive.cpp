/*
 * Unpacks a zip archive into a directory under size limits and reuses an earlier extraction when
 * its marker file matches the expected text. On a miss, materialize_dist_archive calls
 * extract_archive, which clears the target and opens the archive; extract_into then filters the
 * entries and copy_entry writes each file. One Budget serves the whole run, so its byte total
 * grows across entries. Errors travel up as Err texts, and the marker is written last, once the
 * executable has been found.
 */
#include "native/engine/dist_archive.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "native/base/text.h"
#include "native/engine/text_file.h"
#include "native/engine/workspace.h"

namespace orv::engine {
namespace {

// File type and permission bits as the zip format stores Unix modes in the upper half of the external
// attributes.
constexpr std::uint32_t kUnixTypeMask = 0170000;
// Compared after masking with kUnixTypeMask: 0120777 masks to 0120000, a symbolic link.
constexpr std::uint32_t kUnixSymlink = 0120000;
constexpr std::uint32_t kUnixPermissionBits = 0777;  // never setuid, setgid or sticky

// zip_discard closes the archive without writing anything back, which fits its read-only use.
struct ZipArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Closes the file on the error paths; the successful path in copy_entry closes it by hand to see
// the result.
struct StdioCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The text is copied before zip_error_fini, because the string from zip_error_strerror belongs to
// the error object.
std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Also catches drive-relative names such as "C:x", which do not start with a slash.
bool is_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Without permissions the extracted file keeps those it was created with.
struct EntryMode {
  bool symlink = false;
  std::optional<fs::perms> permissions;
};

EntryMode entry_mode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  EntryMode mode;
  // Attributes that cannot be read, or come from another system, carry no Unix mode; the entry
  // then counts as an ordinary file.
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
    return mode;
  // Attributes of 0x81ED0000 give 0100755: a regular file with permissions 0755.
  const std::uint32_t unix_mode = attributes >> 16;
  mode.symlink = (unix_mode & kUnixTypeMask) == kUnixSymlink;
  // All-zero bits are taken as no permissions recorded; applying them would leave a file nobody
  // may open.
  if ((unix_mode & kUnixPermissionBits) != 0)
    mode.permissions = static_cast<fs::perms>(unix_mode & kUnixPermissionBits);
  return mode;
}

// The bytes an extraction has written so far, against its limits.
struct Budget {
  // Held by reference, so the limits must outlive the budget; extract_archive keeps both for the
  // length of its call.
  const ArchiveLimits& limits;
  // The lower of the total limit and the archive's size times the ratio.
  std::uint64_t max_total = 0;
  std::stop_token stop;
  // Counts unpacked bytes, including a chunk that is then refused.
  std::uint64_t total = 0;
};

// Saturates instead of overflowing, and small archives get the free allowance. With a ratio of
// 100, 1000 free bytes and a total limit of 10000, an archive of 5 bytes may unpack to 1000, one
// of 50 to 5000 and one of 200 to 10000.
std::uint64_t total_limit(const ArchiveLimits& limits, std::uint64_t archive_size) {
  const std::uint64_t by_ratio = archive_size > UINT64_MAX / std::max<std::uint64_t>(limits.max_archive_ratio, 1)
                                     ? UINT64_MAX
                                     : archive_size * limits.max_archive_ratio;
  return std::min(limits.max_total_bytes, std::max(by_ratio, limits.archive_ratio_free_bytes));
}

Result<void> copy_entry(zip_t* archive, zip_uint64_t index, const fs::path& target, Budget& budget) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0)
    return Err{"zip entry " + std::to_string(index) + ": " + zip_strerror(archive)};
  // An unknown packed size counts as 0 and is raised to 1 in the division below, so such an entry
  // soon exceeds the ratio once past its free bytes.
  const std::uint64_t packed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
  const std::string name = stat.name != nullptr ? stat.name : std::to_string(index);

  ZipFile entry(zip_fopen_index(archive, index, 0));
  if (!entry) return Err{"zip entry " + std::to_string(index) + ": " + zip_strerror(archive)};
  std::unique_ptr<std::FILE, StdioCloser> out(std::fopen(target.c_str(), "wb"));
  if (!out) return Err{"create " + target.string() + ": " + std::strerror(errno)};
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t written = 0;
  for (;;) {
    // Asked before each chunk, so a stop takes effect within one large entry too.
    if (budget.stop.stop_requested()) return Err{std::string(kExtractionStopped)};
    const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (n < 0) return Err{"extract " + target.string() + ": " + zip_file_strerror(entry.get())};
    if (n == 0) break;
    // Checked before the bytes are written, so that a bomb never reaches the disk beyond the limits.
    written += static_cast<std::uint64_t>(n);
    budget.total += static_cast<std::uint64_t>(n);
    if (budget.total > budget.max_total)
      return Err{"extract " + target.string() + ": the archive unpacks to more than " +
                 std::to_string(budget.max_total) + " bytes"};
    // The division rounds down: with 10 packed bytes and a ratio of 100, 1009 bytes pass and 1010
    // fail, provided the free bytes are used up.
    if (written > budget.limits.ratio_free_bytes &&
        written / std::max<std::uint64_t>(packed, 1) > budget.limits.max_entry_ratio)
      return Err{"extract " + target.string() + ": entry " + name + " unpacks to more than " +
                 std::to_string(budget.limits.max_entry_ratio) + " times its packed size"};
    if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out.get()) != static_cast<std::size_t>(n))
      return Err{"extract " + target.string() + ": " + std::strerror(errno)};
  }
  // Buffered bytes may reach the disk only now, so a full disk can first show here. release()
  // keeps the holder from closing the file a second time.
  if (std::fclose(out.release()) != 0) return Err{"extract " + target.string() + ": " + std::strerror(errno)};
  return {};
}

Result<void> extract_into(zip_t* archive, zip_uint64_t count, const fs::path& target, Budget& budget) {
  std::error_code ec;
  for (zip_uint64_t index = 0; index < count; ++index) {
    // Directories and skipped entries never reach copy_entry, so the stop is asked for here as
    // well.
    if (budget.stop.stop_requested()) return Err{std::string(kExtractionStopped)};
    // The name as stored, without conversion, so the path check sees the archive's own bytes.
    const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw_name == nullptr) return Err{"zip entry " + std::to_string(index) + ": " + zip_strerror(archive)};
    const std::string_view name(raw_name);
    const EntryMode mode = entry_mode(archive, index);
    // Links are left out without an error; a later entry could otherwise be written through one to
    // a place outside the target.
    if (mode.symlink) continue;
    const auto relative = safe_entry_path(name);
    if (!relative) continue;
    const fs::path out = target / *relative;
    // safe_entry_path has refused empty names, so back() is valid. A trailing backslash marks a
    // directory too, as that function treats it like a slash.
    if (name.back() == '/' || name.back() == '\\') {
      fs::create_directories(out, ec);
      if (ec) return Err{"mkdir " + out.string() + ": " + ec.message()};
      continue;
    }
    // An archive need not list a directory before the files in it, or at all.
    fs::create_directories(out.parent_path(), ec);
    if (ec) return Err{"mkdir " + out.parent_path().string() + ": " + ec.message()};
    if (auto copied = copy_entry(archive, index, out, budget); !copied) return copied;
    // Set after the file is written and closed, so a read-only mode cannot block the writing. A
    // failure does not stop the extraction.
    if (mode.permissions) fs::permissions(out, *mode.permissions, fs::perm_options::replace, ec);
  }
  return {};
}

}  // namespace

// Works on the text alone, without touching the disk. "a/./b/../c" becomes "a/c"; in "a/../../b"
// the second ".." finds no part left to remove, so the name is refused.
std::optional<fs::path> safe_entry_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string normalized(name);
  for (char& c : normalized)
    if (c == '\\') c = '/';
  // Tested after backslashes became slashes, so a name starting with a backslash is refused as
  // absolute too.
  if (normalized.empty() || normalized.front() == '/' || is_drive_prefix(normalized)) return std::nullopt;
  std::vector<std::string_view> parts;
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  // Names such as "." or "a/.." come down to the target directory itself.
  if (parts.empty()) return std::nullopt;
  fs::path result;
  for (auto part : parts) result /= fs::path(std::string(part));
  return result;
}

// The first candidate that exists decides: if it is unreadable, malformed or has no text under
// "sha256", the result is empty and later candidates are not tried.
std::string expected_manifest_text(const std::vector<fs::path>& manifest_candidates) {
  for (const auto& candidate : manifest_candidates) {
    if (!is_file(candidate)) continue;
    const auto text = read_text_file(candidate);
    if (!text) return {};
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_object test.
    const auto manifest = nlohmann::json::parse(*text, nullptr, false);
    if (!manifest.is_object()) return {};
    const auto member = manifest.find("sha256");
    if (member == manifest.end() || !member->is_string()) return {};
    return member->get<std::string>();
  }
  return {};
}

Result<void> extract_archive(const fs::path& archive_path, const fs::path& target, const ArchiveLimits& limits,
                             std::stop_token stop) {
  std::error_code ec;
  // Read before the target is cleared, so a missing archive leaves an earlier extraction in place.
  const std::uint64_t archive_size = fs::file_size(archive_path, ec);
  if (ec) return Err{"open zip " + archive_path.string() + ": " + ec.message()};
  // symlink_status does not follow links, so a dangling link at the target is noticed, and
  // remove_all removes the link rather than what it points to.
  if (fs::exists(fs::symlink_status(target, ec))) {
    fs::remove_all(target, ec);
    if (ec) return Err{"failed to clear " + target.string() + ": " + ec.message()};
  }
  fs::create_directories(target, ec);
  if (ec) return Err{"failed to create " + target.string() + ": " + ec.message()};

  int open_error = 0;
  ZipArchive archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &open_error));
  if (!archive) return Err{"open zip " + archive_path.string() + ": " + zip_error_text(open_error)};
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return Err{"read zip " + archive_path.string() + ": " + zip_strerror(archive.get())};
  // Checked before the first entry is unpacked; only the empty target has to be removed.
  if (static_cast<std::uint64_t>(count) > limits.max_entries) {
    fs::remove_all(target, ec);
    return Err{"read zip " + archive_path.string() + ": " + std::to_string(count) + " entries, more than " +
               std::to_string(limits.max_entries)};
  }

  Budget budget{limits, total_limit(limits, archive_size), std::move(stop)};
  auto extracted = extract_into(archive.get(), static_cast<zip_uint64_t>(count), target, budget);
  if (!extracted) fs::remove_all(target, ec);  // a later start unpacks again from nothing
  return extracted;
}

Result<fs::path> materialize_dist_archive(const fs::path& archive, const fs::path& extraction_dir,
                                          const std::string& expected_text, base::LineLog& log,
                                          const platform::ReplaceFileFn& replace_file, const ArchiveLimits& limits,
                                          std::stop_token stop) {
  const fs::path marker = extraction_dir / std::string(kCacheMarkerName);
  const fs::path engine = extraction_dir / std::string(kBackendExeName);

  bool marker_matches = false;
  if (is_file(marker)) {
    const auto text = read_text_file(marker);
    // Trimming lets a marker with a final newline match. An empty expected text matches only a
    // blank marker, and none is written for it below.
    marker_matches = text && base::trim_chars(*text, base::kAsciiWhitespace) == expected_text;
  }
  // Checked apart from the marker, so an extraction that has lost these files is unpacked again
  // despite a matching marker.
  const bool bootstrap_complete = is_file(extraction_dir / "bootstrap" / "ide_backtest_runner.py") &&
                                  is_dir(extraction_dir / "bootstrap" / "src" / "ide");

  if (marker_matches && is_file(engine) && bootstrap_complete) {
    log.line("py_core dist cache hit: " + extraction_dir.string() +
             " (sha256=" + std::string(base::utf8_prefix(expected_text, 12)) + ")");
    return engine;
  }
  if (marker_matches && is_file(engine))
    log.line("py_core dist cache stale (bootstrap incomplete): " + extraction_dir.string() + "; re-extracting");

  log.line("extracting py-core-dist.zip " + archive.string() + " -> " + extraction_dir.string());
  if (auto extracted = extract_archive(archive, extraction_dir, limits, std::move(stop)); !extracted)
    return Err{extracted.error()};
  // An archive can unpack without error and still lack the executable; returning before the marker
  // is written keeps this result from being recorded as complete.
  if (!is_file(engine)) return Err{"extracted dist missing backend exe: " + engine.string()};
  if (!expected_text.empty()) {
    // The marker only saves an extraction next time; failing to write it is harmless.
    [[maybe_unused]] auto written = replace_file(marker, expected_text);
  }
  return engine;
}

}  // namespace orv::engine
