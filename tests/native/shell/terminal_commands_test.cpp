/*
 * Checks the terminal commands as a page would use them: JSON arguments in, one JSON answer or
 * error out. A fake registry keeps the handlers and calls them directly, expecting the answer
 * before the handler returns. One fixture runs the session manager on scripted consoles, to check
 * values, error texts and refused arguments exactly. The other runs real shells, to check that
 * killing many of them does not delay the calls behind. Output and exit events come from the
 * sessions' own threads through a recording sink, so tests wait for them and each fixture waits
 * for the threads at its end.
 */
#include "native/shell/terminal_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "native/platform/process_info.h"
#include "native/shell/native_commands.h"
#include "terminal/terminal_test_support.h"

namespace orv::shell {
namespace {

using namespace terminal;
using namespace terminal::testing;
using nlohmann::json;

class FakeRegistry final : public base::CommandRegistry {
 public:
  // A second handler under the same key would replace the first.
  void add(const std::string& key, base::CommandFn handler) override { handlers[key] = std::move(handler); }

  // Calls the command and returns its one answer.
  Result<json> call(const std::string& key, const json& args) {
    // The reply function refers to these locals, so a handler has to answer before it returns.
    // None or several answers fail the count below, and with none the caller gets the error "no
    // answer".
    std::optional<Result<json>> answer;
    int replies = 0;
    // `at` throws for a key that was never registered, which fails the test.
    handlers.at(key)(args, base::CallerIdentity{"main", true}, [&](Result<json> r) {
      ++replies;
      answer = std::move(r);
    });
    EXPECT_EQ(replies, 1) << key;
    return answer ? std::move(*answer) : Result<json>(Err{"no answer"});
  }

  std::map<std::string, base::CommandFn> handlers;
};

class TerminalCommands : public ::testing::Test {
 protected:
  TerminalCommands() {
    TerminalServices services;
    services.events = sink;
    services.consoles = std::make_shared<ScriptedConsoles>(script);
    // A table with one shell, so the list and the default choice do not depend on what is
    // installed on the machine.
    services.shells = ShellTable{'/', {{"only", "Only", {}, "only-shell", {}}}};
    manager = IdeTerminalManager::create(std::move(services));
    register_terminal_commands(registry, manager);
  }
  ~TerminalCommands() override {
    // Ends the scripted output first, so that the sessions' threads can run out; only then can the
    // wait below succeed.
    script->end_output();
    EXPECT_TRUE(wait_for_threads(*manager));
  }

