// Running the program and its test harness as child processes, each with its own virtual display and its own
// folders, and reading what they print.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orv::test {

using namespace std::chrono_literals;

using orv::testing::read_file;
using orv::testing::TempDir;

// An X server of its own (Xvfb picks a free display number).
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }  // ":N"

 private:
  int pid_ = -1;
  std::string name_;
};

// A light window manager on a display, for what only a window manager does: maximizing, minimizing,
// placing windows. Started and ended with the object.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  int pid_ = -1;
};

// The folders a run of the program uses: home, XDG folders, the runtime folder (where the running copy is
// found by later launches) and the temporary folder.
struct UserFolders {
  explicit UserFolders(const std::filesystem::path& root);
  std::filesystem::path home, data, config, cache, runtime, temp;
  std::filesystem::path startup_log() const { return temp / "Orvantelix-startup.log"; }
  std::map<std::string, std::string> env() const;
};

class Child {
 public:
  // `env` is laid over this process's environment; an empty value removes the variable.
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::filesystem::path& stderr_file);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void send(const std::string& line);
  // The next line of standard output that starts with the prefix; every line read is kept in lines().
  std::optional<std::string> wait_for(const std::string& prefix, std::chrono::milliseconds timeout = 60s);
  const std::vector<std::string>& lines() const { return lines_; }
  // Waits for the end (killing the child after the timeout); the exit code, or 128 + signal.
  int wait(std::chrono::milliseconds timeout = 60s);
  bool running();
  int pid() const { return pid_; }

 private:
  bool read_some(std::chrono::milliseconds timeout);

  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::size_t scanned_ = 0;
  std::optional<int> status_;
};

// A web server on 127.0.0.1 (a free port) that answers every GET with the same page and remembers the paths
// asked for. Stands in for the remote pages shown in windows of their own.
class LocalPageServer {
 public:
  explicit LocalPageServer(std::string page);
  ~LocalPageServer();
  LocalPageServer(const LocalPageServer&) = delete;
  LocalPageServer& operator=(const LocalPageServer&) = delete;
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> paths();

 private:
  void serve();
  std::string page_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

// Runs a short command to its end and returns its standard output.
std::string capture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

std::vector<std::string> read_lines(const std::filesystem::path& file);

// A top-level window of the program on a display: its X id, its size ("WxH") and whether it is shown.
struct XWindow {
  std::string id;
  std::string size;
  bool mapped = false;
};

// The top-level windows titled "Orvantelix" on the display, with their size and map state.
std::vector<XWindow> program_windows(const std::string& display);

void poll_pause();  // a short wait between two looks

// Polls until the condition holds or the time is up.
template <class F>
bool eventually(F condition, std::chrono::milliseconds timeout = 60s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    poll_pause();
  }
}

inline const char* const kTestPages = ORV_SOURCE_DIR "/tests/native/display/pages";

struct HarnessOptions {
  bool window_manager = false;         // a window manager runs on the display before the program starts
  std::vector<std::string> arguments;  // more arguments of the harness
};

// Where a window is on the screen, as the harness reports it.
struct Frame {
  std::string native_id;
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// One run of the test harness (the application with the test pages) on a display of its own.
class Harness {
 public:
  Harness(const UserFolders& folders, const std::filesystem::path& err, const HarnessOptions& options = {});
  Child& child() { return *child_; }
  std::string errors() const { return read_file(err_); }
  bool ready() { return child_->wait_for("ready").has_value(); }
  const std::string& display() const { return display_.name(); }

  // The arguments of the next report of that kind from the pages; null when none came.
  nlohmann::json report(const std::string& kind, std::chrono::milliseconds timeout = 60s);
  // The value of an expression in a window's page; null when it failed.
  nlohmann::json probe(const std::string& label, const std::string& script);
  // Waits until the window shows its own page, loaded (not the blank one before it).
  bool own_page_loaded(const std::string& label);
  // The window's frame on the screen; nothing when it has none.
  std::optional<Frame> frame(const std::string& label);
  // Runs xdotool on the display with the arguments.
  void xdotool(const std::vector<std::string>& arguments);

 private:
  std::filesystem::path err_;
  VirtualDisplay display_;
  std::optional<WindowManager> window_manager_;
  std::optional<Child> child_;
};

}  // namespace orv::test
