/*
 * Runs shells in pseudo-consoles: the pages' input is decoded and written under the table lock,
 * while a detached thread for the session reads the output and sends it out as events. Removing a
 * session's entry from the table decides who ends it, so a kill, a shutdown and the output thread
 * can race without ending it twice. A session is listed before its thread starts, and its shell is
 * ended outside the table lock.
 */
#include "native/terminal/ide_terminal_manager.h"

#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "native/base/base64.h"
#include "native/base/text.h"

namespace orv::terminal {
namespace {

namespace fs = std::filesystem;

constexpr platform::ConsoleSize kInitialConsoleSize{24, 80};

Err prefixed(std::string_view prefix, const std::string& cause) { return Err{std::string(prefix) + cause}; }

// Kills the process (a failure is ignored) and reaps it, so no zombie is left behind.
void kill_and_reap(platform::ConsoleChild& child) {
  (void)child.kill();
  (void)child.wait();
}

// A shell started by a spawn that has not been handed to its session yet: killed and reaped when the
// spawn gives up.
class StartedShell {
 public:
  explicit StartedShell(std::unique_ptr<platform::ConsoleChild> child) : child_(std::move(child)) {}
  StartedShell(const StartedShell&) = delete;
  StartedShell& operator=(const StartedShell&) = delete;
  // After release() the pointer is null, so a shell that reached its session is left running.
  ~StartedShell() {
    if (child_) kill_and_reap(*child_);
  }
  std::unique_ptr<platform::ConsoleChild> release() { return std::move(child_); }

