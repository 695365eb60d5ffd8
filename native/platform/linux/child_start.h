// Starting a child program: the one spawn of the Linux code, for the engine, its set-up runs, the terminal
// shells and the tree guard's child. Nothing of this process is copied: the child is a clone that shares its
// memory while the calling thread waits, as posix_spawn makes it, and runs nothing but raw system calls on a
// stack of its own until it execs the program (or fails to, which it reports through the shared memory).
#pragma once

#include <sys/types.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform::linux_os {

// Where a start failed.
enum class ChildStage { Started, Spawn, Setup, WorkingFolder, Exec };

struct ChildStart {
  pid_t pid = -1;                          // the running child
  ChildStage stage = ChildStage::Started;  // otherwise where it failed; a child that failed has been reaped
  int error = 0;                           // errno of the failure
  bool ok() const { return stage == ChildStage::Started; }
};

// Everything the child needs.
class ChildPlan {
 public:
  // `candidates` are the paths tried in turn (see exec_candidates); argv[0] is `arg0`.
  ChildPlan(std::vector<std::string> candidates, std::string arg0, const std::vector<std::string>& args,
            std::vector<std::string> environment);
  ChildPlan(const ChildPlan&) = delete;
  ChildPlan& operator=(const ChildPlan&) = delete;

  std::string cwd;  // empty: the parent's
  // What the child gets as 0, 1 and 2 (-1: none, the slot stays as inherited); each is above 2 here.
  std::array<int, 3> stdio{-1, -1, -1};
  // The child leads a process group of its own.
  bool own_group = false;
  // The child leads a new session whose controlling terminal is stdio[0].
  bool own_session = false;
  // The child is killed when the spawning thread ends (PR_SET_PDEATHSIG): spawn from a long-lived thread.
  bool die_with_parent = false;
  // Handed to the program as descriptor 3 (-1: none), for a channel between parent and child.
  int pass_fd = -1;
  // Signals the program starts with blocked (none by default).
  std::vector<int> blocked_signals;
  // The program to run as an open file (an in-memory one), instead of the candidates (-1: none).
  int program_fd = -1;

 private:
  friend ChildStart start_child(const ChildPlan& plan);
  std::vector<std::string> candidates_;
  std::vector<std::string> argv_;
  std::vector<std::string> envp_;
};

// Starts the child: signals back to their defaults (also those glibc keeps for itself) and none blocked but
// the plan's blocked_signals,
// every descriptor above 2 (above 3 with `pass_fd`) closed, then the program_fd run, or else the candidates
// tried as execvp does (a missing one moves on, a refused one is remembered). Returns once the program runs or
// has failed to.
ChildStart start_child(const ChildPlan& plan);

// The paths execvp would try for `program` along the colon-separated `search_path` (an empty entry is the
// current folder); a name with a "/" is the only candidate.
std::vector<std::string> exec_candidates(const std::string& program, std::string_view search_path);

// The environment of this process as "NAME=value" texts.
std::vector<std::string> current_environment();

}  // namespace orv::platform::linux_os
