// The desktop host on GTK 3 and WebKitGTK: one GtkWindow with one WebKitWebView per window, a custom URI
// scheme for the packed pages, the command bridge and event delivery. Main thread only unless noted.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native/platform/bridge_protocol.h"
#include "native/platform/desktop.h"
#include "native/platform/event_hub.h"
#include "native/platform/linux/web_process_recovery.h"

namespace orv::platform::linux_os {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

class GtkDesktop;

class WebWindow final : public Window {
 public:
  WebWindow(GtkDesktop& desktop, WindowSpec spec);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return spec_.label; }
  Result<void> close() override;
  Result<void> maximize() override;
  Result<void> unmaximize() override;
  Result<void> minimize() override;
  Result<void> show() override;
  Result<void> set_focus() override;
  bool is_maximized() const override;
  bool is_visible() const override;
  Result<void> eval(std::string_view script) override;

  // Evaluates an expression and hands back its value (a promise's once settled) as JSON text.
  void evaluate(std::string_view script, std::function<void(Result<std::string>)> done);

  WebKitWebView* view() const { return view_.get(); }

  // Event callbacks for the page, run together after the current main-loop turn; `taken` (if set) runs once
  // the page has run them and settled what they answered, or has gone away.
  void queue_event_calls(std::string calls, EventHub::Taken taken);
  // Hands the queued callbacks to the page now (a reply must not overtake events sent before it).
  void flush_events();

  base::CallerIdentity caller() const;
  bool destroyed() const { return destroyed_; }
  GdkWindow* gdk_window() const { return destroyed_ ? nullptr : gtk_widget_get_window(window_.get()); }
  void destroy();
  // Holds a close from outside the page while the page saves (see WindowSpec::close_request_event); false when
  // the window does not hold closes and the close goes ahead.
  bool hold_close();

  // The store of the window's browsing data: its own, or the one the program's pages share.
  WebKitWebsiteDataManager* data_manager() const;
  // See WindowManager::when_window_state.
  void when_state(std::function<bool()> settled, std::chrono::milliseconds limit, std::function<void()> done);

 private:
  // A request to run `done` once `settled` holds; shared with its time-out.
  struct StateWaiter {
    std::function<bool()> settled;
    std::function<void()> done;
    void finish() {
      if (!done) return;
      auto call = std::exchange(done, nullptr);
      call();
    }
  };
  // The last press of a mouse button on the page, for moving or resizing the window from it.
  struct Press {
    guint button = 0;
    double x_root = 0;
    double y_root = 0;
    guint32 time = 0;
    bool down = false;
  };

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                                 gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static void on_frame_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_recovery_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

  // The parts of construction: the bridge's scripts and handlers (bridged windows only), the web view with its
  // signals, then the GTK window around it.
  void add_bridge_scripts();
  void create_web_view();
  void set_up_window();
  void run_script(const std::string& script);
  // Calls an async function of that body with the named arguments (a floating a{sv}, or null; consumed).
  void call_function(const std::string& body, GVariant* arguments, std::function<void(Result<std::string>)> done);
  // The page's events and the waits on them end with it (it navigated or the window closed).
  void page_gone();
  bool allowed_in_window(std::string_view uri) const;
  bool frameless() const { return !spec_.decorations; }
  // The window edge under a point of the page when the window can be resized by it there.
  std::optional<GdkWindowEdge> resize_edge(double x, double y) const;
  void frame_request(std::string_view request);
  void settle_waiters();

