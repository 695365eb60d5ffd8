/*
 * Lays out files in a temporary folder and asks about a table that points at them: listing gives
 * the shells that are present, resolving turns an id into a program and its arguments. Both take
 * the environment as a lookup function, so tests supply variables without changing the process.
 * Rows keep their table order, and within a row the first candidate found wins. With nothing
 * found, listing still gives the first row, and resolving uses a fallback name where the row has
 * one. The last two tests turn to the real Windows and Linux tables.
 */
#include "native/terminal/shell_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "terminal_test_support.h"

namespace orv::terminal {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

EnvironmentLookup env_of(std::map<std::string, std::string> vars) {
  // The closure owns the map, so the lookup stays valid after the caller's temporary is gone. An
  // unset variable gives nullopt, which differs from one set to an empty string.
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::vector<std::string> ids(const std::vector<ShellInfo>& list) {
  std::vector<std::string> out;
  for (auto& s : list) out.push_back(s.id);
  return out;
}

// A table over files of a temporary folder, shaped like the real ones.
class ShellTableTest : public ::testing::Test {
 protected:
  // Only names a path; make also creates the file there. A test decides which candidates exist by
  // which names it passes to make.
  std::string at(const std::string& name) const { return (dir.path() / name).string(); }
  std::string make(const std::string& name) const { return dir.file(name, "#!/bin/sh\n").string(); }

  // A candidate is a variable name and a path: an empty name means the path stands by itself,
  // while "BASE" puts that variable's value in front. Only the first row has a fallback name.
  ShellTable table() const {
    return ShellTable{'/',
                      {
                          {"first", "First", {{"", at("first")}}, "first-by-name", {"-x"}},
                          {"second", "Second", {{"", at("second-a")}, {"", at("second-b")}}, std::nullopt, {}},
                          {"third", "Third", {{"BASE", "tools/third"}, {"", at("third-b")}}, std::nullopt, {"--login"}},
                      }};
  }

  TempDir dir;
};

TEST_F(ShellTableTest, ListsPresentRowsInTableOrder) {
  make("second-b");
  make("third-b");
  EXPECT_EQ(ids(list_terminal_shells(table(), env_of({}))), (std::vector<std::string>{"second", "third"}));
  // Created last but listed first: the order comes from the table, not from the files.
  make("first");
  auto all = list_terminal_shells(table(), env_of({}));
  EXPECT_EQ(all, (std::vector<ShellInfo>{{"first", "First"}, {"second", "Second"}, {"third", "Third"}}));
  EXPECT_EQ(nlohmann::json(all).dump(),
            R"([{"id":"first","label":"First"},{"id":"second","label":"Second"},{"id":"third","label":"Third"}])");
}

TEST_F(ShellTableTest, NothingPresentListsTheDefaultRowAlone) {
  EXPECT_EQ(list_terminal_shells(table(), env_of({})), (std::vector<ShellInfo>{{"first", "First"}}));
}

TEST_F(ShellTableTest, ADirectoryIsNoShellButALinkToOneIs) {
  fs::create_directories(at("first"));
  // The link's target is a regular file, so it counts. As second is found, first is not added as
  // the default either, although a directory has its name.
  fs::create_symlink(make("real-second"), at("second-a"));
  EXPECT_EQ(ids(list_terminal_shells(table(), env_of({}))), (std::vector<std::string>{"second"}));
}

TEST_F(ShellTableTest, OneExecutableIsListedOnceUnderTheFirstRowThatReachesIt) {
  make("first");
  // Both rows now lead to the same file, so second is left out although its path exists.
  fs::create_symlink(at("first"), at("second-a"));
  make("third-b");
  EXPECT_EQ(ids(list_terminal_shells(table(), env_of({}))), (std::vector<std::string>{"first", "third"}));
  // Only the first found candidate of a row counts: second-b is never considered.
  make("second-b");
  EXPECT_EQ(ids(list_terminal_shells(table(), env_of({}))), (std::vector<std::string>{"first", "third"}));
}

TEST_F(ShellTableTest, CandidatesFromAVariableNeedItSetAndValidUtf8) {
  make("base/tools/third");
  EXPECT_TRUE(list_terminal_shells(table(), env_of({})).front().id == "first");  // unset: left out
  EXPECT_EQ(ids(list_terminal_shells(table(), env_of({{"BASE", at("base")}}))), (std::vector<std::string>{"third"}));
  // A trailing separator in the variable does not stop the candidate from being found.
  EXPECT_EQ(ids(list_terminal_shells(table(), env_of({{"BASE", at("base") + "/"}}))),
            (std::vector<std::string>{"third"}));

  auto r = resolve_terminal_shell(table(), "third", env_of({{"BASE", at("base")}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->program, at("base") + "/tools/third");
  EXPECT_EQ(r->args, std::vector<std::string>{"--login"});

  // Not valid UTF-8: that candidate is skipped and the next one is used.
  make("third-b");
  // The byte 0xff never occurs in valid UTF-8.
  r = resolve_terminal_shell(table(), "third", env_of({{"BASE", at("base") + "\xff"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->program, at("third-b"));
}

TEST_F(ShellTableTest, ResolutionMatchesIdsExactlyAndFallsBackOnlyWhereARowHasAFallback) {
  const auto env = env_of({});
  // No id, an empty id and the first row's own id all pick the first row. None of its files exists
  // yet, so the program is the bare fallback name, still with the row's arguments.
  for (auto id : {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("first")}) {
    auto r = resolve_terminal_shell(table(), id, env);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->program, "first-by-name");
    EXPECT_EQ(r->args, std::vector<std::string>{"-x"});
  }
  make("first");
  EXPECT_EQ(resolve_terminal_shell(table(), std::nullopt, env)->program, at("first"));

  // "second" fails because it has neither a file nor a fallback yet. The others fail on exact
  // matching: ids are not trimmed or case-folded, even though the file of first exists by now.
  for (std::string id : {"second", " first", "first ", "First", "nope"}) {
    auto r = resolve_terminal_shell(table(), id, env);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error(), "unknown or unavailable terminal shell: " + id);
  }
  make("second-a");
  make("second-b");
  EXPECT_EQ(resolve_terminal_shell(table(), "second", env)->program, at("second-a"));
}

TEST(ShellTables, WindowsRowsResolveByTheirFallbackOrNotAtAll) {
  const auto env = env_of({});
  auto def = resolve_terminal_shell(windows_shell_table(), std::nullopt, env);
  ASSERT_TRUE(def);
  EXPECT_EQ(def->program, "powershell.exe");
  EXPECT_EQ(def->args, std::vector<std::string>{"-NoLogo"});
  // Without variables these rows find no candidate, and they have no fallback name to use instead.
  for (std::string id : {"windows-pwsh", "windows-cmd", "git-bash"}) {
    EXPECT_FALSE(resolve_terminal_shell(windows_shell_table(), id, env)) << id;
  }
  EXPECT_EQ(list_terminal_shells(windows_shell_table(), env),
            (std::vector<ShellInfo>{{"windows-powershell", "Windows PowerShell"}}));
}

TEST(ShellTables, TheLinuxTableIsInForceAndListsThisMachinesShells) {
  // Compares addresses: the table in force has to be the Linux table itself, not an equal copy.
  EXPECT_EQ(&shell_table_in_force(), &linux_shell_table());
  auto list = list_terminal_shells(shell_table_in_force(), process_environment());
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front(), (ShellInfo{"linux-bash", "Bash"}));
  // Needs a machine where sh is not just a link to bash, since one executable is listed once,
  // under the earlier row.
  EXPECT_NE(std::find(list.begin(), list.end(), ShellInfo{"linux-sh", "POSIX shell (sh)"}), list.end());

  auto bash = resolve_terminal_shell(shell_table_in_force(), "", process_environment());
  ASSERT_TRUE(bash);
  EXPECT_EQ(bash->program, "/bin/bash");
  EXPECT_TRUE(bash->args.empty());
}

}  // namespace
}  // namespace orv::terminal
