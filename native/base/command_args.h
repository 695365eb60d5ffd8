// The one reader of a command's JSON arguments. Every error names the command and the key and is worded the
// same for every command:
//   "invalid arguments for command {command}: missing required key {key}"
//   "invalid arguments for command {command}: key {key}: expected {what}, got {kind}"
//   "invalid arguments for command {command}: expected an object of arguments, got {kind}"
// `kind` names the JSON kind of the value and never repeats it, since arguments may carry secrets. An absent key
// and null both mean "none".
#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "native/base/result.h"

namespace orv::base {

// "a string", "a negative number", "a floating-point number" (2.0), "a fractional number" (2.5) …
std::string json_kind(const nlohmann::json& value);

class CommandArgs;

// A type of its own reads its value itself (called only when the key holds one), e.g. a list of a given shape.
template <class T>
concept ReadsItself = requires(const CommandArgs& args, std::string_view key) {
  { T::read_argument(args, key) } -> std::same_as<Result<T>>;
};

template <class T>
struct IsOptionalArgument : std::false_type {};
template <class T>
struct IsOptionalArgument<std::optional<T>> : std::true_type {};

class CommandArgs {
 public:
  CommandArgs(const nlohmann::json& args, std::string_view command) : args_(args), command_(command) {}

  const std::string& command() const { return command_; }

  // The arguments are an object, or absent (null).
  Result<void> check_object() const;

  bool has(std::string_view key) const { return value(key) != nullptr; }
  // The value as it stands; nothing when absent or null.
  const nlohmann::json* value(std::string_view key) const;

  // T is std::string, bool, std::uint16_t, std::uint32_t, std::uint64_t, nlohmann::json (any value but null), a
  // type that ReadsItself, or std::optional of one of them. Numbers are whole and not negative: 2.0, 2.5, -1
  // and numbers beyond the type's range are refused.
  template <class T>
  Result<T> read(std::string_view key) const;

  Result<std::string> text(std::string_view key) const { return read<std::string>(key); }
  Result<std::optional<std::string>> optional_text(std::string_view key) const {
    return read<std::optional<std::string>>(key);
  }
  // A whole number from 0 to max.
  Result<std::uint64_t> unsigned_number(std::string_view key, std::uint64_t max) const;
  Result<std::optional<std::uint64_t>> optional_unsigned_number(std::string_view key, std::uint64_t max) const;
  Result<bool> flag(std::string_view key, bool fallback) const;

  // "… key {key}: {reason}"
  Err error(std::string_view key, std::string_view reason) const;
  Err missing(std::string_view key) const;
  // "… key {key}: expected {expected}, got {kind}"; the key must hold a value.
  Err mistyped(std::string_view key, std::string_view expected) const;

 private:
  Result<std::string> read_present(std::string_view key, std::type_identity<std::string>) const;
  Result<bool> read_present(std::string_view key, std::type_identity<bool>) const;
  Result<std::uint16_t> read_present(std::string_view key, std::type_identity<std::uint16_t>) const;
  Result<std::uint32_t> read_present(std::string_view key, std::type_identity<std::uint32_t>) const;
  Result<std::uint64_t> read_present(std::string_view key, std::type_identity<std::uint64_t>) const;
  Result<nlohmann::json> read_present(std::string_view key, std::type_identity<nlohmann::json>) const;
  Result<std::uint64_t> whole_number(std::string_view key, std::uint64_t max, std::string_view expected) const;

  const nlohmann::json& args_;
  std::string command_;
};

template <class T>
Result<T> CommandArgs::read(std::string_view key) const {
  if (auto ok = check_object(); !ok) return Err{ok.error()};
  if constexpr (IsOptionalArgument<T>::value) {
    if (!has(key)) return T{};
    auto v = read<typename T::value_type>(key);
    if (!v) return Err{v.error()};
    return T{std::move(v).value()};
  } else {
    if (!has(key)) return missing(key);
    if constexpr (ReadsItself<T>)
      return T::read_argument(*this, key);
    else
      return read_present(key, std::type_identity<T>{});
  }
}

}  // namespace orv::base
