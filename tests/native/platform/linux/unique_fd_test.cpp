/*
 * Checks descriptor ownership by asking the kernel which descriptors are still open, then checks
 * the error texts. Each case passes an owned descriptor through one operation and returns the
 * holder that is left. The shared loop looks at that holder, lets it go, and looks at the
 * descriptor again. A second descriptor serves the cases where a holder replaces what it had.
 */
#include "native/platform/linux/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>

namespace orv::platform::linux_os {
namespace {

// F_GETFD changes nothing and fails when the number is not an open descriptor.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, OwnsExactlyOneDescriptorAndErrnoTextNamesTheCause) {
  struct Case {
    const char* name;
    // Does something to a holder of the descriptor `fd`; returns the holder that is left.
    std::function<UniqueFd(UniqueFd, int& other)> act;
    bool fd_open_after;  // once the holder that is left is gone too
    bool holder_valid;   // the holder that is left holds something
  };
  const Case cases[] = {
      {"destruction closes", [](UniqueFd, int&) { return UniqueFd(); }, false, false},
      {"a move hands ownership on",
       [](UniqueFd held, int&) {
         UniqueFd moved(std::move(held));
         return moved;
       },
       false, true},
      {"a move assignment closes what the target held",
       [](UniqueFd held, int& other) {
         // The target takes over other first, so the assignment has something to close; the check
         // comes right after it, while target still lives.
         UniqueFd target(other);
         target = std::move(held);
         EXPECT_FALSE(is_open(other));
         return target;
       },
       false, true},
      {"release gives up ownership",
       [](UniqueFd held, int&) {
         const int raw = held.release();
         EXPECT_FALSE(held);
         EXPECT_EQ(held.get(), -1);
         ::close(raw);  // closed here, so the check after is about the holder not closing it twice
         return UniqueFd();
       },
       false, false},
      {"reset closes and takes the new one",
       [](UniqueFd held, int& other) {
         // From here the holder owns other, and the original descriptor must already be closed.
         held.reset(other);
         EXPECT_EQ(held.get(), other);
         return held;
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open_null();
    int other = open_null();
    ASSERT_GE(fd, 0);
    {
      UniqueFd held(fd);
      EXPECT_TRUE(held);
      EXPECT_EQ(held.get(), fd);
      // Both holders end with this block, left before held, so the check after it sees the final
      // state. The emptied held must not close anything again.
      UniqueFd left = c.act(std::move(held), other);
      EXPECT_EQ(static_cast<bool>(left), c.holder_valid);
      if (left && left.get() == fd) {
        EXPECT_TRUE(is_open(fd));
      }
    }
    EXPECT_EQ(is_open(fd), c.fd_open_after);
    // The move assignment and reset cases have closed other by now; the remaining cases leave it
    // for the loop to close.
    if (is_open(other)) ::close(other);
  }
  EXPECT_FALSE(UniqueFd());

  const std::pair<int, const char*> texts[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EINTR, "Interrupted system call"},
      {EBADF, "Bad file descriptor"},
      {0, "Success"},
      {99999, "Unknown error 99999"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(errno_text(error), text) << error;
  EXPECT_EQ(os_error("open", "/x", ENOENT).text, "open /x: No such file or directory");
}

}  // namespace
}  // namespace orv::platform::linux_os
