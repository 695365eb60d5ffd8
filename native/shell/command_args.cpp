/*
 * Reads typed values out of a command's JSON arguments and words the error when one is missing or
 * unfit. The readers share one lookup that treats an explicit null like an absent key. Both
 * integer readers go through one range-checked function. Errors name the command, the key and the
 * kind of value found, never the value itself.
 */
#include "native/shell/command_args.h"

#include <cmath>
#include <limits>

namespace orv::shell {
namespace {

using nlohmann::json;

// Names the JSON kind of a value without repeating the value: arguments may carry secrets.
std::string kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    // A signed value isn't always negative: JSON built from a signed integer in code keeps this
    // type even for 5.
    case json::value_t::number_integer: return v.get<std::int64_t>() < 0 ? "a negative number" : "a number";
    case json::value_t::number_unsigned: return "a number";
    case json::value_t::number_float: {
      const double d = v.get<double>();
      if (d < 0) return "a negative number";
      // 2.0 is called a floating-point number and 2.5 a fractional one, so the message shows why a
      // whole-looking value was refused.
      return std::trunc(d) == d ? "a floating-point number" : "a fractional number";
    }
    default: return "an unsupported value";
  }
}

Err arg_error(std::string_view command, std::string_view cause) {
  return Err{"invalid arguments for command " + std::string(command) + ": " + std::string(cause)};
}

Err missing(std::string_view command, std::string_view key) {
  return arg_error(command, "missing required key " + std::string(key));
}

Err mistyped(std::string_view command, std::string_view key, std::string_view expected, const json& got) {
  return arg_error(command, "key " + std::string(key) + ": expected " + std::string(expected) + ", got " + kind_of(got));
}

// The pointer leads into args and is valid only while args lives unchanged. Arguments that aren't
// an object hold no keys, so callers report the key as missing.
const json* find_arg(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::uint64_t> read_unsigned(std::string_view command, std::string_view key, const json& args,
                                    std::uint64_t max, std::string_view expected) {
  const json* v = find_arg(args, key);
  if (v == nullptr) return missing(command, key);
  // Only integers written without a fraction or exponent convert; nlohmann keeps negative ones signed.
  if (!v->is_number_integer() || (!v->is_number_unsigned() && v->get<std::int64_t>() < 0))
    return mistyped(command, key, expected, *v);
  const auto n = v->get<std::uint64_t>();
  // Tested at full width, before a caller narrows the number: for a 16-bit argument 65535 passes
  // and 65536 is out of range, while -1 and 80.0 were already refused as mistyped.
  if (n > max) return arg_error(command, "key " + std::string(key) + ": expected " + std::string(expected) +
                                             ", got a number out of range");
  return n;
}

}  // namespace

bool has_arg(const ArgsJson& args, std::string_view key) { return find_arg(args, key) != nullptr; }

// Null passes as a call without arguments.
Result<void> check_arg_object(std::string_view command, const ArgsJson& args) {
  if (args.is_null() || args.is_object()) return {};
  return arg_error(command, "expected an object of arguments, got " + kind_of(args));
}

// The type_identity parameter carries no data; it selects the overload, which the return type
// alone can't do.
Result<std::uint16_t> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                               std::type_identity<std::uint16_t>) {
  auto n = read_unsigned(command, key, args, std::numeric_limits<std::uint16_t>::max(), "an unsigned 16-bit integer");
  if (!n) return Err{n.error()};
  // Loses nothing, as the limit passed above is the largest 16-bit value.
  return static_cast<std::uint16_t>(*n);
}

Result<std::uint64_t> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                               std::type_identity<std::uint64_t>) {
  return read_unsigned(command, key, args, std::numeric_limits<std::uint64_t>::max(), "an unsigned 64-bit integer");
}

Result<std::string> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                             std::type_identity<std::string>) {
  const json* v = find_arg(args, key);
  if (v == nullptr) return missing(command, key);
  if (!v->is_string()) return mistyped(command, key, "a string", *v);
  return v->get<std::string>();
}

Result<bool> read_arg(std::string_view command, std::string_view key, const ArgsJson& args, std::type_identity<bool>) {
  const json* v = find_arg(args, key);
  if (v == nullptr) return missing(command, key);
  if (!v->is_boolean()) return mistyped(command, key, "a boolean", *v);
  return v->get<bool>();
}

// Accepts any JSON kind except null, which counts as missing.
Result<nlohmann::json> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                                std::type_identity<nlohmann::json>) {
  const json* v = find_arg(args, key);
  if (v == nullptr) return missing(command, key);
  return *v;
}

}  // namespace orv::shell
