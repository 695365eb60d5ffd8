// The pages' window and web-view commands against a recording window manager.
#include "native/shell/window_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "recording_sinks.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;
using base::CallerIdentity;
using nlohmann::json;

// Notes what it is asked to do but does not do it: `maximized` changes only when the test sets it.
// This keeps the request apart from its effect, as with a real window manager that acts later.
class FakeWindow final : public platform::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  Result<void> close() override {
    log.push_back("close");
    return {};
  }
  Result<void> maximize() override {
    log.push_back("maximize");
    return {};
  }
  Result<void> unmaximize() override {
    log.push_back("unmaximize");
    return {};
  }
  Result<void> minimize() override {
    log.push_back("minimize");
    return {};
  }
  Result<void> show() override { return {}; }
  Result<void> set_focus() override { return {}; }
  bool is_maximized() const override { return maximized; }
  bool is_visible() const override { return true; }
  Result<void> eval(std::string_view) override { return {}; }

  bool maximized = false;
  std::vector<std::string> log;

 private:
  std::string label_;
};

// An in-memory window manager that starts with "main" and "splash". Effects that a real one brings
// about in its own time, a changed state or a window gone, happen here when the test calls
// state_changed or window_gone. `windows` and `order` must name the same labels; add and
// window_gone change both together.
class FakeWindows final : public platform::WindowManager {
 public:
  FakeWindows() {
    for (const char* label : {"main", "splash"}) add(label);
  }
  // Does not look whether the label is taken; create_window does that before it calls this. The
  // returned reference stays valid while more windows are added, because the map holds pointers.
  FakeWindow& add(const std::string& label) {
    order.push_back(label);
    return *(windows[label] = std::make_unique<FakeWindow>(label));
  }
  platform::Window* window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second.get();
  }
  std::vector<std::string> window_labels() const override { return order; }
  Result<platform::Window*> create_window(const platform::WindowSpec& spec) override {
    // A taken label is reported before refuse_create is looked at, and neither failure leaves an
    // entry in `created`.
    if (windows.contains(spec.label)) return Err{"a window with the label " + spec.label + " already exists"};
    if (refuse_create) return Err{"the display refused the window"};
    created.push_back(spec);
    return static_cast<platform::Window*>(&add(spec.label));
  }
  void when_window_state(std::string_view, std::function<bool()> settled, std::chrono::milliseconds limit,
                         std::function<void()> done) override {
    // The limit has to be positive, but no clock runs here: a wait that is not settled at once
    // ends only through state_changed.
    EXPECT_GT(limit.count(), 0);
    if (settled()) return done();
    waiting.push_back({std::move(settled), std::move(done)});
  }
  void clear_browsing_data(std::string_view label, std::function<void(Result<void>)> done) override {
    // Noted before the label is looked up, so a call for an unknown window also appears in the
    // list.
    cleared.emplace_back(label);
    done(windows.contains(std::string(label)) ? Result<void>{} : Result<void>(Err{"window not found"}));
  }
  void when_window_gone(std::string_view label, std::function<void()> gone) override {
    // A window that is not there counts as gone already, so the listener is called inside this
    // call and not stored.
    if (!windows.contains(std::string(label))) return gone();
    gone_listeners.emplace(std::string(label), std::move(gone));
  }
  // The window closed and its web view let go of its data: those waiting for that are told.
  void window_gone(const std::string& label) {
    // The window is taken out first, so a listener that asks for it finds it gone.
    windows.erase(label);
    std::erase(order, label);
    auto [from, to] = gone_listeners.equal_range(label);
    // The listeners are moved out and their entries erased before the first one is called. A
    // listener may then register a new one without disturbing the walk, and none is called twice.
    std::vector<std::function<void()>> listeners;
    for (auto it = from; it != to; ++it) listeners.push_back(std::move(it->second));
    gone_listeners.erase(from, to);
    for (auto& listener : listeners) listener();
  }
  // The window manager has carried out what was asked: the waits whose condition holds end.
  void state_changed() {
    // Works on a list of its own, because a finished wait may start another one, which is added to
    // `waiting` while the loop runs. Waits that are not settled yet are put back.
    auto pending = std::move(waiting);
    waiting.clear();
    for (auto& [settled, done] : pending) {
      if (settled())
        done();
      else
        waiting.emplace_back(std::move(settled), std::move(done));
    }
  }

  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::vector<std::string> order;
  std::vector<platform::WindowSpec> created;
  std::vector<std::pair<std::function<bool()>, std::function<void()>>> waiting;
  std::vector<std::string> cleared;
  std::multimap<std::string, std::function<void()>> gone_listeners;
  bool refuse_create = false;
};

