/*
 * Answers the window and webview commands that pages send over the command registry. Most of them
 * look a window up by label, act on it and reply once, some only after the window manager or the
 * browser engine has finished. Creating a window goes further: the raw JSON is checked and turned
 * into a WindowSpec, a data folder is prepared, the window is made, and for sign-in windows the
 * folder's removal is arranged. Failures of creation are sent as an event as well as a reply.
 */
#include "native/shell/window_commands.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "native/base/commands.h"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;
using base::CallerIdentity;
using base::CommandReply;
using nlohmann::json;

const std::string kCreate = "plugin:webview|create_webview_window";
// How long maximize and restore wait for the window manager to carry them out before answering.
constexpr std::chrono::milliseconds kStateLimit{1500};
// The error text in size_arg spells this number out; the two must change together.
constexpr double kMaxSize = 100000;

bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  for (char c : label) {
    // Plain ASCII ranges instead of isalnum, so the locale has no say and bytes above 0x7f are
    // refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '/' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// An absolute http or https address without blanks or control characters.
bool web_address(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  // The cast matters where char is signed: bytes of 0x80 and above would otherwise be negative and
  // count as blanks.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

// Sizes are fractional numbers, unlike every other number a command takes.
Result<std::optional<double>> size_arg(const base::CommandArgs& args, std::string_view key, double least) {
  const json* v = args.value(key);
  // No value is not an error; the caller then keeps the default of the WindowSpec.
  if (v == nullptr) return std::optional<double>{};
  const std::string expected = "a number from " + std::to_string(static_cast<int>(least)) + " to 100000";
  if (!v->is_number()) return args.mistyped(key, expected);
  const double d = v->get<double>();
  // The lower bound differs by key: 0.5 is refused for "width" (least 1) but accepted for
  // "minWidth" (least 0).
  if (!std::isfinite(d) || d < least || d > kMaxSize)
    return args.error(key, "expected " + expected + ", got a number out of range");
  return std::optional<double>{d};
}

// A relative folder that stays inside the folder it is joined to.
Result<std::optional<fs::path>> data_directory_arg(const base::CommandArgs& args) {
  auto text = args.optional_text("dataDirectory");
  if (!text) return Err{text.error()};
  // The outer result tells whether the argument could be read, the inner optional whether it was
  // given.
  if (!*text) return std::optional<fs::path>{};
  const std::string& dir = **text;
  const std::string expected = "expected a relative folder path without \".\" or \"..\" parts";
  // A leading slash would make the path absolute, and joining an absolute path to the data root
  // would replace the root.
  if (dir.empty() || dir.size() > 1024 || dir.front() == '/') return args.error("dataDirectory", expected);
  fs::path path;
  std::size_t start = 0;
  // The `<=` gives a trailing slash one more, empty part. "a/b" yields "a" and "b", then start is
  // 4 and the loop ends; "a/" yields "a" and then "", which is refused like the empty middle of
  // "a//b".
  while (start <= dir.size()) {
    const auto end = std::min(dir.find('/', start), dir.size());
    const std::string part = dir.substr(start, end - start);
    // The length 2 is needed because a plain literal would end at the NUL. A backslash is a
    // separator on some platforms, and a NUL would cut the path short in system calls.
    if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string("\\\0", 2)) != std::string::npos)
      return args.error("dataDirectory", expected);
    path /= part;
    start = end + 1;
  }
  return std::optional<fs::path>{path};
}

// Turns the 16 numbers into 32 lower-case hex digits, which can be used in a folder name: a list
// starting 0, 255 gives a text starting "00ff".
Result<std::optional<std::string>> data_store_arg(const base::CommandArgs& args) {
  const std::string key = "dataStoreIdentifier";
  const json* v = args.value(key);
  if (v == nullptr) return std::optional<std::string>{};
  const std::string expected = "a list of 16 numbers from 0 to 255";
  if (!v->is_array()) return args.mistyped(key, expected);
  if (v->size() != 16) return args.error(key, "expected " + expected);
  std::string hex;
  for (const auto& byte : *v) {
    // An unsigned number too large for int64 turns negative in the conversion and so fails the
    // test against 0.
    if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255)
      return args.error(key, "expected " + expected);
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(byte.get<std::int64_t>()));
    hex += two;
  }
  return std::optional<std::string>{hex};
}

bool is_oauth_window(std::string_view label) {
  // The bare prefix does not count; at least one character must follow it.
  return label.starts_with(kOAuthWindowLabelPrefix) && label.size() > kOAuthWindowLabelPrefix.size();
}

// Removes a sign-in window's data folder; a failure is logged, never raised (the next start tries again).
void remove_window_data(const fs::path& dir, base::LineLog* log) {
  std::error_code ec;
  // A folder that is already gone is not an error, so removing twice is harmless.
  fs::remove_all(dir, ec);
  if (ec && log != nullptr) log->line("remove browsing data " + dir.string() + ": " + ec.message());
}

