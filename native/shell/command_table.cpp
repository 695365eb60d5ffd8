/*
 * Keeps the handlers in a map and passes a call from an own page to the one under its exact key,
 * refusing other callers before the lookup. The map has no lock, so add() must not overlap with a
 * dispatch() on another thread.
 */
#include "native/shell/command_table.h"

#include <utility>

namespace orv::shell {

void CommandTable::add(const std::string& key, platform::CommandFn handler) { handlers_[key] = std::move(handler); }

void CommandTable::dispatch(const std::string& key, const nlohmann::json& args, const platform::CallerIdentity& caller,
                            platform::CommandReply reply) {
  if (!caller.own_page) return reply(Err{"Command " + key + " not allowed by ACL"});
  auto it = handlers_.find(key);
  if (it == handlers_.end()) return reply(Err{"Command " + key + " not found"});
  it->second(args, caller, std::move(reply));
}

}  // namespace orv::shell