// What a call answered; nothing while it has not answered yet.
struct Answer {
  // Shared on purpose: the reply function keeps a copy of the Answer, and both copies point to the
  // same slot. An answer that comes after the call has returned thus still reaches the test.
  std::shared_ptr<std::optional<Result<json>>> value = std::make_shared<std::optional<Result<json>>>();
  bool answered() const { return value->has_value(); }
  bool ok() const { return answered() && (*value)->ok(); }
  // Only for a call that has succeeded; check ok() first where that is not certain.
  const json& json_value() const { return (*value)->value(); }
  // Empty both for a success and for a call still without an answer, so comparing it with a
  // message also proves that the call has answered.
  std::string error() const { return answered() && !(*value)->ok() ? (*value)->error() : ""; }
};

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override { register_window_commands(registry, windows, events, fs::path("/data/webview-windows")); }

  // `from` is the label of the window the call comes from, which commands use when the arguments
  // name none.
  Answer call(const std::string& key, const json& args = json::object(), const std::string& from = "main") {
    Answer answer;
    auto it = registry.handlers.find(key);
    EXPECT_NE(it, registry.handlers.end()) << key;
    // The Answer is captured by value, which keeps the slot alive for as long as the handler holds
    // on to the reply function.
    it->second(args, CallerIdentity{from, true}, [answer](Result<json> r) { *answer.value = std::move(r); });
    return answer;
  }

  FakeWindows windows;
  testing::RecordedEvents events;
  testing::RecordedCommands registry;
};

TEST_F(WindowCommands, ActOnTheCallersOwnWindowOrTheNamedOne) {
  EXPECT_TRUE(call("plugin:window|minimize").ok());
  EXPECT_EQ(windows.windows["main"]->log, std::vector<std::string>{"minimize"});
  EXPECT_TRUE(call("plugin:window|minimize", json::object(), "splash").ok());
  EXPECT_EQ(windows.windows["splash"]->log, std::vector<std::string>{"minimize"});
  // The call comes from "main" but names "splash": the argument wins over the caller, and splash
  // has its second entry.
  EXPECT_TRUE(call("plugin:window|minimize", {{"label", "splash"}}).ok());
  EXPECT_EQ(windows.windows["splash"]->log.size(), 2u);

  // Commands that share the optional label must treat it alike: an unknown one is named in the
  // error, and one that is not a string is refused with the key named. Neither falls back to the
  // caller's window.
  for (const std::string key : {"plugin:window|minimize", "plugin:window|is_maximized", "plugin:window|close",
                                "plugin:window|toggle_maximize", "plugin:window|maximize"}) {
    EXPECT_EQ(call(key, {{"label", "gone"}}).error(), "window not found: gone") << key;
    EXPECT_NE(call(key, {{"label", 5}}).error().find("label"), std::string::npos) << key;
  }
}

TEST_F(WindowCommands, MaximizeAnswersOnceTheWindowIsMaximizedSoTheNextQuestionSeesIt) {
  FakeWindow& main = *windows.windows["main"];
  Answer toggled = call("plugin:window|toggle_maximize");
  // The window is not maximized, so toggling asks for "maximize"; further down the same command
  // asks for "unmaximize".
  EXPECT_EQ(main.log, std::vector<std::string>{"maximize"});
  EXPECT_FALSE(toggled.answered());  // the window manager has not done it yet
  main.maximized = true;
  // Makes the manager look at its waits again; setting the flag alone does not end them.
  windows.state_changed();
  ASSERT_TRUE(toggled.ok());
  EXPECT_EQ(call("plugin:window|is_maximized").json_value(), true);

  Answer restored = call("plugin:window|toggle_maximize");
  EXPECT_EQ(main.log.back(), "unmaximize");
  // Now the wait is for the opposite state, so the answer comes once the flag is false.
  main.maximized = false;
  windows.state_changed();
  EXPECT_TRUE(restored.ok());
  EXPECT_EQ(call("plugin:window|is_maximized").json_value(), false);

  // Already maximized: answered at once.
  main.maximized = true;
  EXPECT_TRUE(call("plugin:window|maximize").ok());
}

