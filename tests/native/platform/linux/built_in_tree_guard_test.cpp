#include "native/platform/linux/built_in_tree_guard.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "native/platform/linux/guarded_spawning.h"
#include "support/files_and_processes.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// The program headers of an ELF64 image.
std::vector<Elf64_Phdr> program_headers(std::span<const std::byte> image) {
  Elf64_Ehdr header{};
  if (image.size() < sizeof header) return {};
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
  std::vector<Elf64_Phdr> out(header.e_phnum);
  if (header.e_phoff + out.size() * sizeof(Elf64_Phdr) > image.size()) return {};
  std::memcpy(out.data(), image.data() + header.e_phoff, out.size() * sizeof(Elf64_Phdr));
  return out;
}

// Started without an interpreter or shared libraries: only the kernel's exec stands between the fork and the
// guard's main.
TEST(BuiltInTreeGuard, IsAStaticExecutableWithoutLibraries) {
  const auto headers = program_headers(built_in_tree_guard_image());
  ASSERT_FALSE(headers.empty()) << "no ELF64 executable built in";
  for (const Elf64_Phdr& h : headers) {
    EXPECT_NE(h.p_type, static_cast<Elf64_Word>(PT_INTERP));
    EXPECT_NE(h.p_type, static_cast<Elf64_Word>(PT_DYNAMIC));
  }
}

TEST(BuiltInTreeGuard, RunsFromOneSealedInMemoryFileForTheWholeRun) {
  const auto first = built_in_tree_guard();
  ASSERT_TRUE(first) << first.error();
  const auto second = built_in_tree_guard();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, *second);
  const int seals = ::fcntl(*first, F_GET_SEALS);
  EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL),
            F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  EXPECT_FALSE(make_in_memory_tree_guard({}));
}

std::string executable_of(int pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// However the guard runs, from memory or (where the in-memory file cannot be made) as the program's own
// executable in guard mode, it is the child's parent and takes along a descendant that left the child's group
// and session when the program lets go of the child.
TEST(BuiltInTreeGuard, GuardsFromMemoryElseFromTheProgramsOwnExecutable) {
  struct Way {
    const char* name;
    TreeGuardSources sources;
    std::string expected_executable;
    bool problem;
  };
  const Way ways[] = {
      {"from memory", {.in_memory = built_in_tree_guard, .own_executable = {}}, "/memfd:orvantelix-tree-guard", false},
      {"memfd unavailable",
       {.in_memory = [] { return Result<int>(Err{"memfd_create orvantelix-tree-guard: Function not implemented"}); },
        .own_executable = [] { return std::optional<fs::path>(ORV_TREE_GUARD); }},
       fs::canonical(ORV_TREE_GUARD).string(),
       true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    auto guard = usable_tree_guard(std::nullopt, way.sources);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->problem.empty(), !way.problem) << guard->problem;
    auto spawner = make_guarded_process_spawner(std::nullopt, guard);
    EXPECT_EQ(spawner->tree_guard_problem(), guard->problem);

    SpawnSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "setsid sleep 300 & echo $! > escaped.pid; exec sleep 300"};
    spec.working_dir = dir.path();
    spec.guard_tree = true;
    auto child = spawner->spawn(spec);
    ASSERT_TRUE(child) << child.error();
    const int escaped = testing::wait_for_pid_file(dir.path() / "escaped.pid");
    ASSERT_GT(escaped, 0);
    const int guard_pid = testing::process_parent((*child)->pid());
    EXPECT_TRUE(executable_of(guard_pid).starts_with(way.expected_executable)) << executable_of(guard_pid);
    EXPECT_EQ(testing::process_parent(guard_pid), ::getpid());

    child->reset();  // the channel closes, as when the program dies
    EXPECT_TRUE(testing::process_gone_within(escaped, 5s));
    if (testing::process_alive(escaped)) ::kill(escaped, SIGKILL);
  }
}

// Without an in-memory guard or an executable that can be the guard, there is no guard: the caller logs it.
TEST(BuiltInTreeGuard, NoneWhenNeitherWayRuns) {
  TreeGuardSources nothing{.in_memory = [] { return Result<int>(Err{"no memory"}); }, .own_executable = {}};
  EXPECT_FALSE(usable_tree_guard(std::nullopt, nothing));
  EXPECT_FALSE(usable_tree_guard(fs::path("/nonexistent"), nothing));
}

}  // namespace
}  // namespace orv::platform::linux_os
