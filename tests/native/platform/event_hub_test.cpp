/*
 * Drives an EventHub through its registered commands and its emit methods, with fakes for the main
 * thread and the command registry. The Hub fixture stores the hub's command handlers in a map and
 * calls them with a window label as the caller; whatever the hub sends lands in `delivered` as a
 * window label and a script fragment. Completion callbacks of tracked events are only collected in
 * `taken`, so a test decides when a window has taken its batch. Events emitted on the test thread
 * are delivered before the call returns, while those from another thread wait for run_pending().
 */
#include "native/platform/event_hub.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace orv::platform {
namespace {

using namespace base;

using nlohmann::json;

// Runs tasks inline on the test thread and queues those from other threads until run_pending().
class FakeMain final : public MainThread {
 public:
  bool is_main_thread() const override { return std::this_thread::get_id() == id_; }
  void run_on_main(std::function<void()> task) override {
    if (is_main_thread()) return task();
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(task));
  }
  void run_pending() {
    // The queue is swapped out under the lock and run after its release, so another thread can
    // queue while a task runs; what it adds then waits for the next call.
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(queued_);
    }
    for (auto& t : tasks) t();
  }

 private:
  // Recorded at construction, so the object must be built on the thread that is to count as the
  // main one.
  std::thread::id id_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::vector<std::function<void()>> queued_;
};

class Registry final : public CommandRegistry {
 public:
  void add(const std::string& key, CommandFn handler) override { handlers[key] = std::move(handler); }
  // The handler has to answer before it returns, because its responder writes to the local
  // `answer` by reference; a handler that stays silent yields "no answer". A key that was not
  // registered makes at() throw.
  Result<json> call(const std::string& key, const json& args, const std::string& window) {
    Result<json> answer = Err{"no answer"};
    handlers.at(key)(args, CallerIdentity{window, true}, [&](Result<json> r) { answer = std::move(r); });
    return answer;
  }
  std::map<std::string, CommandFn> handlers;
};

struct Hub : ::testing::Test {
  FakeMain main;
  std::vector<std::pair<std::string, std::string>> delivered;
  std::vector<EventHub::Taken> taken;  // what the windows were asked to run once their page took a batch
  // The callback writes to `delivered` and `taken` through `this`, so both are declared before the
  // hub, as is `main`: they are built first and destroyed after it.
  EventHub hub{main, [this](const std::string& w, const std::string& s, EventHub::Taken t) {
                 delivered.emplace_back(w, s);
                 if (t) taken.push_back(std::move(t));
               }};
  Registry registry;
  void SetUp() override { hub.register_commands(registry); }
  // A refused registration is recorded as a failure and gives 0, so the test goes on without
  // reading a value from an error.
  std::uint64_t listen(const std::string& window, const json& args) {
    auto id = registry.call("plugin:event|listen", args, window);
    EXPECT_TRUE(id) << id.error();
    return id ? id->get<std::uint64_t>() : 0;
  }
};

TEST_F(Hub, DeliversOnlyToWindowsThatListenWithTheListenerIdAndPayload) {
  const auto id = listen("main", {{"event", "ide-terminal-output"}, {"handler", 7}});
  listen("splash", {{"event", "other"}, {"handler", 3}});
  hub.emit("ide-terminal-output", json{{"id", 1}, {"dataB64", "aGk="}});
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].first, "main");
  // A fragment is a comma followed by [handler, event, flag]. The payload's keys come out as
  // dataB64, id because nlohmann's json keeps object keys sorted.
  EXPECT_EQ(delivered[0].second, ",[7,{\"event\":\"ide-terminal-output\",\"id\":" + std::to_string(id) +
                                     ",\"payload\":{\"dataB64\":\"aGk=\",\"id\":1}},0]");
}

