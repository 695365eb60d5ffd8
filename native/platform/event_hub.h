// Events from native code and from pages to the listeners that pages registered. Platform-neutral: the host
// gives it the main thread and a way to hand a script to a window's page.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/command_bus.h"
#include "native/platform/host.h"

namespace orv::platform {

class EventHub final : public EventSink {
 public:
  // Runs on the main thread: runs the callback calls in the page of that window, after any it was given
  // before (see `batch_json`). `taken`, when set, must run once the page has run them and the
  // promises they answered with have settled, or once the page is gone.
  using Taken = std::function<void()>;
  using Deliver = std::function<void(const std::string& window_label, std::string calls, Taken taken)>;

  EventHub(MainThread& main, Deliver deliver);

  // Thread-safe; the listeners are looked up on the main thread, in emission order per calling thread.
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void emit_to(std::string_view window_label, std::string_view event, const nlohmann::json& payload) override;
  void emit_tracked(std::string_view event, const nlohmann::json& payload, std::function<void()> delivered) override;

  // "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to".
  void register_commands(base::CommandRegistry& registry);

  // The window's page went away (it navigated, reloaded or closed): its listeners go with it. Main thread.
  void forget_window(std::string_view window_label);

  std::size_t listener_count() const { return listeners_.size(); }

  // The calls given to Deliver, as one JSON array of [callback id, {event, id, payload}, tracked].
  static std::string batch_json(std::string calls);
  // The body of the function that runs such a batch (its argument `batch`) in a page, doing nothing in a page
  // without the callback runner. Its value is null, or a promise that settles once every promise the tracked
  // callbacks answered with has.
  static std::string_view batch_function();

 private:
  struct Listener {
    std::uint32_t id;
    std::string window;  // the window whose page listens
    std::string event;
    std::optional<std::string> target;  // also receives events sent to this window
    std::uint32_t handler;              // the page's callback id
  };

  void deliver(const std::optional<std::string>& target, const std::string& event, const nlohmann::json& payload,
               Taken delivered = {});

  MainThread& main_;
  Deliver deliver_;
  std::vector<Listener> listeners_;  // main thread only
  std::uint32_t next_id_ = 1;
};

}  // namespace orv::platform
