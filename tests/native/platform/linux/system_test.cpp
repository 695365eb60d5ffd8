/*
 * Runs the log, port and thread helpers against the real system and checks what they leave behind.
 * The log tests write through append_private_line and read the file back, covering the targets it
 * must refuse. The port test binds the number it was given, and the thread test has the new thread
 * measure itself and reads the values after the join.
 */
#include "native/platform/system.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string contents(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrivateLog, CreatesWithOwnerOnlyModeAndAppends) {
  testing::TempDir dir;
  const fs::path log = dir.path() / "Orvantelix-startup.log";
  EXPECT_TRUE(append_private_line(log, "first"));
  EXPECT_TRUE(append_private_line(log, "second"));
  EXPECT_EQ(contents(log), "first\nsecond\n");
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PrivateLog, NeverFollowsALinkNorWritesSpecialOrForeignFiles) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "target";
  { std::ofstream(target) << "keep\n"; }
  const fs::path link = dir.path() / "link.log";
  fs::create_symlink(target, link);
  EXPECT_FALSE(append_private_line(link, "x"));
  EXPECT_EQ(contents(target), "keep\n");

  const fs::path fifo = dir.path() / "fifo.log";
  // Nothing has the pipe open for reading, so an ordinary blocking open for writing would hang the
  // test here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(append_private_line(fifo, "x"));  // and does not block

  EXPECT_FALSE(append_private_line(dir.path() / "missing-folder" / "log", "x"));

  if (::geteuid() == 0) {
    const fs::path foreign = dir.path() / "foreign.log";
    { std::ofstream(foreign) << "theirs\n"; }
    // Root could write to this file whatever its mode, so the refusal has to come from comparing
    // the owner.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(append_private_line(foreign, "x"));
    EXPECT_EQ(contents(foreign), "theirs\n");
  }
}

TEST(LoopbackPort, IsFreeToBindAgain) {
  auto port = pick_loopback_port();
  ASSERT_TRUE(port) << port.error();
  EXPECT_GT(*port, 0);
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(*port);
  // No address reuse is set, so the bind also shows that the picker no longer holds the port.
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);
}

TEST(ThreadWithStack, RunsWithTheAskedStackAndNameAndIsJoined) {
  std::size_t stack = 0;
  char name[16] = {};
  bool ran = false;
  // The lambda writes to locals of this test without a lock. That is sound because run_on_thread
  // returns after the thread has been joined.
  auto done = run_on_thread("orv-context", 8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // Linux limits thread names to 16 bytes with the terminating null, which is the size of this
    // buffer.
    pthread_getname_np(pthread_self(), name, sizeof name);
    ran = true;
  });
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(ran);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "orv-context");
}

}  // namespace
}  // namespace orv::platform
