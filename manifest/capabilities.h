// Which pages may call which shell service commands. The capabilities (window groups and the permissions they
// get) and the permission data each service publishes are kept as data; at start they are resolved into four
// tables that every call is checked against.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/result.h"

namespace orv::manifest {

// The AI provider's API host; the HTTP service admits "https://<host>/*" for the application's own pages.
inline constexpr std::string_view kAiApiHost = "api.anthropic.com";

// "*" matches any run of characters (also none); every other character matches itself.
bool glob_matches(std::string_view pattern, std::string_view text);

// Only "*" is a wildcard here, so the other glob characters ("?", "[", "]", "{", "}", "\") are refused rather
// than silently taken literally; an empty pattern is refused too.
bool valid_glob(std::string_view pattern);

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;

  bool empty() const { return allow.empty() && deny.empty(); }
  friend bool operator==(const ScopeLists&, const ScopeLists&) = default;
};

struct Grant {
  std::vector<std::string> windows;   // glob patterns of window labels
  std::vector<std::string> webviews;  // glob patterns of web-view labels
  bool local = true;                  // applies to the application's own pages
  std::optional<std::uint64_t> scope_id;
};

// What a permitted call runs with: the command scopes of the matching grants and the service's global scope.
struct CallScope {
  std::vector<ScopeLists> command_scopes;
  ScopeLists global;
};

struct PermissionTables {
  std::map<std::string, std::vector<Grant>> allowed;  // command key ("plugin:window|minimize") -> grants
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;  // ids counted from 1
  std::map<std::string, ScopeLists> global_scopes;     // service ("fs", "opener") -> lists
  // Windows whose own pages may call the program's own (non-"plugin:") commands.
  std::vector<std::string> program_command_windows{"main", "splash"};

  // A service command ("plugin:<service>|<command>"): nothing when refused, else the scope the call runs with.
  std::optional<CallScope> check_service_command(std::string_view key, const base::CallerIdentity& caller) const;
  // One of the program's own commands: only own pages in the listed windows.
  bool may_call_program_command(const base::CallerIdentity& caller) const;
  // Either kind, by the key's form.
  bool permits(std::string_view key, const base::CallerIdentity& caller) const;
};

// "plugin:" + service (built-in modules without "core:") + "|" + command.
std::string command_key(std::string_view service, std::string_view command);

// Resolves the capabilities against the services' published permissions. A malformed permission identifier, an
// unknown permission, a permission set that contains itself or an invalid window pattern is an error.
Result<PermissionTables> resolve_capabilities(std::string_view capabilities_json,
                                              std::string_view service_permissions_json);

// The compiled-in data: this application's two capabilities, and the permission data of the shell services.
std::string_view default_capabilities_json();
std::string_view default_service_permissions_json();

}  // namespace orv::manifest
