// The close hand-shake of a window whose page keeps unsaved work: a close from outside the page is held, the
// page is told, and the window closes when the page closes it itself or when the hold has run out, whichever
// comes first. A page that never answers only delays the close.
#include <memory>

#include "native/platform/linux/gtk_desktop.h"

namespace orv::platform::linux_os {

bool WebWindow::hold_close() {
  if (spec_.close_request_event.empty() || destroyed_) return false;
  if (close_held_) return true;  // one request at a time: a second one changes nothing
  close_held_ = true;
  desktop_.log("close of " + spec_.label + " held for the page");
  desktop_.emit_to(spec_.label, spec_.close_request_event, nlohmann::json());
  using Alive = std::weak_ptr<bool>;
  struct Held {
    WebWindow* window;
    Alive alive;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(spec_.close_hold.count()),
      [](gpointer data) {
        const auto* held = static_cast<Held*>(data);
        if (auto alive = held->alive.lock(); alive && *alive && !held->window->destroyed_) {
          held->window->desktop_.log("the page did not close " + held->window->spec_.label + " in time; closing it");
          [[maybe_unused]] auto closed = held->window->close();
        }
        return G_SOURCE_REMOVE;
      },
      new Held{this, alive_}, [](gpointer data) { delete static_cast<Held*>(data); });
  return true;
}

}  // namespace orv::platform::linux_os
