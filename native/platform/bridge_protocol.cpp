/*
 * Carries calls from the page to native commands and their answers back. The page script numbers
 * each call, keeps its promise in a map and dispatches the message as a document event;
 * parse_bridge_call turns such a message into a key and arguments, and bridge_reply_text builds
 * the object that settles the promise. The call's id passes through neither native function, yet
 * the page expects the reply wrapped as {id, reply}, so the id has to be carried around them.
 */
#include "native/platform/bridge_protocol.h"

#include "native/base/command_args.h"

namespace orv::platform {
namespace {

using nlohmann::json;

// The early return keeps a second run from replacing the API and losing its pending calls. A call
// enters pending before its event is dispatched, because listeners run synchronously and may reply
// at once. Only the first argument of at least 65536 UTF-16 units travels raw; it is set to
// undefined in args, which JSON.stringify then omits, and must be well formed because a lone
// surrogate has no UTF-8 form. A one-time callback is removed before it runs, so a nested call
// cannot run it again.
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
  // A long text argument (a file being written) travels after the message's first line break instead of
  // inside it, so that it is neither escaped here nor read back on its way; JSON text has no line break.
  const RAW_MIN = 65536;
  const rawArgument = (args) => {
    if (Object.getPrototypeOf(args) !== Object.prototype || typeof args.toJSON === "function") return undefined;
    for (const name of Object.keys(args)) {
      const value = args[name];
      if (typeof value === "string" && value.length >= RAW_MIN && value.isWellFormed()) return name;
    }
    return undefined;
  };
  const api = {
    invoke(key, args) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        let message;
        try {
          const all = args === undefined || args === null ? {} : args;
          const raw = typeof all === "object" ? rawArgument(all) : undefined;
          if (raw === undefined) message = JSON.stringify({ id, key: String(key), args: all });
          else {
            const text = all[raw];
            message = JSON.stringify({ id, key: String(key), args: { ...all, [raw]: undefined }, raw }) + "\n" + text;
          }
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
      // What the callback answers goes back: an event's listener may answer with a promise to hold its producer.
      try { return callback.fn(payload); } catch (error) { setTimeout(() => { throw error; }); }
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
  // After the first line break, if any: the text of the argument that "raw" names.
  const std::size_t cut = message.find('\n');
  // Without a line break cut is npos and the whole message is parsed. The final false makes bad
  // JSON a discarded value, which fails the object test, in place of an exception.
  json parsed = json::parse(message.substr(0, cut), nullptr, false);
  if (!parsed.is_object()) return Err{"invalid bridge message"};
  auto key = parsed.find("key");
  if (key == parsed.end() || !key->is_string()) return Err{"invalid bridge message"};
  BridgeCall call{key->get<std::string>(), json::object()};
  // Absent and null arguments both leave the empty object set above.
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
    // Must come before the raw text is stored, since indexing a JSON array by name throws.
    if (auto ok = base::CommandArgs(*args, call.key).check_object(); !ok) return Err{ok.error()};
    call.args = std::move(*args);
  }
  if (cut != std::string_view::npos) {
    auto raw = parsed.find("raw");
    // A text after the line break needs a name that args does not already use, so it cannot
    // silently replace an argument.
    if (raw == parsed.end() || !raw->is_string() || call.args.contains(raw->get_ref<const std::string&>()))
      return Err{"invalid bridge message"};
    // Only the first line break separates: with raw "t", the rest "x\ny" is stored whole as
    // args["t"], without unescaping.
    call.args[raw->get<std::string>()] = std::string(message.substr(cut + 1));
  }
  return call;
}

std::string bridge_reply_text(const Result<json>& answer) {
  if (answer.ok()) {
    // A strict dump throws on text that is not UTF-8. The fixed reply makes the page's promise
    // fail with a reason, and no damaged value is passed on as a success.
    try {
      return json{{"ok", true}, {"value", answer.value()}}.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
      return R"({"ok":false,"error":"the command's answer is not valid UTF-8"})";
    }
  }
  // An error text only informs, so invalid bytes are replaced and the message still gets through.
  return json{{"ok", false}, {"error", answer.error()}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace orv::platform
