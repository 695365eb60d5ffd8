// The page side of the command bridge and the messages that cross it. Platform-neutral.
//
// In the program's own pages a script injected before any page script defines window.__ORVANTELIX__
// (invoke, transformCallback, unregisterCallback, runCallback) and the marker window.__ORVANTELIX_SHELL__.
// invoke() hands its call as a DOM event ("orvantelix:bridge-invoke", the message text as detail) to the
// platform's relay, which frames and other pages cannot reach; the relay posts the call to native code and
// hands the reply back the same way ("orvantelix:bridge-reply", {"id", "reply"}).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "native/base/result.h"

namespace orv::platform {

// The attributes by which a page marks the area that moves its frameless window, and the parts inside it
// that keep their clicks. The nearest marked ancestor of the pressed element decides.
inline constexpr std::string_view kDragRegionAttribute = "data-drag-region";
inline constexpr std::string_view kNoDragAttribute = "data-no-drag";

// Runs in the page's own world at document start, top frame only.
std::string_view bridge_page_script();

struct BridgeCall {
  std::string key;
  nlohmann::json args;  // always an object
};

// The relay's message: {"id", "key", "args"}; missing args mean an empty object. A long text argument may
// follow the message after a line break, named by the message's "raw" member and absent from its args.
Result<BridgeCall> parse_bridge_call(std::string_view message);

// The answer as the relay expects it: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string bridge_reply_text(const Result<nlohmann::json>& answer);

}  // namespace orv::platform
