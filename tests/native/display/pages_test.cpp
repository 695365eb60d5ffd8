// Pages served from the local origin, and the command bridge between them and native code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Both runs get the same UserFolders, so what the first page stores lies where the second looks
// for it. The inner block destroys the first harness before the second starts, so the two never
// use the folders at once.
TEST(Pages, ModulesChunksWorkersPortFileAndStorageThatSurvivesARestart) {
  TempDir dir;
  UserFolders folders(dir.path());
  // The hash of this test's own folder path makes the token differ between folders, so a value
  // left elsewhere would not match it.
  const std::string token = "kept-" + std::to_string(std::hash<std::string>{}(dir.path().string()));
  {
    Harness run(folders, dir.path() / "err1");
    json page = run.report("page");
    ASSERT_FALSE(page.is_null()) << run.errors();
    EXPECT_EQ(page["shell"], true);
    EXPECT_EQ(page["module"], "module:static");
    EXPECT_EQ(page["lazy"], "module:lazy");
    EXPECT_EQ(page["worker"], "module:worker");
    EXPECT_EQ(page["portFile"], "{\"port\": 60923}");
    EXPECT_EQ(page["portType"], "application/json");
    EXPECT_TRUE(page["stored"].is_null());
    // Dumping the token as JSON adds the quotes and escapes that turn it into a string literal for
    // the script.
    run.child().send("eval main window.tests.store(" + json(token).dump() + ")");
    EXPECT_EQ(run.report("stored")["value"], token);
    // An orderly quit matters here: the destructor of a child that has not ended kills it, which
    // could cut off the storage before it reaches the disk.
    run.child().send("quit");
    EXPECT_EQ(run.child().wait(), 0);
  }
  Harness again(folders, dir.path() / "err2");
  json page = again.report("page");
  ASSERT_FALSE(page.is_null()) << again.errors();
  EXPECT_EQ(page["stored"], token);
}

TEST(Bridge, InvokeAnswersWithTheValueOrTheErrorTextAndEventsArriveInOrder) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();

  // The value mixes what an encoder can get wrong: quotes, a backslash, the line separator U+2028,
  // a four-byte UTF-8 character, markup, an integer above 16 bits, a fraction and a null.
  const json value = {
      {"text", "quote \" backslash \\ line\u2028sep \xF0\x9F\x98\x80 <b>"}, {"n", 70000}, {"list", {1, 2.5, nullptr}}};
  // A command is one line of the child's input. The dump writes a line break inside a string as an
  // escape, so the JSON cannot split the command.
  run.child().send("eval main window.tests.roundTrip(" + value.dump() + ", \"terminal session not found\")");
  json trip = run.report("roundTrip");
  ASSERT_FALSE(trip.is_null()) << run.errors();
  EXPECT_EQ(trip["echo"]["value"], value);
  EXPECT_EQ(trip["fail"]["error"], "terminal session not found");
  EXPECT_EQ(trip["fail"]["type"], "string");
  EXPECT_EQ(trip["later"]["value"], value);
  EXPECT_EQ(trip["missing"]["error"], "Command nope not found");
  EXPECT_EQ(trip["badArgs"]["type"], "string");
  // Length and content are checked apart: a value cut at 65536 fails here, and a damaged one of
  // full length fails on the next check.
  EXPECT_GT(trip["long"]["length"], 65536);
  EXPECT_EQ(trip["long"]["same"], true) << trip["long"];
  EXPECT_EQ(trip["brokenLong"]["error"], "invalid bridge message");  // a lone surrogate is no text
  // The search covers all lines read so far, including those that waiting for the reports passed
  // over.
  EXPECT_NE(std::find(run.child().lines().begin(), run.child().lines().end(), "call main own echo"),
            run.child().lines().end());

  // A closing script tag and the separators U+2028 and U+2029 would break text pasted carelessly
  // into a script.
  const std::string text = "quote \" backslash \\ </script> line\u2028sep\u2029 \xF0\x9F\x98\x80";
  run.child().send("eval main window.tests.events(1000, " + json(text).dump() + ")");
  json events = run.report("events");
  ASSERT_FALSE(events.is_null()) << run.errors();
  EXPECT_EQ(events["announced"], 1000);
  EXPECT_EQ(events["received"], 1000);
  EXPECT_EQ(events["inOrder"], true);
  EXPECT_TRUE(events["problem"].is_null()) << events["problem"];
}

TEST(Bridge, TheExtraPageScriptRunsOnceBeforeThePagesOwnScripts) {
  TempDir dir;
  UserFolders folders(dir.path());
  // The counter starts from 0 when undefined, so one run gives 1 and a second would give 2. The
  // typeof test records whether the page had already defined its own object, without throwing when
  // it had not.
  const std::string extra =
      "window.extraRuns = (window.extraRuns || 0) + 1; window.extraSawPage = typeof window.tests !== 'undefined';";
  Harness run(folders, dir.path() / "err", {.arguments = {"--page-script", extra}});
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  ASSERT_TRUE(run.own_page_loaded("main")) << run.errors();
  EXPECT_EQ(run.probe("main", "window.extraRuns"), 1);
  EXPECT_EQ(run.probe("main", "window.extraSawPage"), false);
}

