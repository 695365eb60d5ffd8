/*
 * Checks how a file is replaced by way of a temporary file and a rename: the resulting mode, the
 * treatment of links and folders, the wording of errors and the removal of leftovers. A table
 * drives replace_file through its options; each row builds its starting state in a fresh folder,
 * replaces the file, then compares either the error text or the content, mode, link and number of
 * entries. The remaining tests cover two entry points whose errors carry the cause without a path,
 * and the cleanup, which must recognise temporary names without touching similar ones.
 */
#include "native/platform/linux/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "native/platform/file_replace.h"
#include "support/files_and_processes.h"
#include "support/temp_dir.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

// lstat describes a link itself, not its target. The mask drops the file type and keeps the
// permission bits together with setuid, setgid and sticky; a name that cannot be examined gives 0.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The umask can only be read by setting it, so it is 0 for a moment for the whole process; no
// other thread should create files meanwhile.
mode_t umask_now() {
  const mode_t old = ::umask(0);
  ::umask(old);
  return old;
}

enum class Before { Missing, File, LinkToFile, Folder, MissingFolder };

struct ReplaceCase {
  const char* name;
  Before before;
  ReplaceOptions options;
  std::string bytes;
  // What the name and, for links, the link's target hold afterwards.
  std::string expect_error;  // "" for success; "{dir}" stands for the test folder
  // Read through the name, so for a link that was kept this is the content of its target.
  std::string expect_content;
  mode_t expect_mode;      // of the file written (for a followed link: of its target)
  // Compared only in rows that start as Before::File.
  bool expect_same_inode;  // nothing was written
  bool expect_link_kept;
  std::string expect_target_content;  // for a link, what its target holds
};

TEST(AtomicReplace, OptionsDecideModeLinksAndWhetherToWrite) {
  // With a umask of 022, for example, this is 0644.
  const mode_t fresh = 0666 & ~umask_now();
  // A given mode applies to new files only, unless keep_mode is off: the existing file at 0640
  // stays at 0640 although 0600 is asked for, and changes to 0600 only with keep_mode = false.
  const ReplaceCase cases[] = {
      {"new file, default mode", Before::Missing, {}, "new", "", "new", fresh, false, false, ""},
      {"new file, given mode", Before::Missing, {.mode = 0600}, "new", "", "new", 0600, false, false, ""},
      {"existing file keeps its mode", Before::File, {.mode = 0600}, "new", "", "new", 0640, false, false, ""},
      {"existing file takes the mode",
       Before::File,
       {.mode = 0600, .keep_mode = false},
       "new",
       "",
       "new",
       0600,
       false,
       false,
       ""},
      {"unchanged bytes are not written",
       Before::File,
       {.skip_if_unchanged = true},
       "old",
       "",
       "old",
       0640,
       true,
       false,
       ""},
      {"changed bytes are written",
       Before::File,
       {.skip_if_unchanged = true},
       "new",
       "",
       "new",
       0640,
       false,
       false,
       ""},
      {"unchanged bytes are written without the option", Before::File, {}, "old", "", "old", 0640, false, false, ""},
      {"a link is written through", Before::LinkToFile, {}, "new", "", "new", 0640, true, true, "new"},
      {"a link is replaced itself with no-follow",
       Before::LinkToFile,
       {.mode = 0600, .no_follow = true},
       "new",
       "",
       "new",
       0600,
       false,
       false,
       "old"},
      {"a folder is refused",
       Before::Folder,
       {},
       "new",
       "replace {dir}/f: not a regular file",
       "",
       0,
       false,
       false,
       ""},
      {"a folder is left to the rename",
       Before::Folder,
       {.only_regular = false},
       "new",
       "rename {dir}/f: Is a directory",
       "",
       0,
       false,
       false,
       ""},
      {"a missing folder names the temporary file",
       Before::MissingFolder,
       {.fixed_temp_name = true},
       "new",
       "open {dir}/f/f.tmp: No such file or directory",
       "",
       0,
       false,
       false,
       ""},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::path name = dir / "f";
    const fs::path target = dir / "target";
    switch (c.before) {
      case Before::Missing: break;
      case Before::File:
        // The unnamed stream closes at the end of the statement, so the bytes are on file before
        // the replacement. The mode 0640 differs from the 0600 in the options, which shows where
        // the resulting mode came from.
        std::ofstream(name) << "old";
        ::chmod(name.c_str(), 0640);
        break;
      case Before::LinkToFile:
        std::ofstream(target) << "old";
        ::chmod(target.c_str(), 0640);
        fs::create_symlink(target, name);
        break;
      case Before::Folder: fs::create_directory(name); break;
      // The name moves one level down into a folder that was not created, so opening the temporary
      // file is the step that fails.
      case Before::MissingFolder: name = dir / "f" / "f"; break;
    }
    const ino_t inode_before = inode_of(c.before == Before::LinkToFile && !c.options.no_follow ? target : name);

    auto done = replace_file(name, c.bytes, c.options);

    if (!c.expect_error.empty()) {
      std::string expected = c.expect_error;
      // 5 is the length of "{dir}". An expected error has to contain that placeholder: without it
      // find() returns npos and replace() throws.
      expected.replace(expected.find("{dir}"), 5, dir.path().string());
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error(), expected);
      // The checks below read the written file, which a refused replacement does not have.
      continue;
    }
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(name), c.expect_content);
    EXPECT_EQ(fs::is_symlink(name), c.expect_link_kept);
    const fs::path written = c.expect_link_kept ? target : name;
    EXPECT_EQ(mode_of(written), c.expect_mode);
    if (c.before == Before::LinkToFile) {
      EXPECT_EQ(read_file(target), c.expect_target_content);
    }
    if (c.before == Before::File) {
      // The old file still exists while the temporary one is written, so the two cannot share an
      // inode number; an equal number afterwards proves that the rename was skipped.
      EXPECT_EQ(inode_of(name) == inode_before, c.expect_same_inode) << "a rename brings a new inode";
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    // Link rows hold the link and its target, the others just the file.
    EXPECT_EQ(entries, c.before == Before::LinkToFile ? 2u : 1u) << "no temporary file is left behind";
  }
}

