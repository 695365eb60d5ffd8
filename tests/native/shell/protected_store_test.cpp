/*
 * Runs the protected store against real files in a temporary folder, first through the command
 * router and then directly. Each store object loads its file and key at first use, so a second
 * object over the same folder plays the part of a restarted process, and damage has to be done
 * before the object under test is first used. The tests then compare three things: the answer,
 * what is on disk and what was logged. The rule behind most of them is that reads report damage
 * and change nothing, while a set moves the damaged file aside and starts anew.
 */
#include "native/shell/protected_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>

#include "manifest/capabilities.h"
#include "native/base/base64.h"
#include "native/platform/private_files.h"
#include "native/shell/command_router.h"
#include "native/shell/secret_box.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Writes the bytes unsealed and unchanged, replacing what the file held. The parent folder must
// already exist.
void spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every call of store() builds a new object over the same folder, so it knows only what earlier
// ones left on disk, while all of them log to the one log_. Another user name gives a separate
// profile with its own file and key.
class ProtectedStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProtectedStore> store(const std::string& user = "user") {
    return std::make_unique<ProtectedStore>(root_ / user / "data", *files_, log_);
  }
  fs::path file(const std::string& user = "user") const { return root_ / user / "data" / "protected_store.json"; }

  orv::testing::TempDir temp_;
  // Bound to temp_, so it must stay declared after it.
  const fs::path& root_ = temp_.path();
  std::unique_ptr<platform::PrivateFiles> files_ = platform::make_private_files();
  orv::testing::RecordingLog log_;
};

// Mixes characters of one to four UTF-8 bytes to show that values survive byte for byte, and
// includes plain words that can be searched for in files and logs.
const std::string kSecret = "Grüße, 東京 — 🚀 token";

TEST_F(ProtectedStoreTest, RoundTripsThroughTheCommands) {
  auto s = store();
  auto tables = manifest::resolve_capabilities(manifest::default_capabilities_json(),
                                               manifest::default_service_permissions_json());
  ASSERT_TRUE(tables);
  CommandRouter router(*tables);
  register_protected_store_commands(router, *s);
  // Turns an answer into one string: the JSON text on success, or "error " and the message on
  // failure. A missing value therefore reads as null and an empty one as "", which keeps the two
  // apart.
  auto call = [&](const std::string& key, const json& args,
                  const base::CallerIdentity& caller = base::CallerIdentity{"main", true}) {
    std::optional<Result<json>> answer;
    // The commands answer before dispatch returns, so the answer can be read straight after it.
    router.dispatch(key, args, caller, [&](Result<json> r) { answer.emplace(std::move(r)); });
    EXPECT_TRUE(answer.has_value());
    return answer->ok() ? answer->value().dump() : "error " + answer->error();
  };

  EXPECT_EQ(call("protected_store_get", {{"name", "session_token"}}), "null");
  EXPECT_EQ(call("protected_store_delete", {{"name", "session_token"}}), "null");
  EXPECT_FALSE(fs::exists(file()));  // nothing was there to delete, so nothing was written
  EXPECT_EQ(call("protected_store_set", {{"name", "session_token"}, {"value", kSecret}}), "null");
  EXPECT_EQ(call("protected_store_get", {{"name", "session_token"}}), json(kSecret).dump());
  // An empty string is a stored value, not a deletion: the next get answers "" and not null.
  EXPECT_EQ(call("protected_store_set", {{"name", "session_token"}, {"value", ""}}), "null");
  EXPECT_EQ(call("protected_store_get", {{"name", "session_token"}}), "\"\"");
  EXPECT_EQ(call("protected_store_set", {{"name", "trading_account:7:api_key"}, {"value", kSecret}}), "null");
  EXPECT_EQ(call("protected_store_delete", {{"name", "session_token"}}), "null");
  EXPECT_EQ(call("protected_store_get", {{"name", "session_token"}}), "null");
  EXPECT_EQ(call("protected_store_get", {{"name", "never_stored"}}), "null");
  EXPECT_EQ(call("protected_store_set", {{"name", "session_token"}}),
            "error invalid arguments for command protected_store_set: missing required key value");
  // The name exists and the main caller may read it, so the refusal here comes from the caller's
  // permissions and not from the store.
  EXPECT_EQ(call("protected_store_get", {{"name", "trading_account:7:api_key"}},
                 base::CallerIdentity{"alpaca-oauth-1", false}),
            "error Command protected_store_get not allowed by ACL");

  // A new process reads what the last one wrote.
  auto reloaded = store();
  auto value = reloaded->get("trading_account:7:api_key");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, kSecret);
  EXPECT_EQ(reloaded->get("session_token").value(), std::nullopt);
}

