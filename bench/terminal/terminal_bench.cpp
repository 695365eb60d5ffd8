// Terminal sessions, measured end to end through the session manager with real shells:
//  - throughput: bytes a shell writes to its terminal, per second, until they have arrived as output events
//    (base64 included) at an event sink;
//  - keystroke round trip: one byte written through the write command until its echo arrives as an event.
// Usage: bench_terminal [megabytes, default 64] [keystrokes, default 2000]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/base/base64.h"
#include "native/terminal/ide_terminal_manager.h"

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

int throughput(std::size_t megabytes) {
  auto sink = std::make_shared<CountingSink>();
  auto manager = make_manager(sink);
  auto id = manager->spawn(std::nullopt, "linux-sh");
  if (!id) return std::fprintf(stderr, "spawn failed: %s\n", id.error().c_str()), 1;
  // Let the prompt pass, then measure only the burst.
  sink->wait([](CountingSink& s) { return s.bytes_ > 0; }, 10s);
  std::this_thread::sleep_for(200ms);
  sink->reset();
  const std::size_t payload = megabytes << 20;
  if (!type(*manager, *id, "head -c " + std::to_string(payload) + " /dev/zero | tr '\\0' x; exit\n")) return 1;
  if (!sink->wait([](CountingSink& s) { return s.exit_.has_value(); })) {
    return std::fprintf(stderr, "the shell did not finish\n"), 1;
  }
  const double seconds = std::chrono::duration<double>(*sink->exit_ - *sink->first_output_).count();
  std::printf("terminal_output_bytes            %zu in %zu events (%.0f bytes per event)\n", sink->bytes_,
              sink->events_,
              static_cast<double>(sink->bytes_) / static_cast<double>(std::max<std::size_t>(sink->events_, 1)));
  std::printf("terminal_output_bytes_per_second %.0f (%.1f MiB/s)\n", static_cast<double>(sink->bytes_) / seconds,
              static_cast<double>(sink->bytes_) / seconds / (1 << 20));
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
  int status = throughput(std::max<std::size_t>(megabytes, 1));
  status |= round_trip(std::max<std::size_t>(keystrokes, 1));
  return status;
}
