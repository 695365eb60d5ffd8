/*
 * Reads and writes files meant for their owner alone, asking for mode 0600 on files and 0700 on
 * folders. The class holds no state, so each call stands alone and takes what it knows from the
 * file system. Reading and tightening open the file without following a link and then judge the
 * open descriptor, so the checks and the later steps concern the same file. Writing is left to the
 * shared atomic file helpers, except that exclusive creation publishes its temporary file with a
 * hard link. Failures come back as errors naming the path.
 */
#include "native/platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "native/platform/linux/atomic_file.h"
#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// A bare name such as "state" has no parent path, and an empty path cannot be opened as a folder,
// so "." stands in for it.
fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Appends to the whole name, so "a/key.json" gives "a/key.json.tmp". Staying in the same folder
// keeps both names on one file system, which link() requires.
fs::path temporary_of(const fs::path& file) {
  fs::path tmp = file;
  tmp += ".tmp";
  return tmp;
}

class LinuxPrivateFiles final : public PrivateFiles {
 public:
  Result<std::optional<std::string>> read(const fs::path& file) const override {
    // Non-blocking, so that a named pipe at the name is reported instead of waiting for a writer forever.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
      // A missing file is a normal answer, an empty optional, while an existing empty file gives
      // an empty string. Callers can tell the two apart.
      if (errno == ENOENT) return std::optional<std::string>{};
      return os_error("open", file.string());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_error("stat", file.string());
    // A folder passes this test, and the read below then fails with the system's own error for
    // folders.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Err{"read " + file.string() + ": not a regular file"};
    std::string content;
    char buffer[8192];
    while (true) {
      ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error("read", file.string());
      }
      if (n == 0) break;
      content.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>{std::move(content)};
  }

  Result<void> replace(const fs::path& file, std::string_view bytes) const override {
    return replace_file(file, bytes, {.mode = 0600, .keep_mode = false, .no_follow = true, .fixed_temp_name = true});
  }

  Result<bool> create_exclusive(const fs::path& file, std::string_view bytes) const override {
    const fs::path tmp = temporary_of(file);
    if (auto w = write_flushed(tmp, bytes, 0600, false); !w) return Err{w.error()};
    // link() never replaces: whoever links first wins, and the name only ever shows the whole content.
    const bool created = ::link(tmp.c_str(), file.c_str()) == 0;
    // Saved at once, because the unlink that follows may overwrite errno.
    const int error = errno;
    ::unlink(tmp.c_str());
    // EEXIST means the name was already taken: that is reported as false, not as an error, and the
    // existing file keeps its content.
    if (!created && error != EEXIST) return os_error("link", file.string(), error);
    if (auto s = sync_folder(folder_of(file)); !s) return Err{s.error()};
    return created;
  }

  Result<std::vector<fs::path>> remove_leftovers(const fs::path& file) const override {
    return remove_leftover_temporaries(file);
  }

  Result<void> make_private_dir(const fs::path& dir) const override {
    std::error_code ec;
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (ec) return Err{"mkdir " + dir.parent_path().string() + ": " + ec.message()};
    // An existing entry is accepted here whatever it is; the checks below decide whether it will
    // do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error("mkdir", dir.string());
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a folder is refused as not a folder.
    if (::lstat(dir.c_str(), &st) != 0) return os_error("stat", dir.string());
    if (!S_ISDIR(st.st_mode)) return Err{"mkdir " + dir.string() + ": not a folder"};
    if (st.st_uid != ::geteuid()) return Err{"mkdir " + dir.string() + ": owned by another user"};
    // The mask includes the setuid, setgid and sticky bits: a folder with 02700 inherited from a
    // setgid parent differs from 0700 and is reset, just as 0755 is.
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return os_error("chmod", dir.string());
    return {};
  }

  Result<bool> keep_private(const fs::path& file) const override {
    // Through the open file, so that the mode lands on what was checked and never on a link's target.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return os_error("open", file.string());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_error("stat", file.string());
    if (!S_ISREG(st.st_mode)) return Err{"chmod " + file.string() + ": not a regular file"};
    if (st.st_uid != ::geteuid()) return Err{"chmod " + file.string() + ": owned by another user"};
    // Becomes true when either the file or its folder had to be changed; false means both modes
    // were already exact.
    bool changed = false;
    if ((st.st_mode & 07777) != 0600) {
      if (::fchmod(fd.get(), 0600) != 0) return os_error("chmod", file.string());
      changed = true;
    }
    const fs::path dir = folder_of(file);
    if (::lstat(dir.c_str(), &st) != 0) return os_error("stat", dir.string());
    if (!S_ISDIR(st.st_mode)) return Err{"chmod " + dir.string() + ": not a folder"};
    if (st.st_uid != ::geteuid()) return Err{"chmod " + dir.string() + ": owned by another user"};
    if ((st.st_mode & 07777) != 0700) {
      if (::chmod(dir.c_str(), 0700) != 0) return os_error("chmod", dir.string());
      changed = true;
    }
    return changed;
  }
};

}  // namespace
}  // namespace orv::platform::linux_os

namespace orv::platform {

std::unique_ptr<PrivateFiles> make_private_files() { return std::make_unique<linux_os::LinuxPrivateFiles>(); }

}  // namespace orv::platform
