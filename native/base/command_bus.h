// The contract between the page-side bridge and the command router: every call from a page arrives as a key,
// one JSON object of arguments and the caller's identity (decided natively, never taken from the page), and is
// answered exactly once with a JSON value or an error text.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "native/base/result.h"

namespace orv::base {

struct CallerIdentity {
  std::string window_label;  // "main", "splash", "alpaca-oauth-<ms>" ...
  bool own_page = false;     // the committed address is one of the program's packed pages (or the dev server)
};

// May be called from any thread; the bridge delivers the answer to the page in the right order.
using CommandReply = std::function<void(Result<nlohmann::json>)>;

// A command handler: answers through the reply, now or later, exactly once.
using CommandFn = std::function<void(const nlohmann::json& args, const CallerIdentity& caller, CommandReply reply)>;

// Services register their commands here: the program's own ("get_backend_port") and the shell services'
// ("plugin:window|minimize", "plugin:event|listen"). Whether a caller may use a key is decided before the
// handler runs.
class CommandRegistry {
 public:
  virtual ~CommandRegistry() = default;
  virtual void add(const std::string& key, CommandFn handler) = 0;
};

class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;
  // Called on the main thread, in arrival order.
  virtual void dispatch(const std::string& key, const nlohmann::json& args, const CallerIdentity& caller,
                        CommandReply reply) = 0;
};

// What start-up installs behind the bridge: services register on it, pages' calls are dispatched through it.
class CommandBus : public CommandDispatcher, public CommandRegistry {};

}  // namespace orv::base
