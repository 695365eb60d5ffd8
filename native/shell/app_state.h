// Shared state the commands read: fixed before the first window opens and never written afterwards.
#pragma once

#include <cstdint>

namespace orv::shell {

struct AppState {
  std::uint16_t backend_port = 0;
};

}  // namespace orv::shell
