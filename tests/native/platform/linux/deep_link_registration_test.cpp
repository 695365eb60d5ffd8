// The desktop entry and default-handler list that make the desktop hand the program's links to it, read back
// the way the desktop reads them (GLib's key-file, Exec-line and default-handler code).
#include "native/platform/deep_link_registration.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "native/platform/linux/desktop_entry.h"
#include "native/platform/linux/desktop_icons.h"
#include "support/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using linux_os::quote_exec_argument;
using linux_os::with_default_handler;

// The old content is dropped and the bytes go in unchanged. The unnamed stream is closed at the
// end of the statement, so a read right after it sees the whole text. Folders are not created
// here, so the caller makes them first.
void spit(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

// The arguments GLib makes of an Exec value once the key file is read and the field codes are expanded
// (with no address given, %u stands for nothing).
std::vector<std::string> exec_argv(const std::string& exec_value) {
  // The value is pasted in without further escaping, because quote_exec_argument already wrote
  // both layers: one for the key file and one for the quoted argument. GLib has to undo them in
  // turn.
  const std::string file = "[Desktop Entry]\nExec=" + exec_value + "\n";
  GKeyFile* keys = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_data(keys, file.data(), file.size(), G_KEY_FILE_NONE, nullptr));
  // This call undoes the key-file layer: two backslashes before a quote become one. The result is
  // a separate allocation, so it stays valid after the key file is freed, and it is null if the
  // value cannot be read.
  gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(keys);
  std::string expanded;
  // Walks the text once and resolves the field codes: "/tmp/100%%/orvantelix %u" becomes
  // "/tmp/100%/orvantelix " and the blank left at the end separates nothing. A null value skips
  // the loop, and a single percent sign as the very last character is kept.
  for (const char* p = exec; p != nullptr && *p != '\0'; ++p) {
    if (*p == '%' && p[1] != '\0') {
      ++p;
      if (*p == '%') expanded += '%';
      continue;
    }
    expanded += *p;
  }
  g_free(exec);
  gchar** argv = nullptr;
  std::vector<std::string> out;
  // This undoes the second layer, the quotes and the backslashes inside them, and splits at
  // unquoted blanks. It expands no variables or commands, so $HOME stays as written. Text it
  // cannot parse leaves the result empty, which the caller's comparison then reports.
  if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
    for (gchar** a = argv; *a != nullptr; ++a) out.emplace_back(*a);
    g_strfreev(argv);
  }
  return out;
}

