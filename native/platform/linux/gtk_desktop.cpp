/*
 * Runs the program's windows on one GTK main loop and connects their pages to the commands behind
 * them. Work from other threads enters through a locked queue that an idle source drains on the
 * main thread; page calls go to the dispatcher, and their replies come back the same way. Packed
 * pages are read on worker threads and answered on the main thread. init() must succeed before
 * run(), on the same thread. A closed window leaves the map at once but is freed later, and the
 * last one to go, or the main one, ends the loop.
 */
#include "native/platform/linux/gtk_desktop.h"

#include <glib-unix.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <exception>
#include <utility>

#include "native/platform/linux/gtk_dialogs.h"

namespace orv::platform {

Result<std::unique_ptr<DesktopApp>> make_desktop_app(DesktopOptions options) {
  auto desktop = std::make_unique<linux_os::GtkDesktop>(std::move(options));
  // When init() fails the half-built host is destroyed on return, so the destructor has to cope
  // with a missing context.
  if (auto ready = desktop->init(); !ready) return Err{ready.error()};
  return std::unique_ptr<DesktopApp>(std::move(desktop));
}

}  // namespace orv::platform

namespace orv::platform::linux_os {
namespace {

// scheme://host[:port] of an address, lower-cased; empty when it has none.
std::string origin_of(std::string_view uri) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme != nullptr && host != nullptr) {
    origin = std::string(scheme) + "://" + host;
    int port = g_uri_get_port(parsed);
    if (port > 0) origin += ":" + std::to_string(port);
    for (char& c : origin) c = static_cast<char>(g_ascii_tolower(c));
  }
  g_uri_unref(parsed);
  return origin;
}

// Answers a page's call once, on the main thread; a reply that is dropped unanswered answers with an error.
class PendingReply {
 public:
  // Takes its own references to the reply and the script context, because a command may answer
  // long after the page's signal handler has returned.
  PendingReply(GtkDesktop& desktop, std::string window, std::string key, WebKitScriptMessageReply* reply,
               JSCContext* js)
      : desktop_(desktop),
        window_(std::move(window)),
        key_(std::move(key)),
        reply_(webkit_script_message_reply_ref(reply)),
        js_(JSC_CONTEXT(g_object_ref(js))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (!answered_.exchange(true)) {
      // Nobody answered: the page must not wait forever. Runs wherever the last holder let go.
      auto text = bridge_reply_text(Err{"Command " + key_ + " gave no answer"});
      send_on_main(std::move(text));
      return;
    }
    // After an answer both pointers are already null, as send_on_main took them, so this releases
    // nothing twice.
    release();
  }

  void answer(const Result<nlohmann::json>& result) {
    // The atomic exchange lets one caller win when several threads answer, and later answers are
    // ignored.
    if (answered_.exchange(true)) return;
    send_on_main(bridge_reply_text(result));
  }

 private:
  void release() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
    if (js_ != nullptr) g_object_unref(js_);
    reply_ = nullptr;
    js_ = nullptr;
  }

  // Takes the reply out of this object so that it can travel to the main thread.
  void send_on_main(std::string text) {
    // The references move into the task, which releases them. The task captures the desktop and
    // not this object, which may be gone by the time it runs.
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* js = std::exchange(js_, nullptr);
    GtkDesktop& desktop = desktop_;
    desktop_.run_on_main([&desktop, window = window_, reply, js, text = std::move(text)] {
      // The window is looked up again by label, since it may have closed meanwhile. Events queued
      // before the reply go to the page first.
      if (auto* w = static_cast<WebWindow*>(desktop.window(window))) w->flush_events();
      JSCValue* value = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }

  GtkDesktop& desktop_;
  std::string window_;
  std::string key_;
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  std::atomic<bool> answered_{false};
};

}  // namespace

// The hub's callback reads windows_, which is declared after hub_ and so constructed later: it
// must not run before construction is over.
GtkDesktop::GtkDesktop(DesktopOptions options)
    : options_(std::move(options)),
      hub_(*this, [this](const std::string& label, std::string calls, EventHub::Taken taken) {
        auto it = windows_.find(label);
        if (it != windows_.end())
          it->second->queue_event_calls(std::move(calls), std::move(taken));
        else if (taken)
          taken();  // no such page to wait for
      }) {}

