// The process tree guard: a small process between the program and a child whose whole tree must end with
// the program, however the program ends. It starts the child, takes in every orphaned descendant (child
// subreaper) and, when the program dies (parent-death signal, hang-up of its channel), asks it to (a
// termination signal or a byte on the channel) or the child itself ends, kills every descendant it holds
// with SIGKILL and exits with the child's own status.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform::linux_os {

// The guard is the program's own executable started with this as its first argument, so it is always there.
inline constexpr std::string_view kTreeGuardMode = "--tree-guard";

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

// The signals the guard reads instead of taking their default actions. It must start with them blocked: the
// program's executable loads the web engine, whose libraries start a thread before main, and a termination
// signal that thread took would end the guard before it has ended the tree.
std::vector<int> tree_guard_signals();

// The guard to use: `given` (a program that runs as the guard when started with kTreeGuardMode), else the
// running program's own executable when it has said it can be the guard; nothing when it is not an executable.
std::optional<std::filesystem::path> usable_tree_guard(std::optional<std::filesystem::path> given);

// The running program runs as the guard when started with kTreeGuardMode (see is_tree_guard_run): guards
// default to its own executable from now on.
void offer_own_tree_guard();

// Whether the program was started as a guard; its main then runs run_tree_guard before anything else.
bool is_tree_guard_run(int argc, char** argv);

// Reads the guard's report from the program's end of the channel; nothing when the guard died or stayed
// silent for `limit`.
std::optional<TreeGuardReport> read_tree_guard_report(int channel, std::chrono::milliseconds limit);

// The guard's main, given the program's arguments (argv[1] is kTreeGuardMode). The channel to the program is
// descriptor 3.
int run_tree_guard(int argc, char** argv);

}  // namespace orv::platform::linux_os