TEST_F(Hub, EmitToReachesTheNamedWindowAndListenersTargetingIt) {
  listen("main", {{"event", "e"}, {"handler", 1}});
  listen("splash", {{"event", "e"}, {"handler", 2}});
  // This listener lives in splash but targets main, so an event for main reaches handler 3 there,
  // while handler 2 in the same window, registered without a target, stays silent.
  listen("splash", {{"event", "e"}, {"handler", 3}, {"target", {{"kind", "Window"}, {"label", "main"}}}});
  hub.emit_to("main", "e", 5);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].first, "main");
  EXPECT_EQ(delivered[1].first, "splash");
  EXPECT_NE(delivered[1].second.find(",[3,"), std::string::npos);
  EXPECT_EQ(delivered[1].second.find(",[2,"), std::string::npos);
}

TEST_F(Hub, UnlistenAndForgottenPagesStopDelivery) {
  const auto a = listen("main", {{"event", "e"}, {"handler", 1}});
  listen("splash", {{"event", "e"}, {"handler", 2}});
  // Another window cannot remove main's listener.
  EXPECT_TRUE(registry.call("plugin:event|unlisten", {{"event", "e"}, {"eventId", a}}, "splash"));
  // The attempt from splash is answered with success all the same; only the unchanged count shows
  // that nothing was removed.
  EXPECT_EQ(hub.listener_count(), 2u);
  EXPECT_TRUE(registry.call("plugin:event|unlisten", {{"event", "e"}, {"eventId", a}}, "main"));
  hub.forget_window("splash");
  EXPECT_EQ(hub.listener_count(), 0u);
  hub.emit("e", nullptr);
  EXPECT_TRUE(delivered.empty());
}

TEST_F(Hub, EventsFromAnotherThreadKeepTheirOrder) {
  listen("main", {{"event", "e"}, {"handler", 1}});
  std::thread([&] {
    // The thread is joined before `delivered` is read, and its emissions only queue tasks, so the
    // vector is touched by the test thread alone.
    for (int i = 0; i < 100; ++i) hub.emit("e", i);
  }).join();
  EXPECT_TRUE(delivered.empty());  // nothing before the main thread runs the tasks
  main.run_pending();
  ASSERT_EQ(delivered.size(), 100u);
  // The closing brace belongs to the searched text: without it, payload 1 would also be found in
  // an event carrying 10 or 100.
  for (int i = 0; i < 100; ++i)
    EXPECT_NE(delivered[i].second.find("\"payload\":" + std::to_string(i) + "}"), std::string::npos);
}

