// What the program reads about processes: its own id and a process's resident memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "native/base/result.h"

namespace orv::platform {

class ProcessInfo {
 public:
  virtual ~ProcessInfo() = default;
  virtual Result<std::uint64_t> current_pid() const = 0;
  // Resident memory in bytes, read afresh; nothing when no such process is known.
  virtual std::optional<std::uint64_t> resident_bytes(std::uint64_t pid) const = 0;
};

// The operating system's implementation.
std::unique_ptr<ProcessInfo> make_process_info();

}  // namespace orv::platform
