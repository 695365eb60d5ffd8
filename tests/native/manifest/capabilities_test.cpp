/*
 * Resolves the built-in capability and permission data into tables and checks what each kind of
 * window may call. A caller is a window label plus a flag for whether the page is the program's
 * own, and both must fit a grant. The tests share one resolved table through tables(), and
 * reachable() turns it into the commands per service for one caller. Exact counts catch grants
 * that appear or vanish, while named commands and scopes pin the details. Broken input goes
 * through build_app_context or straight to the resolver, and must give an error instead of tables.
 */
#include "manifest/capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "manifest/app_config.h"

namespace orv::manifest {
namespace {

using base::CallerIdentity;

// Resolved on the first call and then shared by the tests. A failure is recorded in whichever test
// asks first, and the empty tables returned then grant nothing, so later expectations fail too.
const PermissionTables& tables() {
  static const PermissionTables t = [] {
    auto r = resolve_capabilities(default_capabilities_json(), default_service_permissions_json());
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(r).value() : PermissionTables{};
  }();
  return t;
}

// Every service command the caller may use, grouped by service.
std::map<std::string, std::set<std::string>> reachable(const CallerIdentity& caller) {
  std::map<std::string, std::set<std::string>> out;
  for (const auto& [key, grants] : tables().allowed) {
    // A key in the allowed table only says that some window holds a grant. The check against this
    // caller drops the grants meant for other labels or origins.
    if (!tables().check_service_command(key, caller)) continue;
    const auto bar = key.find('|');
    // Keys look like "plugin:window|minimize". The prefix "plugin:" takes 7 characters and the bar
    // stands at 13, so substr(7, 6) gives "window" and substr(14) gives "minimize".
    out[key.substr(7, bar - 7)].insert(key.substr(bar + 1));
  }
  return out;
}

// Reduces the sets to their sizes so that a whole permission list fits in one comparison. A swap
// of one command for another in the same service keeps the size, which is why the tests also name
// single commands.
std::map<std::string, std::size_t> counts(const std::map<std::string, std::set<std::string>>& by_service) {
  std::map<std::string, std::size_t> out;
  for (const auto& [service, commands] : by_service) out[service] = commands.size();
  return out;
}

const CallerIdentity kMain{"main", true};
const CallerIdentity kSplash{"splash", true};
// The digits after the last hyphen differ from the pattern "alpaca-oauth-*", so this label is
// granted only through the wildcard.
const CallerIdentity kOAuth{"alpaca-oauth-1712345678901", true};

TEST(Glob, OnlyTheStarIsAWildcard) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The star may stand for no characters at all, and a match must cover the whole text. For "a*c"
  // against "abcbc" the star has to run past the first "c" and take "bcb"; a matcher that stops at
  // the first fit would wrongly refuse. The dot in "a.c" is an ordinary character.
  for (const auto& c : {
           Case{"main", "main", true},
           Case{"main", "main2", false},
           Case{"main", "Main", false},
           Case{"main", "mai", false},
           Case{"alpaca-oauth-*", "alpaca-oauth-1712345678901", true},
           Case{"alpaca-oauth-*", "alpaca-oauth-", true},
           Case{"alpaca-oauth-*", "alpaca-oauth", false},
           Case{"alpaca-oauth-*", "xalpaca-oauth-1", false},
           Case{"*", "", true},
           Case{"*-*", "a-b-c", true},
           Case{"a*b*c", "axxbyyc", true},
           Case{"a*b*c", "axxbyy", false},
           Case{"a*c", "abcbc", true},
           Case{"a.c", "abc", false},
       })
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;

