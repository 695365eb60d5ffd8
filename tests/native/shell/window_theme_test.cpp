// The stored theme as native code reads it before any page runs, the colours the windows show until their pages
// paint, and the command by which the pages switch the native dialogs' look.
#include "native/shell/window_theme.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/fake_registry.h"
#include "support/temp_dir.h"

namespace orv::shell {
namespace {

using platform::ColorScheme;

// Three functions are checked from outside. Rows of file contents are written to a fresh folder
// and read back through stored_color_scheme, window_background is compared with fixed colours, and
// the theme command runs through a fake registry, with a callback that records each scheme it
// gets. No state passes from one test to another.
struct StoredCase {
  const char* name;
  std::optional<std::string> config;  // app_config.json; nothing: no file
  std::optional<std::string> backup;  // app_config.bak.json
  ColorScheme expected;
};

// The backup counts only when the main file is absent or does not parse to an object. A readable
// object settles the answer even without the key: "no key" expects Dark although its backup says
// light.
TEST(WindowTheme, StoredSchemeFollowsTheConfigurationAndItsBackup) {
  const std::vector<StoredCase> cases = {
      {"no configuration yet", std::nullopt, std::nullopt, ColorScheme::Dark},
      {"stored light", R"({"default_color_mode":"light","other":1})", std::nullopt, ColorScheme::Light},
      {"stored dark", R"({"default_color_mode":"dark"})", R"({"default_color_mode":"light"})", ColorScheme::Dark},
      {"no key", R"({"trading_accounts":[]})", R"({"default_color_mode":"light"})", ColorScheme::Dark},
      {"a value the pages do not take", R"({"default_color_mode":"Light"})", std::nullopt, ColorScheme::Dark},
      {"not text", R"({"default_color_mode":{"mode":"light"}})", std::nullopt, ColorScheme::Dark},
      {"damaged file, backup light", R"({"default_color_mode":"li)", R"({"default_color_mode":"light"})",
       ColorScheme::Light},
      {"not an object, backup light", R"(["light"])", R"({"default_color_mode":"light"})", ColorScheme::Light},
      {"only a backup", std::nullopt, R"({"default_color_mode":"light"})", ColorScheme::Light},
      {"both damaged", "{", "[", ColorScheme::Dark},
  };
  for (const auto& c : cases) {
    // A new folder for each row, so a file left by the row before cannot stand in for one this row
    // leaves out.
    orv::testing::TempDir dir;
    if (c.config) orv::testing::write_file(dir.path() / "app_config.json", *c.config);
    if (c.backup) orv::testing::write_file(dir.path() / "app_config.bak.json", *c.backup);
    EXPECT_EQ(stored_color_scheme(dir.path()), c.expected) << c.name;
  }
  EXPECT_EQ(stored_color_scheme(std::nullopt), ColorScheme::Dark) << "no configuration folder";
}

TEST(WindowTheme, WindowsShowTheirPagesBackgroundBeforeTheFirstFrame) {
  EXPECT_EQ(window_background("splash", ColorScheme::Dark), "#0b1224");
  EXPECT_EQ(window_background("splash", ColorScheme::Light), "#0b1224");  // the splash page has one look
  EXPECT_EQ(window_background("main", ColorScheme::Dark), "#0f172a");
  EXPECT_EQ(window_background("main", ColorScheme::Light), "#f8fafc");
}

TEST(WindowTheme, SetNativeThemeHandsTheSchemeOnAndRefusesOthers) {
  orv::testing::FakeRegistry registry;
  std::vector<ColorScheme> applied;
  register_native_theme_command(registry, [&](ColorScheme scheme) { applied.push_back(scheme); });

  // A success answers with JSON null, which compares equal to nullptr.
  EXPECT_EQ(*registry.call("set_native_theme", {{"theme", "light"}}), nullptr);
  EXPECT_EQ(*registry.call("set_native_theme", {{"theme", "dark"}}), nullptr);
  // Read without a lock right after the calls return, so the callback must have run before the
  // reply is given.
  EXPECT_EQ(applied, (std::vector<ColorScheme>{ColorScheme::Light, ColorScheme::Dark}));

  // The key missing, the wrong letter case, and a number in place of text.
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"theme", "Dark"}}, nlohmann::json{{"theme", 1}}}) {
    auto refused = registry.call("set_native_theme", args);
    // Stops the test here, since error() below needs a failed result.
    ASSERT_FALSE(refused.ok()) << args;
    EXPECT_NE(refused.error().find("set_native_theme"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("theme"), std::string::npos) << refused.error();
  }
  // Still the two accepted calls: a refused one must not reach the callback.
  EXPECT_EQ(applied.size(), 2u);
}

}  // namespace
}  // namespace orv::shell
