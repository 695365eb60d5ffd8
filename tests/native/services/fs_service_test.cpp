// The pages' file access on real temporary folders.
#include "native/services/fs_service.h"

#include <gtest/gtest.h>

#include <chrono>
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

// Calls a service's commands as the pages do, through the handlers it registers, and waits for each answer.
class FsCalls {
 public:
  // Each FsCalls has a registry of its own, so a test can drive several services side by side
  // although they register the same command names.
  explicit FsCalls(FsService& service) { service.register_commands(registry_); }
  // Adds the prefix to the bare command name. Tests therefore say write_text_file, while errors
  // about arguments carry the full plugin:fs|write_text_file.
  Result<json> operator()(std::string_view command, const json& args) {
    return registry_.call("plugin:fs|" + std::string(command), args);
  }

 private:
  testing::FakeRegistry registry_;
};

// Gives each test a service over a fresh temporary folder, with the real Linux file replacement as
// its writer. Building the service creates no folder, so tests that write under the AppConfig base
// first make it with mkdir.
class FsServiceTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  // The members depend on each other in this order: config is a path inside tmp, service is built
  // from config, and calls registers the commands of service.
  fs::path config = tmp / "config" / "com.example.app";
  FsService service{config, linux_os::replace_file_contents};
  FsCalls calls{service};

  Result<json> run(std::string_view command, json args) { return calls(command, args); }
  std::string abs(const std::string& name) const { return (tmp / name).string(); }
};

TEST_F(FsServiceTest, ConfigFileIsWrittenAndReadRelativeToTheConfigFolder) {
  // An empty path with a base names the base folder itself. The recursive flag is needed because
  // the parent folder "config" is missing too.
  ASSERT_TRUE(run("mkdir", {{"path", ""}, {"baseDir", "AppConfig"}, {"recursive", true}}).ok());
  EXPECT_TRUE(fs::is_directory(config));
  EXPECT_EQ(*run("exists", {{"path", "app_config.json"}, {"baseDir", "AppConfig"}}), false);
  ASSERT_TRUE(run("write_text_file",
                  {{"path", "app_config.json"}, {"baseDir", "AppConfig"}, {"contents", "{\n  \"a\": \"é\"\n}"}})
                  .ok());
  // Read straight from disk, so the line breaks and the two UTF-8 bytes of "é" are checked without
  // the service's own reader.
  EXPECT_EQ(orv::testing::read_file(config / "app_config.json"), "{\n  \"a\": \"é\"\n}");
  EXPECT_EQ(*run("read_text_file", {{"path", "app_config.json"}, {"baseDir", "AppConfig"}}), "{\n  \"a\": \"é\"\n}");
  EXPECT_EQ(*run("exists", {{"path", (config / "app_config.json").string()}}), true);
  // An absolute path ignores the base folder; a relative one may climb out of it.
  EXPECT_EQ(*run("exists", {{"path", (config / "app_config.json").string()}, {"baseDir", "AppConfig"}}), true);
  EXPECT_EQ(*run("exists", {{"path", "../com.example.app/app_config.json"}, {"baseDir", "AppConfig"}}), true);
}

TEST_F(FsServiceTest, ReplacingAFileIsAtomicKeepsItsModeAndFollowsLinks) {
  const fs::path file = tmp / "data.json";
  ASSERT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "old"}}).ok());
  // Owner-only access differs from what a new file gets under a usual umask, so a replacement that
  // did not carry the mode over would show in the check below.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "new"}}).ok());
  EXPECT_EQ(orv::testing::read_file(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(file, tmp / "link.json");
  // Replacing a file by renaming over the given path would turn the link into a plain file. The
  // link has to be resolved first, so that its target is what gets replaced.
  ASSERT_TRUE(run("write_text_file", {{"path", abs("link.json")}, {"contents", "through"}}).ok());
  EXPECT_TRUE(fs::is_symlink(tmp / "link.json"));
  EXPECT_EQ(orv::testing::read_file(file), "through");
  ASSERT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "+more"}, {"append", true}}).ok());
  EXPECT_EQ(orv::testing::read_file(file), "through+more");
  // Just data.json and link.json may remain after four writes.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "no temporary files are left behind";
  // A folder cannot be replaced by a file. Only the start of the message is compared, which leaves
  // the system's reason open.
  auto into_dir = run("write_text_file", {{"path", tmp.path().string()}, {"contents", "x"}});
  ASSERT_FALSE(into_dir.ok());
  EXPECT_TRUE(into_dir.error().starts_with("write " + tmp.path().string() + ": ")) << into_dir.error();
}

