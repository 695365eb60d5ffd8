// Windows that pages open for remote pages (the broker's sign-in): made from the page's options, without the
// command bridge, in a browsing-data store of their own, listed, closed, and closed with main.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kBrokerPage =
    "<!doctype html><html><head><title>Broker sign-in</title></head><body>Sign in"
    "<script>document.cookie = 'session=abc; max-age=3600; path=/';</script></body></html>";

const std::string kLabel = "alpaca-oauth-1700000000000";

// Calls a command from main's page and answers {value} or {error}.
json invoke(Harness& run, const std::string& key, const json& args = json::object()) {
  return run.probe("main", "window.__ORVANTELIX__.invoke(" + json(key).dump() + ", " + args.dump() +
                               ").then((value) => ({value}), (error) => ({error}))");
}

// Collects the payloads of an event in main's page under window[name].
void collect(Harness& run, const std::string& event, const std::string& name) {
  const json id = run.probe("main", "(() => { window." + name + " = []; const s = window.__ORVANTELIX__; " +
                                        "const h = s.transformCallback((m) => window." + name + ".push(m.payload)); " +
                                        "return s.invoke('plugin:event|listen', {event: " + json(event).dump() +
                                        ", handler: h}); })()");
  ASSERT_TRUE(id.is_number()) << id;
}

TEST(WebviewWindows, BrokerSignInWindowShowsTheRemotePageWithoutTheBridgeAndClosesWithMain) {
  TempDir dir;
  UserFolders folders(dir.path());
  LocalPageServer broker(kBrokerPage);
  Harness run(folders, dir.path() / "err");
  ASSERT_TRUE(run.ready()) << run.errors();
  Child& harness = run.child();
  ASSERT_TRUE(run.own_page_loaded("main"));
  collect(run, "webview-window://error", "failures");
  collect(run, "deep-link://new-url", "links");
  harness.send("watch " + kLabel);
  ASSERT_TRUE(harness.wait_for("ok watch"));

  const std::string address = broker.url("/oauth/authorize?client_id=abc");
  json bytes = json::array();
  for (int i = 0; i < 16; ++i) bytes.push_back(i * 16);
  const json options = {{"label", kLabel},
                        {"url", address},
                        {"title", "Alpaca — connect account"},
                        {"width", 1024},
                        {"height", 880},
                        {"minWidth", 520},
                        {"minHeight", 620},
                        {"center", true},
                        {"resizable", true},
                        {"maximizable", true},
                        {"minimizable", true},
                        {"closable", true},
                        {"decorations", true},
                        {"focus", true},
                        {"dataDirectory", "alpaca-oauth/" + kLabel},
                        {"dataStoreIdentifier", bytes}};
  EXPECT_EQ(invoke(run, "plugin:webview|create_webview_window", options), json({{"value", nullptr}}));
  EXPECT_EQ(invoke(run, "plugin:window|get_all_windows"), json({{"value", {"main", "splash", kLabel}}}));

  // The remote page loads in it, and finds no way to the program's commands.
  ASSERT_TRUE(eventually([&] { return run.probe(kLabel, "document.title") == "Broker sign-in"; }));
  EXPECT_EQ(run.probe(kLabel, "location.href"), address);
  EXPECT_EQ(run.probe(kLabel,
                      "[typeof window.__ORVANTELIX__, typeof window.__ORVANTELIX_SHELL__, "
                      "typeof (window.webkit && window.webkit.messageHandlers)]"),
            json({"undefined", "undefined", "undefined"}));
  EXPECT_EQ(broker.paths(), std::vector<std::string>{"/oauth/authorize?client_id=abc"});
  // Its browsing data lives in a folder of its own, closed to other users.
  const fs::path store = folders.data / "com.tavrendo.vaskel-dor" / "webview-windows" / "alpaca-oauth" / kLabel;
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0) << store;
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Clearing its browsing data takes the cookie its page set.
  EXPECT_EQ(run.probe(kLabel, "document.cookie"), "session=abc");
  EXPECT_EQ(invoke(run, "plugin:webview|clear_all_browsing_data", {{"label", kLabel}}), json({{"value", nullptr}}));
  EXPECT_TRUE(eventually([&] { return run.probe(kLabel, "document.cookie") == ""; }, 10s));

  // A failed creation answers its text and raises the failure event.
  const json taken = invoke(run, "plugin:webview|create_webview_window", {{"label", kLabel}, {"url", address}});
  EXPECT_EQ(taken, json({{"error", "a window with the label " + kLabel + " already exists"}}));
  const json local =
      invoke(run, "plugin:webview|create_webview_window", {{"label", "x"}, {"url", "file:///etc/passwd"}});
  ASSERT_TRUE(local.contains("error")) << local;
  EXPECT_TRUE(eventually([&] { return run.probe("main", "window.failures.length") == 2; }));
  EXPECT_EQ(run.probe("main", "window.failures"),
            json({{{"label", kLabel}, {"error", taken["error"]}}, {{"label", "x"}, {"error", local["error"]}}}));

  // The broker's return to the program's own address is handed to the deep-link listeners, never loaded.
  const std::string back = "orvantelix://app/open?next=%2Faccount&alpaca_oauth=success";
  harness.send("eval " + kLabel + " location.href = " + json(back).dump());
  EXPECT_TRUE(eventually([&] { return run.probe("main", "window.links") == json({{back}}); }, 10s));
  EXPECT_EQ(run.probe(kLabel, "location.href"), address);

  // Another one, closed from main by its label.
  EXPECT_EQ(invoke(run, "plugin:webview|create_webview_window", {{"label", "alpaca-oauth-2"}, {"url", address}}),
            json({{"value", nullptr}}));
  EXPECT_EQ(invoke(run, "plugin:window|close", {{"label", "alpaca-oauth-2"}}), json({{"value", nullptr}}));
  EXPECT_EQ(invoke(run, "plugin:window|get_all_windows"), json({{"value", {"main", "splash", kLabel}}}));

  // No call ever came from a broker window.
  EXPECT_TRUE(std::none_of(harness.lines().begin(), harness.lines().end(),
                           [](const std::string& line) { return line.starts_with("call alpaca-oauth"); }));

  // Closing main closes the sign-in window and ends the application.
  harness.send("close main");
  EXPECT_TRUE(harness.wait_for("destroyed " + kLabel));
  EXPECT_EQ(harness.wait(), 0);
  // Its browsing data is removed when the window has gone and again on the way out; the web engine's own
  // processes may still write it after that, so only the next start can promise it is gone (shell tests).
}

