/*
 * Makes sure one copy of the program runs per user and passes later launches to it. An exclusive
 * lock on a file in a private folder decides the roles: the copy that gets it listens on a Unix
 * socket beside that file. A launch that finds the lock taken connects, sends its arguments and
 * working folder as JSON, closes its sending side and waits for a short answer. In the running
 * copy a background thread reads each request and passes it to the handler, or holds it until one
 * is set. The lock must outlive the socket, so descriptors are moved along with their owner.
 */
#include "native/platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxRequestBytes = 1 << 20;
// The reading of the request and the sending of the answer share this one budget, so a slow peer
// holds up the serving thread for about three seconds at most.
constexpr auto kIoLimit = 3s;        // for one exchange on an accepted connection
constexpr auto kHandOverLimit = 5s;  // for a launch to reach the running copy
constexpr auto kRetryPause = 50ms;

// A folder that exists, is no link, belongs to this user and is closed to everyone else.
Result<fs::path> private_dir(const fs::path& dir) {
  // Only the last folder of the path is created, so the parent must already exist. An existing
  // entry is accepted here and judged by the checks below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error("create", dir.string());
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return os_error("stat", dir.string());
  if (!S_ISDIR(st.st_mode)) return Err{dir.string() + " is not a folder"};
  if (st.st_uid != ::geteuid()) return Err{dir.string() + " belongs to another user"};
  // A mode of 0755 leaves 055 under the mask, so the folder is tightened to 0700; a folder that is
  // already 0700 is left alone.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return os_error("chmod", dir.string());
  return dir;
}

// Every launch has to arrive at the same folder, or two copies would lock different files. The
// runtime folder is used only if it is absolute, owned by this user and closed to others;
// otherwise the choice falls to the temp folder, where the user id in the name (such as
// "app-1000") keeps users apart.
Result<fs::path> channel_dir(const std::string& app_id, const fs::path& temp_dir) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
      if (auto dir = private_dir(fs::path(runtime) / app_id)) return dir;
  }
  return private_dir(temp_dir / (app_id + "-" + std::to_string(::geteuid())));
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The terminator has to fit too: with the 108 bytes Linux gives sun_path, a path of 107 bytes
  // passes and one of 108 is refused rather than cut short.
  if (text.size() >= sizeof(address.sun_path)) return Err{"socket path too long: " + text};
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. A failed query counts as a stranger.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
}

// Waits until the descriptor is ready for `events` or the deadline has passed.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  while (true) {
    // Worked out anew on each round, so interrupted waits do not extend the deadline. The cast
    // rounds down, so less than a millisecond left counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    // Errors and hang-ups also count as ready; the send or receive that follows reports them.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The descriptor must be non-blocking, or a send could stay stuck past the deadline. Partial sends
// are normal: the part already taken is cut from the front and the rest goes round again.
Result<void> send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!wait_ready(fd, POLLOUT, deadline)) return Err{"timed out"};
    // Without MSG_NOSIGNAL a peer that has already closed would raise SIGPIPE, which ends the
    // process by default; this way it is an ordinary error.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return os_error("send", "request");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Everything until the peer closes its side, at most `limit` bytes.
Result<std::string> receive_all(int fd, std::size_t limit, Clock::time_point deadline) {
  std::string data;
  char chunk[4096];
  while (true) {
    if (!wait_ready(fd, POLLIN, deadline)) return Err{"timed out"};
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return os_error("receive", "answer");
    }
    data.append(chunk, static_cast<std::size_t>(n));
    // Checked after appending, so the buffer can pass the limit by up to one chunk before the
    // message is refused. Exactly `limit` bytes are still accepted.
    if (data.size() > limit) return Err{"message too long"};
  }
}