TEST_F(FsServiceTest, BytesRoundTripAndTextReadingReplacesBadBytes) {
  // Holds all 256 byte values, including zero and sequences that are not valid UTF-8, so any
  // treatment of the data as text would alter it.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  ASSERT_TRUE(run("write_file", {{"path", abs("shot.png")}, {"data", base64_encode(all)}}).ok());
  // Compared on disk before read_file is tried, so that an encoding error in one direction cannot
  // be hidden by the same error in the other.
  EXPECT_EQ(orv::testing::read_file(tmp / "shot.png"), all);
  EXPECT_EQ(*base64_decode(run("read_file", {{"path", abs("shot.png")}})->get<std::string>(), Base64Decoding::Strict),
            all);
  // The first three bytes are a UTF-8 byte-order mark, which reading as text drops. The lone FF is
  // not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD, so the answer is "ok" plus that
  // character.
  ASSERT_TRUE(run("write_file", {{"path", abs("t.txt")}, {"data", base64_encode("\xEF\xBB\xBFok\xFF")}}).ok());
  EXPECT_EQ(*run("read_text_file", {{"path", abs("t.txt")}}), "ok\xEF\xBF\xBD");
  EXPECT_FALSE(run("write_file", {{"path", abs("x")}, {"data", "not base64!"}}).ok());
}

