/*
 * Answers questions about parents, groups, sessions and environments by reading procfs. Most
 * queries filter one fresh table of all processes; the environment search and the list of own
 * children read other procfs files. Nothing is cached, and the entries are read one after another
 * while processes come and go, so a result is a picture that may already be out of date. Processes
 * that vanish or cannot be read are left out, and an unreadable /proc gives an empty result rather
 * than an error.
 */
#include "native/platform/linux/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {

std::map<pid_t, ProcessEntry> process_table() {
  std::map<pid_t, ProcessEntry> table;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return table;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Keeps only names that are numbers throughout: "42" passes, while "self" and "meminfo" do
    // not.
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The process may have ended since its folder was listed.
    if (!fd) continue;
    std::array<char, 1024> buf{};
    // One byte is held back so that the zero-filled buffer stays terminated for sscanf.
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size() - 1);
    if (n <= 0) continue;
    // "pid (comm) state ppid pgrp session ...": comm may hold spaces and parentheses, so parse after the
    // last ')'.
    const std::string_view stat(buf.data(), static_cast<std::size_t>(n));
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) continue;
    ProcessEntry e;
    // For "42 (a) b) S 1 42 40 ..." parsing starts after the second parenthesis and gives state S,
    // parent 1, group 42 and session 40. An entry with fewer than four fields is dropped.
    if (std::sscanf(stat.data() + close + 1, " %c %d %d %d", &e.state, &e.parent, &e.group, &e.session) == 4)
      table[static_cast<pid_t>(pid)] = e;
  }
  ::closedir(dir);
  return table;
}

std::set<pid_t> processes_with_environment_entry(std::string_view entry) {
  std::set<pid_t> found;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return found;
  std::string environment;
  std::array<char, 8192> buf{};
  while (const dirent* item = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    if (end == item->d_name || *end != '\0' || pid <= 0) continue;
    const std::string path = std::string("/proc/") + item->d_name + "/environ";
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) continue;
    environment.clear();
    for (ssize_t n; (n = ::read(fd.get(), buf.data(), buf.size())) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        // After a read error, the part gathered so far is still searched.
        break;
      }
      environment.append(buf.data(), static_cast<std::size_t>(n));
    }
    // Entries end with a NUL each: a match must be a whole one.
    for (std::size_t at = 0; at < environment.size();) {
      const std::size_t next = environment.find('\0', at);
      const std::size_t stop = next == std::string::npos ? environment.size() : next;
      // Compares whole entries: looking for "A=1" matches neither "A=12" nor "BA=1".
      if (std::string_view(environment).substr(at, stop - at) == entry) {
        found.insert(static_cast<pid_t>(pid));
        break;
      }
      at = stop + 1;
    }
  }
  ::closedir(dir);
  return found;
}

// Walks breadth first over a single table, so procfs is read once however deep the tree is. The
// root itself is not added as a starting point.
std::set<pid_t> descendants_of(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, e] : process_table()) children.emplace(e.parent, pid);
  std::set<pid_t> found;
  std::deque<pid_t> queue{root};
  while (!queue.empty()) {
    const pid_t p = queue.front();
    queue.pop_front();
    auto [lo, hi] = children.equal_range(p);
    for (auto it = lo; it != hi; ++it)
      if (found.insert(it->second).second) queue.push_back(it->second);
  }
  return found;
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& [pid, e] : process_table())
    if (e.parent == parent) out.push_back(pid);
  return out;
}

std::vector<pid_t> own_children() {
  UniqueFd fd(::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC));
  if (!fd) return children_of(::getpid());
  std::string text;
  std::array<char, 4096> buf{};
  for (ssize_t n; (n = ::read(fd.get(), buf.data(), buf.size())) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      // A partly read list is discarded in favour of the full walk, which looks at the whole
      // process instead of the calling thread.
      return children_of(::getpid());
    }
    text.append(buf.data(), static_cast<std::size_t>(n));
  }
  // "pid pid ... "
  std::vector<pid_t> out;
  const char* at = text.c_str();
  for (;;) {
    char* end = nullptr;
    const long pid = std::strtol(at, &end, 10);
    // strtol skips the blanks between numbers and leaves its end at the start when none is left,
    // which finishes the list.
    if (end == at) break;
    if (pid > 0) out.push_back(static_cast<pid_t>(pid));
    at = end;
  }
  return out;
}

// Several members of one group give a single entry. Zombies do not count, so a group whose members
// have all ended but are not yet reaped is not reported as living.
std::set<pid_t> session_groups(pid_t sid) {
  std::set<pid_t> out;
  for (const auto& [pid, e] : process_table())
    if (e.session == sid && e.group > 1 && e.state != 'Z') out.insert(e.group);
  return out;
}

}  // namespace orv::platform::linux_os
