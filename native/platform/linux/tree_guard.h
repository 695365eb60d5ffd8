// The process tree guard: a small process between the program and a child whose whole tree must end with
// the program, however the program ends. It starts the child, takes in every orphaned descendant (child
// subreaper) and, when the program dies (parent-death signal, hang-up of its channel), asks it to (a
// termination signal or a byte on the channel) or the child itself ends, kills every descendant it holds
// with SIGKILL and exits with the child's own status.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform::linux_os {

// The guard's first argument. The guard is built into the program (see built_in_tree_guard.h); the program's own
// executable also runs as the guard when started with it.
inline constexpr std::string_view kTreeGuardMode = "--tree-guard";

// The guard's exit status when its arguments name no child to start.
inline constexpr int kTreeGuardBadArguments = 125;

// What the guard writes on its channel (descriptor 3) once the child has started or failed to.
struct TreeGuardReport {
  int stage = 0;  // a ChildStage
  int error = 0;  // errno of a failure
  int pid = -1;   // the running child
};

// How the guard starts its child.
struct TreeGuardMode {
  // The program's process id: the guard ends the tree on its parent-death signal, so it must be spawned from
  // a thread that lives as long as the program. 0: only the channel's hang-up tells it.
  int parent = 0;
  // The child leads a new session whose controlling terminal is the guard's standard input (a terminal
  // shell); the guard then lets go of the terminal.
  bool own_session = false;
};

// The guard's arguments after its own name: kTreeGuardMode, the mode, then the child as start_child takes it
// (the candidate paths, then argv[0] and the arguments).
std::vector<std::string> tree_guard_args(TreeGuardMode mode, const std::vector<std::string>& candidates,
                                         const std::string& arg0, const std::vector<std::string>& args);

// The signals the guard reads instead of taking their default actions. It must start with them blocked: run
// from the program's executable it loads the web engine, whose libraries start a thread before main, and a
// termination signal that thread took would end the guard before it has ended the tree.
std::vector<int> tree_guard_signals();

// Whether the program was started as a guard; its main then runs run_tree_guard before anything else.
bool is_tree_guard_run(int argc, char** argv);

// Reads the guard's report from the program's end of the channel; nothing when the guard died or stayed
// silent for `limit`.
std::optional<TreeGuardReport> read_tree_guard_report(int channel, std::chrono::milliseconds limit);

// The guard's main, given the program's arguments (argv[1] is kTreeGuardMode). The channel to the program is
// descriptor 3.
int run_tree_guard(int argc, char** argv);

}  // namespace orv::platform::linux_os
