/*
 * Answers two questions from a fixed table of shells: which of them this machine has, and which
 * program and arguments a shell id starts. Both go through first_found, which tries a row's
 * candidates in order against the environment and the file system. The listing then drops an
 * executable that an earlier row has already reached, while resolution falls back on the row's
 * bare program name if it has one. Table and environment lookup are passed in by the caller, so
 * either can be replaced without touching this code.
 */
#include "native/terminal/shell_table.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "native/base/text.h"

namespace orv::terminal {
namespace {

namespace fs = std::filesystem;

// The candidate's path at this moment, or nothing when it is built from a variable that is unusable.
std::optional<std::string> candidate_path(const ShellTable& table, const ShellCandidate& candidate,
                                          const EnvironmentLookup& env) {
  if (candidate.env_var.empty()) return candidate.path;
  std::optional<std::string> base = env(candidate.env_var);
  if (!base || !base::is_valid_utf8(*base)) return std::nullopt;
  std::string path = *base;
  // The separator is added only where it is missing: HOME as "/home/u" or "/home/u/" gives
  // "/home/u/.dotnet/tools/pwsh" either way. The test for empty comes first because back() must
  // not be called on an empty string.
  if (path.empty() || path.back() != table.separator) path += table.separator;
  return path + candidate.path;
}

// An existing file, links followed; a directory does not count.
bool is_found(const std::string& path) {
  // With an error code passed in, a path that is missing or cannot be examined counts as not found
  // instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

std::optional<std::string> first_found(const ShellTable& table, const TerminalShell& row,
                                       const EnvironmentLookup& env) {
  for (const ShellCandidate& candidate : row.candidates) {
    std::optional<std::string> path = candidate_path(table, candidate, env);
    if (path && is_found(*path)) return path;
  }
  return std::nullopt;
}

void add_shell_if_present(const TerminalShell& row, const std::string& path, std::set<fs::path>& seen,
                          std::vector<ShellInfo>& out) {
  if (!is_found(path)) return;
  std::error_code ec;
  // The canonical path has its links resolved, so /bin/bash and /usr/bin/bash are one entry where
  // /bin links to /usr/bin. A path that cannot be resolved leaves the row out.
  fs::path canonical = fs::canonical(fs::path(path), ec);
  if (ec) return;
  // A failed insert means an earlier row owns this executable. Where /bin/sh links to bash,
  // linux-sh is not listed, because linux-bash stands before it.
  if (!seen.insert(canonical).second) return;
  out.push_back(ShellInfo{row.id, row.label});
}

}  // namespace

void to_json(nlohmann::json& json, const ShellInfo& shell) {
  json = nlohmann::json{{"id", shell.id}, {"label", shell.label}};
}

EnvironmentLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    // The value is copied into a string at once, as the pointer belongs to the environment. A
    // variable set to nothing gives an empty string, not an absent value.
    const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): nothing here sets variables
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

const ShellTable& windows_shell_table() {
  // Built on the first call and kept until the program ends, so references to it stay valid. Row
  // order matters: it decides the default and who keeps a shared executable.
  static const ShellTable table{
      '\\',
      {
          {"windows-powershell",
           "Windows PowerShell",
           {{"", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"}},
           "powershell.exe",
           {"-NoLogo"}},
          {"windows-pwsh",
           "PowerShell 7 (pwsh)",
           {{"ProgramFiles", "PowerShell\\7\\pwsh.exe"}, {"LocalAppData", "Microsoft\\WindowsApps\\pwsh.exe"}},
           std::nullopt,
           {}},
          {"windows-cmd", "Command Prompt", {{"", "C:\\Windows\\System32\\cmd.exe"}}, std::nullopt, {}},
          {"git-bash",
           "Git Bash",
           {{"", "C:\\Program Files\\Git\\bin\\bash.exe"}, {"", "C:\\Program Files (x86)\\Git\\bin\\bash.exe"}},
           std::nullopt,
           {"--login"}},
      }};
  return table;
}

const ShellTable& linux_shell_table() {
  static const ShellTable table{
      '/',
      {
          {"linux-bash", "Bash", {{"", "/bin/bash"}, {"", "/usr/bin/bash"}}, "bash", {}},
          {"linux-sh", "POSIX shell (sh)", {{"", "/bin/sh"}, {"", "/usr/bin/sh"}}, std::nullopt, {}},
          {"linux-zsh", "Zsh", {{"", "/usr/bin/zsh"}, {"", "/bin/zsh"}}, std::nullopt, {}},
          {"linux-fish", "Fish", {{"", "/usr/bin/fish"}}, std::nullopt, {}},
          {"linux-pwsh",
           "PowerShell 7 (pwsh)",
           {{"", "/opt/microsoft/powershell/7/pwsh"}, {"", "/usr/bin/pwsh"}, {"HOME", ".dotnet/tools/pwsh"}},
           std::nullopt,
           {}},
      }};
  return table;
}

const ShellTable& shell_table_in_force() {
#ifdef _WIN32
  return windows_shell_table();
#else
  return linux_shell_table();
#endif
}

std::vector<ShellInfo> list_terminal_shells(const ShellTable& table, const EnvironmentLookup& env) {
  std::vector<ShellInfo> out;
  std::set<fs::path> seen;
  for (const TerminalShell& row : table.rows) {
    // A row offers only its first found candidate; if that one is a duplicate, its later
    // candidates are not tried.
    if (std::optional<std::string> path = first_found(table, row, env)) add_shell_if_present(row, *path, seen, out);
  }
  if (out.empty() && !table.rows.empty()) out.push_back(ShellInfo{table.rows.front().id, table.rows.front().label});
  return out;
}

Result<ResolvedShell> resolve_terminal_shell(const ShellTable& table, const std::optional<std::string>& shell_id,
                                             const EnvironmentLookup& env) {
  const auto fail = [&] { return Err{std::string(kUnknownShellPrefix) + shell_id.value_or("")}; };
  const TerminalShell* row = nullptr;
  if (!shell_id || shell_id->empty()) {
    if (table.rows.empty()) return fail();
    row = &table.rows.front();
  } else {
    for (const TerminalShell& candidate : table.rows) {
      if (candidate.id == *shell_id) row = &candidate;
    }
    if (row == nullptr) return fail();
  }
  // A file on disk wins over the fallback: linux-bash gives /bin/bash if that exists, and plain
  // "bash" if no candidate does. linux-zsh has no fallback, so its known id still fails when zsh
  // is not installed.
  if (std::optional<std::string> path = first_found(table, *row, env)) return ResolvedShell{*path, row->args};
  if (row->fallback) return ResolvedShell{*row->fallback, row->args};
  return fail();
}

}  // namespace orv::terminal
