// Terminal sessions, measured end to end through the session manager with real shells:
//  - output: bytes a shell writes to its terminal, per second, until they have reached a page as events (the
//    session's output thread, base64, the event hub on a main thread of its own and the window's batching of
//    event calls into one batch), against a plain read loop on a pty that the same command writes to, in
//    the same run: min / median / max of that ratio over the runs, and the 0.9 goal;
//    also how long after the last output the exit event reaches the page;
//  - keystroke round trip: one byte written through the write command until its echo arrives as an event.
// Usage: bench_terminal [megabytes, default 64] [keystrokes, default 2000] [runs, default 5]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/process_cpu.h"
#include "native/base/base64.h"
#include "native/platform/event_hub.h"
#include "native/terminal/ide_terminal_manager.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using orv::base::base64_encode;

// Counts the output bytes and remembers the last chunk; what a page would do with the events, minus drawing.
class CountingSink final : public orv::platform::EventSink {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    if (event == orv::terminal::kTerminalOutputEvent) {
      const auto& data = payload.at("dataB64").get_ref<const std::string&>();
      std::size_t padding = data.empty() ? 0 : (data.back() == '=') + (data.size() > 1 && data[data.size() - 2] == '=');
      const std::size_t bytes = data.size() / 4 * 3 - padding;
      bytes_ += bytes;
      ++events_;
      if (!first_output_) first_output_ = Clock::now();
      if (data.size() <= 64) {  // an echo is short; a burst is not looked into
        auto text = orv::base::base64_decode(data, orv::base::Base64Decoding::Strict);
        if (text && text->find('k') != std::string::npos) echoed_ = true;
      }
    } else if (event == orv::terminal::kTerminalExitEvent) {
      exit_ = Clock::now();
    }
    changed_.notify_all();
  }
  void emit_to(std::string_view, std::string_view event, const nlohmann::json& payload) override {
    emit(event, payload);
  }

  template <class Predicate>
  bool wait(Predicate done, std::chrono::seconds limit = 120s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(*this); });
  }

  void reset() {
    std::lock_guard lock(mutex_);
    bytes_ = events_ = 0;
    first_output_.reset();
    exit_.reset();
    echoed_ = false;
  }

  std::size_t bytes_ = 0;
  std::size_t events_ = 0;
  std::optional<Clock::time_point> first_output_;
  std::optional<Clock::time_point> exit_;
  bool echoed_ = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

std::shared_ptr<orv::terminal::IdeTerminalManager> make_manager(const std::shared_ptr<CountingSink>& sink) {
  orv::terminal::TerminalServices services;
  services.events = sink;
  services.consoles = orv::platform::make_system_pseudo_consoles();
  return orv::terminal::IdeTerminalManager::create(std::move(services));
}

bool type(orv::terminal::IdeTerminalManager& manager, std::uint64_t id, const std::string& text) {
  auto r = manager.write(id, base64_encode(text));
  if (!r) std::fprintf(stderr, "write failed: %s\n", r.error().c_str());
  return r.ok();
}

// The command whose output is measured: `megabytes` of one printable byte, then the end of the shell.
std::string burst_command(std::size_t megabytes) {
  return "head -c " + std::to_string(megabytes << 20) + " /dev/zero | tr '\\0' x";
}

// The peer: the same shell on a pty of its own, given the same command line after its prompt, read by a plain
// loop into one 8192-byte buffer. Bytes per second from the first byte after the command line was typed (its
// echo) to the end of the output, as for the page.
std::optional<double> pty_loop_rate(std::size_t megabytes) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::nullopt;
  std::array<char, 128> name{};
  ::ptsname_r(master, name.data(), name.size());
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, name.data(), O_RDWR, 0);  // the controlling terminal
  ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
  ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
  std::array<char*, 2> argv{const_cast<char*>("sh"), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (spawned != 0) return ::close(master), std::nullopt;
  std::vector<char> buffer(orv::terminal::kTerminalReadSize);
  // Let the prompt pass, then measure only the burst.
  pollfd ready{master, POLLIN, 0};
  ::poll(&ready, 1, 10000);
  std::this_thread::sleep_for(200ms);
  while (::poll(&ready, 1, 0) > 0 && ::read(master, buffer.data(), buffer.size()) > 0) {
  }
  const std::string line = burst_command(megabytes) + "; exit\n";
  if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
  std::size_t bytes = 0;
  std::optional<Clock::time_point> first;
  for (;;) {
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n <= 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the shell has ended and closed the terminal
    if (!first) first = Clock::now();
    bytes += static_cast<std::size_t>(n);
  }
  const auto end = Clock::now();
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  if (!first) return std::nullopt;
  return static_cast<double>(bytes) / std::chrono::duration<double>(end - *first).count();
}

// The program's main thread, as far as events need it: tasks from other threads run in order, in batches.
class MainLoop final : public orv::platform::MainThread {
 public:
  MainLoop() : thread_([this] { run(); }) {}
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;
  ~MainLoop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  void run_on_main(std::function<void()> task) override {
    if (is_main_thread()) return task();
    post(std::move(task));
  }
  // Wakes the loop only when it may be asleep, as the program's main loop is woken once per batch.
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (tasks_.size() == 1) changed_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::deque<std::function<void()>> batch;
      batch.swap(tasks_);
      lock.unlock();
      for (auto& task : batch) task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
};