TEST_F(WindowCommands, CloseAnswersBeforeTheWindowGoesAndTheListNamesEveryWindowInOrder) {
  windows.add("alpaca-oauth-1");
  // The answer is compared with an array in the order of creation, not sorted: the window added
  // last comes last although its label sorts first.
  EXPECT_EQ(call("plugin:window|get_all_windows").json_value(), json({"main", "splash", "alpaca-oauth-1"}));
  Answer closed = call("plugin:window|close", {{"label", "alpaca-oauth-1"}});
  // The fake's close only notes the request, so the window is still there. Had the command waited
  // for it to go, there would be no answer yet.
  EXPECT_TRUE(closed.ok());
  EXPECT_EQ(windows.windows["alpaca-oauth-1"]->log, std::vector<std::string>{"close"});
  // The calling window must not be closed in place of the one named.
  EXPECT_TRUE(windows.windows["main"]->log.empty());
}

TEST_F(WindowCommands, WebviewWindowsShowRemotePagesWithoutTheBridgeInAStoreOfTheirOwn) {
  // Sixteen bytes, the length a store identifier must have, with 0 and 255 as the ends of the
  // range.
  const json bytes = json::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 254, 255});
  Answer made =
      call("plugin:webview|create_webview_window", {{"label", "alpaca-oauth-1700000000000"},
                                                    {"url", "https://broker.example/oauth/authorize?x=1"},
                                                    {"title", "Alpaca — connect account"},
                                                    {"width", 1024},
                                                    {"height", 880},
                                                    {"minWidth", 520},
                                                    {"minHeight", 620},
                                                    {"center", true},
                                                    {"resizable", true},
                                                    {"decorations", true},
                                                    {"focus", true},
                                                    {"dataDirectory", "alpaca-oauth/alpaca-oauth-1700000000000"},
                                                    {"dataStoreIdentifier", bytes}});
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_EQ(windows.created.size(), 1u);
  const auto& spec = windows.created[0];
  EXPECT_EQ(spec.label, "alpaca-oauth-1700000000000");
  EXPECT_EQ(spec.url, "https://broker.example/oauth/authorize?x=1");
  EXPECT_EQ(spec.title, "Alpaca — connect account");
  EXPECT_EQ(spec.width, 1024);
  EXPECT_EQ(spec.height, 880);
  EXPECT_EQ(spec.min_width, 520);
  EXPECT_EQ(spec.min_height, 620);
  // `visible` was not among the arguments, so a window is shown unless told otherwise.
  EXPECT_TRUE(spec.center && spec.resizable && spec.decorations && spec.focus && spec.visible);
  // The page comes from a remote site, so it must not get the bridge to the program's own
  // commands.
  EXPECT_FALSE(spec.bridge);
  EXPECT_TRUE(spec.own_data_store);
  // Both a directory and an identifier were given: the directory decides, and it is placed below
  // the root passed at registration.
  EXPECT_EQ(spec.data_directory, fs::path("/data/webview-windows/alpaca-oauth/alpaca-oauth-1700000000000"));
  // The failure event is for failures only; a window that was made sends nothing.
  EXPECT_TRUE(events.sent.empty());
}

