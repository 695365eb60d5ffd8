#include "native/platform/linux/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

Err errno_error() { return Err{errno_text(errno)}; }

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 10; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

}  // namespace

Result<void> replace_file_contents(const fs::path& requested, std::string_view bytes) {
  std::error_code ec;
  fs::path target = requested;
  if (fs::is_symlink(requested, ec)) {
    target = fs::weakly_canonical(requested, ec);
    if (ec) return Err{ec.message()};
  }
  struct stat existing{};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return Err{"not a regular file"};

  fs::path temp = target;
  temp += ".tmp-" + random_suffix();
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return errno_error();
  auto cleanup = [&] { ::unlink(temp.c_str()); };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Err e = errno_error();
      cleanup();
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  if ((exists && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) || ::fsync(fd.get()) != 0) {
    Err e = errno_error();
    cleanup();
    return e;
  }
  if (::close(fd.release()) != 0) {
    Err e = errno_error();
    cleanup();
    return e;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    Err e = errno_error();
    cleanup();
    return e;
  }
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());  // the rename itself reaches the disk
  return {};
}

}  // namespace orv::platform::linux_os
