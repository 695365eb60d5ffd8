// The program's own small commands: the backend port and the native memory figures.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "native/base/command_bus.h"
#include "native/base/result.h"
#include "native/platform/process_info.h"
#include "native/shell/app_state.h"

namespace orv::shell {

struct MemoryStats {
  std::uint64_t rss_bytes = 0;
};

// {"rss_bytes": N}
nlohmann::json serialize_memory_stats(const MemoryStats& stats);

Result<std::uint16_t> get_backend_port(const AppState& state);
Result<MemoryStats> get_native_memory_stats(const platform::ProcessInfo& processes);

// Registers get_backend_port and get_native_memory_stats; both objects must outlive the registry.
void register_native_commands(base::CommandRegistry& registry, const AppState& state,
                              const platform::ProcessInfo& processes);

}  // namespace orv::shell