// The sources and handlers that carry a raw pointer to this object go first. The queue closes
// before the windows are freed, so that tasks posted during their teardown are dropped instead of
// reaching a dying object.
GtkDesktop::~GtkDesktop() {
  for (guint source : signal_sources_) g_source_remove(source);
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
    queue_->tasks.clear();
  }
  windows_.clear();
  closed_windows_.clear();
}

Result<void> GtkDesktop::init() {
  // Keep-above and centring need X11; under Wayland the X11 server of the session is used when there is one.
  gdk_set_allowed_backends("x11,*");
  // Unlike gtk_init, this returns false without a display instead of ending the process, so the
  // caller can report it.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Err{std::string("cannot open display: ") + (display != nullptr ? display : "")};
  }
  // The thread that calls init() becomes the main thread; run() has to be called on it too.
  main_thread_ = std::this_thread::get_id();
  set_color_scheme(options_.color_scheme);

  // With a data directory the browsing data lasts between runs, and the cache falls back to its
  // "cache" subfolder. Without one everything is kept in memory and ends with the program.
  if (options_.website_data_dir) {
    const std::string data = options_.website_data_dir->string();
    const std::string cache = options_.website_cache_dir.value_or(*options_.website_data_dir / "cache").string();
    data_manager_.reset(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                        cache.c_str(), nullptr));
  } else {
    data_manager_.reset(webkit_website_data_manager_new_ephemeral());
  }
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));

  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), serve_asset_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // As a secure scheme the pages count as a secure context, and the CORS registration lets
  // requests to the scheme across origins take part in CORS checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Being told to end (a kill, a logout or shutdown, Ctrl+C or a closed terminal) closes the program as the
  // main window's Close does: the page saves what is pending first, then the program ends and its children
  // are stopped on the way out.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    signal_sources_.push_back(g_unix_signal_add(signal_number, on_exit_signal, this));

  // The icon must be 32 x 32 RGBA, which is 4096 bytes with 128 per row; other sizes leave the
  // icon null. g_bytes_new copies the pixels, so the pixbuf does not depend on the options.
  if (options_.icon_rgba.size() == 32u * 32u * 4u) {
    GBytes* bytes = g_bytes_new(options_.icon_rgba.data(), options_.icon_rgba.size());
    icon_.reset(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
    g_bytes_unref(bytes);
  }
  return {};
}

// GLib runs this from the main loop and not inside the signal handler itself, so it may log and
// touch windows. Returning G_SOURCE_CONTINUE keeps the source for further signals.
gboolean GtkDesktop::on_exit_signal(gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  if (desktop->exiting_) return G_SOURCE_CONTINUE;
  desktop->log("exit requested by a signal");
  // Held like a close from the window manager, bounded by the same time; the program ends when main has closed.
  // A window that does not hold closes (or no main at all) ends the program at once.
  if (auto main_window = desktop->windows_.find("main");
      main_window != desktop->windows_.end() && main_window->second->hold_close())
    return G_SOURCE_CONTINUE;
  desktop->request_exit();
  return G_SOURCE_CONTINUE;
}

void GtkDesktop::set_color_scheme(ColorScheme scheme) { set_dialog_color_scheme(scheme); }

// ---- automation ----

void GtkDesktop::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  desktop->log("automation session started");
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);

  std::array<guint64, 3> version{};
  std::string_view rest = desktop->options_.app_version;
  // Fills up to three numbers and leaves missing ones at 0. "1.4-rc2" gives 1, 4, 0: the split is
  // at the dot, the number parser stops at the first non-digit, and the empty rest parses as 0.
  for (auto& part : version) {
    const auto dot = rest.find('.');
    const std::string number(rest.substr(0, dot));
    part = g_ascii_strtoull(number.c_str(), nullptr, 10);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, desktop->options_.app_name.c_str());
  webkit_application_info_set_version(info, version[0], version[1], version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
}

// The session's browsing context is the program's own window: the session drives the program as a user sees
// it, and never gets a window of its own.
WebKitWebView* GtkDesktop::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  WebKitWebView* view = desktop->web_view(desktop->options_.automation_window);
  if (view == nullptr) desktop->log("automation: no window " + desktop->options_.automation_window + " to hand over");
  return view;
}

WebKitWebView* GtkDesktop::web_view(std::string_view label) {
  auto it = windows_.find(label);
  // A window that is destroyed but still in the map counts as absent, so no caller gets a dead
  // view.
  return it == windows_.end() || it->second->destroyed() ? nullptr : it->second->view();
}

