// Typed commands: a command declares the keys and types of its arguments, and the call's argument object is
// converted key by key, in that order, before the command runs. A missing key, a value of the wrong JSON type,
// a negative, fractional or out-of-range number reject the call with an error that names the command and the
// key; the command does not run. An absent key and null both mean "none" for an optional argument.
//
//   add_command<std::uint64_t, std::uint16_t, std::uint16_t>(registry, "ide_terminal_resize", {"id", "rows", "cols"},
//       [&](std::uint64_t id, std::uint16_t rows, std::uint16_t cols) -> Result<nlohmann::json> { ... });
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "native/base/command_bus.h"
#include "native/base/result.h"

namespace orv::shell {

// Argument readers, one per type a command may declare: std::uint16_t, std::uint64_t, std::string, bool,
// nlohmann::json (any value but null), and std::optional of each.
using ArgsJson = nlohmann::json;
Result<std::uint16_t> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                               std::type_identity<std::uint16_t>);
Result<std::uint64_t> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                               std::type_identity<std::uint64_t>);
Result<std::string> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                             std::type_identity<std::string>);
Result<bool> read_arg(std::string_view command, std::string_view key, const ArgsJson& args, std::type_identity<bool>);
Result<nlohmann::json> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                                std::type_identity<nlohmann::json>);

// True when the argument object holds the key with a value other than null.
bool has_arg(const ArgsJson& args, std::string_view key);

template <class T>
Result<std::optional<T>> read_arg(std::string_view command, std::string_view key, const ArgsJson& args,
                                  std::type_identity<std::optional<T>>) {
  if (!has_arg(args, key)) return std::optional<T>{};
  auto value = read_arg(command, key, args, std::type_identity<T>{});
  if (!value) return Err{value.error()};
  return std::optional<T>{std::move(value).value()};
}

// The call's arguments must be an object (or absent) whenever the command takes any.
Result<void> check_arg_object(std::string_view command, const nlohmann::json& args);

template <class... Args, std::size_t... I>
Result<std::tuple<Args...>> convert_args(std::string_view command,
                                         const std::array<std::string, sizeof...(Args)>& keys,
                                         const nlohmann::json& args, std::index_sequence<I...>) {
  if constexpr (sizeof...(Args) > 0) {
    if (auto ok = check_arg_object(command, args); !ok) return Err{ok.error()};
  }
  std::tuple<std::optional<Args>...> parts;
  std::optional<Err> failure;
  (
      [&] {
        if (failure) return;
        auto value = read_arg(command, keys[I], args, std::type_identity<Args>{});
        if (value)
          std::get<I>(parts) = std::move(value).value();
        else
          failure = Err{value.error()};
      }(),
      ...);
  if (failure) return *failure;
  return std::tuple<Args...>{std::move(*std::get<I>(parts))...};
}

template <class... Args>
Result<std::tuple<Args...>> convert_args(std::string_view command,
                                         const std::array<std::string, sizeof...(Args)>& keys,
                                         const nlohmann::json& args) {
  return convert_args<Args...>(command, keys, args, std::index_sequence_for<Args...>{});
}

// Runs work off the main thread; each task answers its call through the reply it captured.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// A command that runs at once on the calling (main) thread. `fn` takes the converted arguments and returns
// Result<nlohmann::json>.
template <class... Args, class Fn>
base::CommandFn sync_command(std::string name, std::array<std::string, sizeof...(Args)> keys, Fn fn) {
  return [name = std::move(name), keys = std::move(keys), fn = std::move(fn)](
             const nlohmann::json& args, const base::CallerIdentity&, base::CommandReply reply) {
    auto converted = convert_args<Args...>(name, keys, args);
    if (!converted) return reply(Err{converted.error()});
    reply(std::apply(fn, std::move(converted).value()));
  };
}

// A command whose arguments are converted on the calling thread and which then runs on the task runner and
// answers when it is done; the calling thread does not wait.
template <class... Args, class Fn>
base::CommandFn async_command(TaskRunner& runner, std::string name, std::array<std::string, sizeof...(Args)> keys,
                                  Fn fn) {
  return [&runner, name = std::move(name), keys = std::move(keys), fn = std::move(fn)](
             const nlohmann::json& args, const base::CallerIdentity&, base::CommandReply reply) {
    auto converted = convert_args<Args...>(name, keys, args);
    if (!converted) return reply(Err{converted.error()});
    runner.spawn([name, fn, values = std::move(converted).value(), reply = std::move(reply)]() mutable {
      try {
        reply(std::apply(fn, std::move(values)));
      } catch (const std::exception& e) {
        reply(Err{"Command " + name + " failed: " + e.what()});
      }
    });
  };
}

template <class... Args, class Fn>
void add_command(base::CommandRegistry& registry, const std::string& name,
                 std::array<std::string, sizeof...(Args)> keys, Fn fn) {
  registry.add(name, sync_command<Args...>(name, std::move(keys), std::move(fn)));
}

template <class... Args, class Fn>
void add_async_command(base::CommandRegistry& registry, TaskRunner& runner, const std::string& name,
                       std::array<std::string, sizeof...(Args)> keys, Fn fn) {
  registry.add(name, async_command<Args...>(runner, name, std::move(keys), std::move(fn)));
}

}  // namespace orv::shell
