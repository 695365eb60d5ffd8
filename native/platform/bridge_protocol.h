// The page side of the command bridge and the messages that cross it. Platform-neutral.
//
// In the program's own pages a script injected before any page script defines window.__ORVANTELIX__
// (invoke, transformCallback, unregisterCallback, runCallback) and the marker window.__ORVANTELIX_SHELL__.
// invoke() hands its call as a DOM event to a relay that runs in a script world of its own, the only place
// where the native message handler exists; frames and other pages cannot reach it. The relay posts the call
// to native code and hands the reply back the same way.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "native/base/result.h"

namespace orv::platform {

inline constexpr std::string_view kBridgeHandler = "orvantelix";       // name of the native message handler
inline constexpr std::string_view kBridgeWorld = "orvantelix-bridge";  // script world of the relay

// Native handler of the window-frame requests of frameless windows (in the bridge world only).
inline constexpr std::string_view kFrameHandler = "orvantelixFrame";

// The attributes by which a page marks the area that moves its frameless window, and the parts inside it
// that keep their clicks. The nearest marked ancestor of the pressed element decides.
inline constexpr std::string_view kDragRegionAttribute = "data-drag-region";
inline constexpr std::string_view kNoDragAttribute = "data-no-drag";

// Runs in the bridge world at document start, top frame only, in frameless windows: a real press of the
// primary button in a drag region posts "move" to the frame handler, a double press "toggle-maximize".
std::string_view frame_script();

// Runs in the page's own world at document start, top frame only.
std::string_view bridge_page_script();
// Runs in the bridge world at document start, top frame only.
std::string_view bridge_relay_script();

struct BridgeCall {
  std::string key;
  nlohmann::json args;  // always an object
};

// The relay's message: {"id", "key", "args"}; missing args mean an empty object.
Result<BridgeCall> parse_bridge_call(std::string_view message);

// The answer as the relay expects it: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string bridge_reply_text(const Result<nlohmann::json>& answer);

}  // namespace orv::platform
