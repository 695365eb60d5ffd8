// Command arguments and the worker pool.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <vector>

#include "native/base/command_args.h"
#include "native/base/worker_pool.h"

namespace orv::base {
namespace {

using nlohmann::json;


TEST(CommandArgs, ErrorsNameTheCommandAndTheKey) {
  json args = {{"port", 8000}, {"neg", -1}, {"frac", 1.5}, {"text", "x"}, {"nothing", nullptr}, {"big", 70000}};
  CommandArgs a(args, "diagnose_backend_http");
  EXPECT_EQ(*a.unsigned_number("port", 65535), 8000u);
  for (std::string_view key : {"neg", "frac", "text", "big", "nothing", "absent"}) {
    auto r = a.unsigned_number(key, 65535);
    ASSERT_FALSE(r.ok()) << key;
    EXPECT_TRUE(r.error().starts_with("invalid arguments for command diagnose_backend_http: ")) << r.error();
    EXPECT_NE(r.error().find("key " + std::string(key)), std::string::npos) << r.error();
  }
  EXPECT_EQ(a.text("port").error(), "invalid arguments for command diagnose_backend_http: key port: expected a string, got a number");
  EXPECT_EQ(a.unsigned_number("big", 65535).error(),
            "invalid arguments for command diagnose_backend_http: key big: expected a whole number from 0 to 65535, got a number out of range");
  EXPECT_EQ(*a.optional_text("nothing"), std::nullopt);
  EXPECT_EQ(*a.flag("absent", true), true);
  EXPECT_FALSE(a.flag("text", true).ok());
}

TEST(WorkerPool, RunsEveryTaskOnceEvenWhenShuttingDown) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(3);
    std::latch hold(1);
    pool.post([&](std::stop_token) { hold.wait(); ++ran; });
    for (int i = 0; i < 100; ++i) pool.post([&](std::stop_token) { ++ran; });
    hold.count_down();
    for (int i = 0; i < 10; ++i)
      pool.post([&](std::stop_token) { ++ran; });
  }
  EXPECT_EQ(ran, 111);
}

TEST(WorkerPool, OneThreadKeepsOrder) {
  std::vector<int> order;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 50; ++i) pool.post([&, i](std::stop_token) { order.push_back(i); });
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace orv::base
