// Reaching a port on this machine's loopback interface.
#pragma once

#include <cstdint>

#include "native/platform/result.h"

namespace orv::platform {

// One plain TCP connect to 127.0.0.1:port, closed again at once. True when something accepted it.
bool probe_loopback_port(std::uint16_t port);

// A port that was free a moment ago: binds 127.0.0.1:0, reads the port the system chose, closes again.
Result<std::uint16_t> pick_free_loopback_port();

}  // namespace orv::platform