TEST_F(FsServiceTest, FoldersAreCreatedListedAndRemoved) {
  const std::string deep = abs("a/b/c");
  // Without recursive just the last folder is made, so the missing parent a/b is an error.
  auto no_parent = run("mkdir", {{"path", deep}});
  ASSERT_FALSE(no_parent.ok());
  EXPECT_EQ(no_parent.error(), "mkdir " + deep + ": No such file or directory");
  ASSERT_TRUE(run("mkdir", {{"path", deep}, {"recursive", true}}).ok());
  // Repeating a recursive mkdir on an existing folder succeeds, while the plain one on the next
  // line reports that it exists.
  ASSERT_TRUE(run("mkdir", {{"path", deep}, {"recursive", true}}).ok());
  EXPECT_EQ(run("mkdir", {{"path", deep}}).error(), "mkdir " + deep + ": File exists");
  ASSERT_TRUE(run("write_text_file", {{"path", abs("a/z.py")}, {"contents", ""}}).ok());
  fs::create_symlink(tmp / "a" / "z.py", tmp / "a" / "link");

  // Linux file names are bytes, not text. E9 is "é" in Latin-1, but followed by a dot it is not
  // valid UTF-8.
  std::ofstream(tmp / "a" / "b" / "caf\xE9.txt") << "latin-1 name";
  // The path ends in "/c", so cutting two characters leaves a/b, which holds the folder c and the
  // oddly named file.
  json inner = *run("read_dir", {{"path", deep.substr(0, deep.size() - 2)}});
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[1]["name"], "caf\xEF\xBF\xBD.txt");  // shown with a replacement, still valid text
  // dump() throws by default on a string that is not valid UTF-8, so a raw name passed through
  // would fail here.
  EXPECT_NO_THROW((void)inner.dump());

  // The checks by index rely on the listing being sorted by name: b, link, z.py, although z.py was
  // made before link.
  json listed = *run("read_dir", {{"path", abs("a")}});
  ASSERT_EQ(listed.size(), 3u);
  // Keeps the name and the three type flags, so that the comparison does not depend on the entry's
  // other fields, such as its time.
  const auto kind = [](const json& entry) {
    return json{{"name", entry["name"]},
                {"isDirectory", entry["isDirectory"]},
                {"isFile", entry["isFile"]},
                {"isSymlink", entry["isSymlink"]}};
  };
  EXPECT_EQ(kind(listed[0]), (json{{"name", "b"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
  // A link to a file has two flags set: isFile describes the target, isSymlink the entry itself.
  EXPECT_EQ(kind(listed[1]), (json{{"name", "link"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", true}}));
  EXPECT_EQ(kind(listed[2]), (json{{"name", "z.py"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}}));

  auto not_empty = run("remove", {{"path", abs("a")}});
  ASSERT_FALSE(not_empty.ok());
  EXPECT_EQ(not_empty.error(), "remove " + abs("a") + ": Directory not empty");
  ASSERT_TRUE(run("remove", {{"path", abs("a/z.py")}}).ok());
  // By now link points at nothing, since its target was removed one line earlier. The recursive
  // remove has to clear it all the same, along with b and its contents.
  ASSERT_TRUE(run("remove", {{"path", abs("a")}, {"recursive", true}}).ok());
  EXPECT_FALSE(fs::exists(tmp / "a"));
  // Removing what is already gone is an error, not a silent success.
  EXPECT_EQ(run("remove", {{"path", abs("a")}}).error(), "remove " + abs("a") + ": No such file or directory");
  EXPECT_EQ(run("read_dir", {{"path", abs("a")}}).error(), "read dir " + abs("a") + ": No such file or directory");
}

TEST_F(FsServiceTest, ListingGivesEachFileTheSizeAndTimeStatGives) {
  ASSERT_TRUE(run("write_text_file", {{"path", abs("f.py")}, {"contents", "12345"}}).ok());
  fs::create_directory(tmp / "d");
  fs::create_symlink(tmp / "f.py", tmp / "l");
  // A time older than any write of this run, so that a listing that read the clock instead would differ.
  fs::last_write_time(tmp / "f.py", fs::last_write_time(tmp / "f.py") - std::chrono::hours(24));
  // Sorted by name the entries are d, f.py and l, which gives the indexes used below.
  json listed = *run("read_dir", {{"path", tmp.path().string()}});
  ASSERT_EQ(listed.size(), 3u);
  // Serves as the reference for the time, so the test needs no conversion of its own from the file
  // clock.
  const json file = *run("lstat", {{"path", abs("f.py")}});
  EXPECT_EQ(listed[1]["name"], "f.py");
  EXPECT_EQ(listed[1]["size"], 5);
  EXPECT_EQ(listed[1]["mtime"], file["mtime"]);
  EXPECT_EQ(listed[0]["size"], 0);  // a folder
  EXPECT_EQ(listed[2]["size"], 0);  // a link is not followed
}

TEST_F(FsServiceTest, StatDescribesFilesFoldersAndLinks) {
  ASSERT_TRUE(run("write_text_file", {{"path", abs("f.txt")}, {"contents", "12345"}}).ok());
  fs::create_symlink(tmp / "f.txt", tmp / "l");
  json file = *run("stat", {{"path", abs("f.txt")}});
  EXPECT_EQ(file["isFile"], true);
  EXPECT_EQ(file["size"], 5);
  EXPECT_EQ(file["readonly"], false);
  // The time is in milliseconds since 1970. A value in seconds would be about a thousand times too
  // small to pass.
  EXPECT_GT(file["mtime"].get<std::int64_t>(), 1'600'000'000'000);
  // stat follows the link and describes f.txt, while lstat on the next line describes the link.
  EXPECT_EQ((*run("stat", {{"path", abs("l")}}))["isFile"], true);
  EXPECT_EQ((*run("lstat", {{"path", abs("l")}}))["isSymlink"], true);
  EXPECT_EQ((*run("stat", {{"path", tmp.path().string()}}))["isDirectory"], true);
  EXPECT_EQ(run("stat", {{"path", abs("none")}}).error(), "stat " + abs("none") + ": No such file or directory");
  // Both ways of reading a file name the action as "read" in a failure, not by the command's name.
  EXPECT_EQ(run("read_text_file", {{"path", abs("none")}}).error(),
            "read " + abs("none") + ": No such file or directory");
}

TEST_F(FsServiceTest, RenameMovesBetweenBaseAndAbsolutePaths) {
  ASSERT_TRUE(run("mkdir", {{"path", ""}, {"baseDir", "AppConfig"}, {"recursive", true}}).ok());
  ASSERT_TRUE(run("write_text_file", {{"path", abs("src.txt")}, {"contents", "x"}}).ok());
  // Each side of a rename has its own base key. Here the old path is absolute and the new one is
  // resolved under AppConfig.
  ASSERT_TRUE(
      run("rename", {{"oldPath", abs("src.txt")}, {"newPath", "dst.txt"}, {"newPathBaseDir", "AppConfig"}}).ok());
  EXPECT_EQ(orv::testing::read_file(config / "dst.txt"), "x");
  // The source was moved away above, so this also shows that rename leaves no copy behind. The
  // error names both paths, because either could be the cause.
  auto missing = run("rename", {{"oldPath", abs("src.txt")}, {"newPath", abs("x.txt")}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "rename " + abs("src.txt") + " to " + abs("x.txt") + ": No such file or directory");
}

TEST_F(FsServiceTest, BadPathsAndBasesAreRefusedWithTheirNames) {
  // A relative path without a base is refused, not resolved against the working directory. The
  // message must name both the path and the command.
  auto relative = run("read_text_file", {{"path", "app_config.json"}});
  ASSERT_FALSE(relative.ok());
  EXPECT_NE(relative.error().find("app_config.json"), std::string::npos);
  EXPECT_NE(relative.error().find("plugin:fs|read_text_file"), std::string::npos);
  auto base = run("exists", {{"path", "x"}, {"baseDir", "Desktop"}});
  ASSERT_FALSE(base.ok());
  EXPECT_NE(base.error().find("baseDir"), std::string::npos);
  // A service without a configuration folder can still be built; the lack of one is reported when
  // a command asks for the AppConfig base. That message stands alone, without the "invalid
  // arguments" prefix, as the arguments are well formed.
  FsService no_config{std::nullopt, linux_os::replace_file_contents};
  EXPECT_EQ(FsCalls(no_config)("exists", {{"path", "x"}, {"baseDir", "AppConfig"}}).error(),
            "the application configuration folder is unknown");
  EXPECT_FALSE(run("exists", {{"path", 5}}).ok());
}

TEST_F(FsServiceTest, EachCommandRefusesABadArgumentInTheReadersWordsAndDoesNothing) {
  // Most cases name this path, which does not exist at the start, so a command that acted despite
  // its bad argument could leave a trace here.
  const std::string target = abs("untouched");
  struct Case {
    std::string command;
    json args;
    std::string error;  // after "invalid arguments for command plugin:fs|{command}: "
  };
  // A null value counts as a missing key, as the lstat case shows, while a value of the wrong type
  // is answered with the type found. Each case has a single mistake where possible, so the
  // expected text does not hang on the order of checks. Optional keys such as append and recursive
  // are checked as strictly as the required ones.
  const std::vector<Case> cases = {
      {"exists", json("x"), "expected an object of arguments, got a string"},
      {"read_dir", json::array({target}), "expected an object of arguments, got an array"},
      {"stat", json::object(), "missing required key path"},
      {"lstat", {{"path", nullptr}}, "missing required key path"},
      {"read_text_file", {{"path", 5}}, "key path: expected a string, got a number"},
      {"read_file", {{"path", "untouched"}}, "key path: a relative path needs a base folder: untouched"},
      {"exists", {{"path", target}, {"baseDir", "Desktop"}}, "key baseDir: unknown base folder Desktop"},
      {"exists", {{"path", "x"}, {"baseDir", 1}}, "key baseDir: expected a string, got a number"},
      {"write_text_file", {{"path", target}}, "missing required key contents"},
      {"write_text_file", {{"path", target}, {"contents", 1}}, "key contents: expected a string, got a number"},
      {"write_text_file",
       {{"path", target}, {"contents", "x"}, {"append", "yes"}},
       "key append: expected a boolean, got a string"},
      {"write_file", {{"path", target}}, "missing required key data"},
      {"write_file", {{"path", target}, {"data", "not base64!"}}, "key data: expected base64"},
      {"write_file",
       {{"path", target}, {"data", base64_encode("x")}, {"append", 1}},
       "key append: expected a boolean, got a number"},
      {"mkdir", {{"path", target}, {"recursive", 1}}, "key recursive: expected a boolean, got a number"},
      {"remove", {{"path", abs("")}, {"recursive", "yes"}}, "key recursive: expected a boolean, got a string"},
      {"rename", {{"newPath", target}}, "missing required key oldPath"},
      {"rename", {{"oldPath", abs("")}}, "missing required key newPath"},
      {"rename", {{"oldPath", "a"}, {"newPath", target}}, "key oldPath: a relative path needs a base folder: a"},
      {"rename",
       {{"oldPath", abs("")}, {"oldPathBaseDir", 2}, {"newPath", target}},
       "key oldPathBaseDir: expected a string, got a number"},
      {"rename",
       {{"oldPath", abs("")}, {"newPath", target}, {"newPathBaseDir", "Home"}},
       "key newPathBaseDir: unknown base folder Home"},
      {"write_text_pieces", {{"path", target}, {"revision", 5}}, "key revision: expected a string, got a number"},
      {"write_text_pieces", {{"path", target}, {"contents", 5}}, "key contents: expected a string, got a number"},
      {"write_text_pieces",
       {{"path", target}, {"revision", "r"}, {"pieces", "x"}},
       "key pieces: expected an array, got a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command, c.args).error(), "invalid arguments for command plugin:fs|" + c.command + ": " + c.error)
        << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(fs::exists(target));
  // The remove case and several rename cases name the temporary folder itself, as abs("") does.
  // Had one of them acted before checking its arguments, the folder would be gone or moved.
  EXPECT_TRUE(fs::is_directory(tmp.path()));
}

// A text in pieces: literal texts and byte ranges of the last text written to the path.
class TextPiecesTest : public FsServiceTest {
 protected:
  // The base fixture is complete at this point, so run() can be used. EXPECT is needed because the
  // ASSERT macros return from the function, which a constructor does not allow.
  TextPiecesTest() { EXPECT_TRUE(run("mkdir", {{"path", ""}, {"baseDir", "AppConfig"}, {"recursive", true}}).ok()); }

  // Must name the same file as the "w.json" under AppConfig that whole() and pieces() send, since
  // tests compare this path's contents on disk.
  const fs::path file = config / "w.json";
  // The form that starts a chain: it sends the full text, needs no earlier revision and answers
  // with one that pieces() can build on.
  Result<json> whole(const std::string& contents) {
    return run("write_text_pieces", {{"path", "w.json"}, {"baseDir", "AppConfig"}, {"contents", contents}});
  }
  // The form that builds on an earlier text. An item of the list is either a literal text or a
  // pair [start, end] of byte offsets into the revision's text, with end exclusive.
  Result<json> pieces(const json& revision, json list) {
    return run("write_text_pieces",
               {{"path", "w.json"}, {"baseDir", "AppConfig"}, {"revision", revision}, {"pieces", std::move(list)}});
  }
  // Records a failure but still returns, with an empty string, so the test goes on to its later
  // checks. An answer that is not a string gives an empty result too.
  static std::string revision_of(const Result<json>& r) {
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() && r->is_string() ? r->get<std::string>() : std::string();
  }
};

TEST_F(TextPiecesTest, PiecesAreAssembledFromTheTextOfTheRevision) {
  const std::string first = "{\"a\": \"h\xC3\xA9llo\", \"b\": 1}";  // "é" is bytes 8 and 9
  const std::string r1 = revision_of(whole(first));
  ASSERT_FALSE(r1.empty());
  EXPECT_EQ(orv::testing::read_file(file), first);

  // Of the 23 bytes, 0 to 8 ends just after the "h" and 10 to 23 starts at "llo", so only the two
  // bytes of "é" are exchanged for those of "è". Offsets count bytes, not characters.
  const std::string r2 = revision_of(pieces(r1, json::array({json::array({0, 8}), "\xC3\xA8", json::array({10, 23})})));
  EXPECT_NE(r2, r1);
  EXPECT_EQ(orv::testing::read_file(file), "{\"a\": \"h\xC3\xA8llo\", \"b\": 1}");

  // Ranges may repeat, overlap and come in any order; the next write builds on the text just written.
  const std::string r3 =
      revision_of(pieces(r2, json::array({json::array({16, 23}), "-", json::array({0, 23}), json::array({23, 23})})));
  // Bytes 16 to 23 are the tail from "b" on, followed by the dash and the whole text. The last
  // range, 23 to 23, is empty and starts at the very end, which is allowed and adds nothing.
  EXPECT_EQ(orv::testing::read_file(file), "\"b\": 1}-{\"a\": \"h\xC3\xA8llo\", \"b\": 1}");
  ASSERT_FALSE(r3.empty());
  EXPECT_EQ(*run("read_text_file", {{"path", "w.json"}, {"baseDir", "AppConfig"}}), orv::testing::read_file(file));
  // An empty list is valid and writes an empty file. Reading the file in between has not made r3
  // stale.
  revision_of(pieces(r3, json::array()));
  EXPECT_EQ(orv::testing::read_file(file), "");
}

TEST_F(TextPiecesTest, TheWriteIsAtomicKeepsTheModeAndFollowsLinksAsWriteTextFile) {
  const std::string r1 = revision_of(whole("old text"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // Bytes 3 to 8 of "old text" are " text", with the leading space.
  const std::string r2 = revision_of(pieces(r1, json::array({"new", json::array({3, 8})})));
  EXPECT_EQ(orv::testing::read_file(file), "new text");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(file, config / "link.json");
  ASSERT_TRUE(
      run("write_text_pieces", {{"path", "link.json"}, {"baseDir", "AppConfig"}, {"contents", "through"}}).ok());
  EXPECT_TRUE(fs::is_symlink(config / "link.json"));
  EXPECT_EQ(orv::testing::read_file(file), "through");
  // Just w.json and link.json may remain.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(config)) ++entries;
  EXPECT_EQ(entries, 2u) << "no temporary files are left behind";

  // The whole assembled text goes to the atomic replacement in one call; a failed one keeps no revision.
  std::vector<std::string> replaced;
  // The writer below captures this by reference, so setting it between calls makes a write fail
  // without needing a full disk.
  bool fail = false;
  // A failing call returns before it records or touches anything; a good one notes the bytes and
  // then really writes them, so that the file and the list can both be checked.
  FsService recording{config, [&](const fs::path& path, std::string_view bytes) -> Result<void> {
                        if (fail) return Err{"No space left on device"};
                        replaced.emplace_back(bytes);
                        return linux_os::replace_file_contents(path, bytes);
                      }};
  const json at = {{"path", file.string()}};
  // Lays the extra keys over the path. Each call registers the commands in a new registry, yet
  // revisions carry over from one call to the next, because the service holds them.
  auto write = [&](json extra) {
    json args = at;
    args.update(extra);
    return FsCalls(recording)("write_text_pieces", args);
  };
  const std::string r3 = revision_of(write({{"contents", "0123456789"}}));
  // Bytes 5 to 10 of the ten digits are "56789", and "!" follows. The list of replacements then
  // has one entry per write, so the pieces were not written one at a time.
  const std::string r4 = revision_of(write({{"revision", r3}, {"pieces", json::array({json::array({5, 10}), "!"})}}));
  EXPECT_EQ(replaced, (std::vector<std::string>{"0123456789", "56789!"}));
  fail = true;
  EXPECT_EQ(write({{"revision", r4}, {"pieces", json::array({"x"})}}).error(),
            "write " + file.string() + ": No space left on device");
  fail = false;
  // The same request as the failed one, now with a working writer. The failure dropped r4, so the
  // caller has to send the full contents to obtain a new revision, even though the file still
  // holds the text of r4.
  EXPECT_EQ(write({{"revision", r4}, {"pieces", json::array({"x"})}}).error(),
            "write " + file.string() + ": stale revision");
  EXPECT_EQ(orv::testing::read_file(file), "56789!");
}

TEST_F(TextPiecesTest, AStaleOrUnknownRevisionIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* what;
    // Receives the revision of the text just written, does whatever should spoil it, and returns
    // the revision to try.
    std::function<json(const std::string& last)> revision;  // after the case's own steps
  };
  const std::vector<Case> cases = {
      {"unknown", [](const std::string&) { return json("0000000000000000-1"); }},
      {"older",
       [&](const std::string& last) {
         // Moves the file on by one write, which leaves the revision handed in one behind.
         revision_of(pieces(last, json::array({"second"})));
         return json(last);
       }},
      {"of another path",
       [&](const std::string&) {
         // This revision is current, but for other.json, so it must not be accepted for w.json.
         return json(revision_of(
             run("write_text_pieces", {{"path", "other.json"}, {"baseDir", "AppConfig"}, {"contents", "x"}})));
       }},
      {"after write_text_file",
       [&](const std::string& last) {
         // Uses the absolute path, while the revision came from the relative one. Both name the
         // same file, so the revision goes stale.
         EXPECT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "third"}}).ok());
         return json(last);
       }},
      {"after an append",
       [&](const std::string& last) {
         EXPECT_TRUE(run("write_text_file", {{"path", file.string()}, {"contents", "+"}, {"append", true}}).ok());
         return json(last);
       }},
      {"after a change by another program",
       [&](const std::string& last) {
         // Bypasses the service, which can notice the change only by looking at the file.
         std::ofstream(file, std::ios::binary) << "changed outside";
         return json(last);
       }},
      {"after a rename over it",
       [&](const std::string& last) {
         std::ofstream(config / "new.json", std::ios::binary) << "renamed in";
         // The rename goes through the service but puts a file in place whose text it did not
         // write, so the held text no longer matches.
         EXPECT_TRUE(run("rename", {{"oldPath", (config / "new.json").string()}, {"newPath", file.string()}}).ok());
         return json(last);
       }},
  };
  for (const auto& c : cases) {
    // Sending full contents needs no revision, so each case starts afresh whatever the one before
    // left in the file.
    const std::string last = revision_of(whole("first"));
    const json revision = c.revision(last);
    // Taken after the case's own steps, since several of them change the file.
    const std::string before = orv::testing::read_file(file);
    // The pieces are valid for the held text, so only the revision can be the reason for the
    // refusal.
    EXPECT_EQ(pieces(revision, json::array({"lost", json::array({0, 1})})).error(),
              "write " + file.string() + ": stale revision")
        << c.what;
    EXPECT_EQ(orv::testing::read_file(file), before) << c.what;
  }
  // After a restart the program holds no text.
  const std::string last = revision_of(whole("first"));
  // A second service on the same folder with the file unchanged: the only difference is what is
  // held in memory. An empty list would have emptied the file, had it been accepted.
  FsService restarted{config, linux_os::replace_file_contents};
  EXPECT_EQ(
      FsCalls(restarted)("write_text_pieces", {{"path", file.string()}, {"revision", last}, {"pieces", json::array()}})
          .error(),
      "write " + file.string() + ": stale revision");
  EXPECT_EQ(orv::testing::read_file(file), "first");
  // Removed: refused, and the file is not made again.
  ASSERT_TRUE(run("remove", {{"path", file.string()}}).ok());
  // A removed file is reported as a stale revision too, not as a missing file, so a caller has one
  // case to handle.
  EXPECT_EQ(pieces(last, json::array({"x"})).error(), "write " + file.string() + ": stale revision");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(TextPiecesTest, BadPiecesAreRefusedAndTheRevisionStaysUsable) {
  const std::string r1 = revision_of(whole("ab\xC3\xA9"));  // 4 bytes, "é" at 2..3
  const std::string prefix = "invalid arguments for command plugin:fs|write_text_pieces: key pieces: ";
  const std::string pieces_kind = "expected texts and [start, end] byte ranges";
  // The cases go from wrong shapes to ranges out of bounds and then to ranges that cut a
  // character. The range 5 to 5 is empty but starts past the 4 bytes, so it is refused, unlike an
  // empty range at the very end. The "é" takes bytes 2 and 3, so a range may neither end nor start
  // at 3. One bad item refuses the whole list, even after a good one.
  for (const auto& [list, error] : std::vector<std::pair<json, std::string>>{
           {json("text"), "expected an array, got a string"},
           {json::object(), "expected an array, got an object"},
           {json::array({5}), pieces_kind},
           {json::array({json::object({{"start", 0}})}), pieces_kind},
           {json::array({json::array({1})}), pieces_kind},
           {json::array({json::array({0, 1, 2})}), pieces_kind},
           {json::array({json::array({-1, 2})}), pieces_kind},
           {json::array({json::array({0.5, 2})}), pieces_kind},
           {json::array({json::array({"0", "2"})}), pieces_kind},
           {json::array({json::array({3, 2})}), "byte range [3, 2] is outside the revision's 4 bytes"},
           {json::array({"ok", json::array({0, 5})}), "byte range [0, 5] is outside the revision's 4 bytes"},
           {json::array({json::array({5, 5})}), "byte range [5, 5] is outside the revision's 4 bytes"},
           {json::array({json::array({0, 3})}), "byte range [0, 3] splits a character"},
           {json::array({json::array({3, 4})}), "byte range [3, 4] splits a character"},
       }) {
    EXPECT_EQ(pieces(r1, list).error(), prefix + error) << list.dump();
  }
  // Which key is reported missing depends on the form: with a revision the command wants pieces,
  // without one it wants contents.
  EXPECT_EQ(run("write_text_pieces", {{"path", "w.json"}, {"baseDir", "AppConfig"}, {"revision", r1}}).error(),
            "invalid arguments for command plugin:fs|write_text_pieces: missing required key pieces");
  EXPECT_EQ(run("write_text_pieces", {{"path", "w.json"}, {"baseDir", "AppConfig"}}).error(),
            "invalid arguments for command plugin:fs|write_text_pieces: missing required key contents");
  EXPECT_EQ(orv::testing::read_file(file), "ab\xC3\xA9");
  // Refused arguments leave the revision in place, unlike a failed write, so r1 still works after
  // all the cases above. Bytes 2 to 4 come first and 0 to 2 second, which swaps the two halves.
  revision_of(pieces(r1, json::array({json::array({2, 4}), json::array({0, 2})})));
  // The literal is split because "a" and "b" are hex digits and would otherwise be read as part of
  // the escape before them.
  EXPECT_EQ(orv::testing::read_file(file),
            "\xC3\xA9"
            "ab");
}

TEST_F(TextPiecesTest, PathsAreCheckedAsForWriteTextFile) {
  // The same refusal for both commands, with the command's own name in it.
  FsService no_config_service{std::nullopt, linux_os::replace_file_contents};
  FsCalls no_config{no_config_service};
  struct Case {
    // Selects the service that gets the call: the usual one or the one without a configuration
    // folder.
    FsCalls* on;
    json where;
    bool resolved;  // the path resolves: only the write itself fails
  };
  const std::vector<Case> cases = {
      {&calls, {{"path", "w.json"}}, false},
      {&calls, {{"path", "w.json"}, {"baseDir", "Desktop"}}, false},
      {&calls, {{"path", 5}}, false},
      {&calls, json::object(), false},
      {&no_config, {{"path", "w.json"}, {"baseDir", "AppConfig"}}, false},
      {&calls, {{"path", tmp.path().string()}}, true},
      {&calls, {{"path", abs("missing/w.json")}}, true},
  };
  for (const auto& [on, where, resolved] : cases) {
    json text_args = where;
    text_args["contents"] = "x";
    // The answer of write_text_file is the standard here, so the test does not repeat the messages
    // and the two commands cannot drift apart unnoticed.
    auto expected = (*on)("write_text_file", text_args);
    ASSERT_FALSE(expected.ok()) << where.dump();
    std::string error = expected.error();
    // Only errors about arguments carry the command's name. The others, such as an unknown
    // configuration folder or a failed write, must match as they are.
    if (auto at = error.find("plugin:fs|write_text_file"); at != std::string::npos)
      error.replace(at, std::string_view("plugin:fs|write_text_file").size(), "plugin:fs|write_text_pieces");
    EXPECT_EQ((*on)("write_text_pieces", text_args).error(), error) << where.dump();
    // With a path that resolves, the made-up revision below would be refused as stale, which is a
    // different error.
    if (resolved) continue;
    json piece_args = where;
    // This revision is unknown as well, yet the path's error is expected, so the path has to be
    // checked before the revision.
    piece_args["revision"] = "r";
    piece_args["pieces"] = json::array();
    EXPECT_EQ((*on)("write_text_pieces", piece_args).error(), error) << where.dump();
  }
}

TEST_F(FsServiceTest, CommandsRunOffTheCallerInArrivalOrder) {
  // Used directly, because FsCalls waits for each answer and would hide the order in which queued
  // commands run.
  testing::FakeRegistry registry;
  service.register_commands(registry);
  ASSERT_TRUE(registry.call("plugin:fs|mkdir", {{"path", ""}, {"baseDir", "AppConfig"}, {"recursive", true}}).ok());
  // Sent without waiting: each read must still see the write sent just before it.
  std::vector<testing::ReplyWaiter> writes(20), reads(20);
  // One slot per read, so the replies write to separate elements and need no lock.
  std::vector<std::thread::id> threads(20);
  for (int i = 0; i < 20; ++i) {
    registry.send("plugin:fs|write_text_file",
                  {{"path", "n.txt"}, {"baseDir", "AppConfig"}, {"contents", std::to_string(i)}}, writes[i].reply());
    auto inner = reads[i].reply();
    registry.send("plugin:fs|read_text_file", {{"path", "n.txt"}, {"baseDir", "AppConfig"}},
                  [&threads, i, inner](Result<json> r) {
                    // Stored before the inner reply is called, since that call releases the
                    // waiting test, which then reads this slot.
                    threads[i] = std::this_thread::get_id();
                    inner(std::move(r));
                  });
  }
  for (int i = 0; i < 20; ++i) {
    auto w = writes[i].wait();
    ASSERT_TRUE(w && w->ok());
    auto r = reads[i].wait();
    ASSERT_TRUE(r && r->ok());
    // All writes go to the same file, so read number i must find exactly i: a read that ran too
    // early would see the number before, and one that ran late a higher one.
    EXPECT_EQ(**r, std::to_string(i));
    // The reply came on a thread other than the test's own, so the file work does not hold up the
    // caller.
    EXPECT_NE(threads[i], std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace orv::services
