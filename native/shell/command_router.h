// The one dispatcher behind the page bridge: every call is first checked against the window permissions, then
// handed to the handler registered under exactly its key.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "manifest/capabilities.h"
#include "native/base/command_bus.h"

namespace orv::shell {

class CommandRouter final : public base::CommandBus {
 public:
  explicit CommandRouter(const manifest::PermissionTables& permissions) : permissions_(permissions) {}

  // A later registration under the same key replaces the earlier one.
  void add(const std::string& key, base::CommandFn handler) override;

  // Refused calls answer "Command {key} not allowed by ACL"; permitted keys without a handler (a service
  // command the program does not serve, an unknown name) answer "Command {key} not found". Names are compared
  // exactly. The reply is called exactly once: a second answer from a handler is dropped, a handler that throws
  // answers with the exception's text, and one that drops its reply without answering answers an error.
  void dispatch(const std::string& key, const nlohmann::json& args, const base::CallerIdentity& caller,
                base::CommandReply reply) override;

 private:
  const manifest::PermissionTables& permissions_;
  std::mutex mutex_;
  std::unordered_map<std::string, base::CommandFn> handlers_;
};

}  // namespace orv::shell