TEST_F(WindowCommands, TheStoreFolderComesFromTheDirectoryTheIdentifierOrNothing) {
  const json bytes = json::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 254, 255});
  const json base = {{"label", "w"}, {"url", "http://127.0.0.1:9/"}};
  // Adds one option to the smallest valid set of arguments, so each line below shows the effect of
  // that option alone.
  auto with = [&](json extra) {
    json args = base;
    args.update(extra);
    return args;
  };
  const std::optional<fs::path> root = fs::path("/data/w");
  EXPECT_EQ(webview_window_spec(with({{"dataDirectory", "a/b"}}), root)->data_directory, fs::path("/data/w/a/b"));
  // Without a directory the identifier names the folder: each byte becomes two lowercase hex
  // digits, so 0 gives "00", 13 gives "0d" and 254 gives "fe".
  EXPECT_EQ(webview_window_spec(with({{"dataStoreIdentifier", bytes}}), root)->data_directory,
            fs::path("/data/w/store-000102030405060708090a0b0c0dfeff"));
  EXPECT_EQ(webview_window_spec(base, root)->data_directory, std::nullopt);  // in memory only
  // With no root there is no place to put the folder, so even a valid directory leaves the data in
  // memory.
  EXPECT_EQ(webview_window_spec(with({{"dataDirectory", "a"}}), std::nullopt)->data_directory, std::nullopt);
  // The window has a store of its own even when nothing is kept on disk, so it does not share that
  // of the program's windows.
  EXPECT_TRUE(webview_window_spec(base, root)->own_data_store);
}

TEST_F(WindowCommands, OnlyBrokerSignInWindowsShowTheProgramsOwnPageWhenTheirAddressCannotBeLoaded) {
  const auto page_of = [](const std::string& label) {
    return webview_window_spec(json{{"label", label}, {"url", "https://broker.example/"}}, std::nullopt)
        ->load_error_page;
  };
  // The label decides, not the address, which is the same for each label tried here.
  const std::string page = page_of("alpaca-oauth-1700000000000");
  EXPECT_NE(page.find(kSignInUnreachableText), std::string::npos);
  // The page only has to show text, so it must carry no script.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The prefix alone is not enough: "alpaca-oauth-" with nothing after it is treated like any
  // other window.
  for (const char* other : {"alpaca-oauth-", "docs", "oauth-1"}) EXPECT_EQ(page_of(other), "") << other;
}

TEST_F(WindowCommands, BadOptionsAreRefusedNamingTheKeyAndRaiseTheFailureEvent) {
  // Valid as it stands. Each case replaces or adds a single key, so the refusal can only come from
  // that key.
  const json base = {{"label", "alpaca-oauth-1"}, {"url", "https://broker.example/"}};
  struct Case {
    json change;
    std::string key;
  };
  // Addresses must be http or https with a host, which rules out files, scripts and the program's
  // own pages. Directories must be relative, without empty, "." or ".." parts, and a backslash
  // does not hide them. Identifiers must be arrays of sixteen bytes: three entries are too few,
  // 256 does not fit into a byte, and a string of sixteen characters is not an array.
  const std::vector<Case> cases = {
      {{{"label", nullptr}}, "label"},
      {{{"label", "has space"}}, "label"},
      {{{"label", ""}}, "label"},
      {{{"url", nullptr}}, "url"},
      {{{"url", "file:///etc/passwd"}}, "url"},
      {{{"url", "javascript:alert(1)"}}, "url"},
      {{{"url", "orvantelix-app://localhost/index.html"}}, "url"},
      {{{"url", "https://"}}, "url"},
      {{{"url", "https://a b/"}}, "url"},
      {{{"width", 0}}, "width"},
      {{{"width", -5}}, "width"},
      {{{"height", "800"}}, "height"},
      {{{"minWidth", 1e9}}, "minWidth"},
      {{{"center", "yes"}}, "center"},
      {{{"title", 3}}, "title"},
      {{{"dataDirectory", "../escape"}}, "dataDirectory"},
      {{{"dataDirectory", "/absolute"}}, "dataDirectory"},
      {{{"dataDirectory", "a//b"}}, "dataDirectory"},
      {{{"dataDirectory", "a/./b"}}, "dataDirectory"},
      {{{"dataDirectory", "a\\..\\b"}}, "dataDirectory"},
      {{{"dataDirectory", ""}}, "dataDirectory"},
      {{{"dataStoreIdentifier", json::array({1, 2, 3})}}, "dataStoreIdentifier"},
      {{{"dataStoreIdentifier", json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256})}},
       "dataStoreIdentifier"},
      {{{"dataStoreIdentifier", "0123456789abcdef"}}, "dataStoreIdentifier"},
  };
  for (const auto& c : cases) {
    json args = base;
    args.update(c.change);
    SCOPED_TRACE(args.dump());
    // Emptied for each case, so that the count of one below belongs to this call.
    events.sent.clear();
    Answer made = call("plugin:webview|create_webview_window", args);
    ASSERT_TRUE(made.answered());
    EXPECT_NE(made.error().find("plugin:webview|create_webview_window"), std::string::npos) << made.error();
    // The key is expected with the word "key" before it, because a bare "label" or "url" might
    // also turn up elsewhere in the message.
    EXPECT_NE(made.error().find("key " + c.key), std::string::npos) << made.error();
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].first, kWebviewWindowErrorEvent);
    // Page code that listens for the event must get the same message as the caller.
    EXPECT_EQ(events.sent[0].second["error"], made.error());
  }
  // The arguments are checked in full before the manager is asked, so not one of the cases created
  // a window.
  EXPECT_TRUE(windows.created.empty());
}

