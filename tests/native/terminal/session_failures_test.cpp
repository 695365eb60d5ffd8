// The session manager's failure paths and lock discipline, on a scripted console.
#include <gtest/gtest.h>

#include "terminal_test_support.h"

namespace orv::terminal {
namespace {

using namespace testing;

// The test and the manager share one script and one sink. A test sets failures and output on the
// script, then reads from it what the manager asked of the console, and from the sink which events
// came out.
class ScriptedManager : public ::testing::Test {
 protected:
  std::shared_ptr<IdeTerminalManager> make_manager(std::function<std::optional<std::filesystem::path>()> home = {}) {
    TerminalServices services;
    services.events = sink;
    services.consoles = std::make_shared<ScriptedConsoles>(script);
    // With the default empty function there is no home folder, and a shell spawned without a
    // working folder starts in ".".
    services.profile_folder = std::move(home);
    // The row has no path candidates, so it resolves by its fallback name and needs no such
    // program on the machine.
    services.shells = ShellTable{'/', {{"only", "Only", {}, "only-shell", {"-i"}}}};
    return IdeTerminalManager::create(std::move(services));
  }

  void TearDown() override {
    // Output threads may still be waiting for output; ending it lets them finish, so that the wait
    // below can succeed.
    script->end_output();
    EXPECT_TRUE(wait_for_threads(*manager));
  }

  // Must stay declared before manager, as must sink: members are initialized in declaration order,
  // and make_manager uses both.
  std::shared_ptr<ConsoleScript> script = std::make_shared<ConsoleScript>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<IdeTerminalManager> manager = make_manager();
};

TEST_F(ScriptedManager, EveryFailedStepSpendsAnIdAndNamesItsStep) {
  struct Step {
    std::string ConsoleScript::*field;
    const char* expected;
    bool shell_started;
  };
  const Step steps[] = {
      {&ConsoleScript::fail_open, "openpty: out of ptys", false},
      {&ConsoleScript::fail_spawn, "spawn shell: No such file or directory", false},
      {&ConsoleScript::fail_reader, "pty reader: Bad file descriptor", true},
      {&ConsoleScript::fail_writer, "pty writer: Too many open files", true},
  };
  std::uint64_t expected_id = 1;
  for (const Step& step : steps) {
    // The script reports only the part after the first ": ", such as "out of ptys" from "openpty:
    // out of ptys". The prefix in the final error must therefore come from the manager.
    std::string cause = std::string(step.expected).substr(std::string(step.expected).find(": ") + 2);
    (*script).*(step.field) = cause;
    // The counter runs on over all steps, so each step compares against its own starting value.
    const int kills_before = script->kills;
    auto r = manager->spawn(std::nullopt, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), step.expected);
    // A shell that was already started is killed and reaped, not left behind.
    EXPECT_EQ(script->kills - kills_before, step.shell_started ? 1 : 0) << step.expected;
    (*script).*(step.field) = "";
    ++expected_id;
    // The script is shared by all steps, so the next one has to begin with a child that has not
    // ended.
    script->child_ended = false;
  }
  auto ok = manager->spawn(std::nullopt, std::nullopt);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, expected_id);
  EXPECT_FALSE(manager->spawn(std::nullopt, "nope"));
  // The four failures spent ids 1 to 4, the good spawn got 5 and the refused shell name spent 6,
  // so this one gets 7.
  EXPECT_EQ(*manager->spawn(std::nullopt, std::nullopt), expected_id + 2);
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(ScriptedManager, StartsTheResolvedShellInA24By80Console) {
  auto id = manager->spawn(std::nullopt, "only");
  ASSERT_TRUE(id);
  // The session is still live and its thread may be using the script, so the recorded calls are
  // read under the script's mutex.
  std::lock_guard lock(script->mutex);
  ASSERT_EQ(script->spawned.size(), 1u);
  EXPECT_EQ(script->spawned[0].program, "only-shell");
  EXPECT_EQ(script->spawned[0].args, std::vector<std::string>{"-i"});
  EXPECT_EQ(script->spawned[0].cwd, ".");  // no working folder and no home folder
  ASSERT_EQ(script->sizes.size(), 1u);
  EXPECT_EQ(script->sizes[0].rows, 24);
  EXPECT_EQ(script->sizes[0].cols, 80);
}

TEST_F(ScriptedManager, ResizeReachesTheConsoleUnchangedOrReportsTheRefusal) {
  auto id = *manager->spawn(std::nullopt, std::nullopt);
  ASSERT_TRUE(manager->resize(id, 0, 0));
  ASSERT_TRUE(manager->resize(id, 65535, 1));
  {
    std::lock_guard lock(script->mutex);
    // The first size is the 24 by 80 of the spawn; the two resizes follow at index 1 and 2.
    // Neither zero nor 65535 is clamped or refused by the manager.
    ASSERT_EQ(script->sizes.size(), 3u);
    EXPECT_EQ(script->sizes[1].rows, 0);
    EXPECT_EQ(script->sizes[2].rows, 65535);
    EXPECT_EQ(script->sizes[2].cols, 1);
    script->fail_resize = "Invalid argument";
  }
  EXPECT_EQ(manager->resize(id, 10, 10).error(), "terminal resize: Invalid argument");
  EXPECT_EQ(manager->resize(id + 1, 10, 10).error(), "terminal session not found");
}

TEST_F(ScriptedManager, WritesDecodedBytesAndChecksBase64BeforeTheId) {
  auto id = *manager->spawn(std::nullopt, std::nullopt);
  ASSERT_TRUE(manager->write(id, " \u3000" + b64("ls\r") + "\n"));
  ASSERT_TRUE(manager->write(id, ""));
  // The length is given because the text ends in a zero byte, which a plain C string would lose.
  // With the 3 bytes of "ls\r" and nothing from the empty write, 7 bytes arrive in all.
  ASSERT_TRUE(manager->write(id, b64(std::string("\x1b[A\x00", 4))));
  EXPECT_EQ(script->written, std::string("ls\r\x1b[A\x00", 7));

  // Session 999 does not exist in either call. The unpadded text fails in decoding before the id
  // is looked up; the padded one decodes and gets as far as the lookup.
  EXPECT_EQ(manager->write(999, "aGk").error(), "invalid terminal input (base64): Invalid padding");
  EXPECT_EQ(manager->write(999, "aGk=").error(), "terminal session not found");
}

TEST_F(ScriptedManager, OutputIsForwardedChunkByChunkThenOneExitWithTheCode) {
  auto id = *manager->spawn(std::nullopt, std::nullopt);
  script->push_output("hello ");
  script->push_output(std::string(10000, 'z'));
  ASSERT_TRUE(sink->wait_until([&] { return sink->output(id).size() == 6 + 10000; }));
  {
    std::lock_guard lock(script->mutex);
    // Recorded before end_output, so that the output thread finds the exit code in place when it
    // comes to the end.
    script->child_ended = true;
    script->exit_code = 3000000000u;  // codes above 2^31 stay positive
  }
  script->end_output();
  auto code = sink->wait_for_exit(id);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 3000000000u);
  // Read as a signed 32-bit number the code would print as -1294967296, so the text form is
  // checked too.
  EXPECT_EQ(code->dump(), "3000000000");