using WindowAction = std::function<void(platform::Window&, CommandReply)>;

// A window command acts on the window named by `label`, else on the caller's own.
void add_window_command(base::CommandRegistry& registry, platform::WindowManager& windows, const std::string& name,
                        WindowAction action) {
  // The handler keeps a reference to `windows`, which must outlive the registry. The window itself
  // is looked up at each call, and the action takes over the duty to reply.
  base::add_reply_command<std::optional<std::string>>(
      registry, "plugin:window|" + name, {"label"},
      [&windows, action = std::move(action)](const std::optional<std::string>& named, const CallerIdentity& caller,
                                             CommandReply reply) {
        const std::string label = named.value_or(caller.window_label);
        platform::Window* window = windows.window(label);
        if (window == nullptr) return reply(Err{"window not found: " + label});
        action(*window, std::move(reply));
      });
}

// Maximizes or restores, and answers once the window has taken that state (or the wait is over), so that
// is_maximized asked right after tells the new state.
void set_maximized(platform::WindowManager& windows, platform::Window& window, bool maximized, CommandReply reply) {
  auto done = maximized ? window.maximize() : window.unmaximize();
  if (!done) return reply(Err{done.error()});
  // The label is copied because the window may be closed during the wait; the check below looks it
  // up afresh each time instead of keeping the reference.
  const std::string label = window.label();
  windows.when_window_state(
      label,
      [&windows, label, maximized] {
        platform::Window* w = windows.window(label);
        // A window that has gone ends the wait too, as it can no longer change state.
        return w == nullptr || w->is_maximized() == maximized;
      },
      kStateLimit, [reply = std::move(reply)] { reply(json()); });
}

}  // namespace

// The text constant is put into the markup as it stands, so it must not hold characters that HTML
// would read as markup.
std::string sign_in_error_page() {
  return std::string(R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Orvantelix</title></head>
<body style="margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#0f172a;
color:rgba(248,248,248,.95);font:14px/1.5 'IBM Plex Sans',system-ui,sans-serif">
<p id="orv-sign-in-unreachable" style="max-width:440px;padding:24px;text-align:center;border-radius:12px;
background:rgba(226,232,240,.05);border:1px solid rgba(255,255,255,.08)">)html") +
         std::string(kSignInUnreachableText) + "</p></body></html>";
}

// Checks the arguments in a fixed order and returns the first error. It creates nothing, neither
// folder nor window, so a refused request leaves no trace on disk.
Result<platform::WindowSpec> webview_window_spec(const json& raw, const std::optional<fs::path>& data_root) {
  const base::CommandArgs args(raw, kCreate);
  auto label = args.text("label");
  if (!label) return Err{label.error()};
  if (!valid_label(*label)) return args.error("label", "expected letters, digits and - _ / : (at most 128)");
  auto url = args.text("url");
  if (!url) return Err{url.error()};
  if (!web_address(*url)) return args.error("url", "expected an http or https address");
  auto title = args.optional_text("title");
  if (!title) return Err{title.error()};

  platform::WindowSpec spec;
  spec.label = *label;
  spec.url = *url;
  spec.title = title->value_or("");
  spec.bridge = false;  // a remote page never reaches the program's commands
  spec.own_data_store = true;
  if (is_oauth_window(spec.label)) spec.load_error_page = sign_in_error_page();
  struct Size {
    const char* key;
    double least;
    // A reference into `spec`: the loop copies each Size, but writing through `into` still changes
    // the spec.
    double& into;
  };
  for (Size size : {Size{"width", 1, spec.width}, Size{"height", 1, spec.height}, Size{"minWidth", 0, spec.min_width},
                    Size{"minHeight", 0, spec.min_height}}) {
    auto value = size_arg(args, size.key, size.least);
    if (!value) return Err{value.error()};
    if (*value) size.into = **value;
  }
  struct Flag {
    const char* key;
    bool& into;
  };
  for (Flag flag :
       {Flag{"center", spec.center}, Flag{"resizable", spec.resizable}, Flag{"maximizable", spec.maximizable},
        Flag{"minimizable", spec.minimizable}, Flag{"closable", spec.closable}, Flag{"decorations", spec.decorations},
        Flag{"focus", spec.focus}, Flag{"visible", spec.visible}}) {
    auto value = args.flag(flag.key, flag.into);
    if (!value) return Err{value.error()};
    // Written back through the reference as well; the spec's current value was passed in along
    // with the key.
    flag.into = *value;
  }
  auto directory = data_directory_arg(args);
  if (!directory) return Err{directory.error()};
  auto store = data_store_arg(args);
  if (!store) return Err{store.error()};
  // Both arguments have been checked by now, even when there is no data root to use them with. An
  // explicit folder wins over the store identifier, which becomes "store-" plus its hex digits;
  // with neither, data_directory is left as it was.
  if (data_root) {
    if (*directory)
      spec.data_directory = *data_root / **directory;
    else if (*store)
      spec.data_directory = *data_root / ("store-" + **store);
  }
  return spec;
}

