// The GTK dialogs on a virtual display: they open without blocking the loop and answer once closed.
#include "native/platform/linux/gtk_dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/virtual_display.h"
#include "support/temp_dir.h"

namespace orv::platform::linux_os {
namespace {

// Runs the GTK loop until the condition holds or time runs out.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

GtkDialog* visible_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* it = windows; it != nullptr && found == nullptr; it = it->next)
    if (GTK_IS_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) found = GTK_DIALOG(it->data);
  g_list_free(windows);
  return found;
}

// The colour GTK gives a dialog's text: light in the dark variant of the theme, dark in the light one.
double text_lightness(GtkWidget* dialog) {
  GdkRGBA color{};
  gtk_style_context_get_color(gtk_widget_get_style_context(dialog), GTK_STATE_FLAG_NORMAL, &color);
  return (color.red + color.green + color.blue) / 3;
}

// Each box takes the scheme in force when it opens; a picker given no folder opens in the home folder, not in
// the working folder of the process.
void expect_scheme_and_home_folder(GtkDialogHost& host, const std::string& home) {
  for (auto [scheme, dark] :
       {std::pair{ColorScheme::Dark, true}, std::pair{ColorScheme::Light, false}, std::pair{ColorScheme::Dark, true}}) {
    set_dialog_color_scheme(scheme);
    gboolean prefers_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
    EXPECT_EQ(prefers_dark != FALSE, dark);
    std::optional<Result<bool>> answered;
    host.message("main", MessageOptions{"Theme?", {}, MessageKind::Info, MessageButtons::Ok, {}, {}},
                 [&](Result<bool> r) { answered = r; });
    ASSERT_TRUE(spin_until([] { return visible_dialog() != nullptr; }));
    GtkDialog* box = visible_dialog();
    if (dark)
      EXPECT_GT(text_lightness(GTK_WIDGET(box)), 0.6) << "dark boxes have light text";
    else
      EXPECT_LT(text_lightness(GTK_WIDGET(box)), 0.4) << "light boxes have dark text";
    gtk_dialog_response(box, GTK_RESPONSE_OK);
    ASSERT_TRUE(spin_until([&] { return answered.has_value(); }));
  }

  std::optional<Result<std::vector<std::string>>> opened;
  host.open("main", FileDialogOptions{}, [&](Result<std::vector<std::string>> r) { opened = r; });
  ASSERT_TRUE(spin_until([] { return visible_dialog() != nullptr && GTK_IS_FILE_CHOOSER(visible_dialog()); }));
  GtkDialog* chooser = visible_dialog();
  EXPECT_TRUE(spin_until([&] {
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    const bool home_folder = folder != nullptr && home == folder;
    g_free(folder);
    return home_folder;
  }));
  gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return opened.has_value(); }));
}

TEST(GtkDialogs, MessageFileChooserAndCancelAnswerThroughTheirCallbacks) {
  testing::VirtualDisplay display;
  // No session bus here: keep settings in memory and the accessibility bridge off, or GTK waits for them.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_USE_PORTAL", "0", 1);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  // A home folder of the test's own, set before GTK reads it.
  testing::TempDir tmp;
  const std::string home = (tmp / "home").string();
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(main_window);
  std::string asked_for;
  GtkDialogHost host(
      [&](std::string_view label) {
        asked_for = label;
        return GTK_WINDOW(main_window);
      },
      "Orvantelix");

  // A confirm box: the caller gets control back at once; the answer follows the button.
  std::optional<Result<bool>> confirmed;
  MessageOptions confirm{"Replace the file?", std::nullopt, MessageKind::Warning, MessageButtons::OkCancel, {}, {}};
  host.message("main", confirm, [&](Result<bool> r) { confirmed = r; });
  EXPECT_EQ(asked_for, "main");
  ASSERT_TRUE(spin_until([] { return visible_dialog() != nullptr; }));
  EXPECT_FALSE(confirmed.has_value());
  GtkDialog* box = visible_dialog();
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(main_window));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Orvantelix");
  gtk_dialog_response(box, GTK_RESPONSE_OK);
  ASSERT_TRUE(spin_until([&] { return confirmed.has_value(); }));
  EXPECT_TRUE(confirmed->ok() && **confirmed);

  // A save dialog with a default name in an existing folder.
  std::optional<Result<std::optional<std::string>>> saved;
  FileDialogOptions save;
  save.default_path = (tmp / "Orvantelix-config-2024-01-01.json").string();
  save.filters = {{"JSON", {"json"}}};
  host.save("main", save, [&](Result<std::optional<std::string>> r) { saved = r; });
  ASSERT_TRUE(spin_until([] { return visible_dialog() != nullptr && GTK_IS_FILE_CHOOSER(visible_dialog()); }));
  GtkDialog* chooser = visible_dialog();
  char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "Orvantelix-config-2024-01-01.json");
  g_free(name);
  ASSERT_TRUE(spin_until([&] {
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    bool same = folder != nullptr && tmp.path() == folder;
    g_free(folder);
    return same;
  }));
  gtk_dialog_response(chooser, GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(spin_until([&] { return saved.has_value(); }));
  ASSERT_TRUE(saved->ok());
  EXPECT_EQ(**saved, (tmp / "Orvantelix-config-2024-01-01.json").string());

  // A cancelled open dialog answers no path.
  std::optional<Result<std::vector<std::string>>> opened;
  host.open("main", FileDialogOptions{}, [&](Result<std::vector<std::string>> r) { opened = r; });
  ASSERT_TRUE(spin_until([] { return visible_dialog() != nullptr && GTK_IS_FILE_CHOOSER(visible_dialog()); }));
  gtk_dialog_response(visible_dialog(), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return opened.has_value(); }));
  ASSERT_TRUE(opened->ok());
  EXPECT_TRUE((*opened)->empty());

  expect_scheme_and_home_folder(host, home);
  gtk_widget_destroy(main_window);
}

TEST(GtkDialogs, PickersStartInTheCallersFolderElseInTheHomeFolder) {
  testing::TempDir tmp;
  const auto home = tmp / "home";
  const auto work = tmp / "work";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  struct Case {
    const char* name;
    std::optional<std::string> default_path;
    std::filesystem::path home;
    std::optional<std::filesystem::path> folder;
  };
  const std::vector<Case> cases = {
      {"no path", std::nullopt, home, home},
      {"an empty path", std::string(), home, home},
      {"a bare file name", std::string("Orvantelix-config.json"), home, home},
      {"a file in a folder that is not there", (tmp / "gone" / "a.json").string(), home, home},
      {"a folder", work.string(), home, work},
      {"a file in a folder", (work / "a.json").string(), home, work},
      {"no home folder", std::nullopt, tmp / "nobody", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog_start_folder(c.default_path, c.home), c.folder) << c.name;
}

}  // namespace
}  // namespace orv::platform::linux_os
