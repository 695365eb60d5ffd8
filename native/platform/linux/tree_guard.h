// The process tree guard: a small process between the program and a child whose whole tree must end with
// the program, however the program ends. It starts the child, takes in every orphaned descendant (child
// subreaper) and, when the program dies (parent-death signal, hang-up of its channel), asks it to (a
// termination signal or a byte on the channel) or the child itself ends, kills every descendant it holds
// with SIGKILL and exits with the child's own status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::platform::linux_os {

// The guard's program, built beside the program's executable.
inline constexpr std::string_view kTreeGuardProgram = "orvantelix-tree-guard";

// What the guard writes on its channel (descriptor 3) once the child has started or failed to.
struct TreeGuardReport {
  int stage = 0;  // a ChildStage
  int error = 0;  // errno of a failure
  int pid = -1;   // the running child
};

// The guard's arguments after its own name: the program's process id, then the child as start_child takes
// it (the candidate paths, then argv[0] and the arguments).
std::vector<std::string> tree_guard_args(int parent, const std::vector<std::string>& candidates,
                                         const std::string& arg0, const std::vector<std::string>& args);

// The guard's main. The channel to the program is descriptor 3.
int run_tree_guard(int argc, char** argv);

}  // namespace orv::platform::linux_os
