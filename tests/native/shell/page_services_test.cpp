// The page services as the host assembles them: every command is registered, and the engine diagnosis
// checks its arguments and answers from the worker threads.
#include "native/shell/page_services.h"

#include <gtest/gtest.h>

#include "native/platform/linux/atomic_file.h"
#include "native/platform/scripted_dialog_host.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

namespace orv::shell {
namespace {

using nlohmann::json;

// Opens nothing and calls done before returning, so the opener commands can be registered and run
// without a desktop session.
class NoLauncher : public platform::UrlLauncher {
 public:
  void open_uri(const std::string&, std::function<void(Result<void>)> done) override { done({}); }
  void reveal(const std::filesystem::path&, std::function<void(Result<void>)> done) override { done({}); }
};

// The constructor calls parts(), which reads tmp, so tmp has to stay declared before services.
// Members go in reverse order, so the services are destroyed before the folder their configuration
// points into is removed.
class PageServicesTest : public ::testing::Test {
 protected:
  PageServicesTest() {
    services = std::make_unique<PageServices>(parts("api.anthropic.com"));
    services->register_commands(registry);
  }

  // Returns a full set of parts that a test may adjust before moving it into a PageServices of its
  // own. The dialog host and launcher are unique_ptrs, so each call makes new ones, while the
  // config folder and the dialogs.json path are the same for every set within one test.
  // engine_port, http_origins and ai_api_origin keep their defaults here.
  PageServiceParts parts(std::string ai_host) {
    PageServiceParts p;
    p.app_config_dir = tmp / "config";
    p.ai_api_host = std::move(ai_host);
    p.platform.replace_file = platform::linux_os::replace_file_contents;
    // No test here writes dialogs.json or opens a dialog; the host is needed for assembling the
    // services.
    p.platform.dialogs = std::make_unique<platform::ScriptedDialogHost>(tmp / "dialogs.json");
    p.platform.launcher = std::make_unique<NoLauncher>();
    return p;
  }

