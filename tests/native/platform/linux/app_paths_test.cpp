// The known folders as this process's environment gives them: the Documents folder with and without an XDG
// setting.
#include "native/platform/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "support/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  void remember(const std::string& name) {
    if (saved_.contains(name)) return;
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(AppPaths, TheDocumentsFolderIsTheXdgSettingElseTheHomeFolder) {
  testing::TempDir temp;
  ScopedEnvironment env;
  const fs::path home = temp.path() / "home";
  const fs::path config = temp.path() / "config";
  env.set("HOME", home.string());
  env.set("XDG_CONFIG_HOME", config.string());

  EXPECT_EQ(resolve_app_paths("com.example.app").documents_dir, home);

  testing::write_file(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  EXPECT_EQ(resolve_app_paths("com.example.app").documents_dir, home / "Papers");
}

}  // namespace
}  // namespace orv::platform
