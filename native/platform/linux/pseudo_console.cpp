// Pseudo consoles on the POSIX pty.
#include "native/platform/pseudo_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "native/platform/linux/built_in_tree_guard.h"
#include "native/platform/linux/child_start.h"
#include "native/platform/linux/guarded_spawning.h"
#include "native/platform/linux/process_tree.h"
#include "native/platform/linux/tree_guard.h"
#include "native/platform/linux/unique_fd.h"
extern "C" {  // this glibc's header declares its functions without C linkage for C++
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orv::platform::linux_os {
namespace {

using platform::ConsoleChild;
using platform::ConsoleReader;
using platform::ConsoleSize;
using platform::ConsoleWriter;
using platform::PseudoConsole;
using platform::PseudoConsoleSystem;
using platform::ShellCommand;

// Input bytes a session may hold before they reach the shell; a write beyond it is refused whole.
constexpr std::size_t kConsoleInputQueueLimit = std::size_t{1} << 20;
// Output still read after the shell has ended, when something else keeps writing to the terminal.
constexpr std::size_t kDrainAfterExitLimit = std::size_t{1} << 20;

Err errno_err(int error) { return Err{errno_text(error)}; }

Result<UniqueFd> duplicate(const UniqueFd& fd) { return copy_above_stdio(fd.get()); }

winsize to_winsize(ConsoleSize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  ws.ws_xpixel = 0;
  ws.ws_ypixel = 0;
  return ws;
}

std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

// ---- child process ----------------------------------------------------------------------------------------

// Under a tree guard, the process waited for is the guard: it ends with the shell's status, after it has
// killed whatever the shell left; `session` is then the shell's process id, and closing `channel` ends the
// tree.
class PosixChild final : public ConsoleChild {
 public:
  // `mark`: without a guard, the entry ("NAME=value") the shell's environment carries so that its jobs are
  // found wherever they went.
  PosixChild(pid_t pid, UniqueFd pidfd, pid_t session, UniqueFd channel, std::string mark = {})
      : pid_(pid), session_(session), pidfd_(std::move(pidfd)), channel_(std::move(channel)), mark_(std::move(mark)) {}
  PosixChild(const PosixChild&) = delete;
  PosixChild& operator=(const PosixChild&) = delete;

  // Only ever reaps this pid; a process that is still running is left alone.
  ~PosixChild() override {
    if (!code_) {
      int status = 0;
      (void)::waitpid(pid_, &status, WNOHANG);
    }
  }

  // The shell is the session leader: when it ends, the kernel hangs up the terminal's foreground job too.
  Result<void> kill() override {
    if (code_) return {};  // reaped: the pid may belong to someone else by now
    // A guard ends the shell with SIGKILL when asked to end.
    const int sig = channel_ ? SIGTERM : SIGKILL;
    int rc = pidfd_ ? ::pidfd_send_signal(pidfd_.get(), sig, nullptr, 0) : ::kill(pid_, sig);
    if (rc != 0 && errno != ESRCH) return errno_err(errno);
    return {};
  }

  // The session keeps the shell's process id as its id while any member lives, so the id cannot have been
  // reused by someone else.
  Result<void> end_session(std::chrono::milliseconds limit) override {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Jobs that left the session (setsid) are found below the shell while it lives: their sessions are
    // ended along with its own, before the hang-up ends the shell and leaves them to no one.
    const std::set<pid_t> sessions = sessions_below();
    const auto groups = [&] {
      if (sessions.size() == 1) return session_groups(session_);
      std::set<pid_t> all;
      for (const auto& [pid, e] : process_table())
        if (sessions.contains(e.session) && e.group > 1 && e.state != 'Z') all.insert(e.group);
      return all;
    };
    const auto signal_all = [&](int sig) { return signal_groups(groups(), sig); };
    const auto ended_by = [&](std::chrono::milliseconds at) {
      for (;;) {
        if (groups().empty()) return true;
        if (Clock::now() - start >= at) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    };
    // Mostly the shell has ended alone: nothing is left to end, and the session is not looked through again.
    if (!signal_all(SIGHUP) || ended_by(limit / 5)) return {};
    signal_all(SIGTERM);
    if (ended_by(limit * 2 / 5)) return {};
    signal_all(SIGKILL);
    if (!code_) (void)kill();
    if (ended_by(limit)) return {};
    return Err{"terminal session still running"};
  }

  void hang_up() override { (void)signal_session(SIGHUP); }

  Result<std::optional<std::uint32_t>> try_wait() override {
    if (code_) return std::optional<std::uint32_t>(*code_);
    int status = 0;
    pid_t rc = 0;
    do {
      rc = ::waitpid(pid_, &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return errno_err(errno);
    if (rc == 0) return std::optional<std::uint32_t>();
    code_ = exit_code_of(status);
    return std::optional<std::uint32_t>(*code_);
  }

  Result<std::uint32_t> wait() override {
    if (code_) return *code_;
    int status = 0;
    pid_t rc = 0;
    do {
      rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return errno_err(errno);
    code_ = exit_code_of(status);
    return *code_;
  }

 private:
  // The shell's session and those of the processes below the shell (or its guard); without a guard also those
  // of the processes that carry the shell's mark, as a job whose parent ended (setsid, a double fork) does.
  std::set<pid_t> sessions_below() const {
    std::set<pid_t> sessions{session_};
    std::set<pid_t> members;
    if (!code_) members = descendants_of(pid_);  // once reaped, the pid may belong to someone else
    if (!mark_.empty()) members.merge(processes_with_environment_entry(mark_));
    if (members.empty()) return sessions;
    const auto table = process_table();
    for (pid_t p : members) {
      auto it = table.find(p);
      if (it != table.end() && it->second.session > 1 && it->second.session != ::getsid(0))
        sessions.insert(it->second.session);
    }
    return sessions;
  }

  bool signal_session(int sig) const { return signal_groups(session_groups(session_), sig); }

  // Signals every process group given; whether any was.
  static bool signal_groups(const std::set<pid_t>& groups, int sig) {
    for (pid_t group : groups) {
      ::killpg(group, sig);
      if (sig != SIGKILL) ::killpg(group, SIGCONT);  // a stopped job must wake to take it
    }
    return !groups.empty();
  }

  pid_t pid_;
  pid_t session_;
  UniqueFd pidfd_;
  UniqueFd channel_;
  std::string mark_;
  std::optional<std::uint32_t> code_;
};

// ---- output -----------------------------------------------------------------------------------------------

class PosixReader final : public ConsoleReader {
 public:
  PosixReader(UniqueFd master, UniqueFd pidfd) : master_(std::move(master)), pidfd_(std::move(pidfd)) {}

  // A busy shell keeps the terminal readable: the read comes first, and the wait only when it finds nothing.
  Result<std::size_t> read(std::span<std::byte> buffer) override {
    if (buffer.empty() || ended_) return std::size_t{0};
    for (;;) {
      if (shell_ended_) return drain(buffer);
      const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0 || errno == EIO) return end();  // EIO: every slave descriptor is closed
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return errno_err(errno);
      pollfd fds[2] = {{master_.get(), POLLIN, 0}, {pidfd_.get(), POLLIN, 0}};
      const int ready = ::poll(fds, pidfd_ ? 2 : 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return errno_err(errno);
      }
      if ((fds[0].revents & POLLNVAL) != 0) return errno_err(EBADF);
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) continue;
      if (pidfd_ && fds[1].revents != 0) shell_ended_ = true;
    }
  }

 private:
  // The shell has ended: hand out what the terminal already holds, then report the end, even while
  // background jobs keep the slave open.
  Result<std::size_t> drain(std::span<std::byte> buffer) {
    if (drained_ >= kDrainAfterExitLimit) return end();
    for (;;) {
      ssize_t n = ::read(master_.get(), buffer.data(), std::min(buffer.size(), kDrainAfterExitLimit - drained_));
      if (n > 0) {
        drained_ += static_cast<std::size_t>(n);
        return static_cast<std::size_t>(n);
      }
      if (n < 0 && errno == EINTR) continue;
      return end();
    }
  }

  std::size_t end() {
    ended_ = true;
    return 0;
  }

  UniqueFd master_;
  UniqueFd pidfd_;
  bool shell_ended_ = false;
  bool ended_ = false;
  std::size_t drained_ = 0;
};

// ---- input ------------------------------------------------------------------------------------------------

class PosixWriter final : public ConsoleWriter {
 public:
  PosixWriter(UniqueFd master, UniqueFd wake) : master_(std::move(master)), wake_(std::move(wake)) {
    thread_ = std::thread([this] { run(); });
  }
  PosixWriter(const PosixWriter&) = delete;
  PosixWriter& operator=(const PosixWriter&) = delete;

  ~PosixWriter() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_one();
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }

  Result<void> write_all(std::span<const std::byte> bytes) override {
    std::lock_guard lock(mutex_);
    if (error_) return Err{*error_};
    if (bytes.empty()) return {};
    if (queue_.size() + in_flight_ + bytes.size() > kConsoleInputQueueLimit) return Err{"input queue full"};
    queue_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    changed_.notify_one();
    return {};
  }

  // Queued bytes are on their way already; there is nothing further to push.
  Result<void> flush() override {
    std::lock_guard lock(mutex_);
    if (error_) return Err{*error_};
    return {};
  }

 private:
  void run() {
    std::string batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        batch.clear();
        std::swap(batch, queue_);
        in_flight_ = batch.size();
      }
      if (write_batch(batch) == Wait::Stopped) return;
    }
  }

  enum class Wait { Ready, Stopped, Failed };

  // Writes the batch, or gives it up on a fault (which later writes then report).
  Wait write_batch(const std::string& batch) {
    std::size_t done = 0;
    while (done < batch.size()) {
      ssize_t n = ::write(master_.get(), batch.data() + done, batch.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        std::lock_guard lock(mutex_);
        in_flight_ = batch.size() - done;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        if (Wait w = wait_writable(); w != Wait::Ready) return w;
        continue;
      }
      fail(n < 0 ? errno_text(errno) : std::string("no progress"));
      return Wait::Failed;
    }
    return Wait::Ready;
  }

  // Waits until the terminal takes input again, or the writer is being stopped.
  Wait wait_writable() {
    for (;;) {
      pollfd fds[2] = {{master_.get(), POLLOUT, 0}, {wake_.get(), POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        fail(errno_text(errno));
        return Wait::Failed;
      }
      if (fds[1].revents != 0) {
        std::lock_guard lock(mutex_);
        if (stop_) return Wait::Stopped;
      }
      if (fds[0].revents != 0) return Wait::Ready;  // writable, or a fault the next write reports
    }
  }

  // Later writes report the fault; what was queued is dropped.
  void fail(std::string text) {
    std::lock_guard lock(mutex_);
    error_ = std::move(text);
    queue_.clear();
    in_flight_ = 0;
  }

  UniqueFd master_;
  UniqueFd wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string queue_;
  std::size_t in_flight_ = 0;
  std::optional<std::string> error_;
  bool stop_ = false;
  std::thread thread_;
};

// ---- start of the shell -----------------------------------------------------------------------------------

// The environment entry that marks the shells (and so their jobs) of one console without a guard.
std::string console_mark() {
  static std::atomic<std::uint64_t> next{1};
  return "ORVANTELIX_TERMINAL_SESSION=" + std::to_string(::getpid()) + "." + std::to_string(next.fetch_add(1));
}

std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (std::string& entry : current_environment()) {
    if (entry.starts_with("TERM=") || entry.starts_with("COLORTERM=")) continue;
    env.push_back(std::move(entry));
  }
  // A POSIX shell learns the terminal's abilities only from these.
  env.emplace_back("TERM=xterm-256color");
  env.emplace_back("COLORTERM=truecolor");
  return env;
}

class PosixConsole final : public PseudoConsole {
 public:
  PosixConsole(UniqueFd master, UniqueFd slave, std::optional<TreeGuardProgram> tree_guard)
      : master_(std::move(master)), slave_(std::move(slave)), tree_guard_(std::move(tree_guard)) {}

  Result<void> resize(ConsoleSize size) override {
    winsize ws = to_winsize(size);
    if (::ioctl(master_.get(), TIOCSWINSZ, &ws) < 0) return errno_err(errno);
    return {};
  }

  Result<std::unique_ptr<ConsoleChild>> spawn(const ShellCommand& command) override {
    if (!slave_) return Err{"the console already runs a program"};
    const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe): nothing here sets variables
    auto candidates = exec_candidates(command.program, path != nullptr ? path : "/bin:/usr/bin");
    UniqueFd channel;
    UniqueFd guard_channel;
    std::unique_ptr<ChildPlan> guarded;
    if (tree_guard_) {
      int ends[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return errno_err(errno);
      UniqueFd mine(ends[0]);
      UniqueFd theirs(ends[1]);
      auto high_mine = duplicate(mine);
      auto high_theirs = duplicate(theirs);
      if (!high_mine || !high_theirs) return Err{!high_mine ? high_mine.error() : high_theirs.error()};
      channel = std::move(*high_mine);
      guard_channel = std::move(*high_theirs);
      // No parent-death signal: the caller's thread may be short-lived; the channel's hang-up tells the guard.
      guarded = tree_guard_->plan(
          tree_guard_args({.parent = 0, .own_session = true}, candidates, command.program, command.args),
          child_environment());
      guarded->own_group = true;
      guarded->pass_fd = guard_channel.get();
    }
    std::string mark;
    std::vector<std::string> direct_environment = child_environment();
    if (!guarded) direct_environment.push_back(mark = console_mark());
    ChildPlan direct(std::move(candidates), command.program, command.args, std::move(direct_environment));
    direct.own_session = true;
    ChildPlan& plan = guarded ? *guarded : direct;
    plan.cwd = command.cwd.string();
    // The child puts the terminal on 0, 1 and 2; it may not sit there itself.
    if (slave_.get() <= 2) {
      auto moved = duplicate(slave_);
      if (!moved) return Err{moved.error()};
      slave_ = std::move(*moved);
    }
    plan.stdio = {slave_.get(), slave_.get(), slave_.get()};

    const ChildStart started = start_child(plan);
    // Holding the slave here would keep the output from ever ending.
    slave_.reset();
    guard_channel.reset();
    if (!started.ok()) return errno_err(started.error);
    const pid_t pid = started.pid;
    pid_t session = pid;
    if (channel) {
      const auto report = read_tree_guard_report(channel.get(), std::chrono::seconds(30));
      const bool shell_runs = report && report->stage == static_cast<int>(ChildStage::Started);
      if (!shell_runs) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return errno_err(report ? report->error : ECHILD);
      }
      session = report->pid;
    }

    // Without a pidfd (old kernels) the output ends only when the slave is closed everywhere.
    UniqueFd pidfd(::pidfd_open(pid, 0));
    if (pidfd) {
      auto copy = duplicate(pidfd);
      if (copy) pidfd_for_readers_ = std::move(*copy);
    }
    return std::unique_ptr<ConsoleChild>(
        std::make_unique<PosixChild>(pid, std::move(pidfd), session, std::move(channel), std::move(mark)));
  }

  Result<std::unique_ptr<ConsoleReader>> take_reader() override {
    auto master = duplicate(master_);
    if (!master) return Err{master.error()};
    UniqueFd pidfd;
    if (pidfd_for_readers_) {
      auto copy = duplicate(pidfd_for_readers_);
      if (!copy) return Err{copy.error()};
      pidfd = std::move(*copy);
    }
    return std::unique_ptr<ConsoleReader>(std::make_unique<PosixReader>(std::move(*master), std::move(pidfd)));
  }

  Result<std::unique_ptr<ConsoleWriter>> take_writer() override {
    auto master = duplicate(master_);
    if (!master) return Err{master.error()};
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return errno_err(errno);
    try {
      return std::unique_ptr<ConsoleWriter>(std::make_unique<PosixWriter>(std::move(*master), std::move(wake)));
    } catch (const std::system_error& e) {  // no thread for the writer
      return Err{e.what()};
    }
  }

 private:
  UniqueFd master_;
  UniqueFd slave_;
  UniqueFd pidfd_for_readers_;
  std::optional<TreeGuardProgram> tree_guard_;
};

class PosixConsoles final : public PseudoConsoleSystem {
 public:
  explicit PosixConsoles(std::optional<TreeGuardProgram> tree_guard) : tree_guard_(std::move(tree_guard)) {}

  Result<std::unique_ptr<PseudoConsole>> open(ConsoleSize size) override {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) return errno_err(errno);
    if (::grantpt(master.get()) < 0 || ::unlockpt(master.get()) < 0) return errno_err(errno);
    UniqueFd slave(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) {
      char name[128];
      if (::ptsname_r(master.get(), name, sizeof name) != 0) return errno_err(errno);
      slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
      if (!slave) return errno_err(errno);
    }
    winsize ws = to_winsize(size);
    if (::ioctl(master.get(), TIOCSWINSZ, &ws) < 0) return errno_err(errno);
    // Shared by every descriptor of the master: neither reading nor writing may block a caller.
    int flags = ::fcntl(master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) < 0) return errno_err(errno);
    return std::unique_ptr<PseudoConsole>(
        std::make_unique<PosixConsole>(std::move(master), std::move(slave), tree_guard_));
  }

 private:
  std::optional<TreeGuardProgram> tree_guard_;
};

}  // namespace

std::shared_ptr<PseudoConsoleSystem> make_guarded_pseudo_consoles(std::optional<TreeGuardProgram> tree_guard) {
  return std::make_shared<PosixConsoles>(std::move(tree_guard));
}

}  // namespace orv::platform::linux_os

namespace orv::platform {

std::shared_ptr<PseudoConsoleSystem> make_system_pseudo_consoles(
    std::optional<std::filesystem::path> tree_guard_program) {
  return linux_os::make_guarded_pseudo_consoles(linux_os::usable_tree_guard(std::move(tree_guard_program)));
}

}  // namespace orv::platform