void GtkDesktop::log(std::string_view text) const {
  if (options_.log != nullptr) options_.log->line(text);
}

// ---- main thread ----

void GtkDesktop::run_on_main(std::function<void()> task) {
  // On the main thread the task runs at once, ahead of tasks already queued. Use post() when it
  // must wait until the current handler has returned.
  if (is_main_thread()) {
    task();
    return;
  }
  push(std::move(task));
}

void GtkDesktop::post(std::function<void()> task) { push(std::move(task)); }

void GtkDesktop::push(std::function<void()> task) {
  std::lock_guard lock(queue_->mutex);
  if (queue_->closed) return;  // the event loop has ended: dropped
  queue_->tasks.push_back(std::move(task));
  // One idle source serves a whole batch: of three pushes before the loop turns, the first adds
  // the source and the other two only append.
  if (queue_->scheduled) return;
  queue_->scheduled = true;
  // The source holds its own shared_ptr to the queue, so the queue outlives the desktop if the
  // source is still pending. The default priority puts tasks ahead of GTK's redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, drain, new std::shared_ptr<Queue>(queue_),
                  [](gpointer data) { delete static_cast<std::shared_ptr<Queue>*>(data); });
}

gboolean GtkDesktop::drain(gpointer data) {
  auto& queue = *static_cast<std::shared_ptr<Queue>*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue->mutex);
    // Taking the whole batch lets the tasks run without the lock. With the flag cleared first, a
    // task that posts adds a new source, which works even while this batch is inside a nested main
    // loop.
    batch.swap(queue->tasks);
    queue->scheduled = false;
  }
  for (auto& task : batch) {
    {
      std::lock_guard lock(queue->mutex);
      // Checked before each task, as an earlier one may have closed the queue; the rest of the
      // batch is then dropped.
      if (queue->closed) break;
    }
    task();
  }
  return G_SOURCE_REMOVE;
}

// ---- windows ----

Window* GtkDesktop::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() || it->second->destroyed() ? nullptr : it->second.get();
}

Result<Window*> GtkDesktop::create_window(const WindowSpec& spec) {
  if (windows_.contains(spec.label)) return Err{"a window with the label " + spec.label + " already exists"};
  auto window = std::make_unique<WebWindow>(*this, spec);
  // The map owns the window; the caller's pointer is borrowed and ends when the window is released
  // after closing.
  Window* raw = window.get();
  windows_.emplace(spec.label, std::move(window));
  order_.push_back(spec.label);
  return raw;
}

void GtkDesktop::when_window_state(std::string_view label, std::function<bool()> settled,
                                   std::chrono::milliseconds limit, std::function<void()> done) {
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->destroyed()) return done();
  it->second->when_state(std::move(settled), limit, std::move(done));
}

void GtkDesktop::clear_browsing_data(std::string_view label, std::function<void(Result<void>)> done) {
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->destroyed()) return done(Err{"window not found: " + std::string(label)});
  using Done = std::function<void(Result<void>)>;
  // A time span of 0 clears data of every age. When the window uses the shared store, the data of
  // the other pages on it goes too.
  webkit_website_data_manager_clear(
      it->second->data_manager(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> finish(static_cast<Done*>(data));
        GError* error = nullptr;
        if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error))
          return (*finish)(Result<void>{});
        std::string message = error != nullptr ? error->message : "clearing failed";
        g_clear_error(&error);
        (*finish)(Err{"clear browsing data: " + message});
      },
      new Done(std::move(done)));
}

void GtkDesktop::when_window_gone(std::string_view label, std::function<void()> gone) {
  // A window that has closed but is not yet freed still counts as open, so the listener runs after
  // its release and not before.
  const bool open = windows_.contains(label) || std::ranges::find(closed_labels_, label) != closed_labels_.end();
  if (!open) return gone();
  gone_listeners_.emplace(std::string(label), std::move(gone));
}

void GtkDesktop::release_closed_windows() {
  // The windows are freed before any listener hears of it. The labels and listeners are moved out
  // first, so a listener can register another one or close a window without disturbing these
  // loops.
  closed_windows_.clear();
  const auto labels = std::exchange(closed_labels_, {});
  for (const auto& label : labels) {
    auto [from, to] = gone_listeners_.equal_range(label);
    std::vector<std::function<void()>> listeners;
    for (auto it = from; it != to; ++it) listeners.push_back(std::move(it->second));
    gone_listeners_.erase(from, to);
    for (auto& listener : listeners) listener();
  }
}