 private:
  std::unique_ptr<platform::ConsoleChild> child_;
};

std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::shared_ptr<IdeTerminalManager> IdeTerminalManager::create(TerminalServices services) {
  return std::shared_ptr<IdeTerminalManager>(new IdeTerminalManager(std::move(services)));
}

// The reaper's callback holds its own reference to the event sink, so it needs nothing of the
// manager. The code is null because the callback learns only the id.
IdeTerminalManager::IdeTerminalManager(TerminalServices services)
    : services_(std::move(services)), reaper_([events = services_.events](std::uint64_t id) {
        try {
          events->emit(kTerminalExitEvent, nlohmann::json{{"id", id}, {"code", nullptr}});
        } catch (const std::exception&) {
          // A failed delivery is ignored.
        }
      }) {}

// ---- spawn ------------------------------------------------------------------------------------------------

Result<std::uint64_t> IdeTerminalManager::spawn(const std::optional<std::string>& cwd,
                                                const std::optional<std::string>& shell_id) {
  // Spent whatever happens next: a failed spawn leaves a gap in the ids.
  const std::uint64_t id = next_id.fetch_add(1);
  try {
    return spawn_session(id, cwd, shell_id);
  } catch (const std::exception& e) {
    return prefixed("spawn shell: ", e.what());
  }
}

// Tries the wanted folder, then the home folder, then the program's current folder. The checks
// report through an error code, so a missing path leads to the next choice instead of an
// exception.
fs::path IdeTerminalManager::working_folder(const std::optional<std::string>& cwd) const {
  std::error_code ec;
  const std::string trimmed(base::trim_unicode_whitespace(cwd.value_or("")));
  if (!trimmed.empty() && fs::is_directory(fs::path(trimmed), ec)) return fs::path(trimmed);
  if (services_.profile_folder) {
    std::optional<fs::path> home = services_.profile_folder();
    if (home && !home->empty() && fs::is_directory(*home, ec)) return *home;
  }
  return fs::path(".");
}

Result<std::uint64_t> IdeTerminalManager::spawn_session(std::uint64_t id, const std::optional<std::string>& cwd,
                                                        const std::optional<std::string>& shell_id) {
  fs::path folder = working_folder(cwd);
  auto shell = resolve_terminal_shell(services_.shells, shell_id, services_.environment);
  if (!shell) return Err{shell.error()};
  const platform::ShellCommand command{shell->program, shell->args, std::move(folder)};

  auto console = services_.consoles->open(kInitialConsoleSize);
  if (!console) return prefixed("openpty: ", console.error());
  auto child = (*console)->spawn(command);
  if (!child) return prefixed("spawn shell: ", child.error());
  // From here on each early return kills and reaps the shell, and does so before the console goes,
  // because locals are destroyed in reverse order.
  StartedShell started(std::move(*child));
  auto reader = (*console)->take_reader();
  if (!reader) return prefixed("pty reader: ", reader.error());
  auto writer = (*console)->take_writer();
  if (!writer) return prefixed("pty writer: ", writer.error());

  auto session = std::make_unique<TerminalSession>(std::move(*console), std::move(*writer), started.release());
  // Fetched now, since once listed the session may be taken and destroyed by another thread.
  std::shared_ptr<OutputBacklog> backlog = session->backlog;
  {
    auto table = sessions.lock();
    if (!table) {
      end_session_shell(*session);
      return prefixed("terminal map lock: ", table.error());
    }
    SessionTable& map = **table;
    // Listed before its thread starts: the thread of a shell that exits at once would otherwise
    // find no entry, send no exit event and leave the session listed.
    map.emplace(id, std::move(session));
  }

  // Counted before the start, as a thread that finished first would take the count from 0 to a
  // huge unsigned value.
  running_output_threads_.fetch_add(1);
  try {
    std::thread([self = shared_from_this(), id, r = std::move(*reader), backlog = std::move(backlog)]() mutable {
      self->pump_terminal_output(id, std::move(r), std::move(backlog));
    }).detach();
  } catch (const std::system_error& e) {
    running_output_threads_.fetch_sub(1);
    // No output thread will clean up after this shell, so it is ended here, unless a shutdown has
    // already taken it.
    if (auto listed = take_session(id)) end_session_shell(*listed);
    return prefixed("pty reader: ", e.what());
  }
  return id;
}

// The caller that gets the pointer must end the session. Null means an unknown id, a session
// already taken or an unusable lock.
std::unique_ptr<TerminalSession> IdeTerminalManager::take_session(std::uint64_t id) {
  auto table = sessions.lock();
  if (!table) return nullptr;
  SessionTable& map = **table;
  auto node = map.extract(id);
  return node ? std::move(node.mapped()) : nullptr;
}

// ---- write, resize, kill ----------------------------------------------------------------------------------

// Runs `step` on the listed session while the table lock is held.
template <class Step>
Result<void> IdeTerminalManager::with_listed_session(std::uint64_t id, Step step) {
  // Holding the lock through the step keeps a kill from destroying the session meanwhile, but a
  // slow step holds up all other users of the table. Steps should return their errors: an
  // exception leaving one makes the table lock unusable for good.
  auto table = sessions.lock();
  if (!table) return prefixed("terminal map lock: ", table.error());
  SessionTable& map = **table;
  auto it = map.find(id);
  if (it == map.end()) return Err{"terminal session not found"};
  return step(*it->second);
}

Result<void> IdeTerminalManager::write(std::uint64_t id, std::string_view data_b64) {
  // White space is cut at the ends only: " bHMK " gives "ls" and a line feed, while a space inside
  // is refused before any lock is taken.
  auto data = base::base64_decode(base::trim_unicode_whitespace(data_b64), base::Base64Decoding::Strict);
  if (!data) return prefixed("invalid terminal input (base64): ", data.error());
  try {
    return with_listed_session(id, [&](TerminalSession& session) -> Result<void> {
      auto writer = session.writer.lock();
      if (!writer) return prefixed("terminal writer lock: ", writer.error());
      platform::ConsoleWriter& out = ***writer;
      if (auto w = out.write_all(std::as_bytes(std::span(data->data(), data->size()))); !w) {
        return prefixed("terminal write: ", w.error());
      }
      if (auto f = out.flush(); !f) return prefixed("terminal flush: ", f.error());
      return {};
    });
  } catch (const std::exception& e) {
    return prefixed("terminal write: ", e.what());
  }
}

Result<void> IdeTerminalManager::resize(std::uint64_t id, std::uint16_t rows, std::uint16_t cols) {
  try {
    return with_listed_session(id, [&](TerminalSession& session) -> Result<void> {
      if (auto r = session.console->resize(platform::ConsoleSize{rows, cols}); !r)
        return prefixed("terminal resize: ", r.error());
      return {};
    });
  } catch (const std::exception& e) {
    return prefixed("terminal resize: ", e.what());
  }
}

Result<void> IdeTerminalManager::kill(std::uint64_t id) {
  try {
    std::unique_ptr<TerminalSession> session;
    {
      auto table = sessions.lock();
      if (!table) return prefixed("terminal map lock: ", table.error());
      SessionTable& map = **table;
      auto node = map.extract(id);
      // An unknown or already ended session counts as killed, so a second kill succeeds too.
      if (!node) return {};
      session = std::move(node.mapped());
    }
    // Its output thread reads on to the end at once, so the reaper's sweep never waits for the pages.
    session->backlog->release();
    reaper_.hand_over(id, std::move(session));
    return {};
  } catch (const std::exception& e) {
    return prefixed("terminal kill: ", e.what());
  }
}

std::vector<ShellInfo> IdeTerminalManager::list_shells() const {
  return list_terminal_shells(services_.shells, services_.environment);
}

void IdeTerminalManager::kill_all_sessions() {
  try {
    SessionTable taken;
    {
      auto table = sessions.lock();
      if (!table) return;
      SessionTable& map = **table;
      // Emptied under the lock, so output threads that finish later find no entry and send no exit
      // event.
      taken.swap(map);
    }
    // The sessions end side by side, those the reaper holds too, so the whole shutdown stays within one
    // session's limit.
    std::optional<std::jthread> reaping;
    try {
      reaping.emplace([this] { reaper_.finish(); });
    } catch (const std::system_error&) {
      reaper_.finish();
    }
    std::vector<TerminalSession*> ending;
    for (auto& [id, session] : taken) ending.push_back(session.get());
    end_side_by_side(std::move(ending));
    // Destroying the jthread joins it, so the reaper has finished before the sessions are freed.
    reaping.reset();
    taken.clear();
  } catch (const std::exception&) {
    // Shutdown goes on regardless.
  }
}

// ---- output thread ----------------------------------------------------------------------------------------

void IdeTerminalManager::pump_terminal_output(std::uint64_t id, std::unique_ptr<platform::ConsoleReader> reader,
                                              std::shared_ptr<OutputBacklog> backlog) {
  try {
    std::vector<std::byte> buffer(kTerminalReadSize);
    for (;;) {
      // Waiting before the read leaves the output in the console, which slows the shell. One read
      // can pass the limit: with exactly the limit untaken, up to 8192 bytes more are still read.
      backlog->wait_for_room();
      auto n = reader->read(buffer);
      if (!n || *n == 0) break;  // a read error ends the output like its end does
      // Built in place: the encoded text is moved into the payload, not copied.
      nlohmann::json payload(nlohmann::json::value_t::object);
      payload["id"] = id;
      // A read may end in the middle of a UTF-8 character; base64 carries the raw bytes unchanged,
      // so the pieces can be joined again.
      payload["dataB64"] = base::base64_encode(as_text(std::span(buffer).first(*n)));
      const std::size_t bytes = *n;
      // Counted before the event goes out, because the pages may take it at once. In the other
      // order, taken(100) would leave 0 at 0, and sent(100) would then add 100 bytes that nothing
      // removes.
      backlog->sent(bytes);
      emit_output(payload, [backlog, bytes] { backlog->taken(bytes); });
    }

    // Not listed any more: a kill has ended the session and sent its exit event.
    std::unique_ptr<TerminalSession> session = take_session(id);
    if (session) {
      nlohmann::json code = nullptr;
      {
        auto child = session->child.lock();
        if (child && **child) {
          platform::ConsoleChild& process = ***child;
          // Asked before anything is killed, so a shell that exited by itself keeps its own exit
          // code. If the output ended while the shell still runs, it is ended first and then
          // waited for.
          auto status = process.try_wait();
          if (status && *status) {
            code = **status;
            (void)process.end_session(kSessionEndLimit);  // its background jobs end with the terminal
          } else if (status) {
            (void)process.end_session(kSessionEndLimit);
            if (auto waited = process.wait()) code = *waited;
          }
        }
      }
      // The child's lock lives inside the session, so its guard had to go out of scope first. The
      // session is freed before the pages hear of the exit.
      session.reset();
      emit(kTerminalExitEvent, nlohmann::json{{"id", id}, {"code", code}});
    }
  } catch (const std::exception&) {
    // Nothing of the output thread reaches the page but the events.
  }
  // The reader goes before the count drops, so a count of 0 means that no output thread still
  // holds one.
  reader.reset();
  running_output_threads_.fetch_sub(1);
}

// An exception let through here would end the read loop and skip the exit event, so one lost piece
// of output does not stop the rest.
void IdeTerminalManager::emit_output(const nlohmann::json& payload, std::function<void()> taken) const {
  try {
    services_.events->emit_tracked(kTerminalOutputEvent, payload, std::move(taken));
  } catch (const std::exception&) {
    // A failed delivery is ignored.
  }
}

void IdeTerminalManager::emit(std::string_view event, const nlohmann::json& payload) const {
  try {
    services_.events->emit(event, payload);
  } catch (const std::exception&) {
    // A failed delivery is ignored.
  }
}

}  // namespace orv::terminal