TEST_F(ProtectedStoreTest, TheFileHoldsOnlySealedValuesReadableByTheUserAlone) {
  auto s = store();
  ASSERT_TRUE(s->set("a", kSecret));
  // The same secret under two names, so that equal sealed bytes would be noticed below.
  ASSERT_TRUE(s->set("b", kSecret));

  const std::string content = orv::testing::read_file(file());
  EXPECT_EQ(content.find("Grüße"), std::string::npos);
  EXPECT_EQ(content.find("token"), std::string::npos);
  const auto data = json::parse(content);
  ASSERT_TRUE(data.is_object());
  ASSERT_EQ(data.size(), 2u);
  std::vector<std::vector<std::uint8_t>> sealed;
  for (const auto& [name, value] : data.items()) {
    ASSERT_TRUE(value.is_string());
    EXPECT_TRUE(std::regex_match(value.get<std::string>(), std::regex("^[A-Za-z0-9+/]*={0,2}$")));
    auto bytes = base::base64_decode(value.get<std::string>(), base::Base64Decoding::Strict);
    ASSERT_TRUE(bytes) << bytes.error();
    // Sealing adds 29 bytes to the text. size() counts bytes and not characters: the secret has
    // 30, so each value decodes to 1 + 12 + 30 + 16 = 59 bytes.
    EXPECT_EQ(bytes->size(), 1 + 12 + kSecret.size() + 16);
    EXPECT_EQ((*bytes)[0], 1);
    sealed.emplace_back(bytes->begin(), bytes->end());
  }
  EXPECT_NE(sealed[0], sealed[1]);  // a fresh nonce for every value

  using fs::perms;
  // perms::mask is 07777, so the comparisons also cover the set-id and sticky bits and demand the
  // exact mode.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & perms::mask; };
  EXPECT_EQ(mode(file()), perms::owner_read | perms::owner_write);
  EXPECT_EQ(mode(s->key_file()), perms::owner_read | perms::owner_write);
  EXPECT_EQ(mode(s->key_file().parent_path()), perms::owner_all);
  EXPECT_EQ(fs::file_size(s->key_file()), 32u);
  // A finished write leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
  for (const auto& line : log_.lines()) EXPECT_EQ(line.find("Grüße"), std::string::npos);
}

