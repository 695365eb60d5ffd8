#include "native/platform/page_platform.h"

#include <gtk/gtk.h>

#include "native/platform/linux/atomic_file.h"
#include "native/platform/linux/desktop_launcher.h"
#include "native/platform/linux/gtk_dialogs.h"

namespace orv::platform::linux_os {
namespace {

// The toplevel whose role is the label (the host gives each window its label as role), else the focused one.
GtkWindow* window_for(std::string_view label) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* named = nullptr;
  GtkWindow* active = nullptr;
  for (GList* it = windows; it != nullptr; it = it->next) {
    auto* w = GTK_WINDOW(it->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
    const char* role = gtk_window_get_role(w);
    if (named == nullptr && role != nullptr && label == role) named = w;
    if (active == nullptr && gtk_window_is_active(w)) active = w;
  }
  g_list_free(windows);
  return named != nullptr ? named : active;
}

}  // namespace
}  // namespace orv::platform::linux_os

namespace orv::platform {

PagePlatform make_page_platform(std::string dialog_title) {
  PagePlatform parts;
  parts.dialogs = linux_os::make_dialog_host(linux_os::window_for, std::move(dialog_title));
  parts.launcher = std::make_unique<linux_os::GioUrlLauncher>();
  parts.replace_file = linux_os::replace_file_contents;
  return parts;
}

}  // namespace orv::platform
