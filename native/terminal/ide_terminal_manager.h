// The IDE's terminal sessions: one manager for the whole program owns every open pseudo-console session,
// serves the terminal commands and runs one output thread per session that forwards the shell's output
// ("ide-terminal-output" {id, dataB64}) and its end ("ide-terminal-exit" {id, code}) as events.
//
// Locks: the session table, and per session its writer and its child. A writer is locked only while the
// table is; a child only after its session has left the table. Whoever takes a session out of the table ends
// it, reaps it and emits its one exit event: a kill hands it to the reaper, which does so on its own thread;
// kill_all_sessions and the session's own output thread do so themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "native/base/result.h"
#include "native/platform/host.h"
#include "native/platform/pseudo_console.h"
#include "native/terminal/poisonable_mutex.h"
#include "native/terminal/session_reaper.h"
#include "native/terminal/shell_table.h"
#include "native/terminal/terminal_session.h"

namespace orv::terminal {

inline constexpr std::string_view kTerminalOutputEvent = "ide-terminal-output";
inline constexpr std::string_view kTerminalExitEvent = "ide-terminal-exit";
inline constexpr std::size_t kTerminalReadSize = 8192;

// What the manager needs from the program around it.
struct TerminalServices {
  std::shared_ptr<platform::EventSink> events;
  std::shared_ptr<platform::PseudoConsoleSystem> consoles;
  // The user's home folder, where a shell starts without a usable working folder; nothing when unknown.
  std::function<std::optional<std::filesystem::path>()> profile_folder;
  ShellTable shells = shell_table_in_force();
  EnvironmentLookup environment = process_environment();
};

class IdeTerminalManager : public std::enable_shared_from_this<IdeTerminalManager> {
 public:
  // Output threads hold the manager, so it is always shared.
  static std::shared_ptr<IdeTerminalManager> create(TerminalServices services);

  IdeTerminalManager(const IdeTerminalManager&) = delete;
  IdeTerminalManager& operator=(const IdeTerminalManager&) = delete;

  // The commands. Each answers a value or an error text and never throws.
  Result<std::uint64_t> spawn(const std::optional<std::string>& cwd, const std::optional<std::string>& shell_id);
  Result<void> write(std::uint64_t id, std::string_view data_b64);
  Result<void> resize(std::uint64_t id, std::uint16_t rows, std::uint16_t cols);
  Result<void> kill(std::uint64_t id);
  std::vector<ShellInfo> list_shells() const;

  // Shutdown: ends every shell without events. Does nothing when the table lock is unusable.
  void kill_all_sessions();

  // Output threads that have not finished yet (they outlive their sessions for a moment).
  std::size_t running_output_threads() const { return running_output_threads_.load(); }

 private:
  using SessionTable = std::unordered_map<std::uint64_t, std::unique_ptr<TerminalSession>>;

  explicit IdeTerminalManager(TerminalServices services);

  Result<std::uint64_t> spawn_session(std::uint64_t id, const std::optional<std::string>& cwd,
                                      const std::optional<std::string>& shell_id);
  std::filesystem::path working_folder(const std::optional<std::string>& cwd) const;
  std::unique_ptr<TerminalSession> take_session(std::uint64_t id);
  template <class Step>
  Result<void> with_listed_session(std::uint64_t id, Step step);
  void pump_terminal_output(std::uint64_t id, std::unique_ptr<platform::ConsoleReader> reader,
                            std::shared_ptr<OutputBacklog> backlog);
  void emit(std::string_view event, const nlohmann::json& payload) const;
  // One read's output event; `taken` runs once the pages have taken it.
  void emit_output(const nlohmann::json& payload, std::function<void()> taken) const;

  TerminalServices services_;
  std::atomic<std::uint64_t> next_id{1};
  PoisonableMutex<SessionTable> sessions;
  std::atomic<std::size_t> running_output_threads_{0};
  SessionReaper reaper_;
};

}  // namespace orv::terminal
