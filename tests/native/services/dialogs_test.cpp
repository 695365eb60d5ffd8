// The dialog commands over the scripted host that tests use instead of real dialogs.
#include "native/services/dialogs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "native/platform/scripted_dialog_host.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

namespace orv::services {
namespace {

using namespace base;
using namespace platform;

using nlohmann::json;

// Runs the dialog commands by name through a fake registry, with scripted answers in place of a
// user. A test queues its answers with script(), calls the commands, then reads with log() what
// the host recorded about the dialogs it was asked to show. The script and the log both lie in the
// fixture's own temporary folder, so tests share neither.
class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() { service.register_commands(registry); }

  // The script itself tells the host where to log. The stream is a temporary, so the file is
  // flushed and closed when the statement ends, before a command can need it.
  void script(const json& answers) {
    std::ofstream(tmp / "script.json") << json{{"answers", answers}, {"log", (tmp / "log.jsonl").string()}}.dump();
  }
  std::vector<json> log() {
    std::vector<json> lines;
    std::ifstream in(tmp / "log.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  // Declaration order matters: host takes a path inside tmp, and service takes host. The host is
  // built before script() has written that file.
  testing::TempDir tmp;
  ScriptedDialogHost host{tmp / "script.json"};
  DialogService service{host};
  testing::FakeRegistry registry;
};

TEST_F(DialogsTest, ScriptedSaveAnswersItsPathAndRecordsTheDialog) {
  script(json::array({{{"dialog", "save"}, {"path", "/tmp/Orvantelix-config-2024-01-01.json"}},
                      {{"dialog", "save"}, {"cancel", true}}}));
  json options = {{"defaultPath", "Orvantelix-config-2024-01-01.json"},
                  {"filters", json::array({{{"name", "JSON"}, {"extensions", json::array({"json"})}}})}};
  EXPECT_EQ(*registry.call("plugin:dialog|save", options), "/tmp/Orvantelix-config-2024-01-01.json");
  EXPECT_TRUE(registry.call("plugin:dialog|save", options)->is_null());
  EXPECT_TRUE(registry.call("plugin:dialog|save", options)->is_null());  // answers used up: cancelled
  auto shown = log();
  // Three records for two scripted answers: the call that found none left is logged too.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0]["dialog"], "save");
  EXPECT_EQ(shown[0]["window"], "main");
  EXPECT_EQ(shown[0]["defaultPath"], "Orvantelix-config-2024-01-01.json");
  EXPECT_EQ(shown[0]["filters"], options["filters"]);
}

TEST_F(DialogsTest, OpenAnswersOnePathOrAListAndMessagesAnswerTheirButtons) {
  // Five answers serve six calls, because the message dialog takes none from the queue.
  script(json::array({{{"dialog", "open"}, {"paths", {"/a.json"}}},
                      {{"dialog", "open"}, {"paths", {"/a", "/b"}}},
                      {{"dialog", "open"}, {"cancel", true}},
                      {{"dialog", "confirm"}, {"value", true}},
                      {{"dialog", "ask"}, {"value", false}}}));
  // The shape of the answer follows "multiple": one path comes back as a bare string, several as
  // an array.
  EXPECT_EQ(*registry.call("plugin:dialog|open", {{"multiple", false}}), "/a.json");
  EXPECT_EQ(*registry.call("plugin:dialog|open", {{"multiple", true}, {"directory", true}}), json({"/a", "/b"}));
  EXPECT_TRUE(registry.call("plugin:dialog|open", json::object())->is_null());
  EXPECT_TRUE(registry.call("plugin:dialog|message", {{"message", "Configuration exported successfully!"}})->is_null());
  EXPECT_EQ(*registry.call("plugin:dialog|confirm", {{"message", "Sure?"}, {"kind", "warning"}}), true);
  EXPECT_EQ(*registry.call("plugin:dialog|ask", {{"message", "Replace?"}}), false);
  auto shown = log();
  ASSERT_EQ(shown.size(), 6u);
  // The call gave only a message, so the null title and the "info" kind are defaults.
  EXPECT_EQ(shown[3], (json{{"dialog", "message"},
                            {"window", "main"},
                            {"message", "Configuration exported successfully!"},
                            {"title", nullptr},
                            {"kind", "info"}}));
  EXPECT_EQ(shown[4]["kind"], "warning");
}

TEST_F(DialogsTest, MismatchedAnswersAndBadArgumentsAreErrors) {
  script(json::array({{{"dialog", "open"}, {"paths", {"/a"}}}}));
  // The next answer in the queue is for open, so save fails instead of skipping ahead to look for
  // its own kind.
  auto wrong = registry.call("plugin:dialog|save", json::object());
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "test dialog script: expected a save answer, found open");
  EXPECT_FALSE(registry.call("plugin:dialog|open", {{"filters", "json"}}).ok());
  EXPECT_FALSE(registry.call("plugin:dialog|confirm", json::object()).ok());
  EXPECT_FALSE(registry.call("plugin:dialog|message", {{"message", "x"}, {"kind", "loud"}}).ok());
}

}  // namespace
}  // namespace orv::services
