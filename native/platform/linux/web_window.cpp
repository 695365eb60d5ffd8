#include <cstring>
#include <utility>

#include "native/platform/linux/gtk_desktop.h"
#include "native/platform/linux/gtk_dialogs.h"
#include "native/platform/linux/webkit_bridge_scripts.h"

namespace orv::platform::linux_os {
namespace {

bool scheme_is(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri[scheme.size()] == ':' &&
         g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0;
}

bool external_link_scheme(std::string_view uri) {
  return scheme_is(uri, "http") || scheme_is(uri, "https") || scheme_is(uri, "mailto") || scheme_is(uri, "tel");
}

Err window_closed() { return Err{"window closed"}; }

// How far into the page, from a window edge, a press resizes a frameless window, and how long the corner
// parts of that band are.
constexpr double kResizeBand = 6;
constexpr double kResizeCorner = 16;

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    default: return "se-resize";
  }
}

// The colour a window shows before its page's first frame, when one is set and parses.
std::optional<GdkRGBA> background_of(const WindowSpec& spec) {
  GdkRGBA color{};
  if (spec.background.empty() || !gdk_rgba_parse(&color, spec.background.c_str())) return std::nullopt;
  return color;
}

void add_user_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
          : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebWindow::WebWindow(GtkDesktop& desktop, WindowSpec spec) : desktop_(desktop), spec_(std::move(spec)) {
  content_.reset(webkit_user_content_manager_new());
  if (spec_.bridge) add_bridge_scripts();
  create_web_view();
  set_up_window();
  webkit_web_view_load_uri(view_.get(), desktop_.resolve_url(spec_.url).c_str());
}

void WebWindow::add_bridge_scripts() {
  const std::string handler(kBridgeHandler);
  const std::string world(kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler.c_str(),
                                                                         world.c_str());
  g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message),
                   this);
  add_user_script(content_.get(), std::string(bridge_page_script()), nullptr);
  add_user_script(content_.get(), std::string(bridge_relay_script()), world.c_str());
  if (const std::string& extra = desktop_.page_script(); !extra.empty())
    add_user_script(content_.get(), extra, nullptr);
  if (frameless()) {
    // The page marks where it may be moved by; WebKit has no drag regions of its own.
    const std::string frame_handler(kFrameHandler);
    webkit_user_content_manager_register_script_message_handler_in_world(content_.get(), frame_handler.c_str(),
                                                                         world.c_str());
    g_signal_connect(content_.get(), ("script-message-received::" + frame_handler).c_str(),
                     G_CALLBACK(on_frame_message), this);
    add_user_script(content_.get(), std::string(frame_script()), world.c_str());
  }
}

void WebWindow::create_web_view() {
  WebKitWebContext* context = desktop_.web_context();
  if (spec_.own_data_store) {
    if (spec_.data_directory) {
      const std::string data = spec_.data_directory->string();
      const std::string cache = (*spec_.data_directory / "cache").string();
      own_data_.reset(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                      cache.c_str(), nullptr));
    } else {
      own_data_.reset(webkit_website_data_manager_new_ephemeral());
    }
    own_context_.reset(webkit_web_context_new_with_website_data_manager(own_data_.get()));
    // No disk cache for a store of its own on disk: the network process writes cache records a while after
    // a load, even after the window is gone, and would bring back a folder removed when it closed.
    if (spec_.data_directory)
      webkit_web_context_set_cache_model(own_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    context = own_context_.get();
  }
  // A view that an automation session may drive must say so when it is made; only in automation mode, and
  // only in the program's context, where automation is allowed.
  const gboolean automated = desktop_.automation() && context == desktop_.web_context() ? TRUE : FALSE;
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content_.get(), "is-controlled-by-automation", automated, nullptr));
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "create", G_CALLBACK(on_create), this);
  if (frameless()) {
    // Ahead of the page: presses and moves near the edges resize the window.
    gtk_widget_add_events(GTK_WIDGET(view_.get()),
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view_.get(), "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(view_.get(), "motion-notify-event", G_CALLBACK(on_motion), this);
  }
  g_signal_connect(view_.get(), "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // Until the page paints, the view shows this rather than white.
  if (auto color = background_of(spec_)) webkit_web_view_set_background_color(view_.get(), &*color);
  // Under automation the page's alert and confirm boxes stay with WebKit, which hands them to the session.
  if (desktop_.dialogs() != nullptr && !desktop_.automation())
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(on_script_dialog), this);
}

