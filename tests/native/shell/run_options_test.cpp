#include "native/shell/run.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::shell {
namespace {

struct Env {
  explicit Env(const char* value) {
    if (value != nullptr)
      ::setenv("ORVANTELIX_DEV_URL", value, 1);
    else
      ::unsetenv("ORVANTELIX_DEV_URL");
  }
  ~Env() { ::unsetenv("ORVANTELIX_DEV_URL"); }
};

std::optional<std::string> dev_url(const char* env, std::vector<std::string> args) {
  Env guard(env);
  args.insert(args.begin(), "orvantelix");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return program_run_options(static_cast<int>(argv.size()), argv.data()).dev_url;
}

TEST(ProgramRunOptions, PagesComeFromTheDevelopmentServerOnlyWhenAskedFor) {
  EXPECT_EQ(dev_url(nullptr, {}), std::nullopt);
  EXPECT_EQ(dev_url(nullptr, {"orvantelix://app/trade"}), std::nullopt);
  EXPECT_EQ(dev_url(nullptr, {"--dev"}), "http://localhost:1420");
  EXPECT_EQ(dev_url("http://127.0.0.1:5173", {}), "http://127.0.0.1:5173");
  EXPECT_EQ(dev_url("http://127.0.0.1:5173", {"--dev"}), "http://127.0.0.1:5173");
  EXPECT_EQ(dev_url("javascript:alert(1)", {}), std::nullopt);
  EXPECT_EQ(dev_url("", {}), std::nullopt);
}

TEST(ProgramRunOptions, InstallTheProgramsSetupAndShutdown) {
  std::vector<char*> argv{const_cast<char*>("orvantelix")};
  auto options = program_run_options(1, argv.data());
  EXPECT_TRUE(options.setup);
  EXPECT_TRUE(options.shutdown);
  EXPECT_EQ(options.pages, nullptr);
}

}  // namespace
}  // namespace orv::shell
