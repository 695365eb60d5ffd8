/*
 * Holds two page scripts as constants and hands out views of them that stay valid for the whole
 * run. Each script ends at once if its message handler is absent; otherwise it listens on the
 * document and posts strings to native code.
 */
#include "native/platform/linux/webkit_bridge_scripts.h"

namespace orv::platform::linux_os {
namespace {

// The id is matched in the first 24 characters: 6 for the opening, up to 15 digits and a comma
// make 22. Fifteen digits stay exact as a Number. The reply is spliced in as raw JSON, so it must
// already be valid JSON.
constexpr std::string_view kRelayScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvantelix;
  if (!handler) return;
  const answer = (id, reply) => document.dispatchEvent(new CustomEvent("orvantelix:bridge-reply", {
    detail: '{"id":' + JSON.stringify(id) + ',"reply":' + reply + "}",
  }));
  document.addEventListener("orvantelix:bridge-invoke", (event) => {
    const message = event.detail;
    if (typeof message !== "string") return;
    // The page script starts every message with its id: read from there, the text is not parsed here.
    const head = /^\{"id":(\d{1,15}),/.exec(message.slice(0, 24));
    if (!head) return;
    const id = Number(head[1]);
    handler.postMessage(message).then(
      (reply) => answer(id, typeof reply === "string" ? reply : '{"ok":false,"error":"bridge failure"}'),
      (error) => answer(id, JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) })));
  });
})();
)JS";

// Listens in the capture phase, before handlers on the page's elements. The nearest marked
// ancestor decides, so a no-drag button inside a drag region stays clickable.
constexpr std::string_view kFrameScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvantelixFrame;
  if (!handler) return;
  document.addEventListener("mousedown", (event) => {
    if (!event.isTrusted || event.button !== 0) return;
    let node = event.target;
    if (node && node.nodeType !== Node.ELEMENT_NODE) node = node.parentElement;
    const marked = node && typeof node.closest === "function" ? node.closest("[data-drag-region],[data-no-drag]") : null;
    if (!marked || marked.hasAttribute("data-no-drag")) return;
    event.preventDefault();
    handler.postMessage(event.detail === 2 ? "toggle-maximize" : "move");
  }, true);
})();
)JS";

}  // namespace

std::string_view bridge_relay_script() { return kRelayScript; }

std::string_view frame_script() { return kFrameScript; }

}  // namespace orv::platform::linux_os
