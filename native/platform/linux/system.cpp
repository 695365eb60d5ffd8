/*
 * Small system services: finding a free loopback port, running a function on a thread with a
 * chosen stack size, and writing private log lines, including one when a fatal signal strikes.
 * Ordinary log lines and the signal handler open their file through the same helper, which must
 * therefore stay async-signal-safe. The signal path is set up ahead of time: log_fatal_signals
 * stores the file name in a fixed global buffer and then installs the handler, which reads only
 * that buffer.
 */
#include "native/platform/system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

std::string os_error_text(int err) { return errno_text(err) + " (os error " + std::to_string(err) + ")"; }

// Opens for appending without following a final link and without blocking on special files; keeps only
// regular files of this user. Async-signal-safe.
int open_private_append(const char* path) {
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // Checks the opened descriptor rather than the path, so the file examined is the very one that
  // will be written to. The 0600 above applies only to a newly created file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Fatal-signal logging: the path is copied once, the handler only uses async-signal-safe calls.
std::array<char, 4096> g_signal_log_path{};

// Moves `out` forward as it copies, so calls can be chained. Text that does not fit is cut at
// `end`, and no terminator is written.
void copy_text(char*& out, const char* end, const char* text) {
  while (*text != '\0' && out < end) *out++ = *text++;
}

void on_fatal_signal(int sig) {
  const char* name = sig == SIGSEGV  ? "SIGSEGV"
                     : sig == SIGBUS ? "SIGBUS"
                     : sig == SIGILL ? "SIGILL"
                     : sig == SIGFPE ? "SIGFPE"
                                     : "SIGABRT";
  int saved = errno;
  int fd = open_private_append(g_signal_log_path.data());
  if (fd >= 0) {
    char line[96];
    char* out = line;
    const char* end = line + sizeof line - 1;
    copy_text(out, end, "panic: fatal signal ");
    char digits[12];
    int n = 0;
    // The digits come out lowest first and are written back in reverse, by hand because the printf
    // family is not async-signal-safe. SIGSEGV, 11 on Linux, gives "panic: fatal signal 11
    // (SIGSEGV)".
    for (int v = sig; v > 0 && n < 11; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0 && out < end) *out++ = digits[--n];
    copy_text(out, end, " (");
    copy_text(out, end, name);
    copy_text(out, end, ")\n");
    write_all(fd, std::string_view(line, static_cast<std::size_t>(out - line)));
    ::close(fd);
  }
  errno = saved;
  // Let the signal end the process as it would have without us.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace
}  // namespace orv::platform::linux_os

namespace orv::platform {

Result<std::uint16_t> pick_loopback_port() {
  linux_os::UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return Err{"Failed to bind to an available port: " + linux_os::os_error_text(errno)};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back. The socket
  // closes on return, so the number is free again and not reserved for the caller.
  addr.sin_port = 0;
  if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(sock.get(), 1) != 0)
    return Err{"Failed to bind to an available port: " + linux_os::os_error_text(errno)};
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0)
    return Err{"Failed to get local address: " + linux_os::os_error_text(errno)};
  return static_cast<std::uint16_t>(ntohs(bound.sin_port));
}

// Blocks until `body` has finished, so `body` may refer to the caller's locals. It must not throw,
// as nothing here carries an exception back to the caller.
Result<void> run_on_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> body) {
  struct Start {
    std::string name;
    std::function<void()> body;
  };
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr); err != 0) return Err{linux_os::os_error_text(err)};
  std::unique_ptr<pthread_attr_t, void (*)(pthread_attr_t*)> attr_guard(
      &attr, [](pthread_attr_t* a) { pthread_attr_destroy(a); });
  if (int err = pthread_attr_setstacksize(&attr, stack_bytes); err != 0) return Err{linux_os::os_error_text(err)};
  auto start = std::make_unique<Start>(Start{name, std::move(body)});
  pthread_t thread;
  int err = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        std::unique_ptr<Start> s(static_cast<Start*>(arg));
        // Linux allows 16 bytes for a thread name including the terminator and rejects longer
        // ones, hence the cut to 15.
        pthread_setname_np(pthread_self(), s->name.substr(0, 15).c_str());
        s->body();
        return nullptr;
      },
      start.get());
  if (err != 0) return Err{linux_os::os_error_text(err)};
  // Released only after a successful start; on failure the pointer still frees the data. The
  // thread may already have deleted it by now, which does no harm because release() does not touch
  // the object.
  start.release();  // the thread owns it now
  pthread_join(thread, nullptr);
  return {};
}

bool append_private_line(const std::filesystem::path& file, std::string_view text) {
  linux_os::UniqueFd fd(linux_os::open_private_append(file.c_str()));
  if (fd.get() < 0) return false;
  // Text and newline are joined first so they can go out in a single write, which O_APPEND places
  // at the end of the file.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  return linux_os::write_all(fd.get(), line);
}

void log_fatal_signals(const std::filesystem::path& file) {
  const std::string& path = file.native();
  // Room is needed for the terminator, so 4095 bytes is the longest path accepted. With a longer
  // one no handlers are installed.
  if (path.size() >= linux_os::g_signal_log_path.size()) return;
  std::memcpy(linux_os::g_signal_log_path.data(), path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_handler = linux_os::on_fatal_signal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action on entry, so a second fault of the same kind inside
  // the handler ends the process instead of looping. SA_NODEFER leaves the signal unblocked, so
  // the raise at the end of the handler takes effect at once.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &action, nullptr);
}

}  // namespace orv::platform