  GtkDesktop& desktop_;
  WindowSpec spec_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebsiteDataManager> own_data_;  // only for a window with a store of its own
  GObjectPtr<WebKitWebContext> own_context_;
  std::string committed_uri_;
  bool loaded_once_ = false;
  bool destroyed_ = false;
  std::vector<std::string> scripts_before_load_;
  std::string event_calls_;
  std::vector<EventHub::Taken> event_calls_taken_;  // for the calls in event_calls_
  // Batches handed to the page whose taking is awaited; all count as taken when the page goes away.
  std::vector<std::shared_ptr<std::vector<EventHub::Taken>>> batches_in_page_;
  bool flush_scheduled_ = false;
  Press press_;
  bool edge_cursor_ = false;
  std::vector<std::shared_ptr<StateWaiter>> state_waiters_;
  bool close_held_ = false;
  // The ends of the web process; a reload after one shows the page a notice once it has loaded.
  WebProcessEnds process_ends_;
  bool restarted_notice_ = false;
  bool recovery_handler_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class GtkDesktop final : public DesktopApp {
 public:
  explicit GtkDesktop(DesktopOptions options);
  ~GtkDesktop() override;
  Result<void> init();

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void run_on_main(std::function<void()> task) override;

  Window* window(std::string_view label) override;
  void on_window_event(std::string_view label, std::function<void(WindowEvent)> listener) override;
  void on_run_event(std::function<void(RunEvent)> listener) override;
  void exit(int code) override;

  void emit(std::string_view event, const nlohmann::json& payload) override { hub_.emit(event, payload); }
  void emit_tracked(std::string_view event, const nlohmann::json& payload, std::function<void()> delivered) override {
    hub_.emit_tracked(event, payload, std::move(delivered));
  }
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override {
    hub_.emit_to(label, event, payload);
  }

  std::vector<std::string> window_labels() const override { return order_; }
  Result<Window*> create_window(const WindowSpec& spec) override;
  void when_window_state(std::string_view label, std::function<bool()> settled, std::chrono::milliseconds limit,
                         std::function<void()> done) override;
  void clear_browsing_data(std::string_view label, std::function<void(Result<void>)> done) override;
  void when_window_gone(std::string_view label, std::function<void()> gone) override;

  void set_color_scheme(ColorScheme scheme) override;
  void set_dispatcher(base::CommandDispatcher* dispatcher) override { dispatcher_ = dispatcher; }
  void register_commands(base::CommandRegistry& registry) override { hub_.register_commands(registry); }
  int run(std::function<void()> setup) override;

  // Queued even when called on the main thread.
  void post(std::function<void()> task);

  // Used by the windows.
  WebKitWebContext* web_context() const { return context_.get(); }
  WebKitWebsiteDataManager* shared_data_manager() const { return data_manager_.get(); }
  bool automation() const { return options_.automation; }
  const std::string& page_script() const { return options_.page_script; }
  GdkPixbuf* icon() const { return icon_.get(); }
  std::string resolve_url(std::string_view url) const;
  bool is_own_page(std::string_view uri) const;
  void open_external(const std::string& url);
  // A deep link of the program: handed on, never loaded.
  bool is_app_url(std::string_view uri) const;
  void open_app_url(const std::string& url);
  WebKitWebView* web_view(std::string_view label);
  DialogHost* dialogs() const { return options_.dialogs; }
  void dispatch_call(WebWindow& from, std::string_view message, WebKitScriptMessageReply* reply, JSCContext* js);
  void notify_window(const std::string& label, WindowEvent event);
  void page_changed(const std::string& label) { hub_.forget_window(label); }
  void window_destroyed(const std::string& label);
  void log(std::string_view text) const;

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;
    bool closed = false;
  };
  static gboolean drain(gpointer data);
  static void serve_asset_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static gboolean on_exit_signal(gpointer self);
  void push(std::function<void()> task);
  void request_exit();
  // Frees the closed windows, then tells those waiting for them (see when_window_gone).
  void release_closed_windows();

  DesktopOptions options_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GdkPixbuf> icon_;
  EventHub hub_;
  base::CommandDispatcher* dispatcher_ = nullptr;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::vector<std::string> order_;                          // labels of the open windows, oldest first
  std::vector<std::unique_ptr<WebWindow>> closed_windows_;  // freed once their signal handlers have returned
  std::vector<std::string> closed_labels_;                  // their labels, for the gone listeners
  std::multimap<std::string, std::function<void()>, std::less<>> gone_listeners_;
  std::multimap<std::string, std::function<void(WindowEvent)>, std::less<>> window_listeners_;
  std::vector<std::function<void(RunEvent)>> run_listeners_;
  std::vector<guint> signal_sources_;
  bool loop_running_ = false;
  bool exiting_ = false;
  int exit_code_ = 0;
};

}  // namespace orv::platform::linux_os
