/*
 * Turns JSON arguments into typed values or uniformly worded errors. The public reads first check
 * that the arguments are an object and that the key holds a value, then hand over to a private
 * reader that tests the JSON kind and converts. Those private readers and `mistyped` dereference
 * the looked-up value without a test, so they may run only after `has(key)` is true.
 */
#include "native/base/command_args.h"

#include <cmath>
#include <limits>

namespace orv::base {

using nlohmann::json;

std::string json_kind(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    // A signed integer is not necessarily negative: JSON built from a C++ int keeps the signed
    // type even for 5.
    case json::value_t::number_integer: return v.get<std::int64_t>() < 0 ? "a negative number" : "a number";
    case json::value_t::number_unsigned: return "a number";
    case json::value_t::number_float: {
      const double d = v.get<double>();
      if (d < 0) return "a negative number";
      // -2.5 has already returned as negative; here 2.0 equals its truncation and 2.5 does not.
      return std::trunc(d) == d ? "a floating-point number" : "a fractional number";
    }
    default: return "an unsupported value";
  }
}

namespace {

Err invalid(std::string_view command, std::string_view detail) {
  return Err{"invalid arguments for command " + std::string(command) + ": " + std::string(detail)};
}

}  // namespace

Result<void> CommandArgs::check_object() const {
  // Null passes as "no arguments", so a command whose keys are all optional accepts it.
  if (args_.is_null() || args_.is_object()) return {};
  return invalid(command_, "expected an object of arguments, got " + json_kind(args_));
}

const json* CommandArgs::value(std::string_view key) const {
  // An array or a string looks here like an object without the key; only `check_object` tells the
  // two apart, so reads call it first.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  // Points into the caller's JSON, which is held by reference, so the pointer lasts no longer than
  // that document.
  return &*it;
}

Err CommandArgs::error(std::string_view key, std::string_view reason) const {
  return invalid(command_, "key " + std::string(key) + ": " + std::string(reason));
}

Err CommandArgs::missing(std::string_view key) const {
  return invalid(command_, "missing required key " + std::string(key));
}

Err CommandArgs::mistyped(std::string_view key, std::string_view expected) const {
  return error(key, "expected " + std::string(expected) + ", got " + json_kind(*value(key)));
}

Result<std::uint64_t> CommandArgs::whole_number(std::string_view key, std::uint64_t max,
                                                std::string_view expected) const {
  const json& v = *value(key);
  // Only integers written without a fraction or exponent convert; nlohmann keeps negative ones signed.
  if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)) return mistyped(key, expected);
  const auto n = v.get<std::uint64_t>();
  // Compared in 64 bits, before a caller narrows the number: for a 16-bit key 65536 is refused
  // here, where a cast would turn it into 0.
  if (n > max) return error(key, "expected " + std::string(expected) + ", got a number out of range");
  return n;
}

Result<std::string> CommandArgs::read_present(std::string_view key, std::type_identity<std::string>) const {
  const json& v = *value(key);
  if (!v.is_string()) return mistyped(key, "a string");
  return v.get<std::string>();
}

Result<bool> CommandArgs::read_present(std::string_view key, std::type_identity<bool>) const {
  const json& v = *value(key);
  if (!v.is_boolean()) return mistyped(key, "a boolean");
  return v.get<bool>();
}

Result<std::uint16_t> CommandArgs::read_present(std::string_view key, std::type_identity<std::uint16_t>) const {
  auto n = whole_number(key, std::numeric_limits<std::uint16_t>::max(), "an unsigned 16-bit integer");
  if (!n) return Err{n.error()};
  return static_cast<std::uint16_t>(*n);
}

Result<std::uint32_t> CommandArgs::read_present(std::string_view key, std::type_identity<std::uint32_t>) const {
  auto n = whole_number(key, std::numeric_limits<std::uint32_t>::max(), "an unsigned 32-bit integer");
  if (!n) return Err{n.error()};
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint64_t> CommandArgs::read_present(std::string_view key, std::type_identity<std::uint64_t>) const {
  // The range test cannot fail with this limit. The JSON parser stores larger integers as floating
  // point, so they are refused as mistyped.
  return whole_number(key, std::numeric_limits<std::uint64_t>::max(), "an unsigned 64-bit integer");
}

Result<json> CommandArgs::read_present(std::string_view key, std::type_identity<json>) const { return *value(key); }

Result<std::optional<std::uint64_t>> CommandArgs::optional_unsigned_number(std::string_view key,
                                                                           std::uint64_t max) const {
  // This path does not go through `read`, so it makes the object and presence checks itself before
  // `whole_number` dereferences the value.
  if (auto ok = check_object(); !ok) return Err{ok.error()};
  // Success holding an empty optional: absence is not an error here, and `unsigned_number` turns
  // it into one.
  if (!has(key)) return std::optional<std::uint64_t>{};
  auto n = whole_number(key, max, "a whole number from 0 to " + std::to_string(max));
  if (!n) return Err{n.error()};
  return std::optional<std::uint64_t>{*n};
}

Result<std::uint64_t> CommandArgs::unsigned_number(std::string_view key, std::uint64_t max) const {
  auto n = optional_unsigned_number(key, max);
  if (!n) return Err{n.error()};
  if (!n->has_value()) return missing(key);
  return **n;
}

Result<bool> CommandArgs::flag(std::string_view key, bool fallback) const {
  auto v = read<std::optional<bool>>(key);
  if (!v) return Err{v.error()};
  // The fallback stands in only for an absent or null key; the string "true" is an error.
  return v->value_or(fallback);
}

}  // namespace orv::base