  auto outputs = sink->events(kTerminalOutputEvent, id);
  ASSERT_EQ(outputs.size(), 3u);  // "hello ", then 8192 + 1808: one event per read
  EXPECT_EQ(outputs[0].payload, (nlohmann::json{{"id", id}, {"dataB64", b64("hello ")}}));
  EXPECT_EQ(b64(std::string(8192, 'z')), outputs[1].payload.at("dataB64"));
  auto all = sink->events();
  EXPECT_EQ(all.back().name, kTerminalExitEvent);  // after the last output
  EXPECT_EQ(manager->write(id, "").error(), "terminal session not found");
}

TEST_F(ScriptedManager, AReadErrorWhileTheShellRunsKillsAndReapsIt) {
  auto id = *manager->spawn(std::nullopt, std::nullopt);
  // The child has not been marked as ended, so the output thread meets this error with the shell
  // still running. The error is set before the output ends, for the read to find it.
  script->read_error = "Input/output error";
  script->end_output();
  auto code = sink->wait_for_exit(id);
  ASSERT_TRUE(code);
  // 128 + 9, the usual code for a shell ended by SIGKILL.
  EXPECT_EQ(*code, 137);
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->kills, 1);
  EXPECT_EQ(script->waits, 1);
}

TEST_F(ScriptedManager, KillEmitsOneNullExitAndTheOutputThreadStaysSilent) {
  auto id = *manager->spawn(std::nullopt, std::nullopt);
  ASSERT_TRUE(manager->kill(id));
  ASSERT_TRUE(sink->wait_for_exit(id));
  EXPECT_EQ(sink->exits(id).size(), 1u);
  EXPECT_TRUE(sink->exits(id).front().payload.at("code").is_null());
  {
    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->kills, 1);
    EXPECT_EQ(script->waits, 1);
  }
  script->end_output();
  // Once the output thread has finished, no late second event can come, which makes the repeated
  // count below conclusive.
  ASSERT_TRUE(wait_for_threads(*manager));
  EXPECT_EQ(sink->exits(id).size(), 1u);

  ASSERT_TRUE(manager->kill(id));  // not listed any more: no error, no event
  ASSERT_TRUE(manager->kill(424242));
  EXPECT_EQ(sink->events().size(), 1u);
}

