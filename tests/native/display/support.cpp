/*
 * Starts programs with posix_spawnp and talks to them through pipes, so that tests can steer a
 * real process and read its output. All launches go through one helper that merges the
 * environment, and each owner of a process ends and reaps it in its destructor. Harness builds on
 * this: it starts a display, then perhaps a window manager, then the child, and turns commands
 * written to the child's input into answers parsed from its output. Output is searched forward
 * only, so callers must wait for lines in the order they are printed.
 */
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orv::test {
namespace fs = std::filesystem;

namespace {

// Builds the child's environment as "NAME=value" texts: a copy of this process's variables, with
// the overrides applied on top. An override such as {"DISPLAY", ""} erases the name instead of
// setting it to nothing.
std::vector<std::string> merged_env(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Splitting at the first equals sign keeps later ones in the value: "A=b=c" becomes A with
    // "b=c".
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) {
    if (v.empty())
      env.erase(k);
    else
      env[k] = v;
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// Gives the null-terminated pointer array that the spawn call expects. The pointers lead into the
// given strings, so those must stay alive and unchanged until the call is over.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

int spawn(const std::vector<std::string>& argv_in, const std::map<std::string, std::string>& env_in,
          posix_spawn_file_actions_t* actions) {
  auto argv = argv_in;
  auto env = merged_env(env_in);
  auto argp = pointers(argv);
  auto envp = pointers(env);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so the message is built from that result and not
  // from errno.
  if (int err = posix_spawnp(&pid, argp[0], actions, nullptr, argp.data(), envp.data()); err != 0)
    throw std::runtime_error("spawn " + argv_in[0] + ": " + std::strerror(err));
  return pid;
}

// An exit code of 3 stays 3, and death by SIGKILL, signal 9, becomes 137, as a shell reports it.
int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

void poll_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Xvfb chooses the display number and writes it to the descriptor given with -displayfd. The pipe
// is therefore made without close-on-exec: the server must inherit the write end under the same
// number.
VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = spawn(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The number arrives as text ended by a newline, so "99" gives ":99". The parent has closed its
  // own write end, so a server that dies ends the read at once instead of after the ten-second
  // limit.
  while (::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // The check matters because a kill with process id -1 would address every process the caller may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

WindowManager::WindowManager(const std::string& display) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = spawn({"openbox", "--sm-disable"}, {{"DISPLAY", display}}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // Ready once it has announced itself on the root window.
  const bool up = eventually(
      [&] {
        // The property is looked up afresh each round. Until the window manager has set it, xprop
        // prints no window id, so the text is missing.
        const std::string check = capture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", display}});
        return check.find("window id") != std::string::npos;
      },
      20s);
  if (!up) throw std::runtime_error("the window manager did not start");
}

WindowManager::~WindowManager() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

UserFolders::UserFolders(const fs::path& root)
    : home(root / "home"),
      data(root / "data"),
      config(root / "config"),
      cache(root / "cache"),
      runtime(root / "run"),
      temp(root / "tmp") {
  for (const auto& p : {home, data, config, cache, runtime, temp}) fs::create_directories(p);
  // A runtime folder has to be open to its owner alone, so the permissions are replaced whatever
  // the umask left.
  fs::permissions(runtime, fs::perms::owner_all);
}

// The empty entries remove variables inherited from the test's environment; without
// WAYLAND_DISPLAY the run does not pick up a Wayland session. DISPLAY is left to the caller.
std::map<std::string, std::string> UserFolders::env() const {
  return {{"HOME", home.string()},
          {"XDG_DATA_HOME", data.string()},
          {"XDG_CONFIG_HOME", config.string()},
          {"XDG_CACHE_HOME", cache.string()},
          {"XDG_RUNTIME_DIR", runtime.string()},
          {"TMPDIR", temp.string()},
          {"NO_AT_BRIDGE", "1"},
          {"WAYLAND_DISPLAY", ""},
          {"ORVANTELIX_DEV_URL", ""}};
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& stderr_file) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other children. A stray copy of the write end would keep
  // this child from seeing the end of its input when it is closed here. The copies made on
  // descriptors 0 and 1 do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_ = spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // Only the parent's ends remain. Reading is non-blocking, and SIGPIPE is ignored for the whole
  // test process, so writing to a child that has gone returns an error instead of ending the
  // tests.
  in_ = in[1];
  out_ = out[0];
  ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);
}

Child::~Child() {
  if (in_ >= 0) ::close(in_);
  // A known status means the process has been reaped and its id may belong to another one, so it
  // must not be signalled.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) ::close(out_);
}

// A write may take only part of the text, hence the loop. When the child has gone or its input is
// closed the line is dropped silently, and the caller notices by the missing answer.
void Child::send(const std::string& line) {
  std::string text = line + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(in_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// True means that bytes came, not that a line is complete. False covers a timeout, the end of the
// output and an error alike, so callers check separately whether the child still runs.
bool Child::read_some(std::chrono::milliseconds timeout) {
  pollfd p{out_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char chunk[65536];
  ssize_t n = ::read(out_, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  // Whole lines move to the list and the rest waits for more: "ready\nrep" adds "ready" and keeps
  // "rep".
  for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
    lines_.push_back(buffer_.substr(0, nl));
    buffer_.erase(0, nl + 1);
  }
  return true;
}

// The scan position outlives the call, so one line answers at most one wait, and lines passed over
// while looking for one prefix are not offered to a later wait.
std::optional<std::string> Child::wait_for(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    for (; scanned_ < lines_.size(); ++scanned_)
      if (lines_[scanned_].starts_with(prefix)) return lines_[scanned_++];
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // A child can end with output still in the pipe, so its end alone does not settle the search:
    // the rest is read and scanned once more.
    if (!read_some(left) && !running()) {
      // Drain what the child left behind.
      while (read_some(std::chrono::milliseconds(0))) {
      }
      for (; scanned_ < lines_.size(); ++scanned_)
        if (lines_[scanned_].starts_with(prefix)) return lines_[scanned_++];
      return std::nullopt;
    }
  }
}

// The status can be collected only once, because waitpid reaps the process. It is therefore
// stored, and later calls answer from it.
bool Child::running() {
  if (status_) return false;
  int status;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = decode(status);
    return false;
  }
  return true;
}

int Child::wait(std::chrono::milliseconds timeout) {
  // Closing the input lets a child that reads to the end of it finish. Nothing can be sent after
  // this.
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    // Reading while waiting keeps the child from blocking on a full pipe, and its 20 ms limit
    // paces the loop.
    read_some(std::chrono::milliseconds(20));
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid_, SIGKILL);
      int status;
      ::waitpid(pid_, &status, 0);
      status_ = decode(status);
    }
  }
  // Takes in what was written just before the end, so that the list of lines is complete for the
  // caller.
  while (read_some(std::chrono::milliseconds(0))) {
  }
  return *status_;
}

LocalPageServer::LocalPageServer(std::string page) : page_(std::move(page)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is still zero, so the system picks a free one at bind, and getsockname
  // then writes the chosen port back into the address.
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("page server");
  port_ = ntohs(address.sin_port);
  // The thread starts last because it uses the listener at once.
  thread_ = std::thread([this] { serve(); });
}

LocalPageServer::~LocalPageServer() {
  ::shutdown(listener_, SHUT_RDWR);
  // Shutting down the listener makes the blocked accept fail, which ends the thread. Closing waits
  // for the join, so the thread cannot accept on a reused descriptor number.
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> LocalPageServer::paths() {
  // The server thread may be adding a path at this moment, so the caller gets a copy made under
  // the lock.
  std::lock_guard lock(mutex_);
  return paths_;
}

void LocalPageServer::serve() {
  while (true) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    std::string request;
    char chunk[4096];
    // The headers end with an empty line and may arrive in pieces. A client silent for five
    // seconds is answered anyway, so it cannot hold up the single serving thread for good.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{connection, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request.append(chunk, static_cast<std::size_t>(n));
    }
    // The path lies between the first two spaces: "GET /login?x=1 HTTP/1.1" gives "/login?x=1",
    // query included. A request without both spaces is answered but not remembered.
    const auto first_space = request.find(' ');
    const auto second_space = request.find(' ', first_space + 1);
    if (first_space != std::string::npos && second_space != std::string::npos) {
      std::lock_guard lock(mutex_);
      paths_.push_back(request.substr(first_space + 1, second_space - first_space - 1));
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page_.size()) +
        "\r\nConnection: close\r\n\r\n" + page_;
    [[maybe_unused]] auto sent = ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(connection);
  }
}