std::string encode(const LaunchRequest& launch) {
  nlohmann::json message{{"argv", launch.argv}, {"cwd", launch.cwd}};
  // Arguments on Linux may hold bytes that are not UTF-8, on which dump would throw by default.
  // With `replace` they arrive as replacement characters instead.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LaunchRequest> decode(const std::string& text) {
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // ends at the next check.
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto argv = message.find("argv");
  auto cwd = message.find("cwd");
  if (argv == message.end() || !argv->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
  LaunchRequest launch{{}, cwd->get<std::string>()};
  for (const auto& arg : *argv) {
    // One argument of the wrong type refuses the whole request, so a launch is never delivered
    // with arguments missing. An empty list is accepted.
    if (!arg.is_string()) return std::nullopt;
    launch.argv.push_back(arg.get<std::string>());
  }
  return launch;
}

class UnixInstanceChannel final : public InstanceChannel {
 public:
  UnixInstanceChannel(UniqueFd lock, UniqueFd listener, UniqueFd wake, fs::path socket_path)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        wake_(std::move(wake)),
        socket_path_(std::move(socket_path)) {
    // Started in the body, when all members are already built, because serve() uses them at once.
    thread_ = std::thread([this] { serve(); });
  }

  // The eventfd write ends the endless poll in serve(), and the join waits for a request still in
  // progress. The handler therefore must not destroy the channel: on the serving thread that would
  // be a thread joining itself.
  ~UnixInstanceChannel() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
    ::unlink(socket_path_.c_str());  // still ours: the lock is let go only after this
  }

  void set_handler(std::function<void(LaunchRequest)> handler) override {
    // Held until the backlog is delivered, so a request arriving meanwhile waits in deliver() and
    // cannot overtake older ones. The handler runs under this mutex and must not call set_handler
    // itself.
    std::lock_guard delivering(deliver_mutex_);
    std::deque<LaunchRequest> held;
    {
      std::lock_guard lock(mutex_);
      handler_ = handler;
      held.swap(held_);
    }
    for (auto& request : held) handler(std::move(request));
  }

 private:
  void serve() {
    while (true) {
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listener, so a stop request wins over connections still waiting.
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!connection) continue;
      // Only this user's own launches are heard; nothing is read from anyone else.
      if (!peer_is_this_user(connection.get())) continue;
      const auto deadline = Clock::now() + kIoLimit;
      auto text = receive_all(connection.get(), kMaxRequestBytes, deadline);
      if (!text) continue;
      auto request = decode(*text);
      if (!request) continue;
      (void)send_all(connection.get(), "ok\n", deadline);
      // The launching process has its answer and is let go before the handler runs, however long
      // that takes. "ok" therefore means the request was understood, not that it was acted on.
      connection.reset();
      deliver(std::move(*request));
    }
  }

  void deliver(LaunchRequest request) {
    std::lock_guard delivering(deliver_mutex_);
    std::function<void(LaunchRequest)> handler;
    {
      std::lock_guard lock(mutex_);
      if (!handler_) {
        held_.push_back(std::move(request));
        return;
      }
      // Copied so that the call below runs without mutex_; deliver_mutex_ alone keeps the order.
      handler = handler_;
    }
    handler(std::move(request));
  }

  // Declared first and so destroyed last: the lock is released after the thread has ended and the
  // listener is closed.
  UniqueFd lock_;
  UniqueFd listener_;
  UniqueFd wake_;
  fs::path socket_path_;
  std::mutex deliver_mutex_;  // one delivery at a time, in order
  // Guards handler_ and held_. Where both mutexes are needed, deliver_mutex_ is taken first.
  std::mutex mutex_;
  std::function<void(LaunchRequest)> handler_;
  std::deque<LaunchRequest> held_;
  std::thread thread_;
};

