/*
 * Checks how command-line arguments and environment variables become run options, and the two
 * helpers that vet loopback addresses and write page scripts. The helper functions set the
 * variables, call program_run_options and clear the variables again. The environment belongs to
 * the whole process, so a variable left set would leak into the next case.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "native/shell/run.h"

namespace orv::shell {
namespace {

// A null value unsets the variable, whereas "" sets it to an empty string; the tests tell these
// apart. The destructor clears the variable and does not restore an earlier value.
struct Env {
  explicit Env(const char* value) {
    if (value != nullptr)
      ::setenv("ORVANTELIX_DEV_URL", value, 1);
    else
      ::unsetenv("ORVANTELIX_DEV_URL");
  }
  ~Env() { ::unsetenv("ORVANTELIX_DEV_URL"); }
};

RunOptions options_for(std::vector<std::string> args, const char* remote) {
  if (remote != nullptr)
    ::setenv("ORVANTELIX_REMOTE_SERVER_URL", remote, 1);
  else
    ::unsetenv("ORVANTELIX_REMOTE_SERVER_URL");
  // Options start at the second argument, after the program name. This insertion must come before
  // the pointers are taken, because it moves the strings they point into.
  args.insert(args.begin(), "orvantelix");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  auto options = program_run_options(static_cast<int>(argv.size()), argv.data());
  ::unsetenv("ORVANTELIX_REMOTE_SERVER_URL");
  return options;
}

std::optional<std::string> dev_url(const char* env, std::vector<std::string> args) {
  // Has to stay alive until the options have been read.
  Env guard(env);
  return options_for(std::move(args), nullptr).dev_url;
}

TEST(ProgramRunOptions, PagesComeFromTheDevelopmentServerOnlyWhenAskedFor) {
  EXPECT_EQ(dev_url(nullptr, {}), std::nullopt);
  EXPECT_EQ(dev_url(nullptr, {"orvantelix://app/trade"}), std::nullopt);
  EXPECT_EQ(dev_url(nullptr, {"--dev"}), "http://localhost:1420");
  EXPECT_EQ(dev_url("http://127.0.0.1:5173", {}), "http://127.0.0.1:5173");
  // With both given, the address from the environment wins over the default of the flag.
  EXPECT_EQ(dev_url("http://127.0.0.1:5173", {"--dev"}), "http://127.0.0.1:5173");
  // Neither a script address nor an empty one is taken as a page source; both count as not asked
  // for.
  EXPECT_EQ(dev_url("javascript:alert(1)", {}), std::nullopt);
  EXPECT_EQ(dev_url("", {}), std::nullopt);
}

TEST(ProgramRunOptions, InstallTheProgramsSetupAndShutdown) {
  std::vector<char*> argv{const_cast<char*>("orvantelix")};
  auto options = program_run_options(1, argv.data());
  // Checks that the hooks are set without calling them.
  EXPECT_TRUE(options.setup);
  EXPECT_TRUE(options.shutdown);
  EXPECT_EQ(options.pages, nullptr);
}

TEST(ProgramRunOptions, AutomationOnlyWithItsFlagAndTheRemoteAddressOnlyInAutomation) {
  EXPECT_FALSE(options_for({}, nullptr).automation);
  // The flag must be a whole argument; the same text inside a link does not switch automation on.
  EXPECT_FALSE(options_for({"orvantelix://app/--automation"}, nullptr).automation);
  EXPECT_TRUE(options_for({"--automation"}, nullptr).automation);

  EXPECT_EQ(options_for({}, "http://127.0.0.1:8790").remote_server_url, std::nullopt);
  EXPECT_EQ(options_for({"--automation"}, nullptr).remote_server_url, std::nullopt);
  // The trailing slash is dropped, so paths can be appended uniformly.
  EXPECT_EQ(options_for({"--automation"}, "http://127.0.0.1:8790/").remote_server_url, "http://127.0.0.1:8790");
  EXPECT_EQ(options_for({"--automation"}, "https://api.example.com").remote_server_url, std::nullopt);
}

// Passes no remote address, so the AI provider variable is the one being tested.
std::optional<std::string> ai_provider_url(std::vector<std::string> args, const char* ai) {
  if (ai != nullptr)
    ::setenv("ORVANTELIX_AI_PROVIDER_URL", ai, 1);
  else
    ::unsetenv("ORVANTELIX_AI_PROVIDER_URL");
  auto url = options_for(std::move(args), nullptr).ai_provider_url;
  ::unsetenv("ORVANTELIX_AI_PROVIDER_URL");
  return url;
}

TEST(ProgramRunOptions, TheAiProviderAddressOnlyInAutomationAndOnlyOnLoopbackHttp) {
  EXPECT_EQ(ai_provider_url({}, "http://127.0.0.1:8791"), std::nullopt);
  EXPECT_EQ(ai_provider_url({"--automation"}, nullptr), std::nullopt);
  EXPECT_EQ(ai_provider_url({"--automation"}, ""), std::nullopt);
  EXPECT_EQ(ai_provider_url({"--automation"}, "http://127.0.0.1:8791/"), "http://127.0.0.1:8791");
  EXPECT_EQ(ai_provider_url({"--automation"}, "https://api.anthropic.com"), std::nullopt);
  EXPECT_EQ(ai_provider_url({"--automation"}, "http://api.example.com:80"), std::nullopt);
}

TEST(LoopbackHttpBase, AcceptsOnlyPlainHttpOnTheLoopbackInterface) {
  // Ports 1 and 65535 pass, 0 and 65536 do not, and a port is required. A path, a user name, a
  // leading space or a host that merely begins with localhost is refused.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://127.0.0.1:8790", "http://127.0.0.1:8790"}, {"http://localhost:1/", "http://localhost:1"},
      {"http://[::1]:65535", "http://[::1]:65535"},       {"http://127.0.0.1:0", std::nullopt},
      {"http://127.0.0.1:65536", std::nullopt},           {"http://127.0.0.1", std::nullopt},
      {"https://127.0.0.1:8790", std::nullopt},           {"http://127.0.0.2:8790", std::nullopt},
      {"http://localhost.example.com:80", std::nullopt},  {"http://127.0.0.1:8790/api", std::nullopt},
      {"http://user@127.0.0.1:8790", std::nullopt},       {" http://127.0.0.1:8790", std::nullopt},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(loopback_http_base(url), expected) << url;
}

TEST(RemoteServerPageScript, SetsAFixedValueAsAJsonString) {
  // Compares the whole script, since pages depend on the exact property name. Being neither
  // writable nor configurable, the property cannot be reassigned or redefined by later page code.
  EXPECT_EQ(remote_server_page_script("http://127.0.0.1:8790"),
            "Object.defineProperty(window,'__ORVANTELIX_REMOTE_SERVER_URL__',{value:\"http://127.0.0.1:8790\","
            "writable:false,configurable:false});");
  EXPECT_EQ(ai_provider_page_script("http://127.0.0.1:8791"),
            "Object.defineProperty(window,'__ORVANTELIX_AI_PROVIDER_ORIGIN__',{value:\"http://127.0.0.1:8791\","
            "writable:false,configurable:false});");
}

}  // namespace
}  // namespace orv::shell
