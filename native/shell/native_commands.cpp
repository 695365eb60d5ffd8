/*
 * Answers two small queries through plain functions, each wrapped in a command that turns the
 * result into JSON. The commands hold references and read at the time of the call, so a backend
 * port set after registration is the one answered.
 */
#include "native/shell/native_commands.h"

#include "native/base/commands.h"

namespace orv::shell {

nlohmann::json serialize_memory_stats(const MemoryStats& stats) { return {{"rss_bytes", stats.rss_bytes}}; }

Result<std::uint16_t> get_backend_port(const AppState& state) { return state.backend_port; }

Result<MemoryStats> get_native_memory_stats(const platform::ProcessInfo& processes) {
  auto pid = processes.current_pid();
  if (!pid) return Err{pid.error()};
  auto rss = processes.resident_bytes(*pid);
  // A failed memory reading answers this fixed text whatever the cause, while a failed process id
  // lookup above keeps its own error.
  if (!rss) return Err{"Current process not found"};
  return MemoryStats{*rss};
}

void register_native_commands(base::CommandRegistry& registry, const AppState& state,
                              const platform::ProcessInfo& processes) {
  base::add_command<>(registry, "get_backend_port", {}, [&state]() -> Result<nlohmann::json> {
    auto port = get_backend_port(state);
    if (!port) return Err{port.error()};
    return nlohmann::json(*port);
  });
  base::add_command<>(registry, "get_native_memory_stats", {}, [&processes]() -> Result<nlohmann::json> {
    auto stats = get_native_memory_stats(processes);
    if (!stats) return Err{stats.error()};
    return serialize_memory_stats(*stats);
  });
}

}  // namespace orv::shell
