#include "native/platform/event_hub.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "native/base/script_text.h"

namespace orv::platform {
namespace {

using nlohmann::json;

Err arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return Err{"invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
             std::string(reason)};
}

Result<std::string> event_name(std::string_view command, const json& args) {
  auto it = args.find("event");
  if (it == args.end() || it->is_null()) return arg_error(command, "event", "missing required key event");
  if (!it->is_string() || it->get_ref<const std::string&>().empty())
    return arg_error(command, "event", "expected a non-empty string");
  return it->get<std::string>();
}

Result<std::uint32_t> u32_arg(std::string_view command, const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return arg_error(command, key, std::string("missing required key ") + key);
  const bool in_range = it->is_number_unsigned()  ? it->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                        : it->is_number_integer() ? it->get<std::int64_t>() >= 0 &&
                                                        it->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()
                                                  : false;
  if (!in_range) return arg_error(command, key, "expected an unsigned 32-bit integer");
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// A window label, given as a text or as an object with a `label` member ({kind, label}); nothing for "any".
Result<std::optional<std::string>> target_arg(std::string_view command, const json& args, bool required) {
  auto it = args.find("target");
  if (it == args.end() || it->is_null()) {
    if (required) return arg_error(command, "target", "missing required key target");
    return std::optional<std::string>{};
  }
  if (it->is_string()) return std::optional<std::string>{it->get<std::string>()};
  if (it->is_object()) {
    auto label = it->find("label");
    if (label != it->end() && label->is_string()) return std::optional<std::string>{label->get<std::string>()};
    if (!required && (label == it->end() || label->is_null())) return std::optional<std::string>{};
  }
  return arg_error(command, "target", "expected a window label");
}

json payload_arg(const json& args) {
  auto it = args.find("payload");
  return it == args.end() ? json() : *it;
}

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

void EventHub::deliver(const std::optional<std::string>& target, const std::string& event, const json& payload) {
  std::map<std::string, std::string> calls;  // window -> its callback calls
  std::optional<std::string> name_json, payload_json;
  for (const auto& l : listeners_) {
    if (l.event != event) continue;
    if (target && l.window != *target && l.target != target) continue;
    if (!payload_json) {
      name_json = base::script_json(json(event));
      payload_json = base::script_json(payload);
      if (!name_json || !payload_json) return;  // a payload that cannot be encoded is dropped
    }
    calls[l.window] += "o.runCallback(" + std::to_string(l.handler) + ",{\"event\":" + *name_json +
                       ",\"id\":" + std::to_string(l.id) + ",\"payload\":" + *payload_json + "});";
  }
  for (const auto& [window, script] : calls) deliver_(window, script);
}

std::string EventHub::batch_script(std::string_view calls) {
  return "(()=>{const o=window.__ORVANTELIX__;if(!o)return;" + std::string(calls) + "})()";
}

void EventHub::forget_window(std::string_view window_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window_label; });
}

void EventHub::register_commands(base::CommandRegistry& registry) {
  registry.add("plugin:event|listen", [this](const json& args, const base::CallerIdentity& caller, base::CommandReply reply) {
    constexpr std::string_view kCmd = "plugin:event|listen";
    auto event = event_name(kCmd, args);
    if (!event) return reply(Err{event.error()});
    auto target = target_arg(kCmd, args, false);
    if (!target) return reply(Err{target.error()});
    auto handler = u32_arg(kCmd, args, "handler");
    if (!handler) return reply(Err{handler.error()});
    const std::uint32_t id = next_id_++;
    listeners_.push_back(Listener{id, caller.window_label, *event, *target, *handler});
    reply(json(id));
  });
  registry.add("plugin:event|unlisten", [this](const json& args, const base::CallerIdentity& caller, base::CommandReply reply) {
    constexpr std::string_view kCmd = "plugin:event|unlisten";
    auto event = event_name(kCmd, args);
    if (!event) return reply(Err{event.error()});
    auto id = u32_arg(kCmd, args, "eventId");
    if (!id) return reply(Err{id.error()});
    std::erase_if(listeners_, [&](const Listener& l) {
      return l.id == *id && l.event == *event && l.window == caller.window_label;
    });
    reply(json());
  });
  registry.add("plugin:event|emit", [this](const json& args, const base::CallerIdentity&, base::CommandReply reply) {
    auto event = event_name("plugin:event|emit", args);
    if (!event) return reply(Err{event.error()});
    emit(*event, payload_arg(args));
    reply(json());
  });
  registry.add("plugin:event|emit_to", [this](const json& args, const base::CallerIdentity&, base::CommandReply reply) {
    constexpr std::string_view kCmd = "plugin:event|emit_to";
    auto target = target_arg(kCmd, args, true);
    if (!target) return reply(Err{target.error()});
    auto event = event_name(kCmd, args);
    if (!event) return reply(Err{event.error()});
    if (!*target) return reply(arg_error(kCmd, "target", "expected a window label"));
    emit_to(**target, *event, payload_arg(args));
    reply(json());
  });
}

}  // namespace orv::platform