TEST_F(WindowCommands, ATakenLabelFailsWithTheFailureEventNamingTheWindow) {
  Answer made = call("plugin:webview|create_webview_window", {{"label", "main"}, {"url", "https://broker.example/"}});
  // The manager's own message comes through unchanged, without the command or a key before it,
  // since the arguments were fine.
  EXPECT_EQ(made.error(), "a window with the label main already exists");
  ASSERT_EQ(events.sent.size(), 1u);
  // The whole payload is compared: the label tells listeners which window failed, and nothing else
  // may be in it.
  EXPECT_EQ(events.sent[0].second, json({{"label", "main"}, {"error", made.error()}}));
}

TEST_F(WindowCommands, ClearingBrowsingDataTakesTheNamedWindowOrTheCallers) {
  EXPECT_TRUE(call("plugin:webview|clear_all_browsing_data", {{"label", "splash"}}).ok());
  EXPECT_TRUE(call("plugin:webview|clear_all_browsing_data").ok());
  EXPECT_FALSE(call("plugin:webview|clear_all_browsing_data", {{"label", "gone"}}).ok());
  // "main" stands for the call without a label. The unknown label went to the manager as well, and
  // its error became the answer.
  EXPECT_EQ(windows.cleared, (std::vector<std::string>{"splash", "main", "gone"}));
}

// What a web view leaves in a data folder: cookies, storage and caches.
void fill(const fs::path& dir) {
  // One file directly in the folder and one in a subfolder, so removing the data has to go down
  // into subfolders.
  orv::testing::write_file(dir / "cookies.sqlite", "broker session");
  orv::testing::write_file(dir / "cache" / "entry", "page");
}

// Like the fixture above, but with a real temporary folder as the root, since these tests are
// about what is on disk, and with a log that would show a failed removal. The folder is declared
// first, so it outlives the windows and handlers that use it.
class OAuthWindowData : public ::testing::Test {
 protected:
  void SetUp() override { register_window_commands(registry, windows, events, root.path(), &log); }

  Answer create(const std::string& label, const std::string& directory) {
    Answer answer;
    registry.handlers.at("plugin:webview|create_webview_window")(
        json{{"label", label}, {"url", "https://app.alpaca.markets/oauth/authorize"}, {"dataDirectory", directory}},
        CallerIdentity{"main", true}, [answer](Result<json> r) { *answer.value = std::move(r); });
    return answer;
  }

  orv::testing::TempDir root;
  FakeWindows windows;
  testing::RecordedEvents events;
  testing::RecordedCommands registry;
  orv::testing::RecordingLog log;
};

