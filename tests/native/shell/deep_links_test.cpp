// The deep-link service: launch URLs answered once, later launches raised as events, the log's list form.
#include "native/shell/deep_links.h"

#include <gtest/gtest.h>

#include <map>

#include "recording_sinks.h"

namespace orv::shell {
namespace {

using nlohmann::json;

using Events = testing::RecordedEvents;

// Runs the registered handler directly, without a router or permission check. The starting text
// shows up if the handler never replies, at() throws for a name that was not registered, and an
// error becomes plain JSON text.
json call(testing::RecordedCommands& registry, const std::string& key) {
  json answer = "unanswered";
  registry.handlers.at(key)(json::object(), {"main", true},
                            [&](Result<json> r) { answer = r.ok() ? r.value() : json(r.error()); });
  return answer;
}

const std::vector<std::string> kSchemes = {"orvantelix"};

TEST(DeepLinks, OnlyArgumentsOfTheSchemeAreURLs) {
  // The scheme matches in any case and needs its colon but not the slashes, so orvantelix:app
  // counts and the bare word does not. It must match as a whole, which rules out orvantelixx.
  // Accepted arguments keep their order and spelling.
  const std::vector<std::string> args = {"orvantelix://app/open?next=/trade",
                                         "ORVANTELIX://app/open",
                                         "orvantelix:app",
                                         "orvantelixx://app/open",
                                         "https://example.com/",
                                         "--flag",
                                         "orvantelix",
                                         ""};
  EXPECT_EQ(deep_link_urls(args, kSchemes),
            (std::vector<std::string>{"orvantelix://app/open?next=/trade", "ORVANTELIX://app/open", "orvantelix:app"}));
}

TEST(DeepLinks, LaunchURLsAreAnsweredOnceThenNothing) {
  Events events;
  testing::RecordedCommands registry;
  DeepLinkService service(kSchemes, {"/opt/orvantelix", "--x", "orvantelix://app/open?next=/trade", "orvantelix://b"},
                          events, nullptr);
  service.register_commands(registry);
  EXPECT_EQ(call(registry, "plugin:deep-link|get_current"),
            json({"orvantelix://app/open?next=/trade", "orvantelix://b"}));
  // The first answer used the URLs up; from then on it is null, not an empty list.
  EXPECT_EQ(call(registry, "plugin:deep-link|get_current"), json());
  EXPECT_EQ(call(registry, "plugin:deep-link|get_current"), json());

  // A start without any, and the program's own path, give nothing from the start.
  DeepLinkService plain(kSchemes, {"orvantelix:/odd/program/path"}, events, nullptr);
  // By its scheme this path would pass as a URL, so nullopt shows that the first argument is
  // skipped for its position, not its form.
  EXPECT_EQ(plain.take_current(), std::nullopt);
  // URLs from the launch itself are only handed out on request, never raised as events.
  EXPECT_TRUE(events.sent.empty());
}

TEST(DeepLinks, ALaterLaunchRaisesOneEventWithItsURLs) {
  Events events;
  DeepLinkService service(kSchemes, {"/opt/orvantelix"}, events, nullptr);
  // Two URLs in one launch make one event carrying both, with the other argument left out.
  service.handle_cli({"/opt/orvantelix", "orvantelix://app/open?next=/trade", "x", "orvantelix://app/open"});
  service.handle_cli({"/opt/orvantelix", "--nothing-here"});
  // Even a list without a program path is accepted and raises nothing.
  service.handle_cli({});
  // Stops the test here if the count is wrong, since the next lines index the first event.
  ASSERT_EQ(events.sent.size(), 1u);
  EXPECT_EQ(events.sent[0].first, "deep-link://new-url");
  EXPECT_EQ(events.sent[0].second, json({"orvantelix://app/open?next=/trade", "orvantelix://app/open"}));
  // Nor do later launches change what the launch itself reported.
  EXPECT_EQ(service.take_current(), std::nullopt);
}

TEST(DeepLinks, RegistrationRegistersEveryConfiguredScheme) {
  Events events;
  std::vector<std::string> asked;
  DeepLinkService service({"orvantelix", "other"}, {}, events,
                          [&](const std::vector<std::string>& schemes) -> Result<void> {
                            // Assigned, not appended: the check below holds only if both schemes
                            // come in a single call.
                            asked = schemes;
                            return Err{"no desktop"};
                          });
  auto registered = service.register_all();
  EXPECT_EQ(asked, (std::vector<std::string>{"orvantelix", "other"}));
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error(), "no desktop");
  // Without a registration function the result is an error; the empty function is not called.
  EXPECT_FALSE(DeepLinkService(kSchemes, {}, events, nullptr).register_all());
}

TEST(DeepLinks, TheLogWritesTheArgumentsAsAQuotedList) {
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_list({"/opt/orvantelix", "orvantelix://app/open?next=/trade"}),
            R"(["/opt/orvantelix", "orvantelix://app/open?next=/trade"])");
  // Quotes, backslashes, tabs and line breaks are escaped, so the list stays on one log line,
  // while letters outside ASCII are written as they are.
  EXPECT_EQ(debug_list({"say \"hi\"\\", "tab\tnew\nline", "ünï"}), R"(["say \"hi\"\\", "tab\tnew\nline", "ünï"])");
}

}  // namespace
}  // namespace orv::shell
