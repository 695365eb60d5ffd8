// One running copy per user: the claim, the hand-over of a later launch, and the privacy of the channel.
#include "native/platform/single_instance.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "support/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using Outcome = InstanceClaim::Outcome;

// The tests rebuild the claim's folder from this name: under the runtime folder it is the whole
// folder name, under the temp folder it is followed by "-" and the user's id.
constexpr const char* kApp = "com.tavrendo.vaskel-dor";

// Requests as a channel hands them over, waited for from the test's thread.
class Inbox {
 public:
  // Adding and waiting share one mutex, so a request that arrives between the waiter's check and
  // its sleep still wakes it.
  void add(LaunchRequest request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    arrived_.notify_all();
  }
  // Returns a copy of everything that has arrived once at least count requests are there, or after
  // 10 seconds with fewer. A timeout is not reported, so callers check the size before they index.
  std::vector<LaunchRequest> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<LaunchRequest> requests_;
};

// Gives each test fresh runtime and temp folders and points XDG_RUNTIME_DIR at the first. The
// variable belongs to the whole process and is not put back afterwards; a test that unsets it
// relies on the next SetUp to set it again.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = root / "run";
    temp = root / "tmp";
    fs::create_directories(runtime);
    fs::create_directories(temp);
    // Mode 0700 is what makes the runtime folder acceptable: with group access added, the claim
    // goes to the temp folder instead, as a later test checks.
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  testing::TempDir folder;
  // A reference into folder, which must stay declared above it, because members are initialised in
  // the order of their declaration.
  const fs::path& root = folder.path();
  fs::path runtime, temp;
};

TEST_F(SingleInstance, ALaterLaunchHandsItsCommandLineToTheRunningCopyInOrder) {
  // The last argument is the launch itself: its argument list and its working folder. This claim
  // has to live until the test ends, since a later launch becomes primary once it is destroyed.
  auto first = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->outcome, Outcome::Primary);
  const fs::path dir = runtime / kApp;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask leaves just the permission bits to compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Launches before the running copy is ready for them are kept and handed over in order.
  const std::vector<std::vector<std::string>> launches = {
      {"/opt/orvantelix", "orvantelix://app/open?next=/trade"},
      {"/opt/orvantelix", "--flag", "with \"quotes\" and ünïcode"},
      {"/opt/orvantelix"},
  };
  // No handler is set yet, and still each launch reports HandedOver: a launch does not have to
  // wait until the running copy handles its request.
  for (const auto& argv : launches) {
    auto later = claim_single_instance(kApp, temp, {argv, "/home/someone"});
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->outcome, Outcome::HandedOver) << later->error;
    EXPECT_EQ(later->channel, nullptr);
  }
  Inbox inbox;
  first->channel->set_handler([&](LaunchRequest request) { inbox.add(std::move(request)); });
  auto later = claim_single_instance(kApp, temp, {{"/opt/orvantelix", "last"}, "/tmp"});
  ASSERT_TRUE(later);
  EXPECT_EQ(later->outcome, Outcome::HandedOver);

  // Four are the three launches kept from before the handler was set and the one made after it.
  // The kept ones must come first, so "last" is expected at index 3.
  const auto got = inbox.wait_for(4);
  ASSERT_EQ(got.size(), 4u);
  for (std::size_t i = 0; i < launches.size(); ++i) {
    EXPECT_EQ(got[i].argv, launches[i]);
    EXPECT_EQ(got[i].cwd, "/home/someone");
  }
  EXPECT_EQ(got[3].argv, (std::vector<std::string>{"/opt/orvantelix", "last"}));
  EXPECT_EQ(got[3].cwd, "/tmp");
}

TEST_F(SingleInstance, TheNextLaunchAfterTheRunningCopyEndedRunsItself) {
  {
    // The claim is given up by its destructor at the closing brace. Both claims come from this one
    // process, so the next one can be Primary only if the first really let go.
    auto first = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->outcome, Outcome::Primary);
  }
  auto next = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->outcome, Outcome::Primary);
}

TEST_F(SingleInstance, AClaimHeldWithoutAnswerIsReportedNotJoined) {
  // A copy that holds the claim but never opens its channel (hung while starting).
  const fs::path dir = runtime / kApp;
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  // A flock lock belongs to the open file and not to the process, so this descriptor can stand for
  // another running copy although the test holds it itself.
  const int held = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto claim = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
  ::close(held);
  // The claim call itself succeeds here: a holder that does not answer is an outcome with its own
  // error text, not a failed result.
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->outcome, Outcome::Unreachable);
  EXPECT_NE(claim->error.find("connect"), std::string::npos) << claim->error;
}