TEST(Bridge, TheProgramsOwnCommandsAnswerThroughThePermissionCheck) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  std::optional<std::string> printed;
  // The port line can be looked up after the page report because passed lines are kept. The prefix
  // is 23 characters long, so "Backend will use port: 5000" leaves "5000".
  for (const auto& line : run.child().lines())
    if (line.starts_with("Backend will use port: ")) printed = line.substr(23);
  ASSERT_TRUE(printed);

  run.child().send("eval main window.tests.programCommands()");
  json answers = run.report("programCommands");
  ASSERT_FALSE(answers.is_null()) << run.errors();
  EXPECT_EQ(answers["port"]["value"], std::stoi(*printed));
  EXPECT_GT(answers["memory"]["value"]["rss_bytes"].get<double>(), 0);
  // An unknown command and a forbidden one must fail with different texts, which shows that the
  // refusal comes from the permission check and not from a failed lookup.
  EXPECT_EQ(answers["missing"]["error"], "Command nope not found");
  EXPECT_EQ(answers["refused"]["error"], "Command plugin:window|set_focus not allowed by ACL");
}

TEST(Bridge, PagesOfOtherOriginsReachNothing) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  const std::string foreign = "file://" + std::string(kTestPages) + "/foreign.html";

  // A broker sign-in window showing a page of another origin has no bridge at all.
  run.child().send("open alpaca-oauth-1 " + foreign);
  ASSERT_TRUE(run.child().wait_for("ok open"));
  json reach;
  // The script gives null until the page has set its result, and a failed probe gives null too, so
  // polling goes on until an object arrives. The assignment keeps that last answer for the
  // comparison below.
  ASSERT_TRUE(eventually([&] { return (reach = run.probe("alpaca-oauth-1", "window.reach ?? null")).is_object(); }));
  EXPECT_EQ(reach, (json{{"api", "undefined"}, {"marker", "undefined"}, {"handler", "undefined"}}));

  // The main window does not leave the program's own pages.
  run.child().send("eval main location.href = " + json(foreign).dump());
  // This is sent after the attempt to navigate, so an answer shows that the program's page is
  // still there to run it.
  run.child().send("eval main window.tests.store('still here')");
  EXPECT_EQ(run.report("stored")["value"], "still here");
  EXPECT_EQ(run.probe("main", "location.protocol"), "orvantelix-app:");

  // The probe above has already read past the earlier output, so a call from the other window
  // printed before that answer would be among these lines.
  for (const auto& line : run.child().lines()) EXPECT_FALSE(line.starts_with("call alpaca-oauth-1")) << line;
}

TEST(Bridge, BlobAndDataPagesOfTheOwnOriginAreNeverShownInMainNorAnswered) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  ASSERT_TRUE(run.own_page_loaded("main")) << run.errors();

  // A document made by the program's own page: it would share the page's origin, and it tries the bridge at
  // once, the way an injected script would.
  const std::string made = R"(<!doctype html><title>made</title><script>
    const shell = window.__ORVANTELIX__;
    if (shell) shell.invoke("report", { kind: "made", href: location.href });
  </script>)";
  // Each address is a script expression that the page evaluates itself. Dumping the document as
  // JSON makes it a string literal and escapes its line breaks, which keeps the command on one
  // line.
  const std::vector<std::pair<std::string, std::string>> addresses = {
      {"blob", "URL.createObjectURL(new Blob([" + json(made).dump() + "], { type: 'text/html' }))"},
      {"data", "'data:text/html,' + encodeURIComponent(" + json(made).dump() + ")"},
  };
  for (const auto& [name, address] : addresses) {
    SCOPED_TRACE(name);
    run.child().send("eval main location.href = " + address);
    // A navigation that went ahead would show in a few seconds, however busy the machine.
    json shown;
    // Passing means that the condition stays false for the full five seconds. A failed probe
    // yields null, which also differs from the expected pair, so a page that stops answering fails
    // the check as well.
    EXPECT_FALSE(eventually(
        [&] {
          shown = run.probe("main", "[location.protocol, document.title]");
          return shown != json{"orvantelix-app:", "Orvantelix test"};
        },
        std::chrono::seconds(5)))
        << shown;
    // The name makes each round's text its own: "still here after blob" cannot pass for the answer
    // of the data round.
    run.child().send("eval main window.tests.store(" + json("still here after " + name).dump() + ")");
    EXPECT_EQ(run.report("stored", std::chrono::seconds(20))["value"], "still here after " + name) << run.errors();
  }
  // Had the made document reached the bridge, its report would begin with "report made", the kind
  // it passes to invoke.
  for (const auto& line : run.child().lines()) {
    EXPECT_FALSE(line.starts_with("report made")) << line;
    EXPECT_FALSE(line.starts_with("call main foreign")) << line;
  }
}

}  // namespace
}  // namespace orv::test
