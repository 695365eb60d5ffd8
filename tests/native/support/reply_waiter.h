// Waits in a test for the answer a command gives through its reply, from whatever thread it comes.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "native/base/command_bus.h"

namespace orv::testing {

class ReplyWaiter {
 public:
  ReplyWaiter() : promise_(std::make_shared<std::promise<Result<nlohmann::json>>>()), future_(promise_->get_future()) {}

  base::CommandReply reply() {
    return [p = promise_](Result<nlohmann::json> r) { p->set_value(std::move(r)); };
  }

  // Nothing when no answer came in time.
  std::optional<Result<nlohmann::json>> wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (future_.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }

  bool ready() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  std::shared_ptr<std::promise<Result<nlohmann::json>>> promise_;
  std::future<Result<nlohmann::json>> future_;
};

// Runs a command handler and waits for its answer.
template <class Fn>
Result<nlohmann::json> call(Fn&& handler, const nlohmann::json& args,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  ReplyWaiter waiter;
  handler(args, waiter.reply());
  auto r = waiter.wait(limit);
  if (!r) return Err{"test: no answer in time"};
  return std::move(*r);
}

}  // namespace orv::testing