void GtkDesktop::on_window_event(std::string_view label, std::function<void(WindowEvent)> listener) {
  window_listeners_.emplace(std::string(label), std::move(listener));
}

void GtkDesktop::on_run_event(std::function<void(RunEvent)> listener) { run_listeners_.push_back(std::move(listener)); }

void GtkDesktop::notify_window(const std::string& label, WindowEvent event) {
  // Works on copies, because a listener may add listeners or close the window, which erases the
  // entries being walked.
  std::vector<std::function<void(WindowEvent)>> listeners;
  auto [from, to] = window_listeners_.equal_range(label);
  for (auto it = from; it != to; ++it) listeners.push_back(it->second);
  for (auto& listener : listeners) listener(event);
}

void GtkDesktop::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // The window is moved aside and not freed, since one of its own signal handlers may still be on
  // the stack.
  closed_windows_.push_back(std::move(it->second));
  closed_labels_.push_back(label);
  windows_.erase(it);
  std::erase(order_, label);
  hub_.forget_window(label);
  // By now the label is out of the map, so listeners that look the window up get null. Their
  // entries go afterwards, and a later window with the same label starts with none.
  notify_window(label, WindowEvent::Destroyed);
  window_listeners_.erase(label);
  // post() is needed here: run_on_main() would run the release at once, inside the handler it has
  // to wait for.
  post([this] { release_closed_windows(); });

  // Closing the main window closes every other one, and the application exits with it.
  if (label == "main") {
    // The labels are copied first, since each window that goes is erased from the map, and each is
    // looked up again before it is destroyed.
    std::vector<std::string> others;
    for (const auto& [other, _] : windows_) others.push_back(other);
    for (const auto& other : others)
      if (auto found = windows_.find(other); found != windows_.end()) found->second->destroy();
  }
  if (windows_.empty()) request_exit();
}

// ---- run and exit ----

