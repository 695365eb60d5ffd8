/*
 * Passes an address to the desktop's default handler, and shows a file in the file manager. Both
 * requests are asynchronous: the caller's callback travels as a heap object through GLib's
 * user-data pointer, and the function that receives the result takes it back into a unique_ptr.
 * Revealing goes from the session bus to the file manager, and a failure at either step falls back
 * to opening the containing folder through the same launch as an address.
 */
#include "native/platform/linux/desktop_launcher.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

namespace orv::platform::linux_os {
namespace {

struct Launch {
  std::function<void(Result<void>)> done;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    std::string text = error != nullptr ? error->message : "the desktop could not open it";
    g_clear_error(&error);
    return launch->done(Err{text});
  }
  launch->done({});
}

void launch_default(const std::string& uri, std::function<void(Result<void>)> done) {
  // The context stays null when there is no default display; GIO accepts that and launches without
  // one.
  GAppLaunchContext* context = nullptr;
  if (GdkDisplay* display = gdk_display_get_default())
    context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, on_launched, new Launch{std::move(done)});
  if (context != nullptr) g_object_unref(context);
}

struct Reveal {
  std::filesystem::path path;
  std::function<void(Result<void>)> done;
};

void open_containing_folder(std::unique_ptr<Reveal> reveal) {
  std::filesystem::path folder = reveal->path.parent_path();
  if (folder.empty()) folder = reveal->path;
  char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  // g_filename_to_uri refuses a path that is not absolute, so a relative path ends here with an
  // error.
  if (uri == nullptr) return reveal->done(Err{"cannot name the folder as an address"});
  std::string text = uri;
  g_free(uri);
  launch_default(text, std::move(reveal->done));
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return open_containing_folder(std::move(reveal));
  }
  g_variant_unref(reply);
  reveal->done({});
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  char* uri = bus != nullptr ? g_filename_to_uri(reveal->path.c_str(), nullptr, nullptr) : nullptr;
  // Either one missing leads to the fallback. g_free and g_clear_error both accept the null left
  // by the half that did not fail.
  if (bus == nullptr || uri == nullptr) {
    g_clear_error(&error);
    g_free(uri);
    if (bus != nullptr) g_object_unref(bus);
    return open_containing_folder(std::move(reveal));
  }
  const gchar* uris[] = {uri, nullptr};
  // "^as" copies the null-terminated array into the message, so uri can be freed right after the
  // call. Ownership of the request passes to on_shown, which also runs when no answer comes within
  // 5000 ms.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_shown, reveal.release());
  g_free(uri);
  g_object_unref(bus);
}

}  // namespace

void GioUrlLauncher::open_uri(const std::string& uri, std::function<void(Result<void>)> done) {
  launch_default(uri, std::move(done));
}

void GioUrlLauncher::reveal(const std::filesystem::path& path, std::function<void(Result<void>)> done) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Reveal{path, std::move(done)});
}

}  // namespace orv::platform::linux_os
