/*
 * Covers both directions of the text exchanged between a page and the program: parsing a call into
 * key and arguments, and writing the reply. A call is one JSON object, optionally followed by a
 * line break and one long argument sent as plain text. The remaining tests cover script_json,
 * which turns a value into text fit to stand inside a script, and compare it with the JSON
 * library's own output.
 */
#include "native/platform/bridge_protocol.h"

#include <gtest/gtest.h>

#include "native/base/script_text.h"

namespace orv::platform {
namespace {

using namespace base;

using nlohmann::json;

TEST(BridgeProtocol, ParsesCallsAndRefusesMalformedOnes) {
  auto call = parse_bridge_call(R"({"id":3,"key":"get_backend_port"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->key, "get_backend_port");
  // Missing arguments become an empty object, so a handler can look up names without checking for
  // null.
  EXPECT_EQ(call->args, json::object());
  call = parse_bridge_call(R"({"id":4,"key":"ide_terminal_write","args":{"id":1,"dataB64":"aA=="}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->args["dataB64"], "aA==");

  for (const char* bad : {"", "nonsense", "[]", R"({"id":1})", R"({"key":5})"})
    EXPECT_EQ(parse_bridge_call(bad).error(), "invalid bridge message") << bad;
  // Once the key is readable, the error names the command instead of giving the general message.
  EXPECT_EQ(parse_bridge_call(R"({"key":"k","args":[1]})").error(),
            "invalid arguments for command k: expected an object of arguments, got an array");
}

TEST(BridgeProtocol, TakesALongTextArgumentFromAfterTheFirstLineBreakAsItIs) {
  // Holds quotes, a backslash, further line breaks and a line that looks like a call. None of it
  // may be parsed or unescaped: only the first line break separates.
  const std::string text = "line \"one\"\\\nline two\n\n{\"id\":9,\"key\":\"x\"}\n\xC3\xA9";
  auto call = parse_bridge_call(R"({"id":5,"key":"plugin:fs|write_text_file","args":{"path":"a.json"},)"
                                R"("raw":"contents"})"
                                "\n" +
                                text);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->key, "plugin:fs|write_text_file");
  EXPECT_EQ(call->args, (json{{"path", "a.json"}, {"contents", text}}));
  // A line break with nothing after it gives an empty argument, not a missing one.
  call = parse_bridge_call(R"({"id":6,"key":"k","raw":"text"})"
                           "\n");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->args, (json{{"text", ""}}));

  // In order: text follows but "raw" is absent, "raw" is not a string, "raw" names an argument
  // already given, the object itself is split by the first line break, and nothing stands before
  // that break.
  for (const char* bad : {R"({"id":1,"key":"k","args":{}})"
                          "\nrest",
                          R"({"id":1,"key":"k","raw":7})"
                          "\nrest",
                          R"({"id":1,"key":"k","args":{"t":1},"raw":"t"})"
                          "\nrest",
                          "{\"id\":1,\n\"key\":\"k\"}", "\n{\"id\":1,\"key\":\"k\"}"})
    EXPECT_EQ(parse_bridge_call(bad).error(), "invalid bridge message") << bad;
  EXPECT_EQ(parse_bridge_call(R"({"id":1,"key":"k","args":[1],"raw":"t"})"
                              "\nrest")
                .error(),
            "invalid arguments for command k: expected an object of arguments, got an array");
}

TEST(BridgeProtocol, RepliesCarryTheValueOrTheErrorTextUnchanged) {
  EXPECT_EQ(bridge_reply_text(json(8123)), R"({"ok":true,"value":8123})");
  EXPECT_EQ(bridge_reply_text(json()), R"({"ok":true,"value":null})");
  EXPECT_EQ(json::parse(bridge_reply_text(Err{"protect secret: \"x\"\n"})),
            (json{{"ok", false}, {"error", "protect secret: \"x\"\n"}}));
  // The byte FF never occurs in UTF-8, so the value cannot be written as JSON and the reply turns
  // into an error.
  EXPECT_EQ(json::parse(bridge_reply_text(json(std::string("\xFF"))))["ok"], false);
}

TEST(ScriptJson, EscapesLineSeparatorsAndRefusesBrokenText) {
  // Both separators are valid inside JSON strings, but older JavaScript engines end a line there,
  // which would break a string literal.
  EXPECT_EQ(script_json(json("a\u2028b\u2029c")).value(), R"("a\u2028b\u2029c")");
  EXPECT_EQ(script_json(json{{"k", "\"\\\n"}}).value(), R"({"k":"\"\\\n"})");
  EXPECT_EQ(script_json(json("\xF0\x9F\x98\x80")).value(), "\"\xF0\x9F\x98\x80\"");
  // C3 opens a two-byte character that never finishes. The same fault is also found deep inside a
  // value and in a key.
  EXPECT_FALSE(script_json(json(std::string("\xC3"))));
  EXPECT_FALSE(script_json(json{{"ok", {1, "x"}}, {"bad", {{"k", std::string("\xC3")}}}}));
  EXPECT_FALSE(script_json(json{{std::string("\xC3"), 1}}));
}

// Long plain texts are looked at eight bytes at a time: every ASCII byte, at every place of a text that fills
// two such words and a tail, is written as JSON writes it.
TEST(ScriptJson, EveryAsciiByteAnywhereInALongTextIsWrittenAsJsonWritesIt) {
  for (int byte = 0; byte < 0x80; ++byte) {
    // Places 0 to 7 and 8 to 15 fall into the two words, 16 to 18 into the tail.
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = static_cast<char>(byte);
      EXPECT_EQ(script_json(json(text)).value(), json(text).dump()) << "byte " << byte << " at " << at;
    }
  }
}

TEST(ScriptJson, WritesWhatJsonWritesWhereNoLineSeparatorIsInside) {
  // The large integer is the highest unsigned 64-bit value, which would change if it passed
  // through a signed or floating-point number.
  const json cases[] = {
      json(nullptr),
      json(true),
      json(-12.5),
      json(18446744073709551615ULL),
      json(""),
      json("aGk/+="),
      json("tab\tquote\"backslash\\del\x7f"),
      json("\xC3\xA9t\xC3\xA9"),
      json::object(),
      json::array(),
      json{{"id", 7}, {"dataB64", "aGk="}},
      json{{"nested", {{"list", {1, "two", nullptr, json::object(), json::array()}}}}, {"\xC3\xA9", "key"}},
  };
  for (const json& value : cases) EXPECT_EQ(script_json(value).value(), value.dump()) << value.dump();
}

}  // namespace
}  // namespace orv::platform
