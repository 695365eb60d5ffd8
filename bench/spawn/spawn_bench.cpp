// Starting children: how long one spawn takes, from the call until the child runs its program, in a process
// the size of the program (ballast memory touched page by page, idle threads), for each way the program
// starts children:
//  - child:           the process spawner, a plain child (the engine's set-up runs);
//  - guarded child:   the process spawner, a child under the process tree guard (the engine);
//  - terminal shell:  a pseudo console's shell under the tree guard (the IDE's terminals);
//  - direct shell:    a pseudo console's shell without the guard.
// Each series reports min / median / max in milliseconds and the median against the 5 ms limit per child.
// Usage: bench_spawn [children per series, default 40] [ballast MiB, default 150] [idle threads, default 16]
//                    [tree guard program, default the built one]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/process_cpu.h"
#include "native/platform/process.h"
#include "native/platform/pseudo_console.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace platform = orv::platform;

constexpr double kLimitMs = 5.0;

// Threads that only wait, as the program's worker pools and toolkit threads do.
class IdleThreads {
 public:
  explicit IdleThreads(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return stop_; });
      });
  }
  IdleThreads(const IdleThreads&) = delete;
  IdleThreads& operator=(const IdleThreads&) = delete;
  ~IdleThreads() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

using Millis = std::optional<double>;

Millis since(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Runs `start` `count` times; each call answers how long its start took, nothing when the child did not
// start. Sorted.
std::vector<double> measure(std::size_t count, const std::function<Millis()>& start) {
  std::vector<double> ms;
  for (std::size_t i = 0; i < count; ++i) {
    const Millis took = start();
    if (!took) return {};
    ms.push_back(*took);
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

// Runs the series and reports it.
bool series(const char* name, std::size_t count, const std::function<Millis()>& start) {
  const double cpu_before = orv::bench::process_cpu_ms();
  const std::vector<double> ms = measure(count, start);
  const double cpu = (orv::bench::process_cpu_ms() - cpu_before) / static_cast<double>(count);
  if (ms.empty()) {
    std::printf("%-16s failed\n", name);
    return false;
  }
  const double median = ms[ms.size() / 2];
  std::printf(
      "%-16s min %7.2f  median %7.2f  max %7.2f ms per child  (median / %.0f ms limit: %.2f; this process's cpu "
      "%.2f ms per child)\n",
      name, ms.front(), median, ms.back(), kLimitMs, median / kLimitMs, cpu);
  return true;
}

// The time of the start alone: the child's run and its reaping are left out.
Millis spawn_and_finish(platform::ProcessSpawner& spawner, bool guarded) {
  platform::SpawnSpec spec;
  spec.program = "/bin/true";
  spec.guard_tree = guarded;
  const auto begin = Clock::now();
  auto child = spawner.spawn(spec);
  const Millis took = since(begin);
  if (!child) return std::fprintf(stderr, "spawn: %s\n", child.error().c_str()), std::nullopt;
  auto ended = (*child)->wait_for(10s);
  if (!ended || !ended->has_value()) return std::nullopt;
  return took;
}

Millis shell_and_finish(platform::PseudoConsoleSystem& consoles) {
  auto console = consoles.open({24, 80});
  if (!console) return std::fprintf(stderr, "open: %s\n", console.error().c_str()), std::nullopt;
  const auto begin = Clock::now();
  auto child = (*console)->spawn({"/bin/true", {}, std::filesystem::temp_directory_path()});
  const Millis took = since(begin);
  if (!child) return std::fprintf(stderr, "spawn: %s\n", child.error().c_str()), std::nullopt;
  if (!(*child)->wait()) return std::nullopt;
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = std::max<std::size_t>(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 40, 3);
  const std::size_t ballast_mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 150;
  const std::size_t threads = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 16;
  const std::filesystem::path guard = argc > 4 ? argv[4] : ORV_TREE_GUARD;

  std::vector<char> ballast(ballast_mib << 20);
  for (std::size_t i = 0; i < ballast.size(); i += 4096) ballast[i] = static_cast<char>(i);
  IdleThreads idle(threads);
  std::printf("spawn: %zu children per series, %zu MiB ballast, %zu idle threads, guard %s\n", count, ballast_mib,
              threads, guard.c_str());

  auto spawner = platform::make_process_spawner(std::nullopt, guard);
  auto guarded_consoles = platform::make_system_pseudo_consoles(guard);
  auto direct_consoles = platform::make_system_pseudo_consoles(std::filesystem::path("/nonexistent"));

  bool ok = true;
  ok &= series("child", count, [&] { return spawn_and_finish(*spawner, false); });
  ok &= series("guarded child", count, [&] { return spawn_and_finish(*spawner, true); });
  ok &= series("terminal shell", count, [&] { return shell_and_finish(*guarded_consoles); });
  ok &= series("direct shell", count, [&] { return shell_and_finish(*direct_consoles); });
  return ok ? 0 : 1;
}
