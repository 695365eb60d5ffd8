// Typed commands: a command declares the keys and types of its arguments, and the call's arguments are read
// key by key, in that order, through the one reader (CommandArgs) before the command runs. The first argument
// that does not convert rejects the call with the reader's error; the command does not run. A command that
// takes arguments needs an object of them (or none at all).
//
//   add_command<std::uint64_t, std::uint16_t, std::uint16_t>(registry, "ide_terminal_resize", {"id", "rows", "cols"},
//       [&](std::uint64_t id, std::uint16_t rows, std::uint16_t cols) -> Result<nlohmann::json> { ... });
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "native/base/command_args.h"
#include "native/base/command_bus.h"
#include "native/base/result.h"

namespace orv::base {

template <class... Args>
using ArgumentKeys = std::array<std::string, sizeof...(Args)>;

template <class... Args, std::size_t... I>
Result<std::tuple<Args...>> convert_args(const CommandArgs& args, const ArgumentKeys<Args...>& keys,
                                         std::index_sequence<I...>) {
  if constexpr (sizeof...(Args) > 0) {
    if (auto ok = args.check_object(); !ok) return Err{ok.error()};
  }
  std::tuple<std::optional<Args>...> parts;
  std::optional<Err> failure;
  (
      [&] {
        if (failure) return;
        auto value = args.read<Args>(keys[I]);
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
Result<std::tuple<Args...>> convert_args(std::string_view command, const ArgumentKeys<Args...>& keys,
                                         const nlohmann::json& args) {
  return convert_args<Args...>(CommandArgs(args, command), keys, std::index_sequence_for<Args...>{});
}

// A command that answers through the reply, now or later: `fn` takes the converted arguments, then the caller
// and the reply.
template <class... Args, class Fn>
CommandFn reply_command(std::string name, ArgumentKeys<Args...> keys, Fn fn) {
  return [name = std::move(name), keys = std::move(keys), fn = std::move(fn)](
             const nlohmann::json& args, const CallerIdentity& caller, CommandReply reply) {
    auto converted = convert_args<Args...>(name, keys, args);
    if (!converted) return reply(Err{converted.error()});
    std::apply([&](Args&... values) { fn(std::move(values)..., caller, std::move(reply)); }, converted.value());
  };
}

// A command that runs at once on the calling (main) thread: `fn` takes the converted arguments and returns
// Result<nlohmann::json>.
template <class... Args, class Fn>
CommandFn sync_command(std::string name, ArgumentKeys<Args...> keys, Fn fn) {
  return reply_command<Args...>(std::move(name), std::move(keys),
                                [fn = std::move(fn)](Args... values, const CallerIdentity&, CommandReply reply) {
                                  reply(fn(std::move(values)...));
                                });
}

// Runs work off the main thread; each task answers its call through the reply it captured.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// A command whose arguments are converted on the calling thread and which then runs on the task runner and
// answers when it is done; the calling thread does not wait.
template <class... Args, class Fn>
CommandFn async_command(TaskRunner& runner, std::string name, ArgumentKeys<Args...> keys, Fn fn) {
  return reply_command<Args...>(
      name, std::move(keys),
      [&runner, name, fn = std::move(fn)](Args... values, const CallerIdentity&, CommandReply reply) {
        runner.spawn(
            [name, fn, values = std::tuple<Args...>(std::move(values)...), reply = std::move(reply)]() mutable {
              try {
                reply(std::apply(fn, std::move(values)));
              } catch (const std::exception& e) {
                reply(Err{"Command " + name + " failed: " + e.what()});
              }
            });
      });
}

template <class... Args, class Fn>
void add_command(CommandRegistry& registry, const std::string& name, ArgumentKeys<Args...> keys, Fn fn) {
  registry.add(name, sync_command<Args...>(name, std::move(keys), std::move(fn)));
}

template <class... Args, class Fn>
void add_reply_command(CommandRegistry& registry, const std::string& name, ArgumentKeys<Args...> keys, Fn fn) {
  registry.add(name, reply_command<Args...>(name, std::move(keys), std::move(fn)));
}

template <class... Args, class Fn>
void add_async_command(CommandRegistry& registry, TaskRunner& runner, const std::string& name,
                       ArgumentKeys<Args...> keys, Fn fn) {
  registry.add(name, async_command<Args...>(runner, name, std::move(keys), std::move(fn)));
}

}  // namespace orv::base
