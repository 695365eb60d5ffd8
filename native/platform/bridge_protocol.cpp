#include "native/platform/bridge_protocol.h"

#include "native/base/command_args.h"

namespace orv::platform {
namespace {

using nlohmann::json;

constexpr std::string_view kPageScript = R"JS((() => {
  if (window.__ORVANTELIX__) return;
  const INVOKE = "orvantelix:bridge-invoke";
  const REPLY = "orvantelix:bridge-reply";
  const callbacks = new Map();
  const pending = new Map();
  let nextCallback = 1;
  let nextCall = 1;
  document.addEventListener(REPLY, (event) => {
    let message;
    try { message = JSON.parse(event.detail); } catch { return; }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    const reply = message.reply;
    if (reply && reply.ok === true) call.resolve(reply.value);
    else call.reject(reply && typeof reply.error === "string" ? reply.error : "bridge failure");
  });
  const api = {
    invoke(key, args) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        let message;
        try {
          message = JSON.stringify({ id, key: String(key), args: args === undefined || args === null ? {} : args });
        } catch (error) {
          reject(String(error && error.message ? error.message : error));
          return;
        }
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent(INVOKE, { detail: message }));
      });
    },
    transformCallback(fn, once) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once: !!once });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    runCallback(id, payload) {
      const callback = callbacks.get(id);
      if (!callback) return;
      if (callback.once) callbacks.delete(id);
      try { callback.fn(payload); } catch (error) { setTimeout(() => { throw error; }); }
    },
  };
  const fixed = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(window, "__ORVANTELIX__", { ...fixed, value: Object.freeze(api) });
  Object.defineProperty(window, "__ORVANTELIX_SHELL__", { ...fixed, value: true });
})();
)JS";

}  // namespace

std::string_view bridge_page_script() { return kPageScript; }

Result<BridgeCall> parse_bridge_call(std::string_view message) {
  json parsed = json::parse(message, nullptr, false);
  if (!parsed.is_object()) return Err{"invalid bridge message"};
  auto key = parsed.find("key");
  if (key == parsed.end() || !key->is_string()) return Err{"invalid bridge message"};
  BridgeCall call{key->get<std::string>(), json::object()};
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
    if (auto ok = base::CommandArgs(*args, call.key).check_object(); !ok) return Err{ok.error()};
    call.args = std::move(*args);
  }
  return call;
}

std::string bridge_reply_text(const Result<json>& answer) {
  if (answer.ok()) {
    try {
      return json{{"ok", true}, {"value", answer.value()}}.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
      return R"({"ok":false,"error":"the command's answer is not valid UTF-8"})";
    }
  }
  return json{{"ok", false}, {"error", answer.error()}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace orv::platform