void WebWindow::set_up_window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_.reset(GTK_WIDGET(g_object_ref(window)));
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, spec_.title.c_str());
  gtk_window_set_role(w, spec_.label.c_str());
  const int width = static_cast<int>(spec_.width);
  const int height = static_cast<int>(spec_.height);
  gtk_window_set_default_size(w, width, height);
  if (!spec_.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_.get()), width, height);
  gtk_window_set_resizable(w, spec_.resizable);
  gtk_window_set_decorated(w, spec_.decorations);
  gtk_window_set_deletable(w, spec_.closable);
  gtk_window_set_keep_above(w, spec_.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, spec_.skip_taskbar);
  gtk_window_set_focus_on_map(w, spec_.focus);
  if (background_of(spec_)) {
    // The window's own background, which shows in the moment before the web view's first frame.
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    const std::string rule = "window { background-color: " + spec_.background + "; }";
    if (gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr))
      gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  if (spec_.min_width > 0 || spec_.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(spec_.min_width);
    hints.min_height = static_cast<int>(spec_.min_height);
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (spec_.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (desktop_.icon() != nullptr) gtk_window_set_icon(w, desktop_.icon());
  if (spec_.maximized) gtk_window_maximize(w);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_.get()));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), this);
  // After GTK's own handler, so that the window's state is up to date when the waiters look.
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(on_window_state), this);

  gtk_widget_show(GTK_WIDGET(view_.get()));
  // A hidden window still gets its native window, so that it exists from the start.
  if (spec_.visible)
    gtk_widget_show(window);
  else
    gtk_widget_realize(window);
}

WebWindow::~WebWindow() {
  page_gone();
  *alive_ = false;
  for (auto& waiter : state_waiters_) waiter->finish();
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

void WebWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

WebKitWebsiteDataManager* WebWindow::data_manager() const {
  return own_data_ ? own_data_.get() : desktop_.shared_data_manager();
}

void WebWindow::when_state(std::function<bool()> settled, std::chrono::milliseconds limit, std::function<void()> done) {
  if (destroyed_ || settled()) return done();
  auto waiter = std::make_shared<StateWaiter>(StateWaiter{std::move(settled), std::move(done)});
  state_waiters_.push_back(waiter);
  using Held = std::shared_ptr<StateWaiter>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) {
        (*static_cast<Held*>(data))->finish();
        return G_SOURCE_REMOVE;
      },
      new Held(std::move(waiter)), [](gpointer data) { delete static_cast<Held*>(data); });
}

void WebWindow::settle_waiters() {
  auto waiters = state_waiters_;
  for (auto& waiter : waiters)
    if (waiter->done && (destroyed_ || waiter->settled())) waiter->finish();
  std::erase_if(state_waiters_, [](const auto& waiter) { return !waiter->done; });
}

Result<void> WebWindow::close() {
  if (destroyed_) return window_closed();
  desktop_.notify_window(spec_.label, WindowEvent::CloseRequested);
  destroy();
  return {};
}

Result<void> WebWindow::maximize() {
  if (destroyed_) return window_closed();
  gtk_window_maximize(GTK_WINDOW(window_.get()));
  return {};
}

Result<void> WebWindow::unmaximize() {
  if (destroyed_) return window_closed();
  gtk_window_unmaximize(GTK_WINDOW(window_.get()));
  return {};
}

Result<void> WebWindow::minimize() {
  if (destroyed_) return window_closed();
  gtk_window_iconify(GTK_WINDOW(window_.get()));
  return {};
}

Result<void> WebWindow::show() {
  if (destroyed_) return window_closed();
  gtk_widget_show(window_.get());
  return {};
}

Result<void> WebWindow::set_focus() {
  if (destroyed_) return window_closed();
  gtk_window_present(GTK_WINDOW(window_.get()));
  return {};
}

