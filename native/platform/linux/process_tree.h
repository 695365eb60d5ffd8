// Reading the process tree from procfs: parents, descendants, children and the members of a session.
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace orv::platform::linux_os {

struct ProcessEntry {
  char state = 0;  // 'Z' for a zombie
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
};

// Every process procfs shows.
std::map<pid_t, ProcessEntry> process_table();

// The processes (of those whose environment may be read) started with `entry` ("NAME=value") in their
// environment.
std::set<pid_t> processes_with_environment_entry(std::string_view entry);

// Every process below `root`, at any depth.
std::set<pid_t> descendants_of(pid_t root);

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent);

// The children of the calling thread, all of this process's in a single-threaded one: read from the
// thread's own list, without a walk over every process, where procfs has it.
std::vector<pid_t> own_children();

// The process groups that have a living (not zombie) member in the session `sid`.
std::set<pid_t> session_groups(pid_t sid);

}  // namespace orv::platform::linux_os