  for (const char* ok : {"main", "alpaca-oauth-*", "*"}) EXPECT_TRUE(valid_glob(ok)) << ok;
  // Besides the empty pattern, these hold characters that other glob dialects give a meaning. They
  // are refused up front, so nobody can write a pattern expecting a meaning it does not have here.
  for (const char* bad : {"", "main[", "ma?n", "{a,b}", "a\\*"}) EXPECT_FALSE(valid_glob(bad)) << bad;
}

TEST(Capabilities, MainAndSplashGetTheirServiceCommands) {
  const auto main = reachable(kMain);
  EXPECT_EQ(counts(main), (std::map<std::string, std::size_t>{{"app", 7},
                                                              {"deep-link", 1},
                                                              {"dialog", 5},
                                                              {"event", 4},
                                                              {"fs", 25},
                                                              {"http", 5},
                                                              {"image", 5},
                                                              {"menu", 22},
                                                              {"opener", 2},
                                                              {"path", 8},
                                                              {"resources", 1},
                                                              {"tray", 11},
                                                              {"webview", 7},
                                                              {"window", 31}}));
  // Compares the full maps, command names included, so splash needs no list of its own.
  EXPECT_EQ(reachable(kSplash), main);

  for (const char* passes : {"minimize", "maximize", "toggle_maximize", "close", "is_maximized", "create",
                             "get_all_windows", "internal_toggle_maximize", "is_always_on_top"})
    EXPECT_TRUE(main.at("window").contains(passes)) << passes;
  // Asked through permits with a built key, which also answers for commands that have no entry in
  // the allowed table.
  for (const char* refused : {"set_focus", "show", "unminimize", "start_dragging"})
    EXPECT_FALSE(tables().permits(command_key("window", refused), kMain)) << refused;

  EXPECT_EQ(main.at("deep-link"), std::set<std::string>{"get_current"});
  for (const char* refused : {"register", "unregister", "is_registered"})
    EXPECT_FALSE(tables().permits(command_key("deep-link", refused), kMain)) << refused;
  EXPECT_EQ(main.at("dialog"), (std::set<std::string>{"ask", "confirm", "message", "open", "save"}));
  EXPECT_EQ(main.at("event"), (std::set<std::string>{"listen", "unlisten", "emit", "emit_to"}));
  EXPECT_EQ(main.at("webview"),
            (std::set<std::string>{"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
                                   "clear_all_browsing_data", "create_webview_window", "create_webview"}));
  EXPECT_EQ(main.at("opener"), (std::set<std::string>{"open_url", "reveal_item_in_dir"}));
  for (const char* fs :
       {"read_text_file", "write_text_file", "write_text_pieces", "exists", "mkdir", "read", "write", "watch"})
    EXPECT_TRUE(main.at("fs").contains(fs)) << fs;
  // With no denials in the data, the refusals above come from the absence of a grant and not from
  // a rule that overrides one.
  EXPECT_TRUE(tables().denied.empty());
}

TEST(Capabilities, OAuthWindowsGetOnlyTheDefaultsAndNothingFromOtherOrigins) {
  const auto oauth = reachable(kOAuth);
  // Against main, the services deep-link, dialog, fs and http are gone entirely, webview drops
  // from 7 to 5 and window from 31 to 26. A new default permission changes both this map and the
  // one for main.
  EXPECT_EQ(counts(oauth), (std::map<std::string, std::size_t>{{"app", 7},
                                                               {"event", 4},
                                                               {"image", 5},
                                                               {"menu", 22},
                                                               {"opener", 2},
                                                               {"path", 8},
                                                               {"resources", 1},
                                                               {"tray", 11},
                                                               {"webview", 5},
                                                               {"window", 26}}));
  EXPECT_FALSE(oauth.at("webview").contains("create_webview_window"));
  EXPECT_TRUE(oauth.at("webview").contains("clear_all_browsing_data"));
  EXPECT_FALSE(oauth.at("window").contains("minimize"));

  // The broker's page is not one of ours; labels that only resemble a granted pattern get nothing.
  for (const auto& caller : {CallerIdentity{"alpaca-oauth-1712345678901", false}, CallerIdentity{"main", false},
                             CallerIdentity{"alpaca-oauth", true}, CallerIdentity{"main2", true}}) {
    // The service table says nothing about the program's own commands, so those need the second
    // question.
    EXPECT_TRUE(reachable(caller).empty()) << caller.window_label;
    EXPECT_FALSE(tables().may_call_program_command(caller)) << caller.window_label;
  }
}

// permits takes both forms of key: a bare name is a command of the program, decided by the
// caller's label and origin, while "plugin:service|command" is looked up among the service grants.
// An unknown service command is refused even for main.
TEST(Capabilities, ProgramCommandsOnlyFromOwnPagesOfMainAndSplash) {
  EXPECT_TRUE(tables().permits("get_backend_port", kMain));
  EXPECT_TRUE(tables().permits("protected_store_get", kSplash));
  EXPECT_FALSE(tables().permits("protected_store_get", kOAuth));
  EXPECT_FALSE(tables().permits("get_backend_port", CallerIdentity{"main", false}));
  EXPECT_FALSE(tables().permits("plugin:nope|nothing", kMain));
}

TEST(Capabilities, ScopesOfHttpFsAndOpener) {
  // Compared as a list, so the order of the addresses in the capability data matters here.
  const std::vector<nlohmann::json> urls = {{{"url", "http://127.0.0.1:*/*"}},
                                            {{"url", "http://localhost:*/*"}},
                                            {{"url", "https://" + std::string(kAiApiHost) + "/*"}}};
  const char* fetch_commands[] = {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"};
  ASSERT_EQ(tables().command_scopes.size(), 5u);
  // Scope numbers start at 1 and follow the order of fetch_commands, so 3 belongs to "fetch_send".
  // Together with the size of five this shows that no other command has a scope of its own.
  // Reordering the permission data can renumber them.
  for (std::uint64_t id = 1; id <= 5; ++id) {
    EXPECT_EQ(tables().command_scopes.at(id), (ScopeLists{urls, {}})) << id;
    const auto& grants = tables().allowed.at(command_key("http", fetch_commands[id - 1]));
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].scope_id, id);
  }
  // The answer for a permitted call carries the scope lists themselves, already looked up from the
  // grant's number.
  auto fetch = tables().check_service_command("plugin:http|fetch", kMain);
  ASSERT_TRUE(fetch);
  ASSERT_EQ(fetch->command_scopes.size(), 1u);
  EXPECT_EQ(fetch->command_scopes[0].allow, urls);

