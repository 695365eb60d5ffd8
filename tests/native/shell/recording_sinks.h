// Stand-ins that record what services send to the pages and which commands they register.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "native/base/command_bus.h"
#include "native/platform/host.h"

namespace orv::shell::testing {

// Keeps a copy of every payload in the order sent, so later changes by the sender do not show.
class RecordedEvents final : public platform::EventSink {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    sent.push_back({std::string(event), payload});
  }
  // Drops the target, so sent does not tell a directed event from a broadcast.
  void emit_to(std::string_view, std::string_view event, const nlohmann::json& payload) override {
    emit(event, payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> sent;
};

class RecordedCommands final : public base::CommandRegistry {
 public:
  // Adding a key again replaces its earlier handler without notice.
  void add(const std::string& key, base::CommandFn handler) override { handlers[key] = std::move(handler); }
  std::map<std::string, base::CommandFn> handlers;
};

}  // namespace orv::shell::testing