std::string capture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int pid = spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The output is read to its end before the process is reaped; the other way round, a command
  // that fills the pipe would wait for a reader that waits for it. The exit code is dropped, so
  // failure shows only in the text.
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status;
  ::waitpid(pid, &status, 0);
  return text;
}

std::vector<XWindow> program_windows(const std::string& display) {
  // Captures the id and the size from a line such as 0x200003 "Orvantelix": (...) 800x600+0+0,
  // here "0x200003" and "800x600".
  static const std::regex kLine(R"(^\s+(0x[0-9a-f]+) "Orvantelix": \(.*\)\s+([0-9]+x[0-9]+)\+)");
  std::vector<XWindow> windows;
  std::istringstream tree(capture({"xwininfo", "-root", "-children"}, {{"DISPLAY", display}}));
  for (std::string line; std::getline(tree, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) continue;
    // The listing has no map state, so each window is asked for it. One that has closed in between
    // gives no such text and counts as not shown.
    const std::string info = capture({"xwininfo", "-id", m[1]}, {{"DISPLAY", display}});
    windows.push_back({m[1], m[2], info.find("Map State: IsViewable") != std::string::npos});
  }
  return windows;
}

// A file that cannot be opened gives an empty list, the same as an empty file.
std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Harness::Harness(const UserFolders& folders, const fs::path& err, const HarnessOptions& options) : err_(err) {
  // The display member is complete before this body runs, and the child starts last. Destruction
  // runs in reverse, so the child goes before the window manager and the display it uses.
  if (options.window_manager) window_manager_.emplace(display_.name());
  auto env = folders.env();
  env["DISPLAY"] = display_.name();
  std::vector<std::string> argv{ORV_HARNESS, "--pages", kTestPages};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  child_.emplace(argv, env, err);
}

