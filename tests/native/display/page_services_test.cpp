// The page services as the program's own page uses them: files in the configuration folder, scripted dialogs
// and the native alert box, the URL opener through the desktop's default handler, and the HTTP service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A script for the main page: runs `body` (which may await `inv(key, args)`) and reports what it gives to
// `done(...)`, or the error as "failed".
std::string page_script(const std::string& body) {
  // The body is pasted in as JavaScript source, so values from C++ must go in as JSON literals, as
  // the tests do with dump(); that also escapes line breaks, which matters because the harness
  // reads one order per line. report merges its fields beside kind. settle turns a promise into
  // {value} or {error}, so a test can inspect an expected refusal, whereas an unexpected one jumps
  // to the catch and is reported as "failed" instead of under the kind the test waits for.
  return "(async () => { const inv = (k, a) => window.__ORVANTELIX__.invoke(k, a);"
         " const report = (kind, v) => inv('report', Object.assign({kind}, v));"
         " const settle = (p) => p.then((value) => ({value}), (error) => ({error}));"
         " try { " +
         body + " } catch (e) { await report('failed', {error: String(e)}); } })()";
}

// Relative on purpose: joined to folders.config, it gives the place on disk where the tests expect
// the page's 'AppConfig' base folder to be.
const fs::path kConfigFolder = "com.tavrendo.vaskel-dor";