// An address on this machine where nothing listens: its load fails at once.
std::string unreachable_address() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(probe);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/oauth/authorize?client_id=abc";
}

TEST(WebviewWindows, ASignInWindowWhoseBrokerCannotBeReachedShowsTheProgramsOwnErrorPage) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_TRUE(run.ready()) << run.errors();
  ASSERT_TRUE(run.own_page_loaded("main"));
  const std::string address = unreachable_address();
  EXPECT_EQ(invoke(run, "plugin:webview|create_webview_window", {{"label", kLabel}, {"url", address}}),
            json({{"value", nullptr}}));

  const std::string text = "document.getElementById('orv-sign-in-unreachable')?.textContent ?? null";
  ASSERT_TRUE(eventually(
      [&] {
        return run.probe(kLabel, text) == json("Alpaca could not be reached. Check your connection and try again.");
      },
      20s))
      << run.probe(kLabel, "document.body && document.body.innerText");
  // The error page reaches nothing of the program.
  EXPECT_EQ(run.probe(kLabel, "[typeof window.__ORVANTELIX__, typeof window.webkit?.messageHandlers]"),
            json({"undefined", "undefined"}));
  run.child().send("close main");
  EXPECT_EQ(run.child().wait(), 0);
}

}  // namespace
}  // namespace orv::test
