// The one reader of command arguments and the typed command registration built on it.
#include "native/base/command_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/base/commands.h"
#include "support/fake_registry.h"

namespace orv::base {
namespace {

using nlohmann::json;

// The tables compare whole messages, so readers in those tests must be built with the command name
// "cmd".
const std::string P = "invalid arguments for command cmd: ";

// The word "value" keeps a successful reading from being mistaken for an error text, and the JSON
// form shows the type: the string "3" and the number 3 come out differently.
std::string outcome(const Result<json>& r) { return r ? "value " + r.value().dump() : r.error(); }

// Brings a result of any type down to one text, so that readers of different types fit in one
// table. An empty optional is shown as null. The choice is made at compile time because a plain
// value such as a bool could not be dereferenced.
template <class T>
std::string shown(const Result<T>& r) {
  if (!r) return r.error();
  if constexpr (IsOptionalArgument<T>::value)
    return outcome(r.value() ? json(*r.value()) : json(nullptr));
  else
    return outcome(json(r.value()));
}

// Reads the key "k" of the arguments with one form of the reader.
using Reader = std::function<std::string(const CommandArgs&)>;
// Fixes the type here and hides it behind a common function type; from then on a form is known
// only by its name.
template <class T>
Reader typed() {
  return [](const CommandArgs& a) { return shown(a.read<T>("k")); };
}

struct Reading {
  std::string form;
  Reader read;
};

// Covers both ways to read: by type through read, and through the named methods, which take a
// limit or a default. The list is static because reader() hands out references into it.
const std::vector<Reading>& readings() {
  static const std::vector<Reading> forms = {
      {"string", typed<std::string>()},
      {"bool", typed<bool>()},
      {"u16", typed<std::uint16_t>()},
      {"u32", typed<std::uint32_t>()},
      {"u64", typed<std::uint64_t>()},
      {"json", typed<json>()},
      {"optional string", typed<std::optional<std::string>>()},
      {"optional u16", typed<std::optional<std::uint16_t>>()},
      {"text", [](const CommandArgs& a) { return shown(a.text("k")); }},
      {"optional text", [](const CommandArgs& a) { return shown(a.optional_text("k")); }},
      {"number to 1000", [](const CommandArgs& a) { return shown(a.unsigned_number("k", 1000)); }},
      {"optional number to 1000", [](const CommandArgs& a) { return shown(a.optional_unsigned_number("k", 1000)); }},
      {"flag or true", [](const CommandArgs& a) { return shown(a.flag("k", true)); }},
  };
  return forms;
}

const Reader& reader(const std::string& form) {
  for (const auto& r : readings())
    if (r.form == form) return r.read;
  // A misspelt form name in a case fails the test instead of skipping the case.
  throw std::invalid_argument("no reader " + form);
}

TEST(CommandArgs, EveryTypeAgainstEveryKindOfValue) {
  // An empty optional, not a null JSON: a key that is not there and a key that holds null must
  // stay two separate cases.
  const std::optional<json> absent;
  struct Case {
    std::string form;
    std::optional<json> value;  // the value of "k"; nothing: the key is absent
    std::string answer;
  };
  // Cases for the forms that are not numbers. Null counts as missing even for the json form, which
  // takes any other kind of value. Nothing is converted on the way: neither "true" nor 1 is a
  // boolean. The default of a flag replaces an absent or null key only, never a value of the wrong
  // type.
  std::vector<Case> cases = {
      {"string", absent, P + "missing required key k"},
      {"string", json(nullptr), P + "missing required key k"},
      {"string", json(5), P + "key k: expected a string, got a number"},
      {"string", json(-1), P + "key k: expected a string, got a negative number"},
      {"string", json(2.0), P + "key k: expected a string, got a floating-point number"},
      {"string", json(2.5), P + "key k: expected a string, got a fractional number"},
      {"string", json::object({{"token", "s3cr3t"}}), P + "key k: expected a string, got an object"},
      {"string", json(""), R"(value "")"},
      {"string", json("x"), R"(value "x")"},

      {"bool", absent, P + "missing required key k"},
      {"bool", json(nullptr), P + "missing required key k"},
      {"bool", json("true"), P + "key k: expected a boolean, got a string"},
      {"bool", json(-1), P + "key k: expected a boolean, got a negative number"},
      {"bool", json(2.0), P + "key k: expected a boolean, got a floating-point number"},
      {"bool", json(2.5), P + "key k: expected a boolean, got a fractional number"},
      {"bool", json::array({true}), P + "key k: expected a boolean, got an array"},
      {"bool", json(false), "value false"},

      {"json", absent, P + "missing required key k"},
      {"json", json(nullptr), P + "missing required key k"},
      {"json", json(-1), "value -1"},
      {"json", json(2.5), "value 2.5"},
      {"json", json::array({1, "a"}), R"(value [1,"a"])"},

      {"optional string", absent, "value null"},
      {"optional string", json(nullptr), "value null"},
      {"optional string", json(5), P + "key k: expected a string, got a number"},
      {"optional string", json(2.0), P + "key k: expected a string, got a floating-point number"},
      {"optional string", json("bash"), R"(value "bash")"},

      {"text", absent, P + "missing required key k"},
      {"text", json(1), P + "key k: expected a string, got a number"},
      {"text", json("x"), R"(value "x")"},
      {"optional text", absent, "value null"},
      {"optional text", json(nullptr), "value null"},
      {"optional text", json(false), P + "key k: expected a string, got a boolean"},
      {"optional text", json("x"), R"(value "x")"},

      {"flag or true", absent, "value true"},
      {"flag or true", json(nullptr), "value true"},
      {"flag or true", json(1), P + "key k: expected a boolean, got a number"},
      {"flag or true", json(2.0), P + "key k: expected a boolean, got a floating-point number"},
      {"flag or true", json("false"), P + "key k: expected a boolean, got a string"},
      {"flag or true", json(false), "value false"},
  };
  // Every number form: whole and not negative, within its range.
  struct NumberForm {
    std::string form;
    std::string what;
    json beyond;   // the smallest value out of range
    json largest;  // the largest value in range
    bool optional;
  };
  // Each form is tried at both sides of its upper bound: 65535 must be read and 65536 refused,
  // where a reader that merely cut to 16 bits would return 0. The two 64-bit bounds are parsed
  // from text, since 18446744073709551616 fits no 64-bit integer.
  for (const auto& n : {
           NumberForm{"u16", "an unsigned 16-bit integer", 65536, 65535, false},
           NumberForm{"u32", "an unsigned 32-bit integer", 4294967296, 4294967295u, false},
           // Beyond the 64-bit range JSON has only floating-point numbers.
           NumberForm{"u64", "an unsigned 64-bit integer", json::parse("18446744073709551616"),
                      json::parse("18446744073709551615"), false},
           NumberForm{"optional u16", "an unsigned 16-bit integer", 65536, 65535, true},
           NumberForm{"number to 1000", "a whole number from 0 to 1000", 1001, 1000, false},
           NumberForm{"optional number to 1000", "a whole number from 0 to 1000", 1001, 1000, true},
       }) {
    // For u16 and the string "3" the full answer is the prefix and then: key k: expected an
    // unsigned 16-bit integer, got a string.
    const std::string refused = P + "key k: expected " + n.what + ", got ";
    const std::string none = n.optional ? "value null" : P + "missing required key k";
    // The first number past the 64-bit range arrives as a floating-point value and is refused for
    // that kind; for the other forms the value past the bound is still an integer and is refused
    // for its range.
    const bool floats = n.beyond.is_number_float();
    // Eleven cases for each of the six forms. The sign is reported before the fraction, so -1.5 is
    // "a negative number" while 2.5 is "a fractional number". A whole 2.0 is refused as well,
    // because the kind of number counts and not only its value. Zero is the lower bound and must
    // be read.
    cases.insert(cases.end(),
                 {
                     {n.form, absent, none},
                     {n.form, json(nullptr), none},
                     {n.form, json("3"), refused + "a string"},
                     {n.form, json(true), refused + "a boolean"},
                     {n.form, json(-1), refused + "a negative number"},
                     {n.form, json(-1.5), refused + "a negative number"},
                     {n.form, json(2.0), refused + "a floating-point number"},
                     {n.form, json(2.5), refused + "a fractional number"},
                     {n.form, n.beyond, refused + (floats ? "a floating-point number" : "a number out of range")},
                     {n.form, json(0), "value 0"},
                     {n.form, n.largest, "value " + n.largest.dump()},
                 });
  }
  for (const auto& c : cases) {
    // The unrelated key keeps the arguments a non-empty object when "k" is absent, so that case
    // tests a missing key and not missing arguments.
    json args = {{"other", 1}};
    if (c.value) args["k"] = *c.value;
    EXPECT_EQ(reader(c.form)(CommandArgs(args, "cmd")), c.answer) << c.form << " " << args.dump();
  }
}

TEST(CommandArgs, ArgumentsThatAreNotAnObjectAreRefusedByEveryForm) {
  for (const auto& [args, kind] :
       {std::pair{json::array({1}), "an array"}, std::pair{json("k"), "a string"},
        std::pair{json(2.0), "a floating-point number"}, std::pair{json(true), "a boolean"}}) {
    const CommandArgs a(args, "cmd");
    // The message names no key, because the fault lies in the arguments as a whole.
    const std::string refusal = P + "expected an object of arguments, got " + kind;
    EXPECT_EQ(a.check_object().error(), refusal);
    // Optional forms and the flag must refuse too: arguments of the wrong shape may not pass for
    // absent ones and be answered with null or a default.
    for (const auto& r : readings()) EXPECT_EQ(r.read(a), refusal) << r.form << " " << args.dump();
  }
  // No arguments at all are an empty object.
  const json none;
  // A default-built JSON is null. It gives each kind of form its answer for an absent key: an
  // error, none, or the default.
  const CommandArgs a(none, "cmd");
  EXPECT_TRUE(a.check_object());
  EXPECT_EQ(reader("string")(a), P + "missing required key k");
  EXPECT_EQ(reader("optional string")(a), "value null");
  EXPECT_EQ(reader("flag or true")(a), "value true");
}

TEST(CommandArgs, KindsNameTheValueWithoutRepeatingIt) {
  // The pairs fix the order of the tests: -2.0 is negative before it is floating-point, and 2.0
  // and 0.0 have no fraction to report. 7 and 7u are stored as different integer types but must
  // get the same name.
  for (const auto& [value, kind] :
       {std::pair{json(nullptr), "null"}, std::pair{json(true), "a boolean"}, std::pair{json("s3cr3t"), "a string"},
        std::pair{json::array(), "an array"}, std::pair{json::object(), "an object"}, std::pair{json(7), "a number"},
        std::pair{json(7u), "a number"}, std::pair{json(0.0), "a floating-point number"},
        std::pair{json(2.0), "a floating-point number"}, std::pair{json(2.5), "a fractional number"},
        std::pair{json(-1), "a negative number"}, std::pair{json(-2.0), "a negative number"}}) {
    EXPECT_EQ(json_kind(value), kind) << value.dump();
  }
}

// A type of its own reads itself, absent and null being none for its optional form.
struct Even {
  std::uint64_t value = 0;
  // The number is read by the ordinary reader first, so errors for a missing or mistyped key come
  // back unchanged and only the test for evenness is added. For 3 the remainder is 1, and the
  // error is built from the arguments so that it carries the command and the key.
  static Result<Even> read_argument(const CommandArgs& args, std::string_view key) {
    auto n = args.read<std::uint64_t>(key);
    if (!n) return Err{n.error()};
    if (*n % 2 != 0) return args.error(key, "expected an even number");
    return Even{*n};
  }
};

TEST(CommandArgs, TypesOfTheirOwnReadThemselves) {
  // The "2" under text is a string on purpose: text that looks like a number must not be
  // converted.
  const json args = {{"two", 2}, {"three", 3}, {"text", "2"}};
  const CommandArgs a(args, "cmd");
  EXPECT_EQ(a.read<Even>("two")->value, 2u);
  EXPECT_EQ(a.read<Even>("three").error(), P + "key three: expected an even number");
  EXPECT_EQ(a.read<Even>("text").error(), P + "key text: expected an unsigned 64-bit integer, got a string");
  EXPECT_EQ(a.read<Even>("absent").error(), P + "missing required key absent");
  // The same absent key is an error for Even but none for its optional form, though Even has no
  // code of its own for that.
  EXPECT_EQ(*a.read<std::optional<Even>>("absent"), std::nullopt);
  EXPECT_EQ(a.read<std::optional<Even>>("two")->value().value, 2u);
  // The caller supplies only what was expected; the kind that was found is worked out from the
  // value under the key.
  EXPECT_EQ(a.mistyped("text", "a list").text, P + "key text: expected a list, got a string");
}

TEST(CommandArgs, ErrorsNameTheCommandAndTheKey) {
  // Apart from port, each key fails for a reason of its own: sign, fraction, type, null, and 70000
  // being above the limit of 65535. "absent" is left out of the object.
  json args = {{"port", 8000}, {"neg", -1}, {"frac", 1.5}, {"text", "x"}, {"nothing", nullptr}, {"big", 70000}};
  CommandArgs a(args, "diagnose_backend_http");
  EXPECT_EQ(*a.unsigned_number("port", 65535), 8000u);
  for (std::string_view key : {"neg", "frac", "text", "big", "nothing", "absent"}) {
    auto r = a.unsigned_number(key, 65535);
    ASSERT_FALSE(r.ok()) << key;
    EXPECT_TRUE(r.error().starts_with("invalid arguments for command diagnose_backend_http: ")) << r.error();
    // Holds for both wordings: "key neg: expected" for a bad value and "missing required key
    // absent" for one that is not there.
    EXPECT_NE(r.error().find("key " + std::string(key)), std::string::npos) << r.error();
  }
  EXPECT_EQ(a.text("port").error(),
            "invalid arguments for command diagnose_backend_http: key port: expected a string, got a number");
  // The upper bound in the text is the limit passed to the call, so the message follows the
  // caller's range and not the width of a type.
  EXPECT_EQ(a.unsigned_number("big", 65535).error(),
            "invalid arguments for command diagnose_backend_http: key big: expected a whole number from 0 to 65535, "
            "got a number out of range");
  // The star opens the result, not the optional: reading null succeeds and yields none.
  EXPECT_EQ(*a.optional_text("nothing"), std::nullopt);
  EXPECT_EQ(*a.flag("absent", true), true);
  // The default true does not cover for a string; a wrong type stays an error.
  EXPECT_FALSE(a.flag("text", true).ok());
}

// Typed registration: the reader converts the arguments, key by key in the declared order, before the command runs.

std::string error_of(const Result<json>& r) { return outcome(r); }

TEST(CommandArgs, ConvertsStrictlyBeforeTheCommandRuns) {
  testing::FakeRegistry router;
  // Counts how often the command body is entered, which shows that a refused call never gets that
  // far.
  int runs = 0;
  // Types and key names are matched by position: id takes 64 bits, rows and cols 16 each. The body
  // receives them in the same order.
  add_command<std::uint64_t, std::uint16_t, std::uint16_t>(
      router, "ide_terminal_resize", {"id", "rows", "cols"},
      [&runs](std::uint64_t id, std::uint16_t rows, std::uint16_t cols) -> Result<json> {
        ++runs;
        return json::array({id, rows, cols});
      });

  const std::string prefix = "invalid arguments for command ide_terminal_resize: ";
  struct Case {
    json args;
    std::string answer;
  };
  // In the last case rows is negative and cols is floating-point, and only rows is reported, as it
  // is declared first. An empty object likewise names id alone. The array holds three fitting
  // numbers but is refused, since arguments are never taken by position.
  for (const auto& c : {
           Case{{{"id", 7}, {"rows", 70000}, {"cols", 80}},
                prefix + "key rows: expected an unsigned 16-bit integer, got a number out of range"},
           Case{{{"id", -1}, {"rows", 24}, {"cols", 80}},
                prefix + "key id: expected an unsigned 64-bit integer, got a negative number"},
           Case{{{"id", 1.5}, {"rows", 24}, {"cols", 80}},
                prefix + "key id: expected an unsigned 64-bit integer, got a fractional number"},
           Case{{{"id", "3"}, {"rows", 24}, {"cols", 80}},
                prefix + "key id: expected an unsigned 64-bit integer, got a string"},
           Case{{{"id", 7}, {"rows", 24}}, prefix + "missing required key cols"},
           Case{{{"id", nullptr}, {"rows", 24}, {"cols", 80}}, prefix + "missing required key id"},
           Case{json::object(), prefix + "missing required key id"},
           Case{nullptr, prefix + "missing required key id"},
           Case{json::array({7, 24, 80}), prefix + "expected an object of arguments, got an array"},
           Case{{{"id", 7}, {"rows", -3}, {"cols", 1e3}},
                prefix + "key rows: expected an unsigned 16-bit integer, got a negative number"},
       }) {
    EXPECT_EQ(error_of(router.call("ide_terminal_resize", c.args)), c.answer) << c.args.dump();
  }
  // Checked after the whole loop: not one of the refused calls may have run the command.
  EXPECT_EQ(runs, 0);

  // One call at the edges of the ranges: the largest id, the largest rows and zero cols all arrive
  // unchanged. The key "extra" is not declared and is ignored, not refused.
  EXPECT_EQ(error_of(router.call("ide_terminal_resize",
                                 json::parse(R"({"id":18446744073709551615,"rows":65535,"cols":0,"extra":true})"))),
            "value [18446744073709551615,65535,0]");
  EXPECT_EQ(runs, 1);
}

TEST(CommandArgs, AbsentAndNullBothMeanNoneForOptionalArguments) {
  testing::FakeRegistry router;
  // The body shows an empty optional as null, so the answers below tell which of the two arguments
  // arrived.
  add_command<std::optional<std::string>, std::optional<std::string>>(
      router, "ide_terminal_spawn", {"cwd", "shellId"},
      [](std::optional<std::string> cwd, std::optional<std::string> shell) -> Result<json> {
        return json::array({cwd ? json(*cwd) : json(nullptr), shell ? json(*shell) : json(nullptr)});
      });
  EXPECT_EQ(error_of(router.call("ide_terminal_spawn", json::object())), "value [null,null]");
  // Null in place of the whole object works like an object without keys.
  EXPECT_EQ(error_of(router.call("ide_terminal_spawn", nullptr)), "value [null,null]");
  EXPECT_EQ(error_of(router.call("ide_terminal_spawn", {{"cwd", nullptr}, {"shellId", "bash"}})),
            R"(value [null,"bash"])");
  // Optional covers absence only; a number where a string belongs is still refused.
  EXPECT_EQ(error_of(router.call("ide_terminal_spawn", {{"cwd", 5}})),
            "invalid arguments for command ide_terminal_spawn: key cwd: expected a string, got a number");
}

TEST(CommandArgs, ErrorsNameTheKindButNeverEchoTheValue) {
  testing::FakeRegistry router;
  add_command<std::string, std::string>(router, "protected_store_set", {"name", "value"},
                                        [](std::string, std::string) -> Result<json> { return json(nullptr); });
  // The name is a fitting string, so reading goes on to the value, which is an object with a
  // secret inside.
  auto r = router.call("protected_store_set", {{"name", "session_token"}, {"value", {{"token", "s3cr3t"}}}});
  ASSERT_FALSE(r);
  // The whole message is compared, so a piece of the value anywhere in it would fail the test.
  EXPECT_EQ(r.error(),
            "invalid arguments for command protected_store_set: key value: expected a string, got an object");
}

TEST(CommandArgs, CommandsWithoutArgumentsTakeAnyValue) {
  testing::FakeRegistry router;
  add_command<>(router, "get_backend_port", {}, []() -> Result<json> { return json(41234); });
  // With no keys declared nothing is read, so not even the check for an object applies: an array
  // or a string is accepted here, though commands with arguments refuse it.
  for (const json& args : {json(), json::object(), json::array({1}), json("x")})
    EXPECT_EQ(error_of(router.call("get_backend_port", args)), "value 41234") << args.dump();
}

TEST(CommandArgs, ReplyCommandsGetTheArgumentsTheCallerAndTheReply) {
  testing::FakeRegistry router;
  // Keeps the pending replies, so that the test decides when the command answers.
  std::vector<CommandReply> held;
  add_reply_command<std::string, std::optional<std::uint32_t>>(
      router, "plugin:event|listen", {"event", "handler"},
      [&held](std::string event, std::optional<std::uint32_t> handler, const CallerIdentity& caller,
              CommandReply reply) {
        // The answer is put together now and stored in the closure, because the caller is only
        // passed by reference and may be gone when the reply is sent. The closure ignores the
        // result it is called with.
        held.push_back([reply, answer = json::array({event, handler ? json(*handler) : json(), caller.window_label})](
                           Result<json>) { reply(answer); });
      });

  // A conversion failure answers at once and does not reach the command.
  EXPECT_EQ(error_of(router.call("plugin:event|listen", {{"event", "e"}, {"handler", 2.0}})),
            "invalid arguments for command plugin:event|listen: key handler: expected an unsigned 32-bit integer, got "
            "a floating-point number");
  // Nothing was stored, so the error above came from the conversion and not from the command.
  EXPECT_TRUE(held.empty());

  // Empty until the reply arrives, which lets the test tell "not answered yet" from any answer.
  std::optional<Result<json>> answer;
  router.send("plugin:event|listen", {{"event", "e"}, {"handler", 7}},
              [&](Result<json> r) { answer.emplace(std::move(r)); });
  EXPECT_FALSE(answer.has_value());  // the command answers later
  // Stops the test if nothing was stored; the next line would otherwise index an empty vector.
  ASSERT_EQ(held.size(), 1u);
  held[0](json());
  ASSERT_TRUE(answer.has_value());
  // "main" is in neither argument: it is the window label of the caller, which shows that the
  // caller reached the command along with the converted values.
  EXPECT_EQ(error_of(*answer), R"(value ["e",7,"main"])");
}

}  // namespace
}  // namespace orv::base