TEST_F(OAuthWindowData, ASignInWindowsFolderIsMadePrivateAndRemovedOnceTheWindowHasGone) {
  const fs::path dir = root.path() / "alpaca-oauth" / "alpaca-oauth-1";
  ASSERT_TRUE(create("alpaca-oauth-1", "alpaca-oauth/alpaca-oauth-1").ok());
  ASSERT_TRUE(fs::is_directory(dir));
  // Owner rights alone, 0700: other users of the machine can neither list the folder nor read the
  // session cookies in it.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  // Filled only after the window was made, as a web view would do, so the removal faces a folder
  // that is not empty.
  fill(dir);

  // Asked to close is not yet gone: the web view may still write its cookies.
  (void)windows.windows["alpaca-oauth-1"]->close();
  EXPECT_TRUE(fs::exists(dir / "cookies.sqlite"));
  windows.window_gone("alpaca-oauth-1");
  EXPECT_FALSE(fs::exists(dir));
  // Only the window's own folder goes; the one above it is shared with other sign-in windows and
  // stays.
  EXPECT_TRUE(fs::is_directory(root.path() / "alpaca-oauth"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(OAuthWindowData, OnlySignInWindowsLoseTheirFolderAndEachOnlyItsOwn) {
  ASSERT_TRUE(create("alpaca-oauth-1", "alpaca-oauth/alpaca-oauth-1").ok());
  ASSERT_TRUE(create("alpaca-oauth-2", "alpaca-oauth/alpaca-oauth-2").ok());
  ASSERT_TRUE(create("viewer", "viewer-data").ok());
  for (const char* dir : {"alpaca-oauth/alpaca-oauth-1", "alpaca-oauth/alpaca-oauth-2", "viewer-data"})
    fill(root.path() / dir);

  // Window 1 stays open while 2 and the viewer go, so each check below has a different reason for
  // its folder to stay or to vanish.
  windows.window_gone("alpaca-oauth-2");
  windows.window_gone("viewer");
  EXPECT_TRUE(fs::exists(root.path() / "alpaca-oauth/alpaca-oauth-1/cookies.sqlite"));
  EXPECT_FALSE(fs::exists(root.path() / "alpaca-oauth/alpaca-oauth-2"));
  // This window has gone too, but its label is not that of a sign-in window, so its data is kept
  // for the next time.
  EXPECT_TRUE(fs::exists(root.path() / "viewer-data/cookies.sqlite"));
}

TEST_F(OAuthWindowData, AFolderMadeForAWindowThatCouldNotBeMadeGoesAtOnce) {
  windows.refuse_create = true;
  Answer made = create("alpaca-oauth-3", "alpaca-oauth/alpaca-oauth-3");
  EXPECT_EQ(made.error(), "the display refused the window");
  // No window will ever go and trigger the removal, so the failed call has to remove the folder
  // itself.
  EXPECT_FALSE(fs::exists(root.path() / "alpaca-oauth" / "alpaca-oauth-3"));
  // A listener left behind would fire when a later window of the same label goes.
  EXPECT_TRUE(windows.gone_listeners.empty());

  // The label of an open window with that window's own folder: the folder stays with its window.
  windows.refuse_create = false;
  ASSERT_TRUE(create("alpaca-oauth-4", "alpaca-oauth/alpaca-oauth-4").ok());
  fill(root.path() / "alpaca-oauth/alpaca-oauth-4");
  // This call fails because the label is taken, but the folder was there before it. Cleaning up
  // after the failure must therefore not delete what the open window is using.
  EXPECT_FALSE(create("alpaca-oauth-4", "alpaca-oauth/alpaca-oauth-4").ok());
  EXPECT_TRUE(fs::exists(root.path() / "alpaca-oauth/alpaca-oauth-4/cookies.sqlite"));
}

TEST_F(OAuthWindowData, LeftoversOfAnEarlierRunAreRemovedAtStartAndNothingElse) {
  for (const char* dir : {"alpaca-oauth/alpaca-oauth-1", "alpaca-oauth/alpaca-oauth-2", "store-00ff"})
    fill(root.path() / dir);
  // A plain file among the window folders is removed as well: the whole content of alpaca-oauth
  // goes, whatever its kind.
  orv::testing::write_file(root.path() / "alpaca-oauth" / "stray-file", "x");
  // A link to a folder outside alpaca-oauth. Following it during the removal would delete data
  // that belongs to another window.
  fs::create_symlink(root.path() / "store-00ff", root.path() / "alpaca-oauth" / "link");

  remove_oauth_window_leftovers(root.path(), log);
  // The folder itself must still exist, since asking whether a missing path is empty throws.
  EXPECT_TRUE(fs::is_empty(root.path() / "alpaca-oauth"));
  // The link went, not what it pointed at.
  EXPECT_TRUE(fs::exists(root.path() / "store-00ff" / "cookies.sqlite"));
  EXPECT_TRUE(log.lines().empty());

  // Nothing there at all is no failure.
  orv::testing::TempDir empty;
  // On a first run there is no alpaca-oauth folder yet, so its absence must not put a line into
  // the log.
  remove_oauth_window_leftovers(empty.path(), log);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace orv::shell