// A page listening for the terminal's events through the event hub, as the IDE's terminal panel does; its
// window gathers the event calls and hands them over as one batch, as the web window does. Counts the
// output bytes emitted and notes when the first output and the exit have reached the page.
class PageSide final : public orv::platform::EventSink {
 public:
  PageSide()
      : hub_(main_, [this](const std::string&, std::string calls, orv::platform::EventHub::Taken taken) {
          queue_calls(std::move(calls), std::move(taken));
        }) {
    Commands commands;
    hub_.register_commands(commands);
    std::promise<void> listening;
    main_.post([&] {
      int handler = 1;
      for (std::string_view event : {orv::terminal::kTerminalOutputEvent, orv::terminal::kTerminalExitEvent})
        commands.handlers.at("plugin:event|listen")(nlohmann::json{{"event", event}, {"handler", handler++}},
                                                    orv::base::CallerIdentity{"main", true},
                                                    [](const orv::Result<nlohmann::json>&) {});
      listening.set_value();
    });
    listening.get_future().wait();
  }

  void emit(std::string_view event, const nlohmann::json& payload) override {
    count(event, payload);
    hub_.emit(event, payload);
  }
  void emit_tracked(std::string_view event, const nlohmann::json& payload, std::function<void()> delivered) override {
    count(event, payload);
    hub_.emit_tracked(event, payload, std::move(delivered));
  }
  void emit_to(std::string_view, std::string_view event, const nlohmann::json& payload) override {
    emit(event, payload);
  }

  // Output bytes as the page will decode them.
  void count(std::string_view event, const nlohmann::json& payload) {
    if (event == orv::terminal::kTerminalOutputEvent) {
      const auto& data = payload.at("dataB64").get_ref<const std::string&>();
      const std::size_t padding =
          data.empty() ? 0 : (data.back() == '=') + (data.size() > 1 && data[data.size() - 2] == '=');
      std::lock_guard lock(mutex_);
      bytes_ += data.size() / 4 * 3 - padding;
      ++events_;
    }
  }

  // Bytes per second from the first output on the page to the exit event on the page.
  std::optional<double> wait_for_exit(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return exit_.has_value(); }) || !first_output_) return std::nullopt;
    return static_cast<double>(bytes_) / std::chrono::duration<double>(*exit_ - *first_output_).count();
  }
  // From the last output on the page to the exit event on the page: the end of a session.
  double exit_after_output_ms() {
    std::lock_guard lock(mutex_);
    if (!exit_ || !last_output_) return 0;
    return std::chrono::duration<double, std::milli>(*exit_ - *last_output_).count();
  }
  double bytes_per_event() {
    std::lock_guard lock(mutex_);
    return static_cast<double>(bytes_) / static_cast<double>(std::max<std::size_t>(events_, 1));
  }
  void wait_for_output(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return first_output_.has_value(); });
  }
  void reset() {
    std::lock_guard lock(mutex_);
    bytes_ = events_ = 0;
    first_output_.reset();
    last_output_.reset();
    exit_.reset();
  }

 private:
  struct Commands final : orv::base::CommandRegistry {
    void add(const std::string& key, orv::base::CommandFn handler) override { handlers[key] = std::move(handler); }
    std::map<std::string, orv::base::CommandFn> handlers;
  };

  void queue_calls(std::string calls, orv::platform::EventHub::Taken taken) {
    if (taken) pending_taken_.push_back(std::move(taken));
    // The event's name sits at the start of its call.
    const std::string_view head = std::string_view(calls).substr(0, 64);
    if (head.find(orv::terminal::kTerminalOutputEvent) != std::string_view::npos) pending_output_ = true;
    if (head.find(orv::terminal::kTerminalExitEvent) != std::string_view::npos) pending_exit_ = true;
    if (pending_.empty())
      pending_ = std::move(calls);
    else
      pending_ += calls;
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    main_.post([this] { flush(); });
  }
  void flush() {
    flush_scheduled_ = false;
    const std::string batch = orv::platform::EventHub::batch_json(std::move(pending_));
    pending_.clear();
    // The page has taken them once its batch ran; the batch is not run here.
    for (auto& done : std::exchange(pending_taken_, {})) done();
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    // The waiter is woken only for what it waits for, not for every batch.
    const bool news = (!first_output_ && pending_output_) || pending_exit_;
    if (!first_output_ && pending_output_) first_output_ = now;
    if (pending_output_) last_output_ = now;
    if (pending_exit_) exit_ = now;
    pending_output_ = pending_exit_ = false;
    if (news) changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t bytes_ = 0;
  std::size_t events_ = 0;
  std::optional<Clock::time_point> first_output_;
  std::optional<Clock::time_point> last_output_;
  std::optional<Clock::time_point> exit_;
  std::string pending_;  // main thread, as the four below
  std::vector<orv::platform::EventHub::Taken> pending_taken_;
  bool pending_output_ = false;
  bool pending_exit_ = false;
  bool flush_scheduled_ = false;
  orv::platform::EventHub hub_;
  MainLoop main_;  // the first to go, so that no task of it outlives what it uses
};

