#include "native/platform/linux/built_in_tree_guard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>

#include "native/platform/linux/child_start.h"
#include "native/platform/linux/tree_guard.h"
#include "native/platform/linux/unique_fd.h"

// The guard's executable, put into the program at build time (see the assembly file the build generates).
extern "C" const std::byte orv_tree_guard_image[];
extern "C" const std::byte orv_tree_guard_image_end[];

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// An in-memory file that may be executed, where the kernel tells the two kinds apart (older kernels refuse
// the flag, and every memfd may be executed there).
#ifndef MFD_EXEC
constexpr unsigned kMemfdExec = 0x0010U;
#else
constexpr unsigned kMemfdExec = MFD_EXEC;
#endif

constexpr std::string_view kMemoryName = "orvantelix-tree-guard";

std::atomic<bool> g_own_guard{false};

Result<UniqueFd> make_memfd() {
  const unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  UniqueFd fd(::memfd_create(kMemoryName.data(), flags | kMemfdExec));
  if (!fd && errno == EINVAL) fd.reset(::memfd_create(kMemoryName.data(), flags));
  if (!fd) return os_error("memfd_create", kMemoryName);
  return fd;
}

// Runs the guard from `fd` without a child: it must end at once with its status for bad arguments.
Result<void> try_start(int fd) {
  ChildPlan plan({}, std::string(kMemoryName), {std::string(kTreeGuardMode)}, {});
  plan.program_fd = fd;
  const ChildStart started = start_child(plan);
  if (!started.ok()) return Err{"start: " + errno_text(started.error)};
  int raw = 0;
  while (::waitpid(started.pid, &raw, 0) < 0) {
    if (errno != EINTR) return Err{"start: " + errno_text(errno)};
  }
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != kTreeGuardBadArguments)
    return Err{"start: the guard ended with status " + std::to_string(raw)};
  return {};
}

std::string shown_path(const fs::path& path) {
  // The program's own executable is named by its file, not by the link it is started through.
  std::error_code ec;
  fs::path shown = fs::read_symlink(path, ec);
  return (ec || path != "/proc/self/exe") ? path.string() : shown.string();
}

}  // namespace

std::span<const std::byte> built_in_tree_guard_image() { return {orv_tree_guard_image, orv_tree_guard_image_end}; }

Result<int> make_in_memory_tree_guard(std::span<const std::byte> image) {
  if (image.empty()) return Err{"the program carries no guard"};
  auto fd = make_memfd();
  if (!fd) return Err{fd.error()};
  if (!write_all(fd->get(), {reinterpret_cast<const char*>(image.data()), image.size()}))
    return os_error("write", kMemoryName);
  if (::fcntl(fd->get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return os_error("seal", kMemoryName);
  // Run through a read-only descriptor: a kernel may refuse to run a file that is open for writing.
  const std::string self = "/proc/self/fd/" + std::to_string(fd->get());
  if (UniqueFd read_only(::open(self.c_str(), O_RDONLY | O_CLOEXEC)); read_only) *fd = std::move(read_only);
  if (auto started = try_start(fd->get()); !started) return Err{started.error()};
  return fd->release();
}

Result<int> built_in_tree_guard() {
  // Made once and kept open for the whole run: every guarded start runs the same file.
  static const Result<int> guard = make_in_memory_tree_guard(built_in_tree_guard_image());
  return guard;
}

std::string TreeGuardProgram::description() const {
  constexpr std::string_view kHow = " (child subreaper; no user cgroup)";
  if (memory >= 0)
    return "built-in guard process of " + shown_path("/proc/self/exe") + ", run from memory" + std::string(kHow);
  return "guard process " + shown_path(file) + " " + std::string(kTreeGuardMode) + std::string(kHow);
}

std::unique_ptr<ChildPlan> TreeGuardProgram::plan(const std::vector<std::string>& args,
                                                  std::vector<std::string> environment) const {
  auto out = memory >= 0 ? std::make_unique<ChildPlan>(std::vector<std::string>{}, std::string(kMemoryName), args,
                                                       std::move(environment))
                         : std::make_unique<ChildPlan>(std::vector<std::string>{file.string()}, file.string(), args,
                                                       std::move(environment));
  out->program_fd = memory;
  out->blocked_signals = tree_guard_signals();
  return out;
}

TreeGuardSources program_tree_guard_sources() {
  TreeGuardSources sources;
  sources.own_executable = []() -> std::optional<fs::path> {
    if (!g_own_guard.load()) return std::nullopt;
    // The executable that runs, even once an update has replaced or removed its file.
    return fs::path("/proc/self/exe");
  };
  return sources;
}

std::optional<TreeGuardProgram> usable_tree_guard(std::optional<fs::path> given, const TreeGuardSources& sources) {
  TreeGuardProgram guard;
  if (given) {
    if (::access(given->c_str(), X_OK) != 0) return std::nullopt;
    guard.file = std::move(*given);
    return guard;
  }
  auto memory = sources.in_memory ? sources.in_memory() : Result<int>(Err{"none built in"});
  if (memory) {
    guard.memory = *memory;
    return guard;
  }
  auto own = sources.own_executable ? sources.own_executable() : std::nullopt;
  if (!own || ::access(own->c_str(), X_OK) != 0) return std::nullopt;
  guard.file = std::move(*own);
  guard.problem = "the built-in guard cannot run from memory (" + memory.error() + ")";
  return guard;
}

void offer_own_tree_guard() { g_own_guard.store(true); }

}  // namespace orv::platform::linux_os