class PageServicesDisplay : public ::testing::Test {
 protected:
  // The variables are set in the test process itself, so without this a later test in the same
  // process would start its harness with the dialog script or the dead bus address of an earlier
  // one.
  void TearDown() override {
    unsetenv("ORVANTELIX_TEST_DIALOG_SCRIPT");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  // Must stay declared before folders, whose initializer calls dir.path(); members are built in
  // declaration order.
  TempDir dir;
  UserFolders folders{dir.path()};
};

TEST_F(PageServicesDisplay, APageWritesAndReadsTheConfigurationFileInTheConfigFolder) {
  Harness run(folders, dir.path() / "err");
  // A report of kind "page" shows that a page has already reached the command table, so the script
  // sent next finds a working bridge.
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  // Line breaks, quotes and a non-ASCII letter are in the text so that equality below also covers
  // the escaping on the way through the script, the command and the file.
  const std::string text = "{\n  \"default_color_mode\": \"light\",\n  \"name\": \"caf\u00e9\"\n}";
  run.child().send(
      "eval main " +
      page_script(
          "await inv('plugin:fs|mkdir', {path: '', baseDir: 'AppConfig', recursive: true});"
          " const missing = await inv('plugin:fs|exists', {path: 'app_config.json', baseDir: 'AppConfig'});"
          " await inv('plugin:fs|write_text_file', {path: 'app_config.json', baseDir: 'AppConfig', contents: " +
          json(text).dump() +
          "});"
          " const read = await inv('plugin:fs|read_text_file', {path: 'app_config.json', baseDir: 'AppConfig'});"
          " const absent = await settle(inv('plugin:fs|read_text_file', {path: 'nope.json', baseDir: 'AppConfig'}));"
          " await report('fs', {missing, read, absent});"));
  json fs_report = run.report("fs");
  ASSERT_FALSE(fs_report.is_null()) << run.errors();
  // Despite its name, this holds the answer of "exists", asked after the folder was made and
  // before the file was written; false means the file was not there yet.
  EXPECT_EQ(fs_report["missing"], false);
  EXPECT_EQ(fs_report["read"], text);
  // The path is built here without asking the program, so reading it checks where the file landed
  // as well as what it holds.
  const fs::path file = folders.config / kConfigFolder / "app_config.json";
  EXPECT_EQ(read_file(file), text);
  EXPECT_EQ(fs_report["absent"]["error"],
            "read " + (folders.config / kConfigFolder / "nope.json").string() + ": No such file or directory");
}

// In a pieces list a string is new text and a pair is a byte range, end excluded, copied from the
// stored file. The revision returned by one write names the content that the next write's ranges
// refer to.
TEST_F(PageServicesDisplay, APageRewritesALongFileBySendingOnlyWhatChanged) {
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  // Long enough to travel beside the message rather than inside it; "é" makes the byte ranges differ from the
  // page's character counts.
  run.child().send(
      "eval main " +
      page_script(
          "const at = {path: 'w.json', baseDir: 'AppConfig'};"
          " await inv('plugin:fs|mkdir', {path: '', baseDir: 'AppConfig', recursive: true});"
          " const head = 'caf\u00e9 ' + 'x'.repeat(70000);"
          " const first = await inv('plugin:fs|write_text_pieces', {...at, contents: head + ' end'});"
          " const bytes = new TextEncoder().encode(head).length;"
          " const second = await inv('plugin:fs|write_text_pieces',"
          "   {...at, revision: first, pieces: [[0, bytes], ' \u00fcber', [bytes, bytes + 4]]});"
          " const stale = await settle(inv('plugin:fs|write_text_pieces', {...at, revision: first, pieces: ['x']}));"
          " await report('pieces', {first, second, stale, bytes});"));
  json result = run.report("pieces");
  ASSERT_FALSE(result.is_null()) << run.errors();
  ASSERT_TRUE(result["first"].is_string()) << result.dump();
  ASSERT_TRUE(result["second"].is_string()) << result.dump();
  // The stale write below relies on this: it sends the first revision again, which must no longer
  // match after the second write.
  EXPECT_NE(result["first"], result["second"]);
  // "café " is 5 characters but 6 bytes, so the head is 6 + 70000 = 70006 bytes, while the page
  // counts 70005 characters. The range [0, 70006] therefore copies the head, and [70006, 70010]
  // copies " end".
  EXPECT_EQ(result["bytes"], 70006);
  const fs::path file = folders.config / kConfigFolder / "w.json";
  // The file is read after the stale attempt as well, so this also shows that the refused write
  // left the content alone. The last literal is split because "b" and "e" are hex digits and would
  // be taken into the \xBC escape.
  EXPECT_EQ(read_file(file), "caf\xC3\xA9 " + std::string(70000, 'x') +
                                 " \xC3\xBC"
                                 "ber end");
  EXPECT_EQ(result["stale"]["error"], "write " + file.string() + ": stale revision");
}

TEST_F(PageServicesDisplay, ScriptedSaveDialogGivesItsPathAndAlertAndConfirmAreNativeBoxes) {
  const fs::path script = dir.path() / "dialogs.json";
  const fs::path log = dir.path() / "dialogs.jsonl";
  const fs::path chosen = dir.path() / "Orvantelix-config-export.json";
  // Two answers serve three save and confirm calls in order: the first save takes the path,
  // confirm takes true, and the second save finds none left. The temporary stream closes at the
  // end of this statement, so the script is complete on disk before the program starts.
  std::ofstream(script) << json{
      {"answers", {{{"dialog", "save"}, {"path", chosen.string()}}, {{"dialog", "confirm"}, {"value", true}}}},
      {"log", log.string()}}.dump();
  // Has to come before the harness is built, since a running program does not see later changes to
  // this process's environment.
  setenv("ORVANTELIX_TEST_DIALOG_SCRIPT", script.c_str(), 1);
  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  run.child().send(
      "eval main " +
      page_script("const path = await inv('plugin:dialog|save', {defaultPath: 'Orvantelix-config-export.json',"
                  " filters: [{name: 'JSON', extensions: ['json']}]});"
                  " await inv('plugin:fs|write_text_file', {path, contents: '{}'});"
                  " alert('Configuration exported successfully!');"
                  " const sure = confirm('Replace?');"
                  " const again = await inv('plugin:dialog|save', {});"
                  " await report('dialogs', {path, sure, again});"));
  json result = run.report("dialogs");
  ASSERT_FALSE(result.is_null()) << run.errors() << read_file(log);
  EXPECT_EQ(result["path"], chosen.string());
  EXPECT_EQ(result["sure"], true);
  EXPECT_TRUE(result["again"].is_null());  // the answers ran out: cancelled
  // The page wrote to the dialog's absolute path with no baseDir, so a path chosen by the user
  // works outside the configuration folder.
  EXPECT_EQ(read_file(chosen), "{}");
  auto lines = read_lines(log);
  // One line for each box in call order: save, message for the alert, confirm, and the second
  // save. The alert is logged although it takes no answer from the script.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(json::parse(lines[0])["defaultPath"], "Orvantelix-config-export.json");
  EXPECT_EQ(json::parse(lines[1])["dialog"], "message");
  EXPECT_EQ(json::parse(lines[1])["message"], "Configuration exported successfully!");
  EXPECT_EQ(json::parse(lines[2])["dialog"], "confirm");
  EXPECT_EQ(json::parse(lines[2])["window"], "main");
}

TEST_F(PageServicesDisplay, OpenerHandsWebAndMailAddressesToTheDefaultHandlerAndRefusesFiles) {
  // A default handler of this user's own for https, mailto and folders that records what it is given.
  const fs::path recorded = dir.path() / "opened.txt";
  const fs::path recorder = dir.path() / "record-url";
  // Appends one line per launch, so the separate handler processes add to the same record instead
  // of replacing it.
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << recorded.string() << "'\n";
  // The desktop entry runs this file directly through Exec, which needs the execute permission.
  fs::permissions(recorder, fs::perms::owner_all);
  fs::create_directories(folders.data / "applications");
  std::ofstream(folders.data / "applications" / "orv-test-record.desktop")
      << "[Desktop Entry]\nType=Application\nName=Record\nNoDisplay=true\nExec=" << recorder.string()
      << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;inode/directory;\n";
  // The desktop entry only says what the recorder can open; this list makes it the default. The
  // names here must equal the entry's file name.
  std::ofstream(folders.config / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=orv-test-record.desktop\n"
         "x-scheme-handler/mailto=orv-test-record.desktop\ninode/directory=orv-test-record.desktop\n";
  const fs::path workspace = dir.path() / "workspace";
  fs::create_directories(workspace);
  std::ofstream(workspace / "main.py") << "print('hi')\n";
  // No file manager answers on the session bus here, so the folder that holds the item is opened.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").string()).c_str(), 1);

  Harness run(folders, dir.path() / "err");
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  run.child().send(
      "eval main " +
      page_script("const web = await settle(inv('plugin:opener|open_url', {url: 'https://example.com/docs?a=1'}));"
                  " const mail = await settle(inv('plugin:opener|open_url', {url: 'mailto:support@example.com'}));"
                  " const file = await settle(inv('plugin:opener|open_url', {url: 'file:///etc/passwd'}));"
                  " const script = await settle(inv('plugin:opener|open_url', {url: 'javascript:alert(1)'}));"
                  " const reveal = await settle(inv('plugin:opener|reveal_item_in_dir', {path: " +
                  json((workspace / "main.py").string()).dump() +
                  "}));"
                  " await report('opener', {web, mail, file, script, reveal});"));
  json result = run.report("opener");
  ASSERT_FALSE(result.is_null()) << run.errors();
  // A success without a result settles to {value: null}. Comparing the whole object also rules out
  // an error field.
  EXPECT_EQ(result["web"], json({{"value", nullptr}}));
  EXPECT_EQ(result["mail"], json({{"value", nullptr}}));
  EXPECT_EQ(result["file"]["error"], "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(result["script"]["error"], "Not allowed to open url javascript:alert(1)");
  EXPECT_EQ(result["reveal"], json({{"value", nullptr}}));
  // The handlers run as processes of their own and may write after the page has its replies, so
  // the record is polled until the three accepted requests have arrived.
  ASSERT_TRUE(eventually([&] { return read_lines(recorded).size() >= 3; }, 20s));
  auto lines = read_lines(recorded);
  // The handlers may finish in a different order from the calls. Sorted, the folder comes first
  // because "/" precedes letters, then "https", then "mailto".
  std::sort(lines.begin(), lines.end());
  // The desktop hands a local folder to the handler as its path.
  EXPECT_EQ(lines, (std::vector<std::string>{workspace.string(), "https://example.com/docs?a=1",
                                             "mailto:support@example.com"}));
}

// The server stands for the configured remote service: the pages reach its origin, and no other loopback port.
TEST_F(PageServicesDisplay, HttpServiceReachesAConfiguredLoopbackServerAndRefusesOtherAddresses) {
  Child server({"python3", std::string(ORV_SOURCE_DIR) + "/tests/native/support/http_test_server.py"}, {},
               dir.path() / "server-err");
  // The line that comes back is the bare port number, which both URLs below are built from.
  auto port_line = server.wait_for("", 15s);
  ASSERT_TRUE(port_line);
  const std::string base = "http://127.0.0.1:" + *port_line;
  // A neighbouring port, such as 40001 for 40000. Port 65535 wraps to 1, because 65536 is not a
  // valid port. Nothing has to listen there: the expected error is a refusal by scope, not a
  // failed connection.
  const std::string other =
      "http://127.0.0.1:" + std::to_string(std::stoi(*port_line) == 65535 ? 1 : std::stoi(*port_line) + 1) + "/";
  Harness run(folders, dir.path() / "err", {.arguments = {"--remote-url", base}});
  ASSERT_FALSE(run.report("page").is_null()) << run.errors();
  // A request takes three steps: fetch gives an id, fetch_send gives the response head, and
  // fetch_read_body is repeated until it says done. Bodies cross the bridge as base64 in both
  // directions, hence btoa and atob.
  run.child().send(
      "eval main " +
      page_script("const rid = await inv('plugin:http|fetch', {method: 'POST', url: '" + base +
                  "/echo',"
                  " headers: [['Content-Type', 'application/json']], body: btoa('{\"x\":1}')});"
                  " const head = await inv('plugin:http|fetch_send', {rid});"
                  " let text = ''; for (;;) { const part = await inv('plugin:http|fetch_read_body', {rid});"
                  " if (part.done) break; text += atob(part.data); }"
                  " const remote = await settle(inv('plugin:http|fetch', {url: 'https://127.0.0.1/api'}));"
                  " const port = await settle(inv('plugin:http|fetch', {url: '" +
                  other +
                  "'}));"
                  " await report('http', {status: head.status, echo: JSON.parse(text), remote, port});"));
  json result = run.report("http");
  ASSERT_FALSE(result.is_null()) << run.errors();
  EXPECT_EQ(result["status"], 200);
  EXPECT_EQ(result["echo"]["method"], "POST");
  EXPECT_EQ(result["echo"]["body"], "{\"x\":1}");
  // Same host as the configured server, but another scheme and port, so matching the host alone is
  // not enough to be let through.
  EXPECT_EQ(result["remote"]["error"], "url not allowed on the configured scope: https://127.0.0.1/api");
  EXPECT_EQ(result["port"]["error"], "url not allowed on the configured scope: " + other);
  server.send("");
}

}  // namespace
}  // namespace orv::test