  auto fs = tables().check_service_command("plugin:fs|write_text_file", kMain);
  ASSERT_TRUE(fs);
  // File commands have no scope of their own; their limits arrive through the service-wide list in
  // global.
  EXPECT_TRUE(fs->command_scopes.empty());
  const auto& fs_allow = fs->global.allow;
  // Searches for single entries because the list may hold others besides these two.
  EXPECT_NE(std::find(fs_allow.begin(), fs_allow.end(), nlohmann::json{{"path", "**"}}), fs_allow.end());
  EXPECT_NE(std::find(fs_allow.begin(), fs_allow.end(), nlohmann::json{{"path", "$APPDATA/**"}}), fs_allow.end());
  EXPECT_TRUE(fs->global.deny.empty());
  // The write of pieces is granted and scoped exactly as the write of a whole text.
  auto pieces = tables().check_service_command("plugin:fs|write_text_pieces", kMain);
  ASSERT_TRUE(pieces);
  EXPECT_TRUE(pieces->command_scopes.empty());
  EXPECT_EQ(pieces->global, fs->global);
  EXPECT_FALSE(tables().check_service_command("plugin:fs|write_text_file", kOAuth));
  EXPECT_FALSE(tables().check_service_command("plugin:fs|write_text_pieces", kOAuth));

  auto opener = tables().check_service_command("plugin:opener|open_url", kOAuth);
  ASSERT_TRUE(opener);
  // Gathered into a set, so neither order nor repeats in the global list affect the comparison.
  std::set<std::string> opener_urls;
  for (const auto& v : opener->global.allow) opener_urls.insert(v.at("url").get<std::string>());
  EXPECT_EQ(opener_urls, (std::set<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(Capabilities, MalformedDataStopsTheContext) {
  // The entry is pasted in as raw JSON, so each caller must bring the quotes around a permission
  // name.
  auto with_entry = [](const std::string& entry) {
    return R"([{"identifier":"c","local":true,"windows":["main"],"permissions":[)" + entry + "]}]";
  };
  struct Case {
    std::string capabilities;
    std::string fragment;
  };
  // Set "s" contains "t" and "t" contains "s". Expanding them without keeping track of the sets
  // already entered would never end.
  const std::string loop_services = R"({"x":{"commands":["a"],"sets":{"s":["t"],"t":["s"]}}})";
  // The first three names fail on their form: no part after the service, capital letters, one
  // colon too many. The next two are well formed but name nothing in the tables, so they get a
  // different message. The remaining cases break the window pattern, ask for remote pages, or are
  // not JSON.
  for (const auto& c : {
           Case{with_entry(R"("fs")"), "invalid permission identifier"},
           Case{with_entry(R"("fs:Allow-Read")"), "invalid permission identifier"},
           Case{with_entry(R"("core:window:allow:minimize")"), "invalid permission identifier"},
           Case{with_entry(R"("fs:allow-teleport")"), "unknown permission \"fs:allow-teleport\""},
           Case{with_entry(R"("core:nothing")"), "unknown permission"},
           Case{R"([{"identifier":"c","windows":["main["],"permissions":[]}])", "invalid windows pattern"},
           Case{R"([{"identifier":"c","windows":["main"],"remote":{"urls":["https://*"]},"permissions":[]}])",
                "remote pages"},
           Case{"{not json", "invalid JSON"},
       }) {
    ContextConstants constants;
    constants.capabilities_json = c.capabilities;
    auto ctx = build_app_context(constants);
    ASSERT_FALSE(ctx) << c.capabilities;
    EXPECT_NE(ctx.error().find("application context"), std::string::npos) << ctx.error();
    EXPECT_NE(ctx.error().find(c.fragment), std::string::npos) << ctx.error();
  }
  // Calls the resolver directly because this case needs its own service table, in which "x" is the
  // only service.
  auto looped = resolve_capabilities(R"([{"identifier":"c","windows":["main"],"permissions":["x:s"]}])", loop_services);
  ASSERT_FALSE(looped);
  EXPECT_NE(looped.error().find("contains itself"), std::string::npos) << looped.error();
}

TEST(Capabilities, TheContextCarriesTheTables) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx) << ctx.error();
  // Only the number of entries is compared; the two questions below show that the carried tables
  // still tell the windows apart.
  EXPECT_EQ(ctx->permissions.allowed.size(), tables().allowed.size());
  EXPECT_TRUE(ctx->permissions.permits("plugin:window|minimize", kMain));
  EXPECT_FALSE(ctx->permissions.permits("plugin:window|minimize", kOAuth));
}

}  // namespace
}  // namespace orv::manifest
