/*
 * Compares the resident memory reported for this process before and after it fills a large block.
 */
#include "native/platform/process_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace orv::platform {
namespace {

TEST(ProcessInfo, ResidentMemoryGrowsWithUse) {
  auto processes = make_process_info();
  auto pid = processes->current_pid();
  ASSERT_TRUE(pid) << pid.error();
  auto before = processes->resident_bytes(*pid);
  ASSERT_TRUE(before);
  EXPECT_GT(*before, 0u);

  // 64 times 2^20 is 67,108,864 bytes.
  constexpr std::size_t kSize = 64u << 20;
  auto block = std::make_unique<char[]>(kSize);
  std::memset(block.get(), 1, kSize);  // touch every page so it becomes resident
  auto after = processes->resident_bytes(*pid);
  ASSERT_TRUE(after);
  // Only half is demanded, as other pages may leave memory meanwhile.
  EXPECT_GE(*after, *before + kSize / 2);
  EXPECT_EQ(block[kSize - 1], 1);
}

// This number lies above the highest process id Linux assigns.
TEST(ProcessInfo, UnknownProcessHasNoFigures) { EXPECT_FALSE(make_process_info()->resident_bytes(999999999)); }

}  // namespace
}  // namespace orv::platform
