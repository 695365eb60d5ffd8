/*
 * Connects the terminal manager to the command registry by wrapping each handler in a function
 * that checks the outer shape of the arguments, runs the handler and sends its result as the
 * reply. A handler reads its arguments one by one through Args and returns at the first error, so
 * the manager is called only after everything the command reads has been converted. The manager's
 * result then becomes the JSON of the reply. Every handler holds a share of the manager, which
 * therefore lives at least as long as the registered commands.
 */
#include "native/terminal/terminal_commands.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace orv::terminal {
namespace {

using nlohmann::json;

// Strict conversion of one argument; the error text names the command and the key.
class Args {
 public:
  // Holds a reference to the JSON, not a copy, so an Args must not outlive it. command() builds
  // one on the stack for each call.
  Args(std::string command, const json& args) : command_(std::move(command)), args_(args) {}

  // Two layers: the outer result fails on a wrong type, and the inner optional is empty for an
  // absent or null key. An empty string is a value and is passed on as one.
  Result<std::optional<std::string>> optional_string(const char* key) const {
    const json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return invalid(key, *value, "a string");
    return std::optional<std::string>(value->get<std::string>());
  }

  Result<std::string> string(const char* key) const {
    const json* value = find(key);
    if (value == nullptr || value->is_null()) return missing(key);
    if (!value->is_string()) return invalid(key, *value, "a string");
    return value->get<std::string>();
  }

  template <class Unsigned>
  Result<Unsigned> unsigned_number(const char* key) const {
    const json* value = find(key);
    if (value == nullptr || value->is_null()) return missing(key);
    // The JSON library keeps signed and unsigned integers apart, so a whole number such as 80 may
    // be stored as either and both are accepted. A floating-point 80.0 is neither and is refused.
    const bool whole_and_not_negative =
        value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0);
    // The sign is settled first, so -1 is never converted to a huge unsigned number. The range
    // test comes before the cast below: 65536 for a 16-bit argument is refused here, where the
    // cast alone would make it 0.
    if (!whole_and_not_negative || value->get<std::uint64_t>() > std::numeric_limits<Unsigned>::max()) {
      return invalid(key, *value, sizeof(Unsigned) == 2 ? "an unsigned 16-bit integer" : "an unsigned 64-bit integer");
    }
    return static_cast<Unsigned>(value->get<std::uint64_t>());
  }

  // Arguments that must be an object; nothing at all counts as an empty one.
  Result<void> shape() const {
    if (args_.is_null() || args_.is_object()) return {};
    return Err{"invalid args for command `" + command_ + "`: expected an object"};
  }

 private:
  // Null arguments end here as "no such key", which makes required keys missing and optional ones
  // empty. The pointer leads into the caller's JSON and is valid only as long as that is.
  const json* find(const char* key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }

  // For rows this reads: invalid args `rows` for command `ide_terminal_resize`: missing required
  // key rows.
  Err missing(const char* key) const {
    return Err{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: missing required key " + key};
  }

  Err invalid(const char* key, const json& value, const char* expected) const {
    return Err{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid value " + value.dump() +
               ", expected " + expected};
  }

  std::string command_;
  const json& args_;
};

// Runs the handler with the arguments and answers once: its value, or the first error on the way.
template <class Handler>
platform::CommandFn command(std::string name, Handler handler) {
  return [name = std::move(name), handler = std::move(handler)](const json& raw, const platform::CallerIdentity&,
                                                                 platform::CommandReply reply) {
    Args args(name, raw);
    if (auto shape = args.shape(); !shape) return reply(Err{shape.error()});
    // An exception from the handler becomes an error reply that starts with the command's name, so
    // the caller still gets an answer.
    try {
      reply(handler(args));
    } catch (const std::exception& e) {
      reply(Err{name + ": " + e.what()});
    }
  };
}

// Passes an error on unchanged and turns a value into JSON. A result without a value becomes null;
// it needs its own branch because there is no value to convert.
template <class T>
Result<json> as_json(Result<T> result) {
  if (!result) return Err{result.error()};
  if constexpr (std::is_void_v<T>) {
    return json(nullptr);
  } else {
    return json(std::move(result).value());
  }
}

}  // namespace

void register_terminal_commands(platform::CommandRegistry& registry, std::shared_ptr<IdeTerminalManager> manager) {
  registry.add("ide_terminal_spawn", command("ide_terminal_spawn", [manager](const Args& args) -> Result<json> {
                 auto cwd = args.optional_string("cwd");
                 if (!cwd) return Err{cwd.error()};
                 auto shell_id = args.optional_string("shellId");
                 if (!shell_id) return Err{shell_id.error()};
                 return as_json(manager->spawn(*cwd, *shell_id));
               }));
  // The text under dataB64 goes to the manager as it came; only its being a string is checked
  // here.
  registry.add("ide_terminal_write", command("ide_terminal_write", [manager](const Args& args) -> Result<json> {
                 auto id = args.unsigned_number<std::uint64_t>("id");
                 if (!id) return Err{id.error()};
                 auto data = args.string("dataB64");
                 if (!data) return Err{data.error()};
                 return as_json(manager->write(*id, *data));
               }));
  // The order of reading decides which error is reported: with rows 70000 and cols missing, the
  // answer is about rows.
  registry.add("ide_terminal_resize", command("ide_terminal_resize", [manager](const Args& args) -> Result<json> {
                 auto id = args.unsigned_number<std::uint64_t>("id");
                 if (!id) return Err{id.error()};
                 auto rows = args.unsigned_number<std::uint16_t>("rows");
                 if (!rows) return Err{rows.error()};
                 auto cols = args.unsigned_number<std::uint16_t>("cols");
                 if (!cols) return Err{cols.error()};
                 return as_json(manager->resize(*id, *rows, *cols));
               }));
  registry.add("ide_terminal_kill", command("ide_terminal_kill", [manager](const Args& args) -> Result<json> {
                 auto id = args.unsigned_number<std::uint64_t>("id");
                 if (!id) return Err{id.error()};
                 return as_json(manager->kill(*id));
               }));
  // No key is read, yet the shape check in command() still applies, so an array as arguments is
  // refused.
  registry.add("ide_terminal_list_shells", command("ide_terminal_list_shells", [manager](const Args&) -> Result<json> {
                 return json(manager->list_shells());
               }));
}

}  // namespace orv::terminal