// A key file that others may read (an older build's, one restored from a backup) is tightened when it is
// loaded, and that is logged once.
TEST_F(ProtectedStoreTest, AKeyFileOpenToOthersIsTightenedWhenLoaded) {
  // Creates the key and one value for all the cases; this object is gone by the end of the
  // statement, so each case loads the key afresh.
  ASSERT_TRUE(store()->set("a", kSecret));
  using fs::perms;
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & perms::mask; };
  struct Case {
    std::string name;
    perms file_mode, folder_mode;
  };
  // Either the file or the folder being open is enough for both to be set right. In the last case
  // the file is already 0600 and the folder grants others no more than the execute bit.
  const std::vector<Case> cases = {
      {"file and folder", static_cast<perms>(0644), static_cast<perms>(0755)},
      {"file alone", static_cast<perms>(0640), static_cast<perms>(0700)},
      {"folder alone", static_cast<perms>(0600), static_cast<perms>(0711)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Building the store does not load the key yet, so the modes can still be loosened after this
    // line and are put right by the first get.
    auto s = store();
    fs::permissions(s->key_file(), c.file_mode);
    fs::permissions(s->key_file().parent_path(), c.folder_mode);
    log_.clear();

    EXPECT_EQ(s->get("a").value(), kSecret);
    EXPECT_EQ(mode(s->key_file()), perms::owner_read | perms::owner_write);
    EXPECT_EQ(mode(s->key_file().parent_path()), perms::owner_all);
    ASSERT_TRUE(s->set("b", "x"));
    EXPECT_EQ(s->get("a").value(), kSecret);
    // One line for the get, the set and the second get together: the check belongs to loading the
    // key, not to each use.
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_EQ(log_.lines()[0], "protected store: key file " + s->key_file().string() +
                                   " was open to other users; tightened to mode 0600 in a folder of mode 0700");
  }
  // A key file already private is loaded without a word.
  log_.clear();
  EXPECT_EQ(store()->get("a").value(), kSecret);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ProtectedStoreTest, ValuesThatDoNotOpenAnswerUnprotectErrors) {
  ASSERT_TRUE(store("alice")->set("session_token", kSecret));
  // Without a key of his own, Bob's read would fail for the missing key and not because Alice's
  // values were sealed under another one.
  ASSERT_TRUE(store("bob")->set("other", "x"));  // bob has a key of his own

  // Alice's file in Bob's profile.
  fs::copy_file(file("alice"), file("bob"), fs::copy_options::overwrite_existing);
  auto moved = store("bob")->get("session_token");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().starts_with("unprotect secret: ")) << moved.error();
  EXPECT_EQ(moved.error().find(kSecret), std::string::npos);

  // A value copied under another name, and a value that is not base64.
  auto data = json::parse(orv::testing::read_file(file("alice")));
  // The sealed text is the same and the key is right, yet it must not open: a value is bound to
  // the name it was stored under.
  data["renamed"] = data["session_token"];
  data["garbled"] = "not base64!";
  spit(file("alice"), data.dump());
  auto alice = store("alice");
  // The two bad entries do not spoil the rest of the file; each name fails or succeeds for itself.
  EXPECT_EQ(alice->get("session_token").value(), kSecret);
  auto renamed = alice->get("renamed");
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(renamed.error().starts_with("unprotect secret: ")) << renamed.error();
  auto garbled = alice->get("garbled");
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error(), "unprotect secret: not base64");

  // A store whose key file is gone cannot open what it holds, and does not invent a key to try.
  fs::remove(store("alice")->key_file());
  auto keyless = store("alice")->get("session_token");
  ASSERT_FALSE(keyless);
  EXPECT_TRUE(keyless.error().starts_with("unprotect secret: no key file")) << keyless.error();

  // A damaged key file is reported by reads, which never replace the key.
  spit(store("alice")->key_file(), "short");
  auto damaged_key = store("alice")->get("session_token");
  ASSERT_FALSE(damaged_key);
  EXPECT_TRUE(damaged_key.error().starts_with("unprotect secret: key file ")) << damaged_key.error();
  EXPECT_EQ(orv::testing::read_file(store("alice")->key_file()), "short");
}

// The real files, except that reading one chosen file fails as a file without read permission does (the
// tests run as root, who reads every file).
class UnreadableFile final : public platform::PrivateFiles {
 public:
  UnreadableFile(const platform::PrivateFiles& real, fs::path unreadable)
      : real_(real), unreadable_(std::move(unreadable)) {}
  Result<std::optional<std::string>> read(const fs::path& file) const override {
    // A missing file is passed on to the real reader, so it still counts as missing. The refusal
    // goes by path, so it also applies to a new key written at the same place.
    if (file == unreadable_ && fs::exists(file)) return Err{"open " + file.string() + ": Permission denied"};
    return real_.read(file);
  }
  Result<void> replace(const fs::path& file, std::string_view bytes) const override {
    return real_.replace(file, bytes);
  }
  Result<bool> create_exclusive(const fs::path& file, std::string_view bytes) const override {
    return real_.create_exclusive(file, bytes);
  }
  Result<std::vector<fs::path>> remove_leftovers(const fs::path& file) const override {
    return real_.remove_leftovers(file);
  }
  Result<void> make_private_dir(const fs::path& dir) const override { return real_.make_private_dir(dir); }
  Result<bool> keep_private(const fs::path& file) const override { return real_.keep_private(file); }

 private:
  // Borrowed, so the real files must outlive this object.
  const platform::PrivateFiles& real_;
  fs::path unreadable_;
};

