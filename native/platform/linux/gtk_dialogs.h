// Native dialogs on GTK: file choosers and message boxes, shown without blocking the event loop, and the
// pages' alert and confirm boxes as native message boxes.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "native/platform/desktop.h"
#include "native/platform/dialog_host.h"
#include "native/platform/scripted_dialog_host.h"

namespace orv::platform::linux_os {

// The GTK window that shows a window label's page (nullptr when none), so that dialogs sit on top of it.
using ParentLookup = std::function<GtkWindow*(std::string_view window_label)>;

// The folder a file picker opens in: the one the caller's path names (that folder, or the folder of the file it
// names) when it exists, else the home folder when it exists; nothing leaves the choice to GTK.
std::optional<std::filesystem::path> dialog_start_folder(const std::optional<std::string>& default_path,
                                                         const std::filesystem::path& home);

// The light or dark variant of GTK's theme for what GTK draws itself (message boxes, file pickers), from the
// next one opened on. Main thread, after GTK is initialised.
void set_dialog_color_scheme(ColorScheme scheme);

class GtkDialogHost final : public DialogHost {
 public:
  GtkDialogHost(ParentLookup parent, std::string default_title);

  void open(const std::string& window_label, const FileDialogOptions& options,
            std::function<void(Result<std::vector<std::string>>)> done) override;
  void save(const std::string& window_label, const FileDialogOptions& options,
            std::function<void(Result<std::optional<std::string>>)> done) override;
  void message(const std::string& window_label, const MessageOptions& options,
               std::function<void(Result<bool>)> done) override;

 private:
  ParentLookup parent_;
  std::string default_title_;
};

// The scripted host when the test variable names a script file, otherwise the GTK host.
std::unique_ptr<DialogHost> make_dialog_host(ParentLookup parent, std::string default_title);

// For a web view's "script-dialog" signal: shows alert and confirm through the dialog host and answers the
// page when the box is closed. Returns TRUE when it took the dialog; prompts and leave-page questions are
// left to the web view (FALSE).
gboolean handle_script_dialog(DialogHost& host, const std::string& window_label, WebKitScriptDialog* dialog);

}  // namespace orv::platform::linux_os