bool WebWindow::is_maximized() const { return !destroyed_ && gtk_window_is_maximized(GTK_WINDOW(window_.get())); }

bool WebWindow::is_visible() const { return !destroyed_ && gtk_widget_get_visible(window_.get()); }

Result<void> WebWindow::eval(std::string_view script) {
  if (destroyed_) return window_closed();
  if (!loaded_once_)
    scripts_before_load_.emplace_back(script);
  else
    run_script(std::string(script));
  return {};
}

void WebWindow::run_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::evaluate(std::string_view script, std::function<void(Result<std::string>)> done) {
  // Run as the body of an async function, so that a promise is waited for.
  call_function("return (" + std::string(script) + ");", nullptr, std::move(done));
}

void WebWindow::call_function(const std::string& body, GVariant* arguments,
                              std::function<void(Result<std::string>)> done) {
  if (destroyed_) {
    if (arguments != nullptr) g_variant_unref(g_variant_ref_sink(arguments));
    return done(window_closed());
  }
  using Done = std::function<void(Result<std::string>)>;
  auto* holder = new Done(std::move(done));  // released by the completion below
  // WebKit reads the arguments during the call and does not take over a floating reference: one left to it
  // would keep them (an event batch with a terminal's output, say) for good.
  if (arguments != nullptr) g_variant_ref_sink(arguments);
  webkit_web_view_call_async_javascript_function(
      view_.get(), body.c_str(), static_cast<gssize>(body.size()), arguments, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> finish(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          std::string message = error != nullptr ? error->message : "evaluation failed";
          g_clear_error(&error);
          return (*finish)(Err{message});
        }
        char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        std::string answer = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*finish)(answer);
      },
      holder);
  if (arguments != nullptr) g_variant_unref(arguments);
}

namespace {

void run_taken(std::vector<EventHub::Taken>& taken) {
  for (auto& done : std::exchange(taken, {})) done();
}

// While the page is still busy with a batch of events, later ones gather for this long at most before they
// follow it: fewer, larger batches for a busy page, and no event held long behind a slow one.
constexpr guint kEventBatchHoldMs = 50;

void run_after(guint ms, std::function<void()> task) {
  using Task = std::function<void()>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace

void WebWindow::queue_event_calls(std::string calls, EventHub::Taken taken) {
  if (destroyed_) {
    if (taken) taken();
    return;
  }
  if (taken) event_calls_taken_.push_back(std::move(taken));
  if (event_calls_.empty())
    event_calls_ = std::move(calls);  // the usual case: the first calls of this turn are taken, not copied
  else
    event_calls_ += calls;
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  auto flush = [this, alive = alive_] {
    if (*alive && flush_scheduled_) flush_events();
  };
  // A page that has not run the last batch yet gets the next when it has (or after the hold).
  if (batches_in_page_.empty())
    desktop_.post(std::move(flush));
  else
    run_after(kEventBatchHoldMs, std::move(flush));
}

void WebWindow::flush_events() {
  flush_scheduled_ = false;
  if (event_calls_.empty() || destroyed_) return;
  // The calls travel as an argument of one unchanging function, not as script text: the page parses them as
  // JSON rather than compiling them, and the text is handed over without a copy.
  auto* calls = new std::string(EventHub::batch_json(std::move(event_calls_)));
  event_calls_.clear();
  GVariant* text = g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, calls->c_str(), calls->size() + 1, TRUE,
      [](gpointer data) { delete static_cast<std::string*>(data); }, calls);
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "batch", text);
  // Its value settles once the page has run the calls and settled the promises of events someone waits for.
  auto batch = std::make_shared<std::vector<EventHub::Taken>>(std::exchange(event_calls_taken_, {}));
  batches_in_page_.push_back(batch);
  static const std::string kBody(EventHub::batch_function());
  call_function(kBody, g_variant_builder_end(&arguments), [this, alive = alive_, batch](const Result<std::string>&) {
    run_taken(*batch);
    if (!*alive) return;
    std::erase(batches_in_page_, batch);
    if (batches_in_page_.empty() && flush_scheduled_) flush_events();
  });
}

