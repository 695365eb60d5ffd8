// A command registry for tests: keeps the handlers and calls them directly.
#pragma once

#include <map>
#include <string>

#include "native/base/command_bus.h"
#include "support/reply_waiter.h"

namespace orv::testing {

class FakeRegistry : public base::CommandRegistry {
 public:
  void add(const std::string& key, base::CommandFn handler) override { handlers_[key] = std::move(handler); }

  bool has(const std::string& key) const { return handlers_.contains(key); }

  // Calls without waiting; the answer goes to the reply.
  void send(const std::string& key, const nlohmann::json& args, base::CommandReply reply) {
    handlers_.at(key)(args, base::CallerIdentity{"main", true}, std::move(reply));
  }

  Result<nlohmann::json> call(const std::string& key, const nlohmann::json& args,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto it = handlers_.find(key);
    if (it == handlers_.end()) return Err{"Command " + key + " not found"};
    base::CallerIdentity caller{"main", true};
    return testing::call([&](const nlohmann::json& a, base::CommandReply r) { it->second(a, caller, std::move(r)); },
                         args, limit);
  }

 private:
  std::map<std::string, base::CommandFn> handlers_;
};

}  // namespace orv::testing
