#include "native/platform/private_files.h"

#include "native/platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using linux_os::UniqueFd;

Err os_error(std::string_view step, const fs::path& path, int error = errno) {
  return linux_os::os_error(step, path.string(), error);
}

Result<void> sync_dir(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return os_error("open", dir);
  if (::fsync(fd.get()) != 0) return os_error("fsync", dir);
  return {};
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Writes `bytes` to `tmp` (created or truncated, mode 0600) and flushes it to disk; removes it on failure.
Result<void> write_temporary(const fs::path& tmp, std::string_view bytes) {
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return os_error("open", tmp);
  auto fail = [&](Err e) {
    ::unlink(tmp.c_str());
    return e;
  };
  if (::fchmod(fd.get(), 0600) != 0) return fail(os_error("chmod", tmp));
  if (!linux_os::write_all(fd.get(), bytes)) return fail(os_error("write", tmp));
  if (::fsync(fd.get()) != 0) return fail(os_error("fsync", tmp));
  if (::close(fd.release()) != 0) return fail(os_error("close", tmp));
  return {};
}

class LinuxPrivateFiles final : public PrivateFiles {
 public:
  Result<std::optional<std::string>> read(const fs::path& file) const override {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
      if (errno == ENOENT) return std::optional<std::string>{};
      return os_error("open", file);
    }
    std::string content;
    char buffer[8192];
    while (true) {
      ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error("read", file);
      }
      if (n == 0) break;
      content.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>{std::move(content)};
  }

  Result<void> replace(const fs::path& file, std::string_view bytes) const override {
    fs::path tmp = file;
    tmp += ".tmp";
    if (auto w = write_temporary(tmp, bytes); !w) return w;
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
      auto e = os_error("rename", file);
      ::unlink(tmp.c_str());
      return e;
    }
    return sync_dir(folder_of(file));
  }

  Result<bool> create_exclusive(const fs::path& file, std::string_view bytes) const override {
    fs::path tmp = file;
    tmp += ".tmp";
    if (auto w = write_temporary(tmp, bytes); !w) return Err{w.error()};
    // link() never replaces: whoever links first wins, and the name only ever shows the whole content.
    const bool created = ::link(tmp.c_str(), file.c_str()) == 0;
    const int error = errno;
    ::unlink(tmp.c_str());
    if (!created && error != EEXIST) return os_error("link", file, error);
    if (auto s = sync_dir(folder_of(file)); !s) return Err{s.error()};
    return created;
  }

  Result<void> make_private_dir(const fs::path& dir) const override {
    std::error_code ec;
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (ec) return Err{"mkdir " + dir.parent_path().string() + ": " + ec.message()};
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error("mkdir", dir);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return os_error("stat", dir);
    if (!S_ISDIR(st.st_mode)) return Err{"mkdir " + dir.string() + ": not a folder"};
    if (st.st_uid != ::geteuid()) return Err{"mkdir " + dir.string() + ": owned by another user"};
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return os_error("chmod", dir);
    return {};
  }
};

}  // namespace

std::unique_ptr<PrivateFiles> make_private_files() { return std::make_unique<LinuxPrivateFiles>(); }

}  // namespace orv::platform
