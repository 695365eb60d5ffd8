// The fixed table of shells a terminal session can run, one table per platform, and its two uses: the list
// of shells present on this machine and the resolution of a shell id into the program to start. Nothing is
// cached: every call looks at the environment and the file system again.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/result.h"

namespace orv::terminal {

// One place where a shell's executable may be. With `env_var` set, the path is that variable's value joined
// with `path` by the table's separator, and the candidate exists only while the variable is set and valid
// UTF-8; otherwise `path` is the whole path.
struct ShellCandidate {
  std::string env_var;
  std::string path;
};

struct TerminalShell {
  std::string id;
  std::string label;
  std::vector<ShellCandidate> candidates;  // in order; the first one found is used
  std::optional<std::string> fallback;     // bare program name found through the search path at start
  std::vector<std::string> args;
};

struct ShellTable {
  char separator = '/';
  std::vector<TerminalShell> rows;  // the first row is the default shell
};

struct ShellInfo {
  std::string id;
  std::string label;
  bool operator==(const ShellInfo&) const = default;
};
void to_json(nlohmann::json& json, const ShellInfo& shell);

struct ResolvedShell {
  std::string program;
  std::vector<std::string> args;
};

// Environment lookups of the table; nothing when the variable is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvironmentLookup process_environment();

const ShellTable& windows_shell_table();
const ShellTable& linux_shell_table();
// The table of the platform the program was built for.
const ShellTable& shell_table_in_force();

// The rows whose first found candidate exists, in table order, each executable once (by canonical path)
// under the first row that reaches it; the default row alone when none is found. Never fails.
std::vector<ShellInfo> list_terminal_shells(const ShellTable& table, const EnvironmentLookup& env);

// Absent or empty: the default row. Otherwise the id must equal a row's id exactly. The row's first found
// candidate, else its fallback; fails with "unknown or unavailable terminal shell: " and the id as sent.
Result<ResolvedShell> resolve_terminal_shell(const ShellTable& table, const std::optional<std::string>& shell_id,
                                             const EnvironmentLookup& env);

inline constexpr std::string_view kUnknownShellPrefix = "unknown or unavailable terminal shell: ";

}  // namespace orv::terminal