TEST_F(ScriptedManager, KillAllEndsEverySessionWithoutEvents) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(manager->spawn(std::nullopt, std::nullopt));
  manager->kill_all_sessions();
  {
    std::lock_guard lock(script->mutex);
    // Counted straight after the call: the shells have to be killed and waited for before
    // kill_all_sessions returns, not later by their output threads.
    EXPECT_EQ(script->kills, 3);
    EXPECT_EQ(script->waits, 3);
  }
  script->end_output();
  ASSERT_TRUE(wait_for_threads(*manager));
  EXPECT_TRUE(sink->events().empty());
  EXPECT_EQ(manager->write(1, "").error(), "terminal session not found");
  ASSERT_TRUE(manager->spawn(std::nullopt, std::nullopt));  // later commands are still served
}

TEST_F(ScriptedManager, AFailureWhileTheTableIsHeldLeavesItUnusable) {
  auto id = *manager->spawn(std::nullopt, std::nullopt);
  // The exception leaves the writer while the manager holds the table's lock. The call that hit it
  // reports the writer's own message; later calls that need the table get the poisoned lock error
  // instead.
  script->writer_throws = true;
  EXPECT_EQ(manager->write(id, b64("x")).error(), "terminal write: writer failed midway");

  const std::string poisoned = "terminal map lock: poisoned lock: another task failed inside";
  EXPECT_EQ(manager->write(id, b64("x")).error(), poisoned);
  EXPECT_EQ(manager->resize(id, 1, 1).error(), poisoned);
  EXPECT_EQ(manager->kill(id).error(), poisoned);
  EXPECT_EQ(manager->spawn(std::nullopt, std::nullopt).error(), poisoned);
  EXPECT_EQ(script->kills, 1);   // the shell of the refused spawn is not left running
  manager->kill_all_sessions();  // does nothing

  // The output thread cannot take its session out either: it ends without an event.
  script->end_output();
  ASSERT_TRUE(wait_for_threads(*manager));
  EXPECT_TRUE(sink->events().empty());
  // Invalid input is still reported before the lock is tried.
  EXPECT_EQ(manager->write(id, "!").error(), "invalid terminal input (base64): Invalid symbol 33, offset 0.");
}

TEST_F(ScriptedManager, WorkingFolderIsTheTrimmedCwdElseHomeElseDot) {
  TempDir work, home;
  const auto file = work.file("a-file");
  // The new manager keeps the same script and sink. Its function refers to the local home, which
  // is gone by TearDown, so no spawn may follow this test's body.
  manager = make_manager([&] { return std::optional(home.path()); });
  struct Case {
    std::optional<std::string> cwd;
    std::filesystem::path expected;
  };
  // Trimming covers the ideographic space U+3000 as well as tabs and newlines. A file, a missing
  // path and plain blanks do not fail the spawn but lead to the home folder.
  const Case cases[] = {
      {" \t" + work.path().string() + "\u3000\n", work.path()},
      {work.path().string(), work.path()},
      {file.string(), home.path()},
      {(work.path() / "missing").string(), home.path()},
      {"   ", home.path()},
      {std::nullopt, home.path()},
  };
  for (const Case& c : cases) ASSERT_TRUE(manager->spawn(c.cwd, std::nullopt));
  std::lock_guard lock(script->mutex);
  ASSERT_EQ(script->spawned.size(), std::size(cases));
  // The spawns ran one after another on this thread, so record i belongs to case i.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(script->spawned[i].cwd, cases[i].expected) << i;
}

}  // namespace
}  // namespace orv::terminal
