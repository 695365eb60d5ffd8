/*
 * Reports what a running window shows: the value of a script, the moment its content is painted,
 * its frame on the screen and a picture of the whole screen. Windows are found by label and must
 * be a WebWindow. An unknown label gives an error result, except in the wait for a paint, which
 * ignores the script's result and calls back either way.
 */
#include "native/platform/linux/diagnostics.h"

#include <gdk/gdkx.h>

#include "native/platform/linux/gtk_desktop.h"

namespace orv::platform::linux_os {

void evaluate_for_result(DesktopApp& desktop, std::string_view label, std::string_view script,
                         std::function<void(Result<std::string>)> done) {
  // The cast gives null both for an unknown label and for a window of another kind, so one check
  // covers both.
  auto* window = dynamic_cast<WebWindow*>(desktop.window(label));
  if (window == nullptr) return done(Err{"no window " + std::string(label)});
  window->evaluate(script, std::move(done));
}

void after_next_paint(DesktopApp& desktop, std::string_view label, std::function<void()> done) {
  // Two animation frames: the first runs before the current content is painted, the second after it.
  evaluate_for_result(desktop, label, "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))",
                      [done = std::move(done)](const Result<std::string>&) {
                        // Give the painted frame a moment to reach the screen.
                        using Done = std::function<void()>;
                        // A C callback captures nothing, so the function is copied to the heap for
                        // the 100 ms timer and freed after its one run.
                        g_timeout_add(
                            100,
                            [](gpointer data) {
                              std::unique_ptr<Done> call(static_cast<Done*>(data));
                              (*call)();
                              return G_SOURCE_REMOVE;
                            },
                            new Done(done));
                      });
}

Result<WindowFrame> window_frame(DesktopApp& desktop, std::string_view label) {
  auto* window = dynamic_cast<WebWindow*>(desktop.window(label));
  if (window == nullptr) return Err{"no window " + std::string(label)};
  GdkWindow* gdk = window->gdk_window();
  // A destroyed window has no native one, nor has a widget that is not realized yet.
  if (gdk == nullptr) return Err{"window " + std::string(label) + " has no native window"};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  WindowFrame out;
  // The id is an X11 one; on another backend it stays 0 while the position and size are still
  // filled in.
  if (GDK_IS_X11_WINDOW(gdk)) out.native_id = gdk_x11_window_get_xid(gdk);
  out.x = frame.x;
  out.y = frame.y;
  out.width = frame.width;
  out.height = frame.height;
  return out;
}

Result<void> save_screen_png(const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return Err{"no screen"};
  const int width = gdk_window_get_width(root);
  const int height = gdk_window_get_height(root);
  GObjectPtr<GdkPixbuf> shot(gdk_pixbuf_get_from_window(root, 0, 0, width, height));
  if (!shot) return Err{"screen capture failed"};
  GError* error = nullptr;
  // The null after the error ends the list of option keys and values.
  if (!gdk_pixbuf_save(shot.get(), file.c_str(), "png", &error, nullptr)) {
    std::string message = error != nullptr ? error->message : "save failed";
    g_clear_error(&error);
    return Err{message};
  }
  return {};
}

}  // namespace orv::platform::linux_os