TEST_F(SingleInstance, WithoutAPrivateRuntimeFolderAFolderOfTheUsersOwnInTheTempFolderIsUsed) {
  // The three rounds are no variable at all, a relative path, and a runtime folder that the group
  // may enter. "open" is just a marker for the last and never reaches the environment. Each
  // round's claim ends with the round, so the next can be Primary in the same temp folder.
  for (const char* runtime_value : {"", "relative/run", "open"}) {
    SCOPED_TRACE(runtime_value);
    if (std::string(runtime_value) == "open") {
      fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    } else if (*runtime_value == '\0') {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", runtime_value, 1);
    }
    auto claim = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->outcome, Outcome::Primary);
    const fs::path dir = temp / (std::string(kApp) + "-" + std::to_string(::geteuid()));
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST_F(SingleInstance, AFolderThatIsALinkOrIsNotPrivateIsNotTrusted) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const fs::path dir = temp / (std::string(kApp) + "-" + std::to_string(::geteuid()));
  // A link someone planted is refused.
  fs::create_directories(root / "elsewhere");
  // The link leads to an existing folder, so a check that follows links would see an ordinary
  // directory. The claim must fail as a whole here, not fall back to some other outcome.
  fs::create_directory_symlink(root / "elsewhere", dir);
  auto planted = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
  EXPECT_FALSE(planted);
  // Removes the link and leaves its target, which frees the name for a real folder.
  fs::remove(dir);
  // A folder of ours that others may enter is closed first.
  fs::create_directory(dir);
  // Starts at 0777; the claim has to succeed and leave 0700 behind.
  fs::permissions(dir, fs::perms::all);
  auto claim = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
  ASSERT_TRUE(claim) << claim.error();
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SingleInstance, AnotherUserCannotReachTheChannel) {
  // Only a privileged process can switch to another user's ids, so the test is skipped for
  // ordinary users.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to act as another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  auto first = claim_single_instance(kApp, temp, {{"/opt/orvantelix"}, "/"});
  ASSERT_TRUE(first);
  ASSERT_EQ(first->outcome, Outcome::Primary);
  Inbox inbox;
  first->channel->set_handler([&](LaunchRequest request) { inbox.add(std::move(request)); });
  // Even with the runtime folder open to all, the channel's own folder keeps the other user out.
  fs::permissions(root, fs::perms::all);
  fs::permissions(runtime, fs::perms::all);
  const std::string socket_path = (runtime / kApp / "instance.sock").string();
  // 0: could not connect; 1: connected and sent a request.
  auto try_as_nobody = [&] {
    // The child leaves through _exit on each path, so it never runs the test's destructors, which
    // would remove the folders the parent still uses. Exit code 3 means the ids could not be
    // changed, and -1 below means the child was ended by a signal.
    const pid_t child = ::fork();
    if (child == 0) {
      // The group goes first: after setuid the process would no longer have the right to change
      // it.
      if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(0);
      const char message[] = R"({"argv":["/x","orvantelix://app/open?next=/evil"],"cwd":"/"})";
      // Leaves out the terminating null. With MSG_NOSIGNAL a connection closed by the other end
      // gives an error instead of SIGPIPE, which would end the child and turn the expected 1 into
      // -1.
      [[maybe_unused]] auto n = ::send(fd, message, sizeof message - 1, MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      char answer[8];
      // Waits until the running copy answers or closes the connection; what comes back does not
      // matter.
      [[maybe_unused]] auto r = ::recv(fd, answer, sizeof answer, 0);
      ::_exit(1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(try_as_nobody(), 0) << "the other user reached the channel";
  // Even when the folder is opened by force, the running copy reads nothing from another user.
  fs::permissions(runtime / kApp, fs::perms::all);
  // Connecting to a Unix socket needs write permission on the socket file as well as access to its
  // folder, so both are opened.
  fs::permissions(socket_path, fs::perms::all);
  EXPECT_EQ(try_as_nobody(), 1);
  fs::permissions(runtime, fs::perms::owner_all);  // private again, so this user's launch finds the same channel
  auto own = claim_single_instance(kApp, temp, {{"/opt/orvantelix", "mine"}, "/"});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->outcome, Outcome::HandedOver);
  // The other user's message was sent before this launch. Had it been accepted, it would show up
  // as a second request or in first place, so one request with "mine" shows that it was dropped.
  const auto got = inbox.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].argv, (std::vector<std::string>{"/opt/orvantelix", "mine"}));
}

}  // namespace
}  // namespace orv::platform
