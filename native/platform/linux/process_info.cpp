/*
 * Reports this process's id and another process's resident memory, reading the latter from procfs
 * at each call and giving no value when the process or its figure cannot be read.
 */
#include "native/platform/process_info.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <string>

namespace orv::platform::linux_os {
namespace {

class ProcProcessInfo final : public ProcessInfo {
 public:
  Result<std::uint64_t> current_pid() const override { return static_cast<std::uint64_t>(getpid()); }

  // The "VmRSS:" line of /proc/<pid>/status, in kB.
  std::optional<std::uint64_t> resident_bytes(std::uint64_t pid) const override {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("VmRSS:")) continue;
      const auto digits = line.find_first_of("0123456789");
      if (digits == std::string::npos) return std::nullopt;
      std::uint64_t kib = 0;
      // from_chars does not skip blanks, hence the start at the first digit; it stops at the space
      // before the unit. "VmRSS:    1234 kB" yields 1234, returned as 1263616 bytes.
      auto [end, ec] = std::from_chars(line.data() + digits, line.data() + line.size(), kib);
      if (ec != std::errc{}) return std::nullopt;
      return kib * 1024;
    }
    return std::nullopt;  // kernel threads and zombies have no memory figures
  }
};

}  // namespace
}  // namespace orv::platform::linux_os

namespace orv::platform {

std::unique_ptr<ProcessInfo> make_process_info() { return std::make_unique<linux_os::ProcProcessInfo>(); }

}  // namespace orv::platform