// Call only while holding the lock, since the socket path is cleared without asking. On failure
// the lock is released with the parameter, which leaves the role open to another launch.
Result<std::unique_ptr<InstanceChannel>> open_channel(UniqueFd lock, const fs::path& socket_path) {
  auto address = socket_address(socket_path);
  if (!address) return Err{address.error()};
  // A socket left by a copy that ended without cleaning up: the lock says that copy is gone.
  ::unlink(socket_path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return os_error("socket", socket_path.string());
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0)
    return os_error("bind", socket_path.string());
  if (::listen(listener.get(), 16) != 0) return os_error("listen", socket_path.string());
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake) return os_error("eventfd", "channel");
  return std::unique_ptr<InstanceChannel>(
      std::make_unique<UnixInstanceChannel>(std::move(lock), std::move(listener), std::move(wake), socket_path));
}

// Nothing when the request was handed over; `retry` tells whether the running copy was not listening yet.
struct HandOverFailure {
  std::string error;
  bool retry = false;
};

std::optional<HandOverFailure> hand_over(const fs::path& socket_path, const LaunchRequest& launch) {
  auto address = socket_address(socket_path);
  if (!address) return HandOverFailure{address.error()};
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection) return HandOverFailure{os_error("socket", socket_path.string()).text};
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
    // Saved first, because building the message could change errno before the retry test reads it.
    const int error = errno;
    return HandOverFailure{os_error("connect", socket_path.string(), error).text,
                           error == ENOENT || error == ECONNREFUSED || error == EAGAIN};
  }
  if (!peer_is_this_user(connection.get())) return HandOverFailure{"the running copy belongs to another user"};
  ::fcntl(connection.get(), F_SETFL, ::fcntl(connection.get(), F_GETFL) | O_NONBLOCK);
  const auto deadline = Clock::now() + kIoLimit;
  // The running copy reads until end of stream, so the shutdown after this send is what completes
  // the request. Without it both sides would wait until their deadlines.
  if (auto sent = send_all(connection.get(), encode(launch), deadline); !sent)
    return HandOverFailure{"send request: " + sent.error()};
  ::shutdown(connection.get(), SHUT_WR);
  auto answer = receive_all(connection.get(), 64, deadline);
  if (!answer) return HandOverFailure{"no answer: " + answer.error()};
  // The running copy closes the connection without a word when it cannot decode a request, which
  // shows here as an empty answer.
  if (*answer != "ok\n") return HandOverFailure{"the running copy refused the request"};
  return std::nullopt;
}

}  // namespace
}  // namespace orv::platform::linux_os

namespace orv::platform {

using Clock = std::chrono::steady_clock;

namespace fs = std::filesystem;

Result<InstanceClaim> claim_single_instance(const std::string& app_id, const fs::path& temp_dir,
                                            const LaunchRequest& launch) {
  auto dir = linux_os::channel_dir(app_id, temp_dir);
  if (!dir) return Err{dir.error()};
  const fs::path lock_path = *dir / "instance.lock";
  const fs::path socket_path = *dir / "instance.sock";
  // An flock lock stays with the open file across fork and exec; O_CLOEXEC keeps a started child
  // program from holding it after this copy has ended.
  linux_os::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return linux_os::os_error("open", lock_path.string());

  const auto deadline = Clock::now() + linux_os::kHandOverLimit;
  while (true) {
    // Tried again on each round, so if the running copy ends while this launch is waiting, this
    // launch takes its place.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto channel = linux_os::open_channel(std::move(lock), socket_path);
      if (!channel) return Err{channel.error()};
      return InstanceClaim{InstanceClaim::Outcome::Primary, std::move(channel).value(), {}};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return linux_os::os_error("lock", lock_path.string());
    auto failure = linux_os::hand_over(socket_path, launch);
    if (!failure) return InstanceClaim{InstanceClaim::Outcome::HandedOver, nullptr, {}};
    // The running copy may still be opening its channel, or may just have ended: try again for a while.
    if (!failure->retry || Clock::now() > deadline)
      return InstanceClaim{InstanceClaim::Outcome::Unreachable, nullptr, failure->error};
    std::this_thread::sleep_for(linux_os::kRetryPause);
  }
}

}  // namespace orv::platform
