// The one command handler of the application: commands registered by name, looked up by exact name.
#pragma once

#include <map>
#include <string>

#include "native/platform/bridge.h"

namespace orv::shell {

// What start-up installs: the dispatcher of every call from the pages, where services register commands.
class CommandRouter : public platform::CommandDispatcher, public platform::CommandRegistry {};

// Answers registered commands for the program's own pages; everything else is "Command {key} not found",
// and a page that is not one of the program's own reaches nothing ("Command {key} not allowed by ACL").
class CommandTable final : public CommandRouter {
 public:
  void add(const std::string& key, platform::CommandFn handler) override;
  void dispatch(const std::string& key, const nlohmann::json& args, const platform::CallerIdentity& caller,
                platform::CommandReply reply) override;

 private:
  std::map<std::string, platform::CommandFn> handlers_;
};

}  // namespace orv::shell