void WebWindow::page_gone() {
  event_calls_.clear();
  run_taken(event_calls_taken_);
  for (auto& batch : std::exchange(batches_in_page_, {})) run_taken(*batch);
}

base::CallerIdentity WebWindow::caller() const {
  return base::CallerIdentity{spec_.label, desktop_.is_own_page(committed_uri_)};
}

bool WebWindow::allowed_in_window(std::string_view uri) const {
  if (!spec_.bridge) return true;  // windows of remote pages may go where their pages lead
  // A blob: or data: document inherits the origin of the page that made it, so it could carry anything to
  // the bridge: it is as foreign as any other address.
  return desktop_.is_own_page(uri) || scheme_is(uri, "about");
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (!w->spec_.closable) return TRUE;  // the user cannot close it
  if (w->hold_close()) return TRUE;
  w->desktop_.notify_window(w->spec_.label, WindowEvent::CloseRequested);
  return FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->destroyed_) return;
  w->destroyed_ = true;
  w->page_gone();
  w->scripts_before_load_.clear();
  w->settle_waiters();
  w->desktop_.window_destroyed(w->spec_.label);
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self) {
  static_cast<WebWindow*>(self)->settle_waiters();
  return FALSE;
}

std::optional<GdkWindowEdge> WebWindow::resize_edge(double x, double y) const {
  if (destroyed_ || !spec_.resizable || !frameless()) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(window_.get());
  if (gdk == nullptr ||
      (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)))
    return std::nullopt;
  const double width = gtk_widget_get_allocated_width(GTK_WIDGET(view_.get()));
  const double height = gtk_widget_get_allocated_height(GTK_WIDGET(view_.get()));
  const bool left = x < kResizeBand, right = x >= width - kResizeBand;
  const bool top = y < kResizeBand, bottom = y >= height - kResizeBand;
  const bool left_part = x < kResizeCorner, right_part = x >= width - kResizeCorner;
  const bool top_part = y < kResizeCorner, bottom_part = y >= height - kResizeCorner;
  if ((top && left_part) || (left && top_part)) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((top && right_part) || (right && top_part)) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((bottom && left_part) || (left && bottom_part)) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((bottom && right_part) || (right && bottom_part)) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  w->press_ = Press{event->button, event->x_root, event->y_root, event->time, true};
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (auto edge = w->resize_edge(event->x, event->y)) {
    gtk_window_begin_resize_drag(GTK_WINDOW(w->window_.get()), *edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
  }
  return FALSE;
}

gboolean WebWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (event->button == w->press_.button) w->press_.down = false;
  return FALSE;
}

gboolean WebWindow::on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  GdkWindow* gdk = gtk_widget_get_window(view);
  if (gdk == nullptr) return FALSE;
  const bool pressed = (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
  if (auto edge = pressed ? std::nullopt : w->resize_edge(event->x, event->y)) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name(*edge));
    gdk_window_set_cursor(gdk, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
    w->edge_cursor_ = true;
    return TRUE;  // the page keeps its hover state; the edge is the window's
  }
  if (w->edge_cursor_) {
    gdk_window_set_cursor(gdk, nullptr);
    w->edge_cursor_ = false;
  }
  return FALSE;
}

void WebWindow::on_frame_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (w->destroyed_ || value == nullptr || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  const std::string request = text != nullptr ? text : "";
  g_free(text);
  w->frame_request(request);
}

void WebWindow::frame_request(std::string_view request) {
  GtkWindow* w = GTK_WINDOW(window_.get());
  if (request == "move") {
    // Only while the press that asked for it is still held: a click that has ended moves nothing.
    if (!press_.down || press_.button != GDK_BUTTON_PRIMARY) return;
    gtk_window_begin_move_drag(w, static_cast<gint>(press_.button), static_cast<gint>(press_.x_root),
                               static_cast<gint>(press_.y_root), press_.time);
  } else if (request == "toggle-maximize" && spec_.maximizable) {
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  }
}