  std::shared_ptr<ConsoleScript> script = std::make_shared<ConsoleScript>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<IdeTerminalManager> manager;
  FakeRegistry registry;
};

TEST_F(TerminalCommands, RegistersTheFiveCommands) {
  std::vector<std::string> keys;
  for (auto& [key, handler] : registry.handlers) keys.push_back(key);
  // The map hands its keys out sorted, so this order is alphabetical and says nothing about the
  // order of registration.
  EXPECT_EQ(keys, (std::vector<std::string>{"ide_terminal_kill", "ide_terminal_list_shells", "ide_terminal_resize",
                                            "ide_terminal_spawn", "ide_terminal_write"}));
}

TEST_F(TerminalCommands, AnswersValuesAsJson) {
  EXPECT_EQ(registry.call("ide_terminal_list_shells", json::object()).value(),
            json::parse(R"([{"id":"only","label":"Only"}])"));
  auto id = registry.call("ide_terminal_spawn", json::object());
  ASSERT_TRUE(id) << id.error();
  // Session ids count up from 1. The two spawns below get 2 and 3: null values, and null in place
  // of the whole object, count as arguments left out.
  EXPECT_EQ(*id, 1);
  EXPECT_EQ(registry.call("ide_terminal_spawn", json{{"cwd", nullptr}, {"shellId", nullptr}}).value(), 2);
  EXPECT_EQ(registry.call("ide_terminal_spawn", nullptr).value(), 3);
  // "aGk=" is base64 for "hi", which must reach the console decoded, as the check of `written`
  // further down shows.
  EXPECT_EQ(registry.call("ide_terminal_write", json{{"id", 1}, {"dataB64", "aGk="}}).value(), nullptr);
  // Rows and columns are 16-bit numbers: 65535 is the largest and 0 the smallest, and both are
  // accepted.
  EXPECT_EQ(registry.call("ide_terminal_resize", json{{"id", 1}, {"rows", 65535}, {"cols", 0}}).value(), nullptr);
  EXPECT_EQ(registry.call("ide_terminal_kill", json{{"id", 1}}).value(), nullptr);
  // Killing a session that does not exist answers null and not an error. The id is 2^64 - 1, the
  // largest that fits into 64 bits, so it must not be lost in a signed or floating number.
  EXPECT_EQ(registry.call("ide_terminal_kill", json{{"id", 18446744073709551615ull}}).value(), nullptr);
  EXPECT_EQ(script->written, "hi");
  // The kill answers before the session's end is reported, so the event has to be waited for.
  ASSERT_TRUE(sink->wait_for_exit(1));
  EXPECT_EQ(sink->exits(1).size(), 1u);
}

TEST_F(TerminalCommands, CommandErrorsArriveUnchanged) {
  // "Only" is the shell's label, while its id is "only": shells are looked up by id, with case
  // counting.
  EXPECT_EQ(registry.call("ide_terminal_spawn", json{{"shellId", "Only"}}).error(),
            "unknown or unavailable terminal shell: Only");
  // Unlike a kill, a write or a resize for an unknown session is an error.
  EXPECT_EQ(registry.call("ide_terminal_write", json{{"id", 7}, {"dataB64", "aGk="}}).error(),
            "terminal session not found");
  EXPECT_EQ(registry.call("ide_terminal_resize", json{{"id", 7}, {"rows", 1}, {"cols", 1}}).error(),
            "terminal session not found");
}

TEST_F(TerminalCommands, MistypedArgumentsAreRefusedBeforeTheCommandRuns) {
  // Opens session 1, so that the cases naming id 1 are refused for their arguments and not for a
  // missing session.
  ASSERT_TRUE(registry.call("ide_terminal_spawn", json::object()));
  struct Case {
    const char* key;
    json args;
    const char* named;
  };
  // Each case breaks one argument and names the key the error must mention. 70000 is above the
  // 16-bit limit of 65535, and 1.0 is refused as an id because it is a floating number, even
  // though it is whole. A key left out is reported like one of the wrong type.
  const Case cases[] = {
      {"ide_terminal_resize", {{"id", 1}, {"rows", 70000}, {"cols", 80}}, "key rows"},
      {"ide_terminal_resize", {{"id", -1}, {"rows", 24}, {"cols", 80}}, "key id"},
      {"ide_terminal_resize", {{"id", 1}, {"rows", 24.5}, {"cols", 80}}, "key rows"},
      {"ide_terminal_resize", {{"id", 1}, {"rows", "24"}, {"cols", 80}}, "key rows"},
      {"ide_terminal_resize", {{"id", 1}, {"rows", 24}}, "key cols"},
      {"ide_terminal_write", {{"id", 1}}, "key dataB64"},
      {"ide_terminal_write", {{"id", 1.0}, {"dataB64", ""}}, "key id"},
      {"ide_terminal_write", {{"id", 1}, {"dataB64", 5}}, "key dataB64"},
      {"ide_terminal_kill", json::object(), "key id"},
      {"ide_terminal_spawn", {{"cwd", 5}}, "key cwd"},
      {"ide_terminal_spawn", {{"shellId", json::array()}}, "key shellId"},
  };
  for (const Case& c : cases) {
    auto r = registry.call(c.key, c.args);
    ASSERT_FALSE(r) << c.args;
    EXPECT_NE(r.error().find(c.named), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.key), std::string::npos) << r.error();
  }
  // Arguments go by name, so an array is refused even when it holds a usable id.
  EXPECT_FALSE(registry.call("ide_terminal_kill", json::array({1})));
  // Nothing ran: the session was neither resized, written to, killed nor joined by another.
  EXPECT_EQ(script->sizes.size(), 1u);
  // The write cases named the open session, yet not a byte may have reached its console.
  EXPECT_EQ(script->written, "");
  EXPECT_TRUE(sink->events().empty());
  // The next id is 2, so the refused spawns did not use up a number either.
  EXPECT_EQ(registry.call("ide_terminal_spawn", json::object()).value(), 2);
}

// Real shells on real pseudo consoles; without the tree guard, which adds to each start and nothing to a kill.
class RealTerminalCommands : public ::testing::Test {
 protected:
  RealTerminalCommands() {
    TerminalServices services;
    services.events = sink;
    services.consoles = platform::make_system_pseudo_consoles();
    manager = IdeTerminalManager::create(std::move(services));
    register_terminal_commands(registry, manager);
    state.backend_port = 8123;
    register_native_commands(registry, state, *processes);
  }
  ~RealTerminalCommands() override {
    // Ends whatever is still open, for instance when an assertion stopped a test halfway, so that
    // the threads can finish.
    manager->kill_all_sessions();
    EXPECT_TRUE(wait_for_threads(*manager));
  }

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<IdeTerminalManager> manager;
  // Declared before the registry, as are the process helpers, so the handlers registered with them
  // are destroyed first.
  AppState state;
  std::unique_ptr<platform::ProcessInfo> processes = platform::make_process_info();
  FakeRegistry registry;
};

// Commands are answered one after the other: a kill that waited for its shell to end would hold back every
// call behind it. Each kill here is followed by a port request, timed from the kill's start as the request
// would wait behind it.
TEST_F(RealTerminalCommands, TwoHundredKillsAnswerAtOnceAndOtherCallsAreNotHeldBack) {
  constexpr int kSessions = 200;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < kSessions; ++i) {
    auto id = registry.call("ide_terminal_spawn", json{{"shellId", "linux-sh"}});
    ASSERT_TRUE(id) << id.error();
    ids.push_back(id->get<std::uint64_t>());
  }
  // Every shell has started and shows its prompt before the kills.
  for (auto id : ids) ASSERT_TRUE(sink->wait_until([&] { return !sink->output(id).empty(); })) << id;

