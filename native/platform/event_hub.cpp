#include "native/platform/event_hub.h"

#include <algorithm>
#include <map>
#include <utility>

#include "native/base/commands.h"
#include "native/base/script_text.h"

namespace orv::platform {
namespace {

using nlohmann::json;

struct EventName {
  std::string value;

  static Result<EventName> read_argument(const base::CommandArgs& args, std::string_view key) {
    const json& v = *args.value(key);
    if (!v.is_string()) return args.mistyped(key, "a non-empty string");
    if (v.get_ref<const std::string&>().empty())
      return args.error(key, "expected a non-empty string, got an empty string");
    return EventName{v.get<std::string>()};
  }
};

// A window label, given as a text or as an object with a `label` member ({kind, label}); none for "any".
struct Target {
  std::optional<std::string> label;

  static Result<Target> read_argument(const base::CommandArgs& args, std::string_view key) {
    const json& v = *args.value(key);
    if (v.is_string()) return Target{v.get<std::string>()};
    if (v.is_object()) {
      auto label = v.find("label");
      if (label != v.end() && label->is_string()) return Target{label->get<std::string>()};
      if (label == v.end() || label->is_null()) return Target{};
    }
    return args.mistyped(key, "a window label");
  }
};

// A target that must name a window.
struct WindowLabel {
  std::string value;

  static Result<WindowLabel> read_argument(const base::CommandArgs& args, std::string_view key) {
    auto target = Target::read_argument(args, key);
    if (!target) return Err{target.error()};
    if (!target->label) return args.mistyped(key, "a window label");
    return WindowLabel{std::move(*target->label)};
  }
};

}  // namespace

EventHub::EventHub(MainThread& main, Deliver deliver) : main_(main), deliver_(std::move(deliver)) {}

void EventHub::emit(std::string_view event, const json& payload) {
  main_.run_on_main([this, event = std::string(event), payload] { deliver(std::nullopt, event, payload); });
}

void EventHub::emit_to(std::string_view window_label, std::string_view event, const json& payload) {
  main_.run_on_main([this, target = std::string(window_label), event = std::string(event), payload] {
    deliver(target, event, payload);
  });
}

void EventHub::emit_tracked(std::string_view event, const json& payload, std::function<void()> delivered) {
  main_.run_on_main([this, event = std::string(event), payload, delivered = std::move(delivered)]() mutable {
    deliver(std::nullopt, event, payload, std::move(delivered));
  });
}

void EventHub::deliver(const std::optional<std::string>& target, const std::string& event, const json& payload,
                       Taken delivered) {
  std::map<std::string, std::string> calls;  // window -> its callback calls
  std::optional<std::string> name_json, payload_json;
  for (const auto& l : listeners_) {
    if (l.event != event) continue;
    if (target && l.window != *target && l.target != target) continue;
    if (!payload_json) {
      name_json = base::script_json(json(event));
      payload_json = base::script_json(payload);
      if (!name_json || !payload_json) {  // a payload that cannot be encoded is dropped
        if (delivered) delivered();
        return;
      }
    }
    // Written in place: the payload (a terminal's output, say) is copied once here.
    const std::string handler = std::to_string(l.handler);
    const std::string id = std::to_string(l.id);
    std::string& out = calls[l.window];
    out.reserve(out.size() + 48 + handler.size() + id.size() + name_json->size() + payload_json->size());
    // Only for events someone waits on is a promise the listener answers with kept: another listener's
    // async work must not hold the page's events.
    out.append(",[").append(handler).append(",{\"event\":").append(*name_json);
    out.append(",\"id\":").append(id).append(",\"payload\":").append(*payload_json).append(delivered ? "},1]" : "},0]");
  }
  if (!delivered) {
    for (auto& [window, script] : calls) deliver_(window, std::move(script), {});
    return;
  }
  if (calls.empty()) return delivered();
  // Taken once every window has taken it; main thread only, so a plain count will do.
  auto windows_left = std::make_shared<std::size_t>(calls.size());
  Taken taken = [windows_left, delivered = std::move(delivered)] {
    if (--*windows_left == 0) delivered();
  };
  for (auto& [window, script] : calls) deliver_(window, std::move(script), taken);
}

std::string EventHub::batch_json(std::string calls) {
  if (calls.empty()) return "[]";
  calls.front() = '[';  // every call starts with a comma
  calls.push_back(']');
  return calls;
}

std::string_view EventHub::batch_function() {
  return "const o=window.__ORVANTELIX__;if(!o)return null;const w=[];"
         "for(const [h,e,k] of JSON.parse(batch)){const r=o.runCallback(h,e);"
         "if(k&&r&&typeof r.then===\"function\")w.push(r);}"
         "if(!w.length)return null;"
         // Kept by the page, with the listeners' promises, until they settle: promises that only the program
         // waits for may be collected, and WebKit then ends the call as if the page had taken the events.
         // (The literal is split at "??" "=" so that no compiler reads a trigraph in it.)
         "const held=window[Symbol.for(\"orvantelix.heldEvents\")]??"
         "=new Map();"
         "const p=Promise.allSettled(w).then(()=>{held.delete(p);return null;});held.set(p,w);return p;";
}

void EventHub::forget_window(std::string_view window_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window_label; });
}

void EventHub::register_commands(base::CommandRegistry& registry) {
  using base::CallerIdentity;
  using base::CommandReply;
  using Payload = std::optional<json>;
  base::add_reply_command<EventName, std::optional<Target>, std::uint32_t>(
      registry, "plugin:event|listen", {"event", "target", "handler"},
      [this](EventName event, std::optional<Target> target, std::uint32_t handler, const CallerIdentity& caller,
             CommandReply reply) {
        const std::uint32_t id = next_id_++;
        listeners_.push_back(Listener{id, caller.window_label, std::move(event.value),
                                      target ? std::move(target->label) : std::nullopt, handler});
        reply(json(id));
      });
  base::add_reply_command<EventName, std::uint32_t>(
      registry, "plugin:event|unlisten", {"event", "eventId"},
      [this](const EventName& event, std::uint32_t id, const CallerIdentity& caller, CommandReply reply) {
        std::erase_if(listeners_, [&](const Listener& l) {
          return l.id == id && l.event == event.value && l.window == caller.window_label;
        });
        reply(json());
      });
  base::add_reply_command<EventName, Payload>(
      registry, "plugin:event|emit", {"event", "payload"},
      [this](const EventName& event, const Payload& payload, const CallerIdentity&, CommandReply reply) {
        emit(event.value, payload.value_or(json()));
        reply(json());
      });
  base::add_reply_command<WindowLabel, EventName, Payload>(
      registry, "plugin:event|emit_to", {"target", "event", "payload"},
      [this](const WindowLabel& target, const EventName& event, const Payload& payload, const CallerIdentity&,
             CommandReply reply) {
        emit_to(target.value, event.value, payload.value_or(json()));
        reply(json());
      });
}

}  // namespace orv::platform
