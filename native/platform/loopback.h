// Reaching a port on this machine's loopback interface.
#pragma once

#include <cstdint>

namespace orv::platform {

// One plain TCP connect to 127.0.0.1:port, closed again at once. True when something accepted it.
bool probe_loopback_port(std::uint16_t port);

}  // namespace orv::platform