  using Clock = std::chrono::steady_clock;
  // Each entry runs from the start of a kill to the end of the port request after it, while
  // `killing` adds up the kills alone.
  std::vector<Clock::duration> port_waits;
  Clock::duration killing{};
  for (auto id : ids) {
    const auto start = Clock::now();
    ASSERT_EQ(registry.call("ide_terminal_kill", json{{"id", id}}).value(), nullptr);
    killing += Clock::now() - start;
    ASSERT_EQ(registry.call("get_backend_port", json::object()).value(), 8123);
    port_waits.push_back(Clock::now() - start);
  }
  // One second for 200 kills allows 5ms each on average, far too little if each had to wait for
  // its shell to end.
  EXPECT_LT(killing, std::chrono::seconds(1));
  std::ranges::sort(port_waits);
  // Entry 100 of the 200 sorted times, the median, so that a few slow calls on a busy machine do
  // not fail the test.
  EXPECT_LT(port_waits[port_waits.size() / 2], std::chrono::milliseconds(50));

  // Each session's end follows once it has ended, once.
  for (auto id : ids) {
    ASSERT_TRUE(sink->wait_for_exit(id)) << id;
    // A shell that was killed did not exit by itself, so its one exit event carries a null code.
    EXPECT_EQ(sink->exits(id).size(), 1u) << id;
    EXPECT_TRUE(sink->exits(id).front().payload.at("code").is_null()) << id;
  }
}

}  // namespace
}  // namespace orv::shell
