// The Documents folder from the XDG user-directories file, and the home folder without one.
#include "native/platform/user_dirs.h"

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// The function gets the file's text and the home folder as values, so no case depends on the real
// user's settings or touches the disk.
TEST(UserDirs, TheDocumentsFolderFollowsTheXdgSettingElseTheHomeFolder) {
  const std::optional<fs::path> home = fs::path("/home/u");
  struct Case {
    std::string name;
    // The text of the settings file, not its path; no value means there is no file.
    std::optional<std::string> file;
    std::optional<fs::path> home;
    std::optional<fs::path> documents;
  };
  // A setting that cannot be used, such as an unquoted or relative one, counts as not set and
  // gives the home folder. With "$HOME/Docs" and no known home there is nothing to fall back on,
  // so the result is empty, while an absolute path works without a home. Inside the quotes a
  // backslash escapes a quote, and blanks or a carriage return after the closing quote are
  // ignored.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, home, home},
      {"no file, no home", std::nullopt, std::nullopt, std::nullopt},
      {"under home", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home,
       fs::path("/home/u/Dokumente")},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", std::nullopt, fs::path("/data/docs")},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", home, home},
      {"escaped quote and blanks", "  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"  \r\n", home,
       fs::path("/home/u/My \"Docs\"")},
      {"later line wins", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", home,
       fs::path("/home/u/b")},
      {"not set in the file", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", home, home},
      {"other name with the same start", "XDG_DOCUMENTS_DIR2=\"/x\"\n", home, home},
      {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Docs\n", home, home},
      {"relative", "XDG_DOCUMENTS_DIR=\"Docs\"\n", home, home},
      {"commented out", "#XDG_DOCUMENTS_DIR=\"/x\"\n", home, home},
      {"home unknown", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(documents_folder(c.file, c.home), c.documents);
  }
}

}  // namespace
}  // namespace orv::platform
