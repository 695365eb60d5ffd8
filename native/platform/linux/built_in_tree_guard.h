// The process tree guard built into the program: a small static executable (no shared library, so it starts in
// about the time of a fork and exec) whose bytes the program's executable carries. It runs from an in-memory
// file made once per run, so it is there whatever is installed beside the program. Where that file cannot be
// made or run, the program's own executable started with kTreeGuardMode is the guard.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "native/base/result.h"
#include "native/platform/linux/child_start.h"

namespace orv::platform::linux_os {

// The guard's executable, as built into the program.
std::span<const std::byte> built_in_tree_guard_image();

// The built-in guard as a sealed in-memory file that runs (tried with one start): made at the first call, then
// the same descriptor for the rest of the run; why not, when it cannot be made or does not run.
Result<int> built_in_tree_guard();

// Makes a sealed, close-on-exec in-memory file of `image` and checks that it runs as the guard (started
// without a child it ends at once, with the guard's status for bad arguments).
Result<int> make_in_memory_tree_guard(std::span<const std::byte> image);

// How a guard is started: from `memory` (the in-memory built-in guard) or else `file` with kTreeGuardMode.
struct TreeGuardProgram {
  int memory = -1;
  std::filesystem::path file;
  // Why the built-in guard does not run from memory; empty when it does or when `file` was asked for.
  std::string problem;

  // What the guard is, for the start-up log.
  std::string description() const;
  // The plan that starts the guard with `args` (see tree_guard_args), its signals blocked from the start.
  std::unique_ptr<ChildPlan> plan(const std::vector<std::string>& args, std::vector<std::string> environment) const;
};

// Where the built-in guard and the fallback come from (a seam: the program's defaults are below).
struct TreeGuardSources {
  std::function<Result<int>()> in_memory = built_in_tree_guard;
  // The program's executable, when the running program has said it can be the guard (offer_own_tree_guard).
  std::function<std::optional<std::filesystem::path>()> own_executable;
};

// The program's own sources: the built-in guard, then the running executable once it has been offered.
TreeGuardSources program_tree_guard_sources();

// The guard to use: `given` (a program that runs as the guard when started with kTreeGuardMode) when set;
// else the built-in guard from memory, and when that fails the own executable (with the problem). Nothing
// when none can run.
std::optional<TreeGuardProgram> usable_tree_guard(std::optional<std::filesystem::path> given,
                                                  const TreeGuardSources& sources = program_tree_guard_sources());

// The running program runs as the guard when started with kTreeGuardMode (see is_tree_guard_run): its own
// executable is the guard when the built-in one cannot run from memory.
void offer_own_tree_guard();

}  // namespace orv::platform::linux_os