TEST_F(Hub, PayloadsAreEmbeddedSafelyAndUnencodableOnesDropped) {
  listen("main", {{"event", "e"}, {"handler", 1}});
  hub.emit("e", "a\"b\\c</script>\u2028\u2029\n");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_NE(delivered[0].second.find(R"("payload":"a\"b\\c</script>\u2028\u2029\n")"), std::string::npos)
      << delivered[0].second;
  // The bytes FF and FE never occur in UTF-8, so this string has no JSON form; the event is
  // dropped and the count stays at 1.
  hub.emit("e", std::string("\xFF\xFE"));
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(Hub, ArgumentErrorsNameTheCommandAndTheKey) {
  struct Case {
    const char* command;
    json args;
    const char* key;
  };
  // An empty event name is refused like a missing one, and a handler must be a non-negative
  // integer: -1, 1.5 and the string "3" all fail.
  const Case cases[] = {
      {"plugin:event|listen", {{"handler", 1}}, "event"},
      {"plugin:event|listen", {{"event", ""}, {"handler", 1}}, "event"},
      {"plugin:event|listen", {{"event", "e"}}, "handler"},
      {"plugin:event|listen", {{"event", "e"}, {"handler", -1}}, "handler"},
      {"plugin:event|listen", {{"event", "e"}, {"handler", 1.5}}, "handler"},
      {"plugin:event|listen", {{"event", "e"}, {"handler", "3"}}, "handler"},
      {"plugin:event|unlisten", {{"event", "e"}}, "eventId"},
      {"plugin:event|emit", {{"payload", 1}}, "event"},
      {"plugin:event|emit_to", {{"event", "e"}}, "target"},
  };
  for (const auto& c : cases) {
    auto answer = registry.call(c.command, c.args, "main");
    ASSERT_FALSE(answer) << c.command << " " << c.args;
    EXPECT_NE(answer.error().find(c.command), std::string::npos) << answer.error();
    EXPECT_TRUE(answer.error().starts_with(std::string("invalid arguments for command ") + c.command + ": "))
        << answer.error();
    EXPECT_NE(answer.error().find(std::string("key ") + c.key), std::string::npos) << answer.error();
  }
  // A refused listen must not leave a half-registered listener behind.
  EXPECT_EQ(hub.listener_count(), 0u);
}

TEST_F(Hub, PagesEmitToEveryListener) {
  listen("main", {{"event", "e"}, {"handler", 1}});
  listen("splash", {{"event", "e"}, {"handler", 2}});
  EXPECT_TRUE(registry.call("plugin:event|emit", {{"event", "e"}, {"payload", {{"k", true}}}}, "main"));
  // The emit above reached both windows, the sender included, so this one adds the third delivery;
  // with no payload argument the page receives null.
  EXPECT_TRUE(registry.call("plugin:event|emit_to", {{"event", "e"}, {"target", "splash"}}, "main"));
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(delivered[2].first, "splash");
  EXPECT_NE(delivered[2].second.find("\"payload\":null"), std::string::npos);
}

// A tracked event counts as delivered once every window that listens has taken it; only its calls are marked
// to keep what the listener answers, so no other listener's async work can hold a page's events.
TEST_F(Hub, ATrackedEventIsDeliveredOnceEveryListeningWindowHasTakenIt) {
  listen("main", {{"event", "out"}, {"handler", 1}});
  listen("splash", {{"event", "out"}, {"handler", 2}});
  listen("main", {{"event", "other"}, {"handler", 3}});
  int delivered_count = 0;
  hub.emit_tracked("out", json{{"id", 1}}, [&] { ++delivered_count; });
  hub.emit("other", 1);
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_TRUE(delivered[0].second.starts_with(",[1,") && delivered[0].second.ends_with(",1]")) << delivered[0].second;
  EXPECT_TRUE(delivered[1].second.starts_with(",[2,") && delivered[1].second.ends_with(",1]")) << delivered[1].second;
  EXPECT_TRUE(delivered[2].second.starts_with(",[3,") && delivered[2].second.ends_with(",0]")) << delivered[2].second;
  ASSERT_EQ(taken.size(), 2u);  // the untracked event asks nothing of its window
  taken[0]();
  // Two windows listen to "out", so the first one's report must not complete the event; the second
  // one's does.
  EXPECT_EQ(delivered_count, 0);
  taken[1]();
  EXPECT_EQ(delivered_count, 1);
}

TEST_F(Hub, ATrackedEventNobodyCanTakeIsDeliveredAtOnce) {
  int delivered_count = 0;
  hub.emit_tracked("out", 1, [&] { ++delivered_count; });  // nobody listens
  // With no window to wait for, the callback runs inside emit_tracked itself; otherwise a caller
  // waiting for it would wait forever.
  EXPECT_EQ(delivered_count, 1);
  listen("main", {{"event", "out"}, {"handler", 1}});
  hub.emit_tracked("out", std::string("\xFF"), [&] { ++delivered_count; });  // not encodable: dropped
  EXPECT_EQ(delivered_count, 2);
  EXPECT_TRUE(delivered.empty());
  EXPECT_TRUE(taken.empty());
}

TEST(EventBatch, CallsJoinIntoOneJsonArray) {
  // Since each fragment starts with a comma, fragments can simply be appended to one another;
  // batch_json has to drop the first comma, as the parser would reject "[,", and turn an empty
  // batch into an empty array.
  EXPECT_EQ(EventHub::batch_json(""), "[]");
  const json batch = json::parse(EventHub::batch_json(R"(,[1,{"event":"a","id":1,"payload":null},0],[2,{},1])"));
  EXPECT_EQ(batch, json::parse(R"([[1,{"event":"a","id":1,"payload":null},0],[2,{},1]])"));
}

}  // namespace
}  // namespace orv::platform