TEST(AtomicReplace, TheFileServiceGetsTheCauseAlone) {
  testing::TempDir dir;
  auto into_folder = replace_file_contents(dir.path(), "x");
  ASSERT_FALSE(into_folder);
  // replace_file words the same refusal as "replace {dir}/f: not a regular file"; here the
  // operation and the path are left out.
  EXPECT_EQ(into_folder.error(), "not a regular file");
  auto missing = replace_file_contents(dir / "nope" / "f", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(AtomicReplace, LeftoversOfInterruptedReplacementsAreRemovedAndNothingElse) {
  testing::TempDir dir;
  const fs::path file = dir / "store.json";
  testing::write_file(file, "the file itself");
  // Two shapes count as leftovers: the name plus ".tmp", and that plus a dash and ten characters,
  // here digits or lower-case letters.
  const std::vector<std::string> leftovers = {"store.json.tmp", "store.json.tmp-0123456789",
                                              "store.json.tmp-abcdefghij"};
  // Near misses: upper-case letters, nine characters, eleven characters, no dash, another file's
  // name, and a longer name that merely ends alike.
  const std::vector<std::string> kept = {"store.json.tmp-ABCDEFGHIJ",  "store.json.tmp-012345678",
                                         "store.json.tmp-0123456789a", "store.json.tmpx",
                                         "other.json.tmp-0123456789",  "xstore.json.tmp"};
  for (const auto& name : leftovers) testing::write_file(dir.path() / name, "half");
  for (const auto& name : kept) testing::write_file(dir.path() / name, "someone else's");
  // "folder0000" and "link000000" are ten characters each, so these names fit the pattern and only
  // their type keeps them from being removed.
  fs::create_directory(dir.path() / "store.json.tmp-folder0000");
  fs::create_symlink(file, dir.path() / "store.json.tmp-link000000");

  auto removed = remove_leftover_temporaries(file);
  ASSERT_TRUE(removed) << removed.error();
  std::vector<std::string> names;
  for (const auto& path : *removed) names.push_back(path.filename().string());
  // Directory iteration has no fixed order; `leftovers` is already written in sorted order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, leftovers);
  // symlink_status does not follow links, so even a dangling link left under the name would count
  // as existing.
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / name))) << name;
  for (const auto& name : kept) EXPECT_EQ(read_file(dir.path() / name), "someone else's") << name;
  EXPECT_TRUE(fs::is_directory(dir.path() / "store.json.tmp-folder0000"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "store.json.tmp-link000000"));
  EXPECT_EQ(read_file(file), "the file itself");

  // The names it removes are the names replace_file gives its temporary files: a write that cannot rename
  // leaves nothing, and one whose process ended between the steps leaves a name of that shape.
  EXPECT_EQ(remove_leftover_temporaries(dir.path() / "missing" / "store.json").value(), std::vector<fs::path>{});
  ASSERT_TRUE(replace_file(file, "new", {}));
  ASSERT_TRUE(replace_file(file, "newer", {.fixed_temp_name = true}));
  EXPECT_EQ(remove_leftover_temporaries(file).value(), std::vector<fs::path>{});
}

TEST(AtomicReplace, TheProgramsOwnFilesGetTheSystemsCauseAndTheDefaultMode) {
  testing::TempDir dir;
  fs::create_directory(dir / "folder");
  // The qualifier is needed: inside linux_os the plain name would find the replace_file that takes
  // options.
  auto into_folder = platform::replace_file(dir / "folder", "x");
  ASSERT_FALSE(into_folder);
  EXPECT_EQ(into_folder.error(), "Is a directory");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  auto missing = platform::replace_file(dir / "nope" / "f", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  ASSERT_TRUE(platform::replace_file(dir / "port.json", "{\"port\": 1}"));
  EXPECT_EQ(read_file(dir / "port.json"), "{\"port\": 1}");
  EXPECT_EQ(mode_of(dir / "port.json"), 0666 & ~umask_now());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  // The two entries are "folder" and "port.json"; the failed write to "nope" must not have created
  // that folder.
  EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace orv::platform::linux_os
