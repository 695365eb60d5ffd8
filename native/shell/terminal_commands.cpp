/*
 * Puts the terminal manager's operations on the command registry. Each handler takes its converted
 * arguments, calls the manager and turns the outcome into JSON or an error.
 */
#include "native/shell/terminal_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "native/base/commands.h"

namespace orv::shell {
namespace {

using nlohmann::json;

// Success without a value is answered as JSON null.
Result<json> as_json(Result<void> result) {
  if (!result) return Err{result.error()};
  return json(nullptr);
}

}  // namespace

// Each handler holds its own shared pointer, so the manager lives at least as long as the
// registered handlers.
void register_terminal_commands(base::CommandRegistry& registry,
                                std::shared_ptr<terminal::IdeTerminalManager> manager) {
  // Types, keys and lambda parameters match by position: the first type belongs to "cwd", the
  // second to "shellId". Both may be missing, and the manager then gets an empty optional.
  base::add_command<std::optional<std::string>, std::optional<std::string>>(
      registry, "ide_terminal_spawn", {"cwd", "shellId"},
      [manager](const std::optional<std::string>& cwd, const std::optional<std::string>& shell_id) -> Result<json> {
        auto id = manager->spawn(cwd, shell_id);
        if (!id) return Err{id.error()};
        return json(*id);
      });
  // The data is passed on still encoded; nothing is decoded here.
  base::add_command<std::uint64_t, std::string>(
      registry, "ide_terminal_write", {"id", "dataB64"},
      [manager](std::uint64_t id, const std::string& data_b64) { return as_json(manager->write(id, data_b64)); });
  base::add_command<std::uint64_t, std::uint16_t, std::uint16_t>(
      registry, "ide_terminal_resize", {"id", "rows", "cols"},
      [manager](std::uint64_t id, std::uint16_t rows, std::uint16_t cols) {
        return as_json(manager->resize(id, rows, cols));
      });
  base::add_command<std::uint64_t>(registry, "ide_terminal_kill", {"id"},
                                   [manager](std::uint64_t id) { return as_json(manager->kill(id)); });
  base::add_command<>(registry, "ide_terminal_list_shells", {},
                      [manager]() -> Result<json> { return json(manager->list_shells()); });
}

}  // namespace orv::shell