// The burst through a session, as events on the page; bytes per second, and the bytes per event.
std::optional<double> page_event_rate(std::size_t megabytes, std::vector<double>& per_event,
                                      std::vector<double>& exit_after_output) {
  auto page = std::make_shared<PageSide>();
  orv::terminal::TerminalServices services;
  services.events = page;
  services.consoles = orv::platform::make_system_pseudo_consoles();
  auto manager = orv::terminal::IdeTerminalManager::create(std::move(services));
  auto id = manager->spawn(std::nullopt, "linux-sh");
  if (!id) return std::fprintf(stderr, "spawn failed: %s\n", id.error().c_str()), std::nullopt;
  // Let the prompt pass, then measure only the burst.
  page->wait_for_output(10s);
  std::this_thread::sleep_for(200ms);
  page->reset();
  if (!type(*manager, *id, burst_command(megabytes) + "; exit\n")) return std::nullopt;
  auto rate = page->wait_for_exit(120s);
  if (!rate) std::fprintf(stderr, "the shell did not finish\n");
  per_event.push_back(page->bytes_per_event());
  exit_after_output.push_back(page->exit_after_output_ms());
  return rate;
}

std::string min_median_max(std::vector<double> values, double scale, const char* format) {
  std::sort(values.begin(), values.end());
  std::string out;
  for (double v : {values.front(), values[values.size() / 2], values.back()}) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, v * scale);
    out += (out.empty() ? "" : " / ") + std::string(text.data());
  }
  return out;
}

int output_against_pty(std::size_t megabytes, std::size_t runs) {
  std::vector<double> pty, page, ratio, per_event, exit_after_output, pty_cpu, page_cpu;
  for (std::size_t run = 0; run < runs; ++run) {
    const double start = orv::bench::process_cpu_ms();
    const auto plain = pty_loop_rate(megabytes);
    const double middle = orv::bench::process_cpu_ms();
    const auto events = page_event_rate(megabytes, per_event, exit_after_output);
    const double end = orv::bench::process_cpu_ms();
    if (!plain || !events) return std::fprintf(stderr, "run %zu failed\n", run), 1;
    pty_cpu.push_back((middle - start) / static_cast<double>(megabytes));
    page_cpu.push_back((end - middle) / static_cast<double>(megabytes));
    pty.push_back(*plain);
    page.push_back(*events);
    ratio.push_back(*events / *plain);
  }
  constexpr double kMiB = 1.0 / (1 << 20);
  std::printf("terminal output, %zu MiB per run, %zu runs, min / median / max:\n", megabytes, runs);
  std::printf("  plain pty read loop     %s MiB/s\n", min_median_max(pty, kMiB, "%.1f").c_str());
  std::printf("  page events             %s MiB/s\n", min_median_max(page, kMiB, "%.1f").c_str());
  std::printf("  cpu ms per MiB, pty loop     %s\n", min_median_max(pty_cpu, 1, "%.2f").c_str());
  std::printf("  cpu ms per MiB, page events  %s\n", min_median_max(page_cpu, 1, "%.2f").c_str());
  std::printf("  bytes per event         %s\n", min_median_max(per_event, 1, "%.0f").c_str());
  std::printf("  exit after last output  %s ms\n", min_median_max(exit_after_output, 1, "%.2f").c_str());
  std::printf("  page events / pty loop  %s   (goal >= 0.90)\n", min_median_max(ratio, 1, "%.3f").c_str());
  return 0;
}
int round_trip(std::size_t keystrokes) {
  auto sink = std::make_shared<CountingSink>();
  auto manager = make_manager(sink);
  auto id = manager->spawn(std::nullopt, "linux-sh");
  if (!id) return std::fprintf(stderr, "spawn failed: %s\n", id.error().c_str()), 1;
  // A program that echoes every byte itself, as an editor or a line-editing shell does.
  if (!type(*manager, *id, "stty raw -echo; cat; exit\n")) return 1;
  std::this_thread::sleep_for(300ms);
  std::vector<double> micros;
  micros.reserve(keystrokes);
  for (std::size_t i = 0; i < keystrokes; ++i) {
    sink->reset();
    const auto start = Clock::now();
    if (!type(*manager, *id, "k")) return 1;
    if (!sink->wait([](CountingSink& s) { return s.echoed_; }, 10s)) {
      return std::fprintf(stderr, "no echo for keystroke %zu\n", i), 1;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  (void)manager->kill(*id);
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) {
    return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
  };
  std::printf("keystroke_round_trip_us          median %.0f  p90 %.0f  p99 %.0f  max %.0f  (%zu keystrokes)\n", at(0.5),
              at(0.9), at(0.99), micros.back(), micros.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
  const std::size_t keystrokes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000;
  const std::size_t runs = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 5;
  int status = output_against_pty(std::max<std::size_t>(megabytes, 1), std::max<std::size_t>(runs, 1));
  status |= round_trip(std::max<std::size_t>(keystrokes, 1));
  return status;
}
