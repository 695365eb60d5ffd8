/*
 * Reads one command's arguments out of its JSON, turning each into a typed value or an error that
 * names both the key and the command. Lookups go through value(), so a missing key and an explicit
 * null mean the same to every reader. The required readers call the optional ones and add the
 * missing-key error.
 */
#include "native/platform/command_args.h"

namespace orv::platform {

const nlohmann::json* CommandArgs::value(std::string_view key) const {
  // Arguments that are not an object make every key look absent, so a required reader reports its
  // key as missing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool CommandArgs::has(std::string_view key) const { return value(key) != nullptr; }

Err CommandArgs::error(std::string_view key, std::string_view reason) const {
  return Err{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason)};
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return std::optional<std::string>{};
  if (!v->is_string()) return error(key, "expected a text");
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  auto v = optional_text(key);
  if (!v) return Err{v.error()};
  if (!v->has_value()) return error(key, "missing required key");
  return std::move(**v);
}

Result<std::optional<std::uint64_t>> CommandArgs::optional_unsigned_number(std::string_view key,
                                                                         std::uint64_t max) const {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return std::optional<std::uint64_t>{};
  const std::string reason = "expected a whole number from 0 to " + std::to_string(max);
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n > max) return error(key, reason);
    return std::optional<std::uint64_t>{n};
  }
  // Unsigned values are handled first because is_number_integer() is true for them too. Here n < 0
  // must be tested before the cast, which would turn -1 into 18446744073709551615. A float such as
  // 3.0 matches neither branch and is refused.
  if (v->is_number_integer()) {
    auto n = v->get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > max) return error(key, reason);
    return std::optional<std::uint64_t>{static_cast<std::uint64_t>(n)};
  }
  return error(key, reason);
}

Result<std::uint64_t> CommandArgs::unsigned_number(std::string_view key, std::uint64_t max) const {
  auto v = optional_unsigned_number(key, max);
  if (!v) return Err{v.error()};
  if (!v->has_value()) return error(key, "missing required key");
  return **v;
}

Result<bool> CommandArgs::flag(std::string_view key, bool fallback) const {
  const nlohmann::json* v = value(key);
  if (v == nullptr) return fallback;
  // The fallback stands in only for an absent key; 1 or "true" is an error.
  if (!v->is_boolean()) return error(key, "expected true or false");
  return v->get<bool>();
}

}  // namespace orv::platform
