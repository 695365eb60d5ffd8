/*
 * Answers a call in three steps: the permission check, the lookup under the mutex, then the
 * handler with a reply that goes through once. The check comes before the lookup, so a refused
 * caller does not learn whether a handler exists.
 */
#include "native/shell/command_router.h"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace orv::shell {
namespace {

// Delivers the first answer and drops later ones; answers an error if every copy is gone without an answer,
// so that the page's promise never waits forever.
class ReplyOnce {
 public:
  ReplyOnce(std::string key, base::CommandReply reply) : key_(std::move(key)), reply_(std::move(reply)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() {
    // exchange returns the earlier value, so of several racing answers just the one that saw false
    // reaches the reply.
    if (!answered_.exchange(true)) reply_(Err{"Command " + key_ + " gave no answer"});
  }

  void operator()(Result<nlohmann::json> result) {
    if (!answered_.exchange(true)) reply_(std::move(result));
  }

 private:
  std::string key_;
  base::CommandReply reply_;
  std::atomic<bool> answered_{false};
};

}  // namespace

void CommandRouter::add(const std::string& key, base::CommandFn handler) {
  std::lock_guard lock(mutex_);
  handlers_.insert_or_assign(key, std::move(handler));
}

void CommandRouter::dispatch(const std::string& key, const nlohmann::json& args, const base::CallerIdentity& caller,
                             base::CommandReply reply) {
  if (!permissions_.permits(key, caller)) return reply(Err{"Command " + key + " not allowed by ACL"});

  // The handler is copied out and called without the mutex; one that calls add() or dispatch()
  // itself would otherwise lock the same mutex twice.
  base::CommandFn handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = handlers_.find(key); it != handlers_.end()) handler = it->second;
  }
  if (!handler) return reply(Err{"Command " + key + " not found"});

  // Shared by each copy of the reply the handler keeps, so a late answer still works and the last
  // copy to go triggers the destructor's error.
  auto once = std::make_shared<ReplyOnce>(key, std::move(reply));
  try {
    handler(args, caller, [once](Result<nlohmann::json> result) { (*once)(std::move(result)); });
  } catch (const std::exception& e) {
    (*once)(Err{"Command " + key + " failed: " + e.what()});
  } catch (...) {
    (*once)(Err{"Command " + key + " failed"});
  }
}

}  // namespace orv::shell