TEST(DesktopEntry, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    std::string path, written;
  };
  // The right column is what stands in the file, byte for byte. One backslash in a path becomes
  // four: doubled for the quoted argument, then doubled again for the key file. A percent sign is
  // doubled but needs no quotes. A real tab or line break is written as a backslash and a letter,
  // since a raw line break would end the key's line. An empty path needs its quotes, or there
  // would be no argument at all.
  const std::vector<Case> cases = {
      {"/usr/bin/orvantelix", "/usr/bin/orvantelix"},
      {"/opt/My App/orvantelix", R"("/opt/My App/orvantelix")"},
      {"/home/o'neil/orvantelix", R"("/home/o'neil/orvantelix")"},
      {R"(/tmp/say "hi"/orvantelix)", R"("/tmp/say \\"hi\\"/orvantelix")"},
      {"/tmp/$HOME/`id`/orvantelix", R"("/tmp/\\$HOME/\\`id\\`/orvantelix")"},
      {R"(/tmp/back\slash/orvantelix)", R"("/tmp/back\\\\slash/orvantelix")"},
      {"/tmp/100%/orvantelix", "/tmp/100%%/orvantelix"},
      {"/tmp/a;b|c&d<e>f~g*h?i#j(k)/x", R"("/tmp/a;b|c&d<e>f~g*h?i#j(k)/x")"},
      {"/tmp/tab\there/x", R"("/tmp/tab\there/x")"},
      {"/tmp/line\nbreak/x", R"("/tmp/line\nbreak/x")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(quote_exec_argument(c.path), c.written);
    // Read back as the desktop does, the address placeholder after it, the path is one whole argument again.
    EXPECT_EQ(exec_argv(quote_exec_argument(c.path) + " %u"), std::vector<std::string>{c.path});
  }
}

TEST(DesktopEntry, EntryNamesTheSchemesAndPassesTheAddressOnlyThroughTheFieldCode) {
  DeepLinkRegistration r{.app_id = "com.tavrendo.vaskel-dor",
                         .name = "Orvantelix",
                         .executable = "/opt/Orvantelix App/orvantelix",
                         .schemes = {"orvantelix"}};
  const std::string text = linux_os::desktop_entry_text(r);
  // The searched text starts and ends with a line break, so it matches only a complete line. The
  // field code stands outside the quotes, as the desktop entry rules forbid field codes inside a
  // quoted argument.
  EXPECT_NE(text.find("\nExec=\"/opt/Orvantelix App/orvantelix\" %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/orvantelix;\n"), std::string::npos) << text;
  // An icon name without folder or extension is looked up in the icon theme, so it has to equal
  // the base name of the installed PNG files.
  EXPECT_NE(text.find("\nIcon=com.tavrendo.vaskel-dor\n"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
}

TEST(DesktopEntry, DefaultHandlerListKeepsEveryOtherChoice) {
  const std::string mime = "x-scheme-handler/orvantelix";
  const std::string id = "com.tavrendo.vaskel-dor.desktop";
  struct Case {
    std::string name, before, after;
  };
  // In the second case two default lines, one with blanks around the equals sign, collapse into
  // one. Our id moves ahead of a.desktop without appearing twice, and b.desktop stays removed. In
  // the third case the emptied removal group keeps its heading, and the absent default group is
  // appended after a blank line. The default value is a single id, while the association lists end
  // in a semicolon.
  const std::vector<Case> cases = {
      {"empty", "",
       "[Default Applications]\nx-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop\n\n"
       "[Added Associations]\nx-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop;\n"},
      {"others kept, ours replaced and put first, duplicates dropped, removal undone",
       "# my choices\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/orvantelix = old.desktop\n"
       "x-scheme-handler/orvantelix=older.desktop\n\n[Added Associations]\nx-scheme-handler/orvantelix=a.desktop;"
       "com.tavrendo.vaskel-dor.desktop;\nimage/png=eog.desktop;\n\n[Removed Associations]\n"
       "x-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop;b.desktop;\ntext/plain=gedit.desktop;\n",
       "# my choices\n[Default Applications]\ntext/html=firefox.desktop\n"
       "x-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop\n\n[Added Associations]\n"
       "x-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop;a.desktop;\nimage/png=eog.desktop;\n\n"
       "[Removed Associations]\nx-scheme-handler/orvantelix=b.desktop;\ntext/plain=gedit.desktop;\n"},
      {"a removal that named only us goes, a missing key is added at its group's end",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Removed Associations]\n"
       "x-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop;\n",
       "[Added "
       "Associations]\ntext/plain=gedit.desktop;\nx-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop;\n\n"
       "[Removed Associations]\n\n[Default "
       "Applications]\nx-scheme-handler/orvantelix=com.tavrendo.vaskel-dor.desktop\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = with_default_handler(c.before, mime, id);
    EXPECT_EQ(once, c.after);
    EXPECT_EQ(with_default_handler(once, mime, id), once);  // nothing changes the second time
  }
}

// Points the user's data and configuration folders below a temporary folder, so registration and
// GIO's lookup both work there and not in the real home. The system-wide lists point at a folder
// that is never made, which keeps the machine's own handlers out of the answer. Neither user
// folder exists after SetUp.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    data = temp.path() / "data";
    config = temp.path() / "config";
    // GIO reads the user's folders from the environment once; this process is this test's alone.
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (temp.path() / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (temp.path() / "none").c_str(), 1);
  }

  testing::TempDir temp;
  fs::path data, config;
};

TEST_F(Registration, AnExecutableWhosePathHasSpacesQuotesAndShellCharactersIsStartedWithTheAddress) {
  // A stand-in for the program that writes down how it was started. (No "%" in the path: GLib looks the
  // program up before it expands the doubled "%", so it would not find it; the rules are kept all the same.)
  const fs::path folder = temp.path() / "my apps" / R"(it's "quoted" $HOME `x` back\slash)";
  fs::create_directories(folder);
  const fs::path program = folder / "orvantelix";
  const fs::path out = temp.path() / "started.txt";
  // The script writes its own path, the number of arguments and each argument on separate lines.
  // It fills a ".part" file and renames it, so once started.txt exists it is complete, and the
  // wait below needs to test only for existence.
  spit(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$@\" > '" + out.string() + ".part' && mv '" + out.string() +
                    ".part' '" + out.string() + "'\n");
  // GLib ignores a desktop entry whose program it cannot find as an executable file, so the script
  // needs its execute bit before the lookup.
  fs::permissions(program, fs::perms::owner_all);
  fs::create_directories(config);
  // A choice for another type is put in place first, to show that registration edits the list and
  // does not overwrite it.
  spit(config / "mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop\n");

  const DeepLinkRegistration r{
      .app_id = "com.tavrendo.vaskel-dor", .name = "Orvantelix", .executable = program, .schemes = {"orvantelix"}};
  auto registered = register_deep_link_schemes(r);
  ASSERT_TRUE(registered) << registered.error();

  const fs::path entry = data / "applications" / "com.tavrendo.vaskel-dor.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  EXPECT_NE(orv::testing::read_file(entry).find("MimeType=x-scheme-handler/orvantelix;"), std::string::npos);
  EXPECT_NE(orv::testing::read_file(config / "mimeapps.list").find("text/html=firefox.desktop"), std::string::npos);
  for (const auto& icon : linux_os::desktop_icons()) {
    const fs::path file = data / "icons" / "hicolor" / (std::to_string(icon.size) + "x" + std::to_string(icon.size)) /
                          "apps" / "com.tavrendo.vaskel-dor.png";
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    // A PNG file starts with one non-text byte followed by these three letters, so the check skips
    // the first byte.
    EXPECT_EQ(orv::testing::read_file(file).substr(1, 3), "PNG");
  }

  // The desktop's own lookup finds the program as the scheme's handler and starts it with the address as its
  // one argument.
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme("orvantelix");
  ASSERT_NE(handler, nullptr);
  EXPECT_STREQ(g_app_info_get_id(handler), "com.tavrendo.vaskel-dor.desktop");
  // A list of one element on the stack, with null neighbours. It only borrows the bytes of url, so
  // url has to stay alive and unchanged through the launch.
  GList uris{};
  std::string url = "orvantelix://app/open?next=/trade";
  uris.data = url.data();
  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch_uris(handler, &uris, nullptr, &error)) << (error != nullptr ? error->message : "");
  g_object_unref(handler);
  // The launch returns without waiting for the script, so its file is polled for at most 200 times
  // 25 ms, or 5 seconds. If it never appears, the comparison below fails.
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(orv::testing::read_file(out), program.string() + "\n1\n" + url + "\n");

  // A second registration with nothing new leaves the files alone, but not what an interrupted one left.
  const std::vector<fs::path> leftovers = {entry.string() + ".tmp-0a1b2c3d4e",
                                           (config / "mimeapps.list.tmp-x0y1z2a3b4").string()};
  for (const auto& leftover : leftovers) spit(leftover, "half");
  // This name also begins with "mimeapps.list." but lacks the ".tmp-" part of the leftovers above,
  // so the cleanup must pass it by.
  spit(config / "mimeapps.list.XQ12ab", "another program's");
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(entry.c_str(), &before), 0);
  ASSERT_TRUE(register_deep_link_schemes(r));
  ASSERT_EQ(::stat(entry.c_str(), &after), 0);
  // Renaming a fresh file over the entry would give it another inode number, so equal numbers show
  // that it was not swapped for a new one.
  EXPECT_EQ(before.st_ino, after.st_ino);
  for (const auto& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
  EXPECT_EQ(orv::testing::read_file(config / "mimeapps.list.XQ12ab"), "another program's");
}

TEST_F(Registration, FailsWithATextWhenTheEntryCannotBeWritten) {
  // With a plain file at this path, no "applications" folder can be made below it.
  spit(data, "a file where the data folder should be");
  auto registered = register_deep_link_schemes({.app_id = "com.tavrendo.vaskel-dor",
                                                .name = "Orvantelix",
                                                .executable = "/usr/bin/orvantelix",
                                                .schemes = {"orvantelix"}});
  ASSERT_FALSE(registered);
  EXPECT_NE(registered.error().find((data / "applications").string()), std::string::npos) << registered.error();
  // The handler list must not be written once the entry has failed, or it would name a desktop
  // entry that does not exist.
  EXPECT_FALSE(fs::exists(config / "mimeapps.list"));

  auto no_scheme = register_deep_link_schemes({.app_id = "x", .name = "x", .executable = "/x", .schemes = {"1bad"}});
  EXPECT_FALSE(no_scheme);
}

}  // namespace
}  // namespace orv::platform