void WebWindow::on_realize(GtkWidget* widget, gpointer self) {
  const auto& s = static_cast<WebWindow*>(self)->spec_;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr) return;
  int functions = GDK_FUNC_MOVE;
  if (s.resizable) functions |= GDK_FUNC_RESIZE;
  if (s.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (s.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (s.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    w->committed_uri_ = uri != nullptr ? uri : "";
    w->page_gone();  // the events were meant for the page that went away
    w->desktop_.page_changed(w->spec_.label);
  } else if (event == WEBKIT_LOAD_FINISHED && !w->loaded_once_) {
    w->loaded_once_ = true;
    auto scripts = std::exchange(w->scripts_before_load_, {});
    for (const auto& script : scripts) w->run_script(script);
  }
  if (event == WEBKIT_LOAD_FINISHED && std::exchange(w->restarted_notice_, false))
    w->run_script(restarted_notice_script());
}

// An address that cannot be loaded at all shows the window's own error page, if it has one, in place of the
// web view's raw error text. A load that was stopped or handed elsewhere (a deep link, a download) is no
// failure: the window keeps what it shows.
gboolean WebWindow::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                   gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->destroyed_ || w->spec_.load_error_page.empty() || error == nullptr) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
    return FALSE;
  w->desktop_.log("web view " + w->spec_.label + ": could not load a page: " + error->message);
  webkit_web_view_load_alternate_html(view, w->spec_.load_error_page.c_str(), failing_uri, nullptr);
  return TRUE;
}

// The page is gone with its process: without a handler the window would stay blank for good. It is loaded
// again from its start address with a notice; a process that ends again and again gets an error page instead.
void WebWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->destroyed_) return;
  w->page_gone();
  const auto answer = w->process_ends_.ended(WebProcessEnds::Clock::now());
  w->desktop_.log("web view " + w->spec_.label + ": its web process " +
                  std::string(web_process_end_reason(static_cast<int>(reason))) +
                  (answer == WebProcessEnds::Answer::Reload ? "; loading the page again" : "; not restarted again"));
  if (answer == WebProcessEnds::Answer::Reload) {
    w->restarted_notice_ = true;
    webkit_web_view_load_uri(view, w->desktop_.resolve_url(w->spec_.url).c_str());
    return;
  }
  w->restarted_notice_ = false;
  if (!std::exchange(w->recovery_handler_, true)) {
    const std::string handler(kRecoveryHandler);
    webkit_user_content_manager_register_script_message_handler(w->content_.get(), handler.c_str());
    g_signal_connect(w->content_.get(), ("script-message-received::" + handler).c_str(),
                     G_CALLBACK(on_recovery_message), w);
  }
  const std::string page = web_process_error_page();
  webkit_web_view_load_html(view, page.c_str(), nullptr);
}

// The error page's Quit.
void WebWindow::on_recovery_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->destroyed_) return;
  w->desktop_.log("web view " + w->spec_.label + ": Quit on the web process error page");
  w->desktop_.exit(0);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw_uri != nullptr ? raw_uri : "";
  const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const bool ctrl_or_shift = (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  const bool meta_or_alt = (modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) != 0;
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (w->desktop_.is_app_url(uri)) {
    webkit_policy_decision_ignore(decision);
    w->desktop_.open_app_url(uri);
    return TRUE;
  }
  if (link && webkit_navigation_action_get_mouse_button(action) == 1 && !meta_or_alt && external_link_scheme(uri) &&
      (new_window || ctrl_or_shift)) {
    webkit_policy_decision_ignore(decision);
    w->desktop_.open_external(uri);
    return TRUE;
  }
  if (new_window || !w->allowed_in_window(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The web view asks to be closed (an automation session closing its window): the same as the user's close.
void WebWindow::on_close(WebKitWebView*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->spec_.closable) [[maybe_unused]]
    auto closed = w->close();
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // pages never open windows of their own
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  return linux_os::handle_script_dialog(*w->desktop_.dialogs(), w->spec_.label, dialog);
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->destroyed_) return TRUE;
  std::string message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = text != nullptr ? text : "";
    g_free(text);
  }
  w->desktop_.dispatch_call(*w, message, reply, jsc_value_get_context(value));
  return TRUE;
}

}  // namespace orv::platform::linux_os