TEST_F(ProtectedStoreTest, ADamagedKeyFileIsMovedAsideBySetAndANewKeyMade) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;  // nothing damaged: the key file is simply missing
    std::string reported;                         // part of the log line
  };
  // The lengths 31 and 33 sit on either side of the expected 32. The folder is given contents, so
  // the test can tell whether it was moved whole, and the pipe has no writer, so simply opening it
  // for reading would block.
  const std::vector<Case> cases = {
      {"missing", [](const fs::path& key) { fs::remove(key); }, ""},
      {"empty", [](const fs::path& key) { spit(key, ""); }, "key has 0 bytes, expected 32"},
      {"short", [](const fs::path& key) { spit(key, std::string(31, 'k')); }, "key has 31 bytes, expected 32"},
      {"long", [](const fs::path& key) { spit(key, std::string(33, 'k')); }, "key has 33 bytes, expected 32"},
      {"a folder",
       [](const fs::path& key) {
         fs::remove(key);
         fs::create_directories(key / "inside");
       },
       "Is a directory"},
      {"a named pipe",
       [](const fs::path& key) {
         fs::remove(key);
         ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
       },
       "not a regular file"},
      {"unreadable", [](const fs::path&) {}, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins without a key, a file or anything moved aside by the case before.
    fs::remove_all(root_ / "user");
    log_.clear();
    ASSERT_TRUE(store()->set("old", "sealed under the old key"));
    const fs::path key = store()->key_file();
    const std::string old_key = orv::testing::read_file(key);
    c.damage(key);
    const bool damaged = c.name != "missing";

    // In the other cases the path is empty and matches no file the store reads, so every read
    // reaches the real files.
    UnreadableFile files(*files_, c.name == "unreadable" ? key : fs::path());
    ProtectedStore s(root_ / "user" / "data", files, log_);
    // Reading first shows that a get reports the problem without repairing it. It adds no log line
    // either, as the count at the end confirms.
    auto before = s.get("old");
    ASSERT_FALSE(before);
    EXPECT_TRUE(before.error().starts_with(damaged ? "unprotect secret: key file " : "unprotect secret: no key file"))
        << before.error();

    ASSERT_TRUE(s.set("session_token", kSecret));
    // In the unreadable case this works because the store holds the new key in memory; reading the
    // key file again would be refused.
    EXPECT_EQ(s.get("session_token").value(), kSecret);
    EXPECT_EQ(store()->get("session_token").value(), kSecret);  // the new key is on disk
    EXPECT_EQ(fs::file_size(key), 32u);
    // The damaged key must be replaced by a new one, not by a restored copy of the old.
    EXPECT_NE(orv::testing::read_file(key), old_key);
    // What the old key sealed keeps answering its error until it is replaced.
    auto old = s.get("old");
    ASSERT_FALSE(old);
    EXPECT_TRUE(old.error().starts_with("unprotect secret: ")) << old.error();
    ASSERT_TRUE(s.set("old", "sealed anew"));
    EXPECT_EQ(s.get("old").value(), "sealed anew");

    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(key.parent_path()))
      if (e.path().filename().string().starts_with("protected_store.key.corrupt-")) aside.push_back(e.path());
    // With the key file missing there is nothing to move aside, so a new key is made without a log
    // line.
    if (!damaged) {
      EXPECT_TRUE(aside.empty());
      EXPECT_TRUE(log_.lines().empty());
      continue;
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(aside[0].filename().string(), std::regex(R"(protected_store\.key\.corrupt-\d{8}T\d{6}Z)")))
        << aside[0];
    if (c.name == "a folder") {
      // The folder is kept together with its contents.
      EXPECT_TRUE(fs::is_directory(aside[0] / "inside"));
    }
    if (c.name == "unreadable") {
      // The key that could not be read may still be good, so its bytes have to survive the move.
      EXPECT_EQ(orv::testing::read_file(aside[0]), old_key);
    }
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_NE(log_.lines()[0].find(aside[0].string()), std::string::npos) << log_.lines()[0];
    EXPECT_NE(log_.lines()[0].find(c.reported), std::string::npos) << log_.lines()[0];
  }
}

TEST_F(ProtectedStoreTest, ASecondDamagedKeyIsKeptBesideTheFirst) {
  ASSERT_TRUE(store()->set("a", "b"));
  const fs::path key = store()->key_file();
  // Both rounds can fall within the same second, when the time in the name would not tell the two
  // files apart, yet the second must not overwrite the first.
  for (int round = 1; round <= 2; ++round) {
    spit(key, "short");
    // A new store object is needed in each round, because one that had already loaded the key
    // would not notice the damage.
    ASSERT_TRUE(store()->set("a", "b"));
  }
  std::vector<std::string> aside;
  for (const auto& e : fs::directory_iterator(key.parent_path()))
    if (e.path().filename().string().starts_with("protected_store.key.corrupt-"))
      aside.push_back(orv::testing::read_file(e.path()));
  EXPECT_EQ(aside, (std::vector<std::string>{"short", "short"}));
  EXPECT_EQ(log_.lines().size(), 2u);
}

