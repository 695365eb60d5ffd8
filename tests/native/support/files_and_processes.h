// Helpers for tests that run real child processes, with the temporary folder they work in.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace orv::testing {

namespace fs = std::filesystem;

// Copies the Python modules of `from` into `to` (made if missing): the engine stand-in as a loose engine
// beside the program, whatever modules it is made of.
inline void copy_python_modules(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from))
    if (entry.is_regular_file() && entry.path().extension() == ".py")
      fs::copy_file(entry.path(), to / entry.path().filename());
}

// Waits until a file holds a positive number (a process id a fake wrote).
inline int wait_for_pid_file(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    int pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Running and not a zombie, as procfs shows it.
inline bool process_alive(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// The parent's process id as procfs shows it; 0 when the process is gone.
inline int process_parent(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  int ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

inline bool process_gone_within(int pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!process_alive(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !process_alive(pid);
}

}  // namespace orv::testing
