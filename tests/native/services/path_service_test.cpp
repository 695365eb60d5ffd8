// The path service: joining parts with one "/" between them, and the Documents folder.
#include "native/services/path_service.h"

#include <gtest/gtest.h>

#include "support/fake_registry.h"

namespace orv::services {
namespace {

using nlohmann::json;

TEST(PathJoin, PutsExactlyOneSlashBetweenParts) {
  struct Case {
    std::vector<std::string> parts;
    std::string joined;
  };
  // Slashes where two parts meet shrink to one, so /home/u// and //x.morvex.json give
  // /home/u/x.morvex.json. A later part with a leading slash is still appended, where
  // std::filesystem::path would start afresh from it. Empty parts add nothing, and a slash at the
  // very start or end of the whole is kept.
  const std::vector<Case> cases = {
      {{"/home/u/strategies", "lib", "a.py"}, "/home/u/strategies/lib/a.py"},
      {{"/home/u/strategies/", "/lib/", "a.py"}, "/home/u/strategies/lib/a.py"},
      {{"/home/u//", "//x.morvex.json"}, "/home/u/x.morvex.json"},
      {{"/", "tmp"}, "/tmp"},
      {{"relative", "sub"}, "relative/sub"},
      {{"", "/home/u", "", "x"}, "/home/u/x"},
      {{"/home/u", "dir/"}, "/home/u/dir/"},
      {{"/only"}, "/only"},
      {{}, ""},
      {{"a b", "c:d"}, "a b/c:d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.parts).dump());
    EXPECT_EQ(join_paths(c.parts), c.joined);
  }
}

class PathCommands : public ::testing::Test {
 protected:
  // Must run before any registry call, since it creates the service and registers its commands. An
  // empty value stands for a system whose Documents folder is not known.
  void serve(std::optional<std::filesystem::path> documents) {
    service = std::make_unique<PathService>(std::move(documents));
    service->register_commands(registry);
  }
  // Kept in the fixture so that the service lives as long as the commands registered from it; the
  // registry is declared later and goes first.
  std::unique_ptr<PathService> service;
  testing::FakeRegistry registry;
};

TEST_F(PathCommands, JoinAnswersTheJoinedTextAndRefusesWhatIsNotAListOfTexts) {
  serve(std::nullopt);
  auto joined = registry.call("plugin:path|join", {{"paths", {"/home/u/", "b", "c.py"}}});
  ASSERT_TRUE(joined.ok()) << joined.error();
  EXPECT_EQ(*joined, json("/home/u/b/c.py"));

  // No key, a plain text, a list with a number in it and a null are all refused. No element is
  // converted or skipped to save the call.
  for (const json& args :
       {json::object(), json{{"paths", "a/b"}}, json{{"paths", {"a", 1}}}, json{{"paths", nullptr}}}) {
    auto refused = registry.call("plugin:path|join", args);
    ASSERT_FALSE(refused.ok()) << args.dump();
    EXPECT_TRUE(refused.error().starts_with("invalid arguments for command plugin:path|join: ")) << refused.error();
    EXPECT_NE(refused.error().find("key paths"), std::string::npos) << refused.error();
  }
}

TEST_F(PathCommands, TheDocumentsFolderIsAnsweredWhenKnown) {
  // The folder name differs from the word Document in the request, which shows that the answer is
  // the configured path and not one built from the argument.
  serve(std::filesystem::path("/home/u/Dokumente"));
  auto documents = registry.call("plugin:path|resolve_directory", {{"directory", "Document"}});
  ASSERT_TRUE(documents.ok()) << documents.error();
  EXPECT_EQ(*documents, json("/home/u/Dokumente"));
  // A known Documents folder does not help here: another directory name is refused by name.
  EXPECT_EQ(registry.call("plugin:path|resolve_directory", {{"directory", "Desktop"}}).error(),
            "unknown directory Desktop");
  EXPECT_TRUE(registry.call("plugin:path|resolve_directory", json::object())
                  .error()
                  .starts_with("invalid arguments for command plugin:path|resolve_directory: missing required key "
                               "directory"));
}

TEST_F(PathCommands, AnUnknownDocumentsFolderIsAnError) {
  serve(std::nullopt);
  // Without a folder the page gets an error, not an empty path that it might join onto.
  EXPECT_EQ(registry.call("plugin:path|resolve_directory", {{"directory", "Document"}}).error(),
            "the Documents folder is unknown");
}

}  // namespace
}  // namespace orv::services