// Deletes every entry of the sign-in data folder but keeps the folder itself. It must run while no
// sign-in window is using its data.
void remove_oauth_window_leftovers(const fs::path& data_root, base::LineLog& log) {
  const fs::path folder = data_root / kOAuthWindowDataFolder;
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is missing still counts as
  // present.
  if (!fs::exists(fs::symlink_status(folder, ec))) return;
  // remove_window_data has its own error code: an entry that cannot be removed is logged and the
  // loop goes on. Only a failure to list the folder ends it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    remove_window_data(it->path(), &log);
  if (ec) log.line("remove browsing data " + folder.string() + ": " + ec.message());
}

// The handlers keep references to `windows` and `events` and the `log` pointer, so these must
// outlive the registry. `log` may be null; failed removals then go unreported. The data root is
// copied.
void register_window_commands(base::CommandRegistry& registry, platform::WindowManager& windows,
                              platform::EventSink& events, std::optional<fs::path> data_root, base::LineLog* log) {
  add_window_command(registry, windows, "is_maximized",
                     [](platform::Window& w, CommandReply reply) { reply(json(w.is_maximized())); });
  add_window_command(registry, windows, "minimize", [](platform::Window& w, CommandReply reply) {
    auto done = w.minimize();
    // Both branches name Result<json> because the conditional operator needs one common type.
    reply(done ? Result<json>(json()) : Result<json>(Err{done.error()}));
  });
  add_window_command(registry, windows, "maximize", [&windows](platform::Window& w, CommandReply reply) {
    set_maximized(windows, w, true, std::move(reply));
  });
  add_window_command(registry, windows, "toggle_maximize", [&windows](platform::Window& w, CommandReply reply) {
    // The target is the opposite of the state at the moment of the call.
    set_maximized(windows, w, !w.is_maximized(), std::move(reply));
  });
  add_window_command(registry, windows, "close", [](platform::Window& w, CommandReply reply) {
    // The answer goes out before the page that asked goes away with its window.
    reply(json());
    (void)w.close();
  });
  base::add_reply_command<>(
      registry, "plugin:window|get_all_windows", {},
      [&windows](const CallerIdentity&, CommandReply reply) { reply(json(windows.window_labels())); });

  // Registered with the raw JSON instead of converted arguments, so that a bad argument also
  // passes through `fail` and sends the event.
  registry.add(
      kCreate, [&windows, &events, data_root, log](const json& args, const CallerIdentity&, CommandReply reply) {
        // Every failed creation ends here: first the event, then the reply. The label is taken
        // from the unchecked arguments, and is_object comes first because the lookups after it are
        // only valid on an object.
        auto fail = [&](const std::string& error) {
          const json label =
              args.is_object() && args.contains("label") && args["label"].is_string() ? args["label"] : json("");
          events.emit(kWebviewWindowErrorEvent, json{{"label", label}, {"error", error}});
          reply(Err{error});
        };
        auto spec = webview_window_spec(args, data_root);
        if (!spec) return fail(spec.error());
        // A folder that was there before (another window's) is never removed for a failed creation.
        bool made_folder = false;
        if (spec->data_directory) {
          std::error_code ec;
          // True only if this call created the folder; an existing one gives false without an
          // error.
          made_folder = fs::create_directories(*spec->data_directory, ec);
          // Replaces the permissions, leaving access to the owner alone. This applies to a folder
          // that was there before as well.
          if (!ec) fs::permissions(*spec->data_directory, fs::perms::owner_all, ec);
          if (ec) return fail("create " + spec->data_directory->string() + ": " + ec.message());
        }
        // The label alone is not enough: without a data root or a folder argument there may be no
        // folder to remove.
        const bool sign_in = is_oauth_window(spec->label) && spec->data_directory.has_value();
        auto made = windows.create_window(*spec);
        if (!made) {
          if (sign_in && made_folder) remove_window_data(*spec->data_directory, log);
          return fail(made.error());
        }
        // Once the window exists, its folder goes when the window does, whether or not this call
        // created it. The path is copied because the spec ends with this handler.
        if (sign_in)
          windows.when_window_gone(spec->label, [dir = *spec->data_directory, log] { remove_window_data(dir, log); });
        reply(json());
      });

  base::add_reply_command<std::optional<std::string>>(
      registry, "plugin:webview|clear_all_browsing_data", {"label"},
      [&windows](const std::optional<std::string>& named, const CallerIdentity& caller, CommandReply reply) {
        // The label is handed on without a lookup here, and the answer is sent only when the
        // clearing reports back, so the reply moves into the callback.
        windows.clear_browsing_data(named.value_or(caller.window_label), [reply = std::move(reply)](Result<void> done) {
          if (done)
            reply(json());
          else
            reply(Err{done.error()});
        });
      });
}

}  // namespace orv::shell
