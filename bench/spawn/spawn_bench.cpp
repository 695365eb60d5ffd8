// Starting children: how long one spawn takes, from the call until the child runs its program, in a process
// the size of the program (ballast memory touched page by page, idle threads), for each way the program
// starts children:
//  - child:           the process spawner, a plain child (the engine's set-up runs);
//  - guarded child:   the process spawner, a child under the process tree guard (the engine);
//  - terminal shell:  a pseudo console's shell under the tree guard (the IDE's terminals);
//  - direct shell:    a pseudo console's shell without the guard;
//  - static exec:     the floor of a guarded start's first half: the built-in guard's static executable
//                     started from its in-memory file, from the call until it runs (it then ends at once).
// A guarded start is a static exec (the guard) followed by the guard's own start of the child.
// Each series reports min / median / max in milliseconds and the median against the 5 ms limit per child.
// The guard is the one built into the program, run from memory, unless a program that runs as the guard when
// started with its argument is given.
// Usage: bench_spawn [children per series, default 40] [ballast MiB, default 150] [idle threads, default 16]
//                    [tree guard program, default the built-in guard]

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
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
#include "native/platform/linux/built_in_tree_guard.h"
#include "native/platform/linux/child_start.h"
#include "native/platform/linux/tree_guard.h"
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

// Runs the series and reports it; answers its median.
Millis series(const char* name, std::size_t count, const std::function<Millis()>& start) {
  const double cpu_before = orv::bench::process_cpu_ms();
  const std::vector<double> ms = measure(count, start);
  const double cpu = (orv::bench::process_cpu_ms() - cpu_before) / static_cast<double>(count);
  if (ms.empty()) {
    std::printf("%-16s failed\n", name);
    return std::nullopt;
  }
  const double median = ms[ms.size() / 2];
  std::printf(
      "%-16s min %7.2f  median %7.2f  max %7.2f ms per child  (median / %.0f ms limit: %.2f; this process's cpu "
      "%.2f ms per child)\n",
      name, ms.front(), median, ms.back(), kLimitMs, median / kLimitMs, cpu);
  return median;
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

Millis static_exec(int image) {
  namespace linux_os = orv::platform::linux_os;
  linux_os::ChildPlan plan({}, "tree-guard", {std::string(linux_os::kTreeGuardMode)}, {});
  plan.program_fd = image;
  const auto begin = Clock::now();
  const linux_os::ChildStart started = linux_os::start_child(plan);
  const Millis took = since(begin);
  if (!started.ok()) return std::nullopt;
  while (::waitpid(started.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = std::max<std::size_t>(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 40, 3);
  const std::size_t ballast_mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 150;
  const std::size_t threads = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 16;
  const std::optional<std::filesystem::path> guard =
      argc > 4 ? std::optional<std::filesystem::path>(argv[4]) : std::nullopt;

  std::vector<char> ballast(ballast_mib << 20);
  for (std::size_t i = 0; i < ballast.size(); i += 4096) ballast[i] = static_cast<char>(i);
  IdleThreads idle(threads);
  auto spawner = platform::make_process_spawner(std::nullopt, guard);
  auto guarded_consoles = platform::make_system_pseudo_consoles(guard);
  std::printf("spawn: %zu children per series, %zu MiB ballast, %zu idle threads, guard: %s%s%s\n", count, ballast_mib,
              threads, spawner->tree_guard().c_str(), spawner->tree_guard_problem().empty() ? "" : "; ",
              spawner->tree_guard_problem().c_str());
  auto direct_consoles = platform::make_system_pseudo_consoles(std::filesystem::path("/nonexistent"));

  const Millis child = series("child", count, [&] { return spawn_and_finish(*spawner, false); });
  const Millis guarded = series("guarded child", count, [&] { return spawn_and_finish(*spawner, true); });
  const Millis shell = series("terminal shell", count, [&] { return shell_and_finish(*guarded_consoles); });
  const Millis direct = series("direct shell", count, [&] { return shell_and_finish(*direct_consoles); });
  // A guarded start is a static exec (the guard) and then a child's start: the sum of their medians is the
  // least it can take on this machine now, whatever the limit says.
  const auto image = orv::platform::linux_os::built_in_tree_guard();
  Millis static_start;
  if (image) {
    static_start = series("static exec", count, [&] { return static_exec(*image); });
  } else {
    std::printf("static exec      failed: %s\n", image.error().c_str());
  }
  const bool ok = child && guarded && shell && direct && static_start;
  if (ok) {
    const double child_floor = *static_start + *child;
    const double shell_floor = *static_start + *direct;
    std::printf("guarded child    median / (static exec + child) medians %.2f ms: %.2f\n", child_floor,
                *guarded / child_floor);
    std::printf("terminal shell   median / (static exec + direct shell) medians %.2f ms: %.2f\n", shell_floor,
                *shell / shell_floor);
  }
  return ok ? 0 : 1;
}
