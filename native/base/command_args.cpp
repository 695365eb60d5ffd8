#include "native/base/command_args.h"

namespace orv::base {
namespace {

// The JSON kind of a value, never the value itself: arguments may carry secrets.
std::string kind_of(const nlohmann::json& v) {
  if (v.is_boolean()) return "a boolean";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  if (v.is_number_float()) return v.get<double>() < 0 ? "a negative number" : "a fractional number";
  if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0) return "a negative number";
  if (v.is_number()) return "a number";
  return "null";
}

}  // namespace

const nlohmann::json* CommandArgs::value(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool CommandArgs::has(std::string_view key) const { return value(key) != nullptr; }

Err CommandArgs::error(std::string_view key, std::string_view reason) const {
  return Err{"invalid arguments for command " + command_ + ": key " + std::string(key) + ": " + std::string(reason)};
}

Err CommandArgs::missing(std::string_view key) const {
  return Err{"invalid arguments for command " + command_ + ": missing required key " + std::string(key)};
}

Err CommandArgs::mistyped(std::string_view key, std::string_view expected) const {
  return error(key, "expected " + std::string(expected) + ", got " + kind_of(*value(key)));
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return std::optional<std::string>{};
  if (!v->is_string()) return mistyped(key, "a string");
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  auto v = optional_text(key);
  if (!v) return Err{v.error()};
  if (!v->has_value()) return missing(key);
  return std::move(**v);
}

Result<std::optional<std::uint64_t>> CommandArgs::optional_unsigned_number(std::string_view key,
                                                                         std::uint64_t max) const {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return std::optional<std::uint64_t>{};
  const std::string expected = "a whole number from 0 to " + std::to_string(max);
  if (!v->is_number_integer() || (!v->is_number_unsigned() && v->get<std::int64_t>() < 0))
    return mistyped(key, expected);
  auto n = v->get<std::uint64_t>();
  if (n > max) return error(key, "expected " + expected + ", got a number out of range");
  return std::optional<std::uint64_t>{n};
}

Result<std::uint64_t> CommandArgs::unsigned_number(std::string_view key, std::uint64_t max) const {
  auto v = optional_unsigned_number(key, max);
  if (!v) return Err{v.error()};
  if (!v->has_value()) return missing(key);
  return **v;
}

Result<bool> CommandArgs::flag(std::string_view key, bool fallback) const {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) return mistyped(key, "a boolean");
  return v->get<bool>();
}

}  // namespace orv::base
