/*
 * Runs the PrivateFiles operations on real files in a temporary folder and reads back content,
 * permission bits and error texts. The fixture gives each test a fresh folder and a fresh object,
 * so no state passes between tests. Replacing goes through a neighbour file named after the target
 * plus ".tmp", and the tests check that it is gone after success and after a failed write. Modes
 * are compared exactly, so one extra bit fails a test.
 */
#include "native/platform/private_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// The status call follows links, so for a link this would give the mode of its target.
fs::perms mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

class PrivateFilesTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  // Bound from temp_, which therefore has to be declared above it, as members are initialised in
  // order of declaration.
  const fs::path& dir_ = temp_.path();
  std::unique_ptr<PrivateFiles> files_ = make_private_files();
};

TEST_F(PrivateFilesTest, ReplaceWritesWholeFilesForTheOwnerOnly) {
  const auto f = dir_ / "store.json";
  // A missing file is a successful read without content, not an error.
  EXPECT_EQ(files_->read(f).value(), std::nullopt);
  std::ofstream(f) << "old";
  // The old file starts at 0744, so the 0600 expected below shows that a replacement does not
  // inherit the old mode.
  fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  // The length is given because the text holds a zero byte: 3 + 1 + 5 = 9. Without it the string
  // would end after "new".
  ASSERT_TRUE(files_->replace(f, std::string("new\0bytes", 9)));
  EXPECT_EQ(files_->read(f).value(), std::string("new\0bytes", 9));
  EXPECT_EQ(mode(f), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir_ / "store.json.tmp"));

  // Replacing does not create folders. The error names the ".tmp" file, since that is the one
  // opened first.
  auto missing_folder = files_->replace(dir_ / "nope" / "store.json", "x");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(),
            "open " + (dir_ / "nope" / "store.json.tmp").string() + ": No such file or directory");

  auto unreadable = files_->read(dir_);
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().find("Is a directory"), std::string::npos) << unreadable.error();
}

TEST_F(PrivateFilesTest, KeepPrivateTightensAFileAndItsFolderButNeverFollowsALink) {
  const auto folder = dir_ / "keys";
  const auto key = folder / "the.key";
  fs::create_directories(folder);
  std::ofstream(key) << "k";
  fs::permissions(key, static_cast<fs::perms>(0644));
  fs::permissions(folder, static_cast<fs::perms>(0755));

  // True means that something was tightened, here the file from 0644 and its folder from 0755.
  EXPECT_EQ(files_->keep_private(key).value(), true);
  EXPECT_EQ(mode(key), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode(folder), fs::perms::owner_all);
  EXPECT_EQ(files_->keep_private(key).value(), false);  // nothing left to change
  EXPECT_EQ(orv::testing::read_file(key), "k");

  // A link at the name is refused, and what it points at keeps its mode.
  const auto target = dir_ / "elsewhere";
  std::ofstream(target) << "t";
  fs::permissions(target, static_cast<fs::perms>(0644));
  const auto link = folder / "linked.key";
  fs::create_symlink(target, link);
  EXPECT_FALSE(files_->keep_private(link));
  EXPECT_EQ(mode(target), static_cast<fs::perms>(0644));

  auto missing = files_->keep_private(folder / "missing.key");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST_F(PrivateFilesTest, AWriteThatFailsHalfwayLeavesTheOldFile) {
  const auto f = dir_ / "store.json";
  ASSERT_TRUE(files_->replace(f, "the old content"));

  // Past the file-size limit the write fails with EFBIG after a part was written.
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default this signal ends the process. Ignored, it lets the write return an error instead.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = files_->replace(f, std::string(100000, 'x'));
  // The limit covers the whole process, so it is restored before the first check that could leave
  // the test early.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("write ")) << failed.error();
  EXPECT_EQ(orv::testing::read_file(f), "the old content");
  EXPECT_FALSE(fs::exists(dir_ / "store.json.tmp"));
}

TEST_F(PrivateFilesTest, CreateExclusiveNeverReplaces) {
  const auto f = dir_ / "keys" / "k";
  ASSERT_TRUE(files_->make_private_dir(f.parent_path()));
  EXPECT_EQ(mode(f.parent_path()), fs::perms::owner_all);
  EXPECT_TRUE(files_->create_exclusive(f, "first").value());
  // An existing file gives a successful result holding false, so callers can tell it from a real
  // failure.
  EXPECT_FALSE(files_->create_exclusive(f, "second").value());
  EXPECT_EQ(orv::testing::read_file(f), "first");
  EXPECT_EQ(mode(f), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir_ / "keys" / "k.tmp"));

  // An existing folder with wider rights, here 0774, is accepted and tightened.
  fs::permissions(f.parent_path(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read);
  ASSERT_TRUE(files_->make_private_dir(f.parent_path()));
  EXPECT_EQ(mode(f.parent_path()), fs::perms::owner_all);

  std::ofstream(dir_ / "plain") << "x";
  EXPECT_FALSE(files_->make_private_dir(dir_ / "plain"));
}

}  // namespace
}  // namespace orv::platform