TEST_F(ProtectedStoreTest, AFailedWriteLeavesMapAndFileAsTheyWere) {
  auto s = store();
  ASSERT_TRUE(s->set("kept", "one"));
  const std::string before = orv::testing::read_file(file());

  // The temporary file's name is taken by a folder, so the write fails before the file is touched.
  fs::create_directory(file().string() + ".tmp");
  // All three attempts run while the list is being built, before the loop body starts. They cover
  // adding, changing and removing.
  for (auto attempt : {s->set("new", "two"), s->set("kept", "changed"), s->remove("kept")}) {
    ASSERT_FALSE(attempt);
    EXPECT_TRUE(attempt.error().starts_with("protected store write: ")) << attempt.error();
    EXPECT_EQ(attempt.error().find("two"), std::string::npos);
    EXPECT_EQ(orv::testing::read_file(file()), before);
  }
  // Asked of the same object, so this checks the values in memory: a change that could not be
  // written must not show there.
  EXPECT_EQ(s->get("kept").value(), "one");
  EXPECT_EQ(s->get("new").value(), std::nullopt);

  fs::remove(file().string() + ".tmp");
  // The same object can write again once the obstacle is gone; a failure does not disable it.
  ASSERT_TRUE(s->set("new", "two"));
  EXPECT_EQ(store()->get("new").value(), "two");
}

TEST_F(ProtectedStoreTest, ADamagedFileIsReportedByReadsAndMovedAsideBySet) {
  // Three kinds of damage: text that is not JSON, JSON that is not an object, and an object with a
  // value that is not a string.
  for (const std::string damaged : {"{not json", "[]", R"({"session_token": 5})"}) {
    SCOPED_TRACE(damaged);
    fs::remove_all(root_ / "user");
    fs::create_directories(file().parent_path());
    spit(file(), damaged);
    log_.clear();

    auto s = store();
    auto got = s->get("session_token");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("protected store read: protected_store.json ")) << got.error();
    // Removing behaves like reading: it gives the same error and leaves the damaged file where it
    // is.
    EXPECT_EQ(s->remove("session_token").error(), got.error());
    EXPECT_EQ(orv::testing::read_file(file()), damaged);

    ASSERT_TRUE(s->set("session_token", kSecret));
    EXPECT_EQ(s->get("session_token").value(), kSecret);
    // The set starts from an empty map, so the new value is the only entry.
    EXPECT_EQ(json::parse(orv::testing::read_file(file())).size(), 1u);

    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(file().parent_path()))
      if (e.path().filename().string().starts_with("protected_store.corrupt-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(aside[0].filename().string(), std::regex(R"(protected_store\.corrupt-\d{8}T\d{6}Z\.json)")))
        << aside[0];
    // What was moved aside keeps its exact bytes, so it can still be examined or recovered by
    // hand.
    EXPECT_EQ(orv::testing::read_file(aside[0]), damaged);
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_NE(log_.lines()[0].find(aside[0].string()), std::string::npos) << log_.lines()[0];
  }
}

TEST_F(ProtectedStoreTest, TemporaryFilesOfInterruptedWritesGoAtTheFirstUse) {
  ASSERT_TRUE(store()->set("a", "b"));
  const fs::path key = store()->key_file();
  const std::string stored = orv::testing::read_file(file());
  // Both the values and the key are written through a temporary file, so either can leave one
  // behind.
  const std::vector<fs::path> leftovers = {file().string() + ".tmp", key.string() + ".tmp"};
  for (const auto& leftover : leftovers) spit(leftover, "half");
  log_.clear();

  auto s = store();
  EXPECT_EQ(s->get("a").value(), "b");
  for (const auto& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
  // The order is fixed: the values' leftover is reported before the key's.
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{
                              "protected store: removed " + leftovers[0].string() + " of an interrupted write",
                              "protected store: removed " + leftovers[1].string() + " of an interrupted write"}));
  EXPECT_EQ(orv::testing::read_file(file()), stored);

  // Once in use, the store leaves the folder to its own writes.
  spit(leftovers[0], "half");
  EXPECT_EQ(s->get("a").value(), "b");
  EXPECT_TRUE(fs::exists(leftovers[0]));
}

TEST_F(ProtectedStoreTest, AnUnreadableFileIsNeverMovedAside) {
  // Here the file cannot be read at all, which says nothing about its contents. Unlike a damaged
  // file, it makes set fail as well, and nothing is moved or logged.
  fs::create_directories(file());  // a folder where the file should be
  auto s = store();
  auto got = s->get("a");
  auto set = s->set("a", "b");
  // An unexpected success becomes an empty string, which fails the prefix check, so error() is
  // never asked of a good result.
  for (const std::string& error : {got.ok() ? std::string() : got.error(), set.ok() ? std::string() : set.error()})
    EXPECT_TRUE(error.starts_with("protected store read: ")) << error;
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_TRUE(log_.lines().empty());
}

}  // namespace
}  // namespace orv::shell
