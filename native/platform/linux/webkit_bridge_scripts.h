// The WebKit side of the command bridge: the relay that carries the page's calls to the native message
// handler, and the frame script of frameless windows. Both run in a script world of their own, the only place
// where the handlers exist, so frames and the page's own scripts cannot post to them.
#pragma once

#include <string_view>

namespace orv::platform::linux_os {

inline constexpr std::string_view kBridgeHandler = "orvantelix";       // name of the native message handler
inline constexpr std::string_view kBridgeWorld = "orvantelix-bridge";  // script world of the relay

// Native handler of the window-frame requests of frameless windows (in the bridge world only).
inline constexpr std::string_view kFrameHandler = "orvantelixFrame";

// Runs in the bridge world at document start, top frame only: hands the page's bridge events to the message
// handler and its replies back to the page.
std::string_view bridge_relay_script();

// Runs in the bridge world at document start, top frame only, in frameless windows: a real press of the
// primary button in a drag region (see kDragRegionAttribute) posts "move" to the frame handler, a double
// press "toggle-maximize".
std::string_view frame_script();

}  // namespace orv::platform::linux_os
