// The pages' file access on real temporary folders.
#include "native/services/fs_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "native/base/base64.h"
#include "native/platform/linux/atomic_file.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

namespace orv::services {
namespace {

using namespace base;
using namespace platform;

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FsServiceTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path config = tmp / "config" / "com.example.app";
  FsService service{config, linux_os::replace_file_contents};

  Result<json> run(std::string_view command, json args) { return service.run(command, args); }
  std::string abs(const std::string& name) const { return (tmp / name).string(); }
};

TEST_F(FsServiceTest, ConfigFileIsWrittenAndReadRelativeToTheConfigFolder) {
  ASSERT_TRUE(run("mkdir", {{"path", ""}, {"baseDir", "AppConfig"}, {"recursive", true}}).ok());
  EXPECT_TRUE(fs::is_directory(config));
  EXPECT_EQ(*run("exists", {{"path", "app_config.json"}, {"baseDir", "AppConfig"}}), false);
  ASSERT_TRUE(run("write_text_file",
                  {{"path", "app_config.json"}, {"baseDir", "AppConfig"}, {"contents", "{\n  \"a\": \"é\"\n}"}})
                  .ok());
  EXPECT_EQ(slurp(config / "app_config.json"), "{\n  \"a\": \"é\"\n}");
  EXPECT_EQ(*run("read_text_file", {{"path", "app_config.json"}, {"baseDir", "AppConfig"}}), "{\n  \"a\": \"é\"\n}");
  EXPECT_EQ(*run("exists", {{"path", (config / "app_config.json").string()}}), true);
  // An absolute path ignores the base folder; a relative one may climb out of it.
  EXPECT_EQ(*run("exists", {{"path", (config / "app_config.json").string()}, {"baseDir", "AppConfig"}}), true);
  EXPECT_EQ(*run("exists", {{"path", "../com.example.app/app_config.json"}, {"baseDir", "AppConfig"}}), true);
}

TEST_F(FsServiceTest, ReplacingAFileIsAtomicKeepsItsModeAndFollowsLinks) {
  const fs::path file = tmp / "data.json";
  ASSERT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "old"}}).ok());
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "new"}}).ok());
  EXPECT_EQ(slurp(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(file, tmp / "link.json");
  ASSERT_TRUE(run("write_text_file", {{"path", abs("link.json")}, {"contents", "through"}}).ok());
  EXPECT_TRUE(fs::is_symlink(tmp / "link.json"));
  EXPECT_EQ(slurp(file), "through");
  ASSERT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "+more"}, {"append", true}}).ok());
  EXPECT_EQ(slurp(file), "through+more");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "no temporary files are left behind";
  auto into_dir = run("write_text_file", {{"path", tmp.path().string()}, {"contents", "x"}});
  ASSERT_FALSE(into_dir.ok());
  EXPECT_TRUE(into_dir.error().starts_with("write " + tmp.path().string() + ": ")) << into_dir.error();
}

TEST_F(FsServiceTest, BytesRoundTripAndTextReadingReplacesBadBytes) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  ASSERT_TRUE(run("write_file", {{"path", abs("shot.png")}, {"data", base64_encode(all)}}).ok());
  EXPECT_EQ(slurp(tmp / "shot.png"), all);
  EXPECT_EQ(*base64_decode(run("read_file", {{"path", abs("shot.png")}})->get<std::string>(), Base64Decoding::Strict),
            all);
  ASSERT_TRUE(run("write_file", {{"path", abs("t.txt")}, {"data", base64_encode("\xEF\xBB\xBFok\xFF")}}).ok());
  EXPECT_EQ(*run("read_text_file", {{"path", abs("t.txt")}}), "ok\xEF\xBF\xBD");
  EXPECT_FALSE(run("write_file", {{"path", abs("x")}, {"data", "not base64!"}}).ok());
}

