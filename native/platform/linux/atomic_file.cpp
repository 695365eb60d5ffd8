/*
 * Replaces whole files by writing a temporary file beside the target, flushing it, renaming it
 * over the target and flushing the folder. The order matters: the data must be on disk before the
 * name points to it, or a crash could leave the name on an incomplete file. The internal steps
 * answer an optional Failure, where nothing means success, and the public functions turn it into
 * either the full text or the cause alone.
 */
#include "native/platform/linux/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <system_error>

#include "native/platform/file_replace.h"
#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// A failed step: what was done, to which file, and why.
struct Failure {
  std::string step;
  std::string path;
  std::string cause;
  std::string text() const { return step + " " + path + ": " + cause; }
};

// The default argument reads errno at the call, so call this straight after the failed system
// call, before anything else can change errno.
Failure failure(std::string_view step, const fs::path& path, int error = errno) {
  return Failure{std::string(step), path.string(), errno_text(error)};
}

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  // sizeof counts the closing NUL, so 37 - 1 leaves indexes 0 to 35 and no NUL can get into the
  // name.
  for (int i = 0; i < 10; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// A bare name such as "a.json" has an empty parent path, which open would refuse, so the current
// folder stands in.
fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// The file's bytes when they can be read; nothing when it does not exist.
std::optional<Failure> read_existing(const fs::path& file, std::optional<std::string>& content) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    return failure("read", file);
  }
  std::string text;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure("read", file);
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  content = std::move(text);
  return std::nullopt;
}

// With `exclusive`, a name already taken is an error; without it, a leftover file is emptied and
// reused. A failed open removes nothing, while any later failure unlinks the file.
std::optional<Failure> write_temporary(const fs::path& file, std::string_view bytes, std::optional<mode_t> mode,
                                       bool exclusive) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
  UniqueFd fd(::open(file.c_str(), flags, mode.value_or(0666)));
  if (!fd) return failure("open", file);
  auto fail = [&](std::string_view step) {
    // Taken before the unlink, which may overwrite errno.
    Failure f = failure(step, file);
    ::unlink(file.c_str());
    return f;
  };
  // open applies the umask to its mode, so only this call gives exactly the mode asked for: 0666
  // under umask 022 would otherwise become 0644.
  if (mode && ::fchmod(fd.get(), *mode) != 0) return fail("chmod");
  if (!write_all(fd.get(), bytes)) return fail("write");
  if (::fsync(fd.get()) != 0) return fail("fsync");
  // release gives up ownership first, so the descriptor is not closed a second time on return.
  if (::close(fd.release()) != 0) return fail("close");  // where a delayed write error shows
  return std::nullopt;
}

std::optional<Failure> sync_dir(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return failure("open", dir);
  if (::fsync(fd.get()) != 0) return failure("fsync", dir);
  return std::nullopt;
}

std::optional<Failure> replace(const fs::path& requested, std::string_view bytes, const ReplaceOptions& options) {
  fs::path target = requested;
  std::error_code ec;
  if (!options.no_follow && fs::is_symlink(requested, ec)) {
    // Resolving the link puts the temporary file beside the real file, so the rename stays in one
    // folder and the link itself survives.
    target = fs::weakly_canonical(requested, ec);
    if (ec) return Failure{"resolve", requested.string(), ec.message()};
  }
  struct stat existing {};
  const bool exists = (options.no_follow ? ::lstat(target.c_str(), &existing) : ::stat(target.c_str(), &existing)) == 0;
  if (options.only_regular && exists && !S_ISREG(existing.st_mode) && !(options.no_follow && S_ISLNK(existing.st_mode)))
    return Failure{"replace", target.string(), "not a regular file"};
  if (options.skip_if_unchanged && exists && S_ISREG(existing.st_mode)) {
    std::optional<std::string> old;
    if (auto failed = read_existing(target, old)) return failed;
    // If the file vanished after the stat, `old` is unset, compares unequal and the write goes
    // ahead. When the bytes match, the mode is left alone as well.
    if (old == bytes) return std::nullopt;
  }

  std::optional<mode_t> mode = options.mode;
  // The existing mode wins over options.mode: a file at 0600 stays 0600 even when 0644 was asked
  // for. 07777 drops the file type bits and keeps setuid, setgid and sticky.
  if (options.keep_mode && exists && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  fs::path temp = target;
  // += extends the file name, where / would start a new component: "a.json" becomes "a.json.tmp".
  temp += options.fixed_temp_name ? ".tmp" : ".tmp-" + random_suffix();
  if (auto failed = write_temporary(temp, bytes, mode, !options.fixed_temp_name)) return failed;
  // rename swaps the name in one step, but only within one file system, which is why the temporary
  // file shares the target's folder.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    Failure f = failure("rename", target);
    ::unlink(temp.c_str());
    return f;
  }
  return sync_dir(folder_of(target));  // the rename itself reaches the disk
}

// For the writers that add what failed themselves.
Result<void> replace_giving_cause(const fs::path& path, std::string_view bytes, const ReplaceOptions& options) {
  if (auto failed = replace(path, bytes, options)) return Err{failed->cause};
  return {};
}

}  // namespace

Result<void> replace_file(const fs::path& path, std::string_view bytes, const ReplaceOptions& options) {
  if (auto failed = replace(path, bytes, options)) return Err{failed->text()};
  return {};
}

Result<void> replace_file_contents(const fs::path& path, std::string_view bytes) {
  return replace_giving_cause(path, bytes, {});
}

Result<void> write_flushed(const fs::path& file, std::string_view bytes, mode_t mode, bool exclusive) {
  if (auto failed = write_temporary(file, bytes, mode, exclusive)) return Err{failed->text()};
  return {};
}

Result<void> sync_folder(const fs::path& dir) {
  if (auto failed = sync_dir(dir)) return Err{failed->text()};
  return {};
}

}  // namespace orv::platform::linux_os

namespace orv::platform {

Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes) {
  // With only_regular off, a folder at the name is noticed only by the rename, after the temporary
  // file was written; that file is then removed.
  return linux_os::replace_giving_cause(file, bytes, {.only_regular = false});
}

}  // namespace orv::platform
