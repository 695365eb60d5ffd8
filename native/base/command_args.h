// Reading a command's JSON arguments inside a service. Every error names the command and the key, worded
// like the command router's own argument errors ("invalid arguments for command {command}: key {key}: …").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "native/base/result.h"

namespace orv::base {

class CommandArgs {
 public:
  CommandArgs(const nlohmann::json& args, std::string_view command) : args_(args), command_(command) {}

  // An absent key and a null value both mean "none".
  bool has(std::string_view key) const;

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // A whole number from 0 to max; fractions, negatives and texts are refused.
  Result<std::uint64_t> unsigned_number(std::string_view key, std::uint64_t max) const;
  Result<std::optional<std::uint64_t>> optional_unsigned_number(std::string_view key, std::uint64_t max) const;
  Result<bool> flag(std::string_view key, bool fallback) const;
  // The value as it stands; nothing when absent or null.
  const nlohmann::json* value(std::string_view key) const;

  Err error(std::string_view key, std::string_view reason) const;
  Err missing(std::string_view key) const;
  Err mistyped(std::string_view key, std::string_view expected) const;  // the key must hold a value

 private:
  const nlohmann::json& args_;
  std::string command_;
};

}  // namespace orv::base