int GtkDesktop::run(std::function<void()> setup) {
  for (const auto& spec : options_.windows)
    if (auto created = create_window(spec); !created) log(created.error());
  if (setup) setup();
  // If setup already asked to exit, the loop must not start: request_exit() quits only a running
  // loop, and a second request does nothing.
  if (!exiting_) {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  {
    std::lock_guard lock(queue_->mutex);
    // Nothing drains the queue after the loop, so later tasks, including those from worker
    // threads, are dropped.
    queue_->closed = true;
    queue_->tasks.clear();
  }
  std::vector<std::string> left;
  for (const auto& [label, _] : windows_) left.push_back(label);
  for (const auto& label : left)
    if (auto it = windows_.find(label); it != windows_.end()) it->second->destroy();
  // The loop no longer runs the posted release: the closed windows go now.
  release_closed_windows();
  // Listeners hear Exit after the windows have been freed, so they cannot use a window here.
  for (auto& listener : run_listeners_) listener(RunEvent::Exit);
  return exit_code_;
}

void GtkDesktop::exit(int code) {
  run_on_main([this, code] {
    // The last code set before run() returns wins: exit(1) and then exit(2) returns 2, though
    // ExitRequested is announced once.
    exit_code_ = code;
    request_exit();
  });
}

void GtkDesktop::request_exit() {
  if (exiting_) return;
  // Set before the listeners run, so that one calling exit() does not start the announcement
  // again.
  exiting_ = true;
  for (auto& listener : run_listeners_) listener(RunEvent::ExitRequested);
  if (loop_running_) gtk_main_quit();
}

// ---- pages ----

std::string GtkDesktop::resolve_url(std::string_view url) const {
  if (url.find("://") != std::string_view::npos || url.starts_with("about:") || url.starts_with("data:"))
    return std::string(url);
  std::string base = options_.dev_url ? *options_.dev_url : std::string(kAssetOrigin);
  while (base.ends_with('/')) base.pop_back();
  // The main page is the root of the origin, where the interface's routes start ("/" is the first route).
  if (url == "index.html" || url == "/index.html") return base + "/";
  return base + (url.starts_with('/') ? "" : "/") + std::string(url);
}

bool GtkDesktop::is_own_page(std::string_view uri) const {
  const std::string origin = origin_of(uri);
  // Addresses without a host, such as "about:blank" or a "data:" one, have no origin and are not
  // the program's own.
  if (origin.empty()) return false;
  // Whole origins are compared, so a longer host that merely starts with the right name does not
  // match. The constant has to be lower case and without a trailing slash, like the result of
  // origin_of.
  if (origin == kAssetOrigin) return true;
  return options_.dev_url && origin == origin_of(*options_.dev_url);
}

void GtkDesktop::open_external(const std::string& url) {
  if (options_.open_external) options_.open_external(url);
}

bool GtkDesktop::is_app_url(std::string_view uri) const {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = uri.substr(0, colon);
  // Comparing sizes first keeps a scheme from matching on a mere prefix; letter case is ignored.
  return std::any_of(options_.app_url_schemes.begin(), options_.app_url_schemes.end(), [&](const std::string& s) {
    return s.size() == scheme.size() && g_ascii_strncasecmp(s.data(), scheme.data(), s.size()) == 0;
  });
}

void GtkDesktop::open_app_url(const std::string& url) {
  if (options_.open_app_url) options_.open_app_url(url);
}

void GtkDesktop::dispatch_call(WebWindow& from, std::string_view message, WebKitScriptMessageReply* reply,
                               JSCContext* js) {
  auto call = parse_bridge_call(message);
  const std::string key = call ? call->key : std::string();
  // The answer function shares ownership of the reply, so a command may keep it and answer later
  // from another thread. When the last copy goes unused, the destructor sends an error.
  auto pending = std::make_shared<PendingReply>(*this, from.label(), key, reply, js);
  base::CommandReply answer = [pending](Result<nlohmann::json> result) { pending->answer(result); };
  if (!call) return answer(Err{call.error()});
  // Only documents served from the program's own origin reach a command, whatever the bus behind would
  // allow: the relay runs in top frames alone, and the committed address says what the top frame holds.
  const base::CallerIdentity caller = from.caller();
  if (!caller.own_page) return answer(Err{"Command " + key + " not allowed by ACL"});
  if (dispatcher_ == nullptr) return answer(Err{"Command " + key + " not found"});
  // An exception must not unwind into WebKit's C code, which called the handler. If the command
  // had already answered before it threw, the error answer is ignored.
  try {
    dispatcher_->dispatch(call->key, call->args, caller, answer);
  } catch (const std::exception& e) {
    answer(Err{e.what()});
  } catch (...) {
    answer(Err{"Command " + key + " failed"});
  }
}

namespace {

// Carries one asset request to a worker thread and back. The worker fills in asset before the task
// returns, and the main thread reads it afterwards, so no lock is needed. The source is borrowed
// and must outlive the job.
struct AssetJob {
  const AssetSource* source;
  std::string path;
  std::optional<ServedAsset> asset;
};

void finish_asset_request(WebKitURISchemeRequest* request, std::optional<ServedAsset>& asset, const std::string& path) {
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page at %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Read before the bytes are moved out on the next line.
  const auto size = static_cast<gint64>(asset->bytes.size());
  // The vector moves to the heap and is deleted by the GBytes free function, so the page is served
  // without copying its content.
  auto* owned = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  // The type again as a header, so that the page sees it on the response too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", asset->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the local references; the response holds the stream, and the stream the bytes, for
  // as long as WebKit reads them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void GtkDesktop::serve_asset_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto job = std::make_unique<AssetJob>(AssetJob{desktop->options_.assets, path != nullptr ? path : "/", std::nullopt});
  // Decompressing a large script takes a while: it is done on a worker thread, the answer on the main thread.
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Takes over the reference added when the task was made, which kept the request alive
        // while the worker ran.
        GObjectPtr<WebKitURISchemeRequest> owned_request(static_cast<WebKitURISchemeRequest*>(data));
        auto* done = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
        finish_asset_request(owned_request.get(), done->asset, done->path);
      },
      g_object_ref(request));
  // The task now owns the job and deletes it when its last reference goes.
  g_task_set_task_data(task, job.release(), [](gpointer data) { delete static_cast<AssetJob*>(data); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<AssetJob*>(data);
    // Without a source the asset stays empty, and the page gets the not-found error.
    if (work->source != nullptr) work->asset = serve_asset(*work->source, work->path);
    g_task_return_boolean(running, TRUE);
  });
  // GLib keeps its own reference until the callback has run, so the local one can go now.
  g_object_unref(task);
}

}  // namespace orv::platform::linux_os