bool Harness::own_page_loaded(const std::string& label) {
  return eventually(
      [&] { return probe(label, "location.protocol + document.readyState") == "orvantelix-app:complete"; });
}

std::optional<Frame> Harness::frame(const std::string& label) {
  child_->send("geometry " + label);
  // The prefix is awaited without its trailing space, so a bare "geometry" line ends the wait at
  // once and yields nothing, instead of running into the timeout.
  auto line = child_->wait_for("geometry");
  if (!line || !line->starts_with("geometry ")) return std::nullopt;
  std::istringstream in(line->substr(9));
  Frame f;
  if (!(in >> f.native_id >> f.x >> f.y >> f.width >> f.height)) return std::nullopt;
  return f;
}

void Harness::xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Returns after xdotool has ended; its output is ignored.
  capture(argv, {{"DISPLAY", display_.name()}});
}

nlohmann::json Harness::report(const std::string& kind, std::chrono::milliseconds timeout) {
  // The trailing space keeps the kind "page" from matching a longer kind such as "pages". What
  // follows it is parsed as JSON, and text that is not JSON throws.
  const std::string prefix = "report " + kind + " ";
  auto line = child_->wait_for(prefix, timeout);
  if (!line) return nullptr;
  return nlohmann::json::parse(line->substr(prefix.size()));
}

// The script travels on the command's line, so it must not contain a line break. A missing answer
// blocks for the default wait, and a polling caller checks its own deadline only between probes.
nlohmann::json Harness::probe(const std::string& label, const std::string& script) {
  child_->send("probe " + label + " " + script);
  auto line = child_->wait_for("probe");
  if (!line || !line->starts_with("probe ")) return nullptr;
  return nlohmann::json::parse(line->substr(6));
}

}  // namespace orv::test