  orv::testing::TempDir tmp;
  orv::testing::FakeRegistry registry;
  std::unique_ptr<PageServices> services;
};

TEST_F(PageServicesTest, RegistersEveryCommandThePagesUse) {
  // Checks presence alone: a command registered beyond this list does not fail the test. EXPECT
  // lets one run name every missing key.
  for (std::string key : {"diagnose_backend_http",
                          "plugin:http|fetch",
                          "plugin:http|fetch_send",
                          "plugin:http|fetch_read_body",
                          "plugin:http|fetch_cancel",
                          "plugin:http|fetch_cancel_body",
                          "plugin:fs|read_text_file",
                          "plugin:fs|read_file",
                          "plugin:fs|write_text_file",
                          "plugin:fs|write_file",
                          "plugin:fs|mkdir",
                          "plugin:fs|read_dir",
                          "plugin:fs|exists",
                          "plugin:fs|stat",
                          "plugin:fs|lstat",
                          "plugin:fs|remove",
                          "plugin:fs|rename",
                          "plugin:fs|write_text_pieces",
                          "plugin:dialog|open",
                          "plugin:dialog|save",
                          "plugin:dialog|message",
                          "plugin:dialog|ask",
                          "plugin:dialog|confirm",
                          "plugin:opener|open_url",
                          "plugin:opener|reveal_item_in_dir",
                          "plugin:path|join",
                          "plugin:path|resolve_directory"}) {
    EXPECT_TRUE(registry.has(key)) << key;
  }
}

TEST_F(PageServicesTest, DiagnosisRefusesBadArgumentsBeforeRunning) {
  // Valid on its own, so each case below fails because of the one key it changes.
  const json good = {{"port", 1}, {"path", "/health"}, {"method", "GET"}};
  // The port cases lie just outside 0 to 65535 (-1 and 65536), or have the wrong type: a fraction,
  // a numeric string that must not be converted, and null. body is absent from the good arguments,
  // so its case adds the key instead of replacing a value.
  for (auto [key, value] : std::vector<std::pair<std::string, json>>{{"port", -1},
                                                                     {"port", 65536},
                                                                     {"port", 80.5},
                                                                     {"port", "8000"},
                                                                     {"port", nullptr},
                                                                     {"path", 5},
                                                                     {"method", nullptr},
                                                                     {"body", 7}}) {
    json args = good;
    args[key] = value;
    auto r = registry.call("diagnose_backend_http", args);
    ASSERT_FALSE(r.ok()) << key << "=" << value;
    EXPECT_TRUE(r.error().starts_with("invalid arguments for command diagnose_backend_http: ")) << r.error();
    // The message has to name the offending key, for example "key port" for a port of -1.
    EXPECT_NE(r.error().find("key " + key), std::string::npos) << r.error();
  }
}

TEST_F(PageServicesTest, DiagnosisAnswersFromTheAsyncRuntime) {
  // These arguments have the right types, so they pass the argument check and the error comes from
  // the diagnosis itself, without the "invalid arguments" prefix.
  auto path = registry.call("diagnose_backend_http", {{"port", 1}, {"path", "health"}, {"method", "GET"}});
  EXPECT_EQ(path.error(), "path must start with /");
  auto method = registry.call("diagnose_backend_http", {{"port", 1}, {"path", "/"}, {"method", "OPTIONS"}});
  EXPECT_EQ(method.error(), "unsupported HTTP method: OPTIONS");
  // A lower-case method and a null body are both accepted: the call gets as far as connecting.
  // Nothing normally listens on port 1, so the system's own refusal must appear in the answer.
  auto refused =
      registry.call("diagnose_backend_http", {{"port", 1}, {"path", "/health"}, {"method", "get"}, {"body", nullptr}});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("Connection refused"), std::string::npos) << refused.error();
}

TEST_F(PageServicesTest, TheProgramUsesTheAiHostOfTheCapabilitiesAndTheProviderOriginOfTheBuild) {
  EXPECT_EQ(program_page_service_parts(std::nullopt).ai_api_host, "api.anthropic.com");
  // Compared with what the build reports and not with a literal, so the test holds whichever
  // origin was built in.
  EXPECT_EQ(program_page_service_parts(std::nullopt).ai_api_origin, built_ai_provider_origin());
}

// Page script reaches the engine and the configured services, never whatever else listens on loopback (a
// database, another program's control port, a stranger's server on 8000).
TEST_F(PageServicesTest, TheHttpServiceRefusesLoopbackPortsOtherThanTheEnginesAndTheConfiguredOnes) {
  PageServiceParts scoped = parts("ai.example.test");
  scoped.engine_port = 41234;
  scoped.http_origins = {"http://127.0.0.1:8790", "http://localhost:1420"};
  // Moving is required because the parts own their dialog host and launcher. The registry is
  // declared after the services, so the handlers it holds are destroyed first.
  PageServices other(std::move(scoped));
  orv::testing::FakeRegistry other_registry;
  other.register_commands(other_registry);
  for (std::string url : {"http://127.0.0.1:8000/openapi.json", "http://localhost:8000/", "http://127.0.0.1:41235/",
                          "http://127.0.0.1:5432/", "http://localhost:8790/", "http://127.0.0.1/"}) {
    EXPECT_EQ(other_registry.call("plugin:http|fetch", {{"url", url}}).error(),
              "url not allowed on the configured scope: " + url);
  }
  // The path plays no part in admission: /health, /api/v1/misc/log and / all pass once scheme,
  // host and port match.
  for (std::string url : {"http://127.0.0.1:41234/health", "http://localhost:41234/health",
                          "http://127.0.0.1:8790/api/v1/misc/log", "http://localhost:1420/"}) {
    auto rid = other_registry.call("plugin:http|fetch", {{"url", url}});
    ASSERT_TRUE(rid.ok()) << url << ": " << rid.error();  // admitted; nothing listens, so only the fetch is made
    // Cancelling by the returned rid ends the request here, so none is left pending when the
    // services are destroyed.
    EXPECT_TRUE(other_registry.call("plugin:http|fetch_cancel", {{"rid", *rid}}).ok());
  }
}

TEST_F(PageServicesTest, TheAiHostSettingDecidesTheHttpsOrigin) {
  PageServices other(parts("ai.example.test"));
  orv::testing::FakeRegistry other_registry;
  other.register_commands(other_registry);
  // The host the fixture normally uses is refused once another is set, so the setting replaces the
  // host and does not add to a list.
  EXPECT_EQ(other_registry.call("plugin:http|fetch", {{"url", "https://api.anthropic.com/v1/messages"}}).error(),
            "url not allowed on the configured scope: https://api.anthropic.com/v1/messages");
  auto rid = other_registry.call("plugin:http|fetch", {{"url", "https://ai.example.test/v1/messages"}});
  ASSERT_TRUE(rid.ok()) << rid.error();  // admitted; the request itself fails later without a network
  EXPECT_TRUE(other_registry.call("plugin:http|fetch_cancel", {{"rid", *rid}}).ok());
}

// A local run builds its pages for the AI-provider stand-in on a loopback port: the HTTP service lets the pages
// reach that port, and only that one, in place of the provider's own origin.
TEST_F(PageServicesTest, ABuiltAiOriginOnLoopbackIsReachedInsteadOfTheProvidersOwn) {
  // The https host stays set to the usual one, so its refusal below shows that the built origin
  // takes precedence over it.
  PageServiceParts built = parts("api.anthropic.com");
  built.ai_api_origin = "http://127.0.0.1:43981";
  PageServices other(std::move(built));
  orv::testing::FakeRegistry other_registry;
  other.register_commands(other_registry);
  auto rid = other_registry.call("plugin:http|fetch", {{"url", "http://127.0.0.1:43981/v1/messages"}});
  ASSERT_TRUE(rid.ok()) << rid.error();  // admitted; nothing listens, so only the fetch is made
  EXPECT_TRUE(other_registry.call("plugin:http|fetch_cancel", {{"rid", *rid}}).ok());
  // The first address is one port above the built origin, which shows that loopback as a whole is
  // not opened.
  for (std::string url : {"http://127.0.0.1:43982/v1/messages", "https://api.anthropic.com/v1/messages"}) {
    EXPECT_EQ(other_registry.call("plugin:http|fetch", {{"url", url}}).error(),
              "url not allowed on the configured scope: " + url);
  }
}

}  // namespace
}  // namespace orv::shell
