/*
 * Checks which addresses and paths a page may have opened or revealed by the desktop. Calls go by
 * command name through a fake registry to the real OpenerService, which checks the argument and
 * passes accepted ones to a fake launcher. The launcher records what reaches it, so a test can
 * check both the answer to the page and what would have been opened. Nothing is really opened.
 */
#include "native/services/opener.h"

#include <gtest/gtest.h>

#include "support/fake_registry.h"
#include "support/temp_dir.h"

namespace orv::services {
namespace {

using namespace base;
using namespace platform;

using nlohmann::json;

// Answers inside the call itself, so a result is ready without waiting. The address is recorded
// before fail is looked at, so a failed attempt also shows up in opened.
class FakeLauncher : public UrlLauncher {
 public:
  void open_uri(const std::string& uri, std::function<void(Result<void>)> done) override {
    opened.push_back(uri);
    if (fail) return done(Err{"no handler"});
    done({});
  }
  void reveal(const std::filesystem::path& path, std::function<void(Result<void>)> done) override {
    revealed.push_back(path);
    done({});
  }
  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed;
  bool fail = false;
};

class OpenerTest : public ::testing::Test {
 protected:
  OpenerTest() { opener.register_commands(registry); }
  FakeLauncher launcher;
  // Built on launcher, which must therefore be declared first. The registry comes last and so is
  // destroyed first, before the service whose commands it holds.
  OpenerService opener{launcher};
  testing::FakeRegistry registry;
};

TEST_F(OpenerTest, OnlyWebMailAndPhoneAddressesAreOpened) {
  struct Case {
    std::string url;
    bool allowed;
  };
  // The scheme is matched without regard to case, but a web address needs its two slashes:
  // https:example.com is refused. A space or a line break refuses an otherwise good address.
  for (const auto& c : std::vector<Case>{{"https://orvantelix.example/docs", true},
                                         {"http://127.0.0.1:8000/", true},
                                         {"HTTPS://Example.com/A", true},
                                         {"mailto:support@example.com?subject=Hi", true},
                                         {"tel:+15551234", true},
                                         {"file:///etc/passwd", false},
                                         {"javascript:alert(1)", false},
                                         {"data:text/html,<b>x</b>", false},
                                         {"orvantelix://auth", false},
                                         {"smb://host/share", false},
                                         {"https:example.com", false},
                                         {"https://example.com/a b", false},
                                         {"https://example.com/\nfile:///x", false},
                                         {"", false},
                                         {"/relative/path", false}}) {
    auto r = registry.call("plugin:opener|open_url", {{"url", c.url}});
    if (c.allowed) {
      ASSERT_TRUE(r.ok()) << c.url << ": " << r.error();
      EXPECT_TRUE(r->is_null());
    } else {
      ASSERT_FALSE(r.ok()) << c.url;
      EXPECT_EQ(r.error(), "Not allowed to open url " + c.url);
    }
  }
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{"https://orvantelix.example/docs", "http://127.0.0.1:8000/",
                                                       "https://Example.com/A", "mailto:support@example.com?subject=Hi",
                                                       "tel:+15551234"}));
  launcher.fail = true;
  // An accepted address can still fail to open; the launcher's own text is put after the address.
  EXPECT_EQ(registry.call("plugin:opener|open_url", {{"url", "https://x.example/"}}).error(),
            "failed to open url https://x.example/: no handler");
  EXPECT_FALSE(registry.call("plugin:opener|open_url", json::object()).ok());
}

TEST_F(OpenerTest, RevealNeedsAnExistingAbsolutePath) {
  testing::TempDir tmp;
  ASSERT_TRUE(registry.call("plugin:opener|reveal_item_in_dir", {{"path", tmp.path().string()}}).ok());
  EXPECT_EQ(launcher.revealed, std::vector<std::filesystem::path>{tmp.path()});
  // A name inside the fresh directory that is never created, so the path is absolute but does not
  // exist.
  const auto missing = (tmp / "missing").string();
  EXPECT_EQ(registry.call("plugin:opener|reveal_item_in_dir", {{"path", missing}}).error(),
            "reveal " + missing + ": No such file or directory");
  // A relative path gets its own message, whether or not something of that name exists.
  EXPECT_EQ(registry.call("plugin:opener|reveal_item_in_dir", {{"path", "rel"}}).error(),
            "reveal rel: path must be absolute");
}

}  // namespace
}  // namespace orv::services
