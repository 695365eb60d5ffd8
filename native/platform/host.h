// What subsystem code needs of the desktop host. The Linux implementation lives in platform/linux; tests pass
// fakes. Nothing here names a GTK, WebKit or POSIX type.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "native/base/result.h"

namespace orv::platform {

// Runs work on the main (UI) thread: inline when already there, otherwise queued, first in first out per caller.
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual bool is_main_thread() const = 0;
  virtual void run_on_main(std::function<void()> task) = 0;
};

// A window of the program, addressed by label. Calls are made on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Result<void> close() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_visible() const = 0;
  // Runs a script in the window's page without waiting for it.
  virtual Result<void> eval(std::string_view script) = 0;
};

enum class WindowEvent { CloseRequested, Destroyed };
enum class RunEvent { ExitRequested, Exit };

class WindowHost : public MainThread {
 public:
  // Nothing when no window has that label (any more).
  virtual Window* window(std::string_view label) = 0;
  virtual void on_window_event(std::string_view label, std::function<void(WindowEvent)> listener) = 0;
  virtual void on_run_event(std::function<void(RunEvent)> listener) = 0;
  virtual void exit(int code) = 0;
};

// Events from native code to the pages. Thread-safe; per calling thread, events arrive in emission order.
// A failed delivery is dropped silently.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  virtual void emit_to(std::string_view window_label, std::string_view event, const nlohmann::json& payload) = 0;
  // Like emit; `delivered` runs once every page that listens has taken the event (when a listener answered
  // with a promise: once it settled), at once when no page listens; a page that goes away counts as having
  // taken it. A producer faster than the pages waits on it, so that its events cannot pile up without bound.
  virtual void emit_tracked(std::string_view event, const nlohmann::json& payload, std::function<void()> delivered) {
    emit(event, payload);
    delivered();
  }
};

}  // namespace orv::platform