TEST_F(FsServiceTest, FoldersAreCreatedListedAndRemoved) {
  const std::string deep = abs("a/b/c");
  auto no_parent = run("mkdir", {{"path", deep}});
  ASSERT_FALSE(no_parent.ok());
  EXPECT_EQ(no_parent.error(), "mkdir " + deep + ": No such file or directory");
  ASSERT_TRUE(run("mkdir", {{"path", deep}, {"recursive", true}}).ok());
  ASSERT_TRUE(run("mkdir", {{"path", deep}, {"recursive", true}}).ok());
  EXPECT_EQ(run("mkdir", {{"path", deep}}).error(), "mkdir " + deep + ": File exists");
  ASSERT_TRUE(run("write_text_file", {{"path", abs("a/z.py")}, {"contents", ""}}).ok());
  fs::create_symlink(tmp / "a" / "z.py", tmp / "a" / "link");

  std::ofstream(tmp / "a" / "b" / "caf\xE9.txt") << "latin-1 name";
  json inner = *run("read_dir", {{"path", deep.substr(0, deep.size() - 2)}});
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[1]["name"], "caf\xEF\xBF\xBD.txt");  // shown with a replacement, still valid text
  EXPECT_NO_THROW((void)inner.dump());

  json listed = *run("read_dir", {{"path", abs("a")}});
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (json{{"name", "b"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
  EXPECT_EQ(listed[1], (json{{"name", "link"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", true}}));
  EXPECT_EQ(listed[2], (json{{"name", "z.py"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}}));

  auto not_empty = run("remove", {{"path", abs("a")}});
  ASSERT_FALSE(not_empty.ok());
  EXPECT_EQ(not_empty.error(), "remove " + abs("a") + ": Directory not empty");
  ASSERT_TRUE(run("remove", {{"path", abs("a/z.py")}}).ok());
  ASSERT_TRUE(run("remove", {{"path", abs("a")}, {"recursive", true}}).ok());
  EXPECT_FALSE(fs::exists(tmp / "a"));
  EXPECT_EQ(run("remove", {{"path", abs("a")}}).error(), "remove " + abs("a") + ": No such file or directory");
  EXPECT_EQ(run("read_dir", {{"path", abs("a")}}).error(), "read dir " + abs("a") + ": No such file or directory");
}

TEST_F(FsServiceTest, StatDescribesFilesFoldersAndLinks) {
  ASSERT_TRUE(run("write_text_file", {{"path", abs("f.txt")}, {"contents", "12345"}}).ok());
  fs::create_symlink(tmp / "f.txt", tmp / "l");
  json file = *run("stat", {{"path", abs("f.txt")}});
  EXPECT_EQ(file["isFile"], true);
  EXPECT_EQ(file["size"], 5);
  EXPECT_EQ(file["readonly"], false);
  EXPECT_GT(file["mtime"].get<std::int64_t>(), 1'600'000'000'000);
  EXPECT_EQ((*run("stat", {{"path", abs("l")}}))["isFile"], true);
  EXPECT_EQ((*run("lstat", {{"path", abs("l")}}))["isSymlink"], true);
  EXPECT_EQ((*run("stat", {{"path", tmp.path().string()}}))["isDirectory"], true);
  EXPECT_EQ(run("stat", {{"path", abs("none")}}).error(), "stat " + abs("none") + ": No such file or directory");
  EXPECT_EQ(run("read_text_file", {{"path", abs("none")}}).error(),
            "read " + abs("none") + ": No such file or directory");
}

TEST_F(FsServiceTest, RenameMovesBetweenBaseAndAbsolutePaths) {
  ASSERT_TRUE(run("mkdir", {{"path", ""}, {"baseDir", "AppConfig"}, {"recursive", true}}).ok());
  ASSERT_TRUE(run("write_text_file", {{"path", abs("src.txt")}, {"contents", "x"}}).ok());
  ASSERT_TRUE(
      run("rename", {{"oldPath", abs("src.txt")}, {"newPath", "dst.txt"}, {"newPathBaseDir", "AppConfig"}}).ok());
  EXPECT_EQ(slurp(config / "dst.txt"), "x");
  auto missing = run("rename", {{"oldPath", abs("src.txt")}, {"newPath", abs("x.txt")}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "rename " + abs("src.txt") + " to " + abs("x.txt") + ": No such file or directory");
}

TEST_F(FsServiceTest, BadPathsAndBasesAreRefusedWithTheirNames) {
  auto relative = run("read_text_file", {{"path", "app_config.json"}});
  ASSERT_FALSE(relative.ok());
  EXPECT_NE(relative.error().find("app_config.json"), std::string::npos);
  EXPECT_NE(relative.error().find("plugin:fs|read_text_file"), std::string::npos);
  auto base = run("exists", {{"path", "x"}, {"baseDir", "Desktop"}});
  ASSERT_FALSE(base.ok());
  EXPECT_NE(base.error().find("baseDir"), std::string::npos);
  FsService no_config{std::nullopt, linux_os::replace_file_contents};
  EXPECT_EQ(no_config.run("exists", {{"path", "x"}, {"baseDir", "AppConfig"}}).error(),
            "the application configuration folder is unknown");
  EXPECT_FALSE(run("exists", {{"path", 5}}).ok());
}

TEST_F(FsServiceTest, CommandsRunOffTheCallerInArrivalOrder) {
  testing::FakeRegistry registry;
  service.register_commands(registry);
  ASSERT_TRUE(registry.call("plugin:fs|mkdir", {{"path", ""}, {"baseDir", "AppConfig"}, {"recursive", true}}).ok());
  // Sent without waiting: each read must still see the write sent just before it.
  std::vector<testing::ReplyWaiter> writes(20), reads(20);
  std::vector<std::thread::id> threads(20);
  for (int i = 0; i < 20; ++i) {
    registry.send("plugin:fs|write_text_file",
                  {{"path", "n.txt"}, {"baseDir", "AppConfig"}, {"contents", std::to_string(i)}}, writes[i].reply());
    auto inner = reads[i].reply();
    registry.send("plugin:fs|read_text_file", {{"path", "n.txt"}, {"baseDir", "AppConfig"}},
                  [&threads, i, inner](Result<json> r) {
                    threads[i] = std::this_thread::get_id();
                    inner(std::move(r));
                  });
  }
  for (int i = 0; i < 20; ++i) {
    auto w = writes[i].wait();
    ASSERT_TRUE(w && w->ok());
    auto r = reads[i].wait();
    ASSERT_TRUE(r && r->ok());
    EXPECT_EQ(**r, std::to_string(i));
    EXPECT_NE(threads[i], std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace orv::services
