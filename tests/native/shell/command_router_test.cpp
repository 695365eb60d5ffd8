/*
 * Checks how a page's command travels through the router: permission for the calling window,
 * lookup of the exact name, conversion of arguments, and one answer per call. The routers use
 * permission tables resolved from the default manifest, so the expected refusals follow the grants
 * configured there. Commands that answer during dispatch go through call(), while the asynchronous
 * one is awaited through a promise. The native commands run against a fake process source first,
 * and against the platform's own at the end.
 */
#include "native/shell/command_router.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "manifest/capabilities.h"
#include "native/base/commands.h"
#include "native/shell/background_tasks.h"
#include "native/shell/native_commands.h"

namespace orv::shell {
namespace {

using base::CallerIdentity;
using nlohmann::json;

const manifest::PermissionTables& permissions() {
  // Resolved once, on first use, and kept for the whole run, so the returned reference stays
  // valid. If resolving fails, the failure is recorded and the tests go on with empty tables.
  static const manifest::PermissionTables t = [] {
    auto r = manifest::resolve_capabilities(manifest::default_capabilities_json(),
                                            manifest::default_service_permissions_json());
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(r).value() : manifest::PermissionTables{};
  }();
  return t;
}

// The flag counts as much as the label: the same label with false is refused in the cases below.
const CallerIdentity kMain{"main", true};
const CallerIdentity kOAuth{"alpaca-oauth-1712345678901", true};

// Dispatches one call and returns its answer, which must arrive exactly once before dispatch returns.
Result<json> call(CommandRouter& router, const std::string& key, const json& args = json::object(),
                  const CallerIdentity& caller = kMain) {
  // The callback refers to these locals, so call() suits only commands that answer before dispatch
  // returns; a later reply would reach variables that no longer exist.
  std::optional<Result<json>> answer;
  int answers = 0;
  router.dispatch(key, args, caller, [&](Result<json> r) {
    ++answers;
    answer.emplace(std::move(r));
  });
  // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
  EXPECT_EQ(answers, 1) << key;
  return answer ? std::move(*answer) : Result<json>(Err{"no answer"});
}

// The word value in front keeps a success apart from an error with the same text, so one string
// comparison covers both.
std::string error_of(const Result<json>& r) { return r ? "value " + r.value().dump() : r.error(); }

TEST(CommandRouter, ChecksPermissionThenLooksUpTheExactName) {
  CommandRouter router(permissions());
  int runs = 0;
  auto counting = [&runs](json value) {
    // The value is copied into the handler, which outlives the call to counting; runs is shared by
    // all of them.
    return [&runs, value](const json&, const CallerIdentity&, base::CommandReply reply) {
      ++runs;
      reply(value);
    };
  };
  router.add("get_backend_port", counting(41234));
  router.add("plugin:window|minimize", counting(nullptr));
  router.add("plugin:window|set_focus", counting(nullptr));  // registered, but no window group may call it

  struct Case {
    std::string key;
    CallerIdentity caller;
    std::string answer;
  };
  // Permission is decided first: nope is not found for the main window but not allowed for kOAuth.
  // A registered command without a grant, set_focus, is refused, and a permitted one that is not
  // registered, is_focused, is not found. Names and labels must match exactly, so another case, a
  // trailing space or main2 fails.
  for (const auto& c : {
           Case{"get_backend_port", kMain, "value 41234"},
           Case{"get_backend_port", {"splash", true}, "value 41234"},
           Case{"Get_Backend_Port", kMain, "Command Get_Backend_Port not found"},
           Case{"get_backend_port ", kMain, "Command get_backend_port  not found"},
           Case{"nope", kMain, "Command nope not found"},
           Case{"plugin:window|is_focused", kMain, "Command plugin:window|is_focused not found"},
           Case{"plugin:window|minimize", kMain, "value null"},
           Case{"plugin:window|set_focus", kMain, "Command plugin:window|set_focus not allowed by ACL"},
           Case{"plugin:window|minimize", kOAuth, "Command plugin:window|minimize not allowed by ACL"},
           Case{"get_backend_port", kOAuth, "Command get_backend_port not allowed by ACL"},
           Case{"get_backend_port", {"main", false}, "Command get_backend_port not allowed by ACL"},
           Case{"get_backend_port", {"main2", true}, "Command get_backend_port not allowed by ACL"},
           Case{"nope", kOAuth, "Command nope not allowed by ACL"},
       }) {
    EXPECT_EQ(error_of(call(router, c.key, json::object(), c.caller)), c.answer)
        << c.key << " from " << c.caller.window_label;
  }
  EXPECT_EQ(runs, 3);  // the three successful calls only
}

TEST(CommandRouter, AnswersEveryCallExactlyOnce) {
  CommandRouter router(permissions());
  // The first reply wins and the second is dropped without an error.
  router.add("twice", [](const json&, const CallerIdentity&, base::CommandReply reply) {
    reply(json(1));
    reply(json(2));
  });
  // An exception from a handler ends up as the answer to the call and does not escape dispatch.
  router.add("throws",
             [](const json&, const CallerIdentity&, base::CommandReply) { throw std::runtime_error("boom"); });
  // The handler lets its reply go unused, and the caller still gets an answer instead of waiting
  // forever.
  router.add("silent", [](const json&, const CallerIdentity&, base::CommandReply) {});
  router.add("replaced", [](const json&, const CallerIdentity&, base::CommandReply reply) { reply(json(1)); });
  // Adding a name again replaces the earlier handler.
  router.add("replaced", [](const json&, const CallerIdentity&, base::CommandReply reply) { reply(json(2)); });

  EXPECT_EQ(error_of(call(router, "twice")), "value 1");
  EXPECT_EQ(error_of(call(router, "throws")), "Command throws failed: boom");
  EXPECT_EQ(error_of(call(router, "silent")), "Command silent gave no answer");
  EXPECT_EQ(error_of(call(router, "replaced")), "value 2");
}

TEST(CommandArgs, AsyncCommandsAnswerLaterFromAnotherThread) {
  CommandRouter router(permissions());
  // A gate that holds the worker until the test opens it, so the answer can't come early by
  // chance. The shared future can be copied into the handler, which a plain future could not.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::pair<std::thread::id, std::string>> answered;
  {
    BackgroundTasks tasks;
    // The types pair up with the key names in order, so port is the uint16_t. An optional type
    // accepts a body that is null or left out.
    base::add_async_command<std::uint16_t, std::string, std::string, std::optional<std::string>>(
        router, tasks, "diagnose_backend_http", {"port", "path", "method", "body"},
        [released](std::uint16_t port, std::string path, std::string method,
                   std::optional<std::string> body) -> Result<json> {
          released.wait();
          return json(method + " " + std::to_string(port) + path + (body ? " with body" : " without body"));
        });

    // A conversion failure answers at once and starts nothing.
    auto bad = call(router, "diagnose_backend_http", {{"port", 70000}, {"path", "/"}, {"method", "GET"}});
    // 70000 is above 65535, the largest 16-bit value, and is refused instead of wrapping to 4464.
    EXPECT_EQ(error_of(bad),
              "invalid arguments for command diagnose_backend_http: key port: expected an unsigned 16-bit integer, "
              "got a number out of range");

    bool replied_during_dispatch = false;
    bool in_dispatch = true;
    router.dispatch("diagnose_backend_http",
                    {{"port", 8000}, {"path", "/health"}, {"method", "GET"}, {"body", nullptr}}, kMain,
                    [&](Result<json> r) {
                      // Stored before set_value, so the test reads a settled value once get() has
                      // returned.
                      replied_during_dispatch = in_dispatch;
                      answered.set_value({std::this_thread::get_id(), error_of(r)});
                    });
    // Must come before the gate opens: the worker's reply reads this flag, and the gate orders the
    // two threads.
    in_dispatch = false;
    release.set_value();
    auto [thread, answer] = answered.get_future().get();
    EXPECT_FALSE(replied_during_dispatch);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(answer, R"(value "GET 8000/health without body")");
  }
}

// Knows one process, number 42. Tests change its fields between calls, and the registered command
// sees the new values because it reads them on each call.
class FakeProcesses final : public platform::ProcessInfo {
 public:
  Result<std::uint64_t> pid = std::uint64_t{42};
  std::optional<std::uint64_t> rss;
  Result<std::uint64_t> current_pid() const override { return pid; }
  std::optional<std::uint64_t> resident_bytes(std::uint64_t p) const override { return p == 42 ? rss : std::nullopt; }
};

TEST(NativeCommands, BackendPortAndMemoryStats) {
  CommandRouter router(permissions());
  AppState state{41234};
  FakeProcesses processes;
  register_native_commands(router, state, processes);

  EXPECT_EQ(error_of(call(router, "get_backend_port")), "value 41234");
  // Asked twice because reading the port must not use it up.
  EXPECT_EQ(error_of(call(router, "get_backend_port")), "value 41234");

  processes.rss = 123456789;
  EXPECT_EQ(error_of(call(router, "get_native_memory_stats")), R"(value {"rss_bytes":123456789})");
  // The process id is still known but no memory figure is, which is reported as a missing process
  // and not as 0 bytes.
  processes.rss.reset();
  EXPECT_EQ(error_of(call(router, "get_native_memory_stats")), "Current process not found");
  // A failure to get the id is passed on word for word.
  processes.pid = Err{"process id unavailable"};
  EXPECT_EQ(error_of(call(router, "get_native_memory_stats")), "process id unavailable");
}

TEST(NativeCommands, RealMemoryStatsArePositive) {
  auto processes = platform::make_process_info();
  auto stats = get_native_memory_stats(*processes);
  ASSERT_TRUE(stats) << stats.error();
  // A floor of 1 MiB, not just above zero, also catches a wrong unit: 8 MiB given in KiB would
  // read 8192 and fail.
  EXPECT_GT(stats->rss_bytes, 1024u * 1024u);
}

}  // namespace
}  // namespace orv::shell
