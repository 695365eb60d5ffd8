/*
 * Shows GTK file choosers and message boxes and hands the user's answer to a callback, so that no
 * call here waits for the user. Each request moves its callback to the heap and passes it as the
 * signal's user data; the response handler takes it back, gets rid of the dialog and then calls
 * it. The web view's script dialogs go through the same host interface and are closed from an idle
 * callback. Answers arrive only while the GTK main loop runs.
 */
#include "native/platform/linux/gtk_dialogs.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// A case-insensitive glob for one extension: "json" -> "*.[jJ][sS][oO][nN]".
std::string extension_pattern(const std::string& ext) {
  // A lone star means every file, also those without an extension, which "*." would leave out.
  if (ext == "*") return "*";
  std::string out = "*.";
  for (char c : ext) {
    // The casts through unsigned char matter: tolower and toupper are undefined for negative
    // values other than EOF.
    char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Letters become a two-case set and glob characters a set of one, so that they match
    // literally: "7z" gives "*.7[zZ]", and "a?" gives "*.[aA][?]".
    if (lo != up)
      out += std::string("[") + lo + up + "]";
    else if (c == '[' || c == ']' || c == '*' || c == '?')
      out += std::string("[") + c + "]";
    else
      out += c;
  }
  return out;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Patterns of one filter are alternatives: a file shows when it matches any of them.
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& default_path, bool save) {
  // A picker left to itself opens in the process's working folder, which means nothing to the user.
  const char* home = g_get_home_dir();
  // The folder is set first, also when the path names a file that does not exist yet; the code
  // below then only has to deal with the file name.
  if (auto folder = dialog_start_folder(default_path, home != nullptr ? fs::path(home) : fs::path()))
    gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  if (!default_path || default_path->empty()) return;
  // The error_code overloads keep an unreadable path from throwing; it counts as not a directory
  // or not existing.
  std::error_code ec;
  fs::path p(*default_path);
  if (fs::is_directory(p, ec)) return;
  // Saving proposes a name that need not exist: for "/data/new.txt" the folder is "/data", if that
  // exists, and the name field holds "new.txt". Opening can only preselect a file that is there.
  if (save)
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  else if (fs::exists(p, ec))
    gtk_file_chooser_set_filename(chooser, p.c_str());
}

// Carries the callback through GTK's untyped user data pointer; allocated in show_chooser and
// freed in on_chooser_response.
struct ChooserRequest {
  std::function<void(std::vector<std::string>)> done;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back, so the request is freed on return. This handler must therefore run only
  // once per dialog.
  std::unique_ptr<ChooserRequest> request(static_cast<ChooserRequest*>(data));
  std::vector<std::string> paths;
  // Any other response leaves the list empty, which is how callers learn of a cancelled chooser.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it != nullptr; it = it->next) {
      // The string is copied before GTK's own copy is freed; the list nodes are freed separately
      // after the loop.
      paths.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
  }
  // A native chooser is a plain object that no widget tree owns, so the reference from its
  // creation is dropped here, after the last read from it.
  g_object_unref(dialog);
  request->done(std::move(paths));
}

// Shared by open and save; returns as soon as the chooser is shown, and the answer comes through
// on_chooser_response.
void show_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& title, const char* accept,
                  const FileDialogOptions& options, bool save, std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // The results are read as file names, so only places with a local path may be picked.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // GTK does not allow multiple selection in save mode, so each mode sets only its own option.
  if (save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  else
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  add_filters(chooser, options.filters);
  apply_default_path(chooser, options.default_path, save);
  g_signal_connect(native, "response", G_CALLBACK(on_chooser_response), new ChooserRequest{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

struct MessageRequest {
  std::function<void(Result<bool>)> done;
};

// Only OK and Yes count as true. Cancel, No, Escape and closing the window all give false, even
// for a box with a single OK button.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageRequest> request(static_cast<MessageRequest*>(data));
  // The box goes before the callback runs, so a callback that opens another dialog does not stack
  // it on this one.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  request->done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

}  // namespace

std::optional<fs::path> dialog_start_folder(const std::optional<std::string>& default_path, const fs::path& home) {
  std::error_code ec;
  if (default_path && !default_path->empty()) {
    const fs::path p(*default_path);
    if (fs::is_directory(p, ec)) return p;
    const fs::path parent = p.parent_path();
    // A bare name such as "notes.txt" has an empty parent path and falls through to the home
    // folder.
    if (!parent.empty() && fs::is_directory(parent, ec)) return parent;
  }
  if (!home.empty() && fs::is_directory(home, ec)) return home;
  return std::nullopt;
}

void set_dialog_color_scheme(ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;  // no display
  g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == ColorScheme::Dark ? TRUE : FALSE, nullptr);
}

GtkDialogHost::GtkDialogHost(ParentLookup parent, std::string default_title)
    : parent_(std::move(parent)), default_title_(std::move(default_title)) {}

void GtkDialogHost::open(const std::string& window_label, const FileDialogOptions& options,
                         std::function<void(Result<std::vector<std::string>>)> done) {
  // Both an empty lookup and an unknown label may give a null parent; the dialog then opens
  // without a window to sit on.
  GtkWindow* parent = parent_ ? parent_(window_label) : nullptr;
  auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  show_chooser(parent, action, options.title.value_or(default_title_), "_Open", options, false,
               [done = std::move(done)](std::vector<std::string> paths) { done(std::move(paths)); });
}

void GtkDialogHost::save(const std::string& window_label, const FileDialogOptions& options,
                         std::function<void(Result<std::optional<std::string>>)> done) {
  GtkWindow* parent = parent_ ? parent_(window_label) : nullptr;
  show_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, options.title.value_or(default_title_), "_Save", options, true,
               [done = std::move(done)](std::vector<std::string> paths) {
                 // Cancelling is a successful result holding no path, not an error.
                 done(paths.empty() ? std::optional<std::string>() : std::optional<std::string>(paths.front()));
               });
}

void GtkDialogHost::message(const std::string& window_label, const MessageOptions& options,
                            std::function<void(Result<bool>)> done) {
  GtkWindow* parent = parent_ ? parent_(window_label) : nullptr;
  GtkMessageType type = options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                        : options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                             : GTK_MESSAGE_INFO;
  // A plain notice that offers a choice gets the question type; warnings and errors keep theirs
  // whatever the buttons.
  if (options.buttons != MessageButtons::Ok && options.kind == MessageKind::Info) type = GTK_MESSAGE_QUESTION;
  // The text goes in as an argument of "%s", so percent signs in it stay literal. No stock buttons
  // are asked for because the switch below adds them with the caller's labels.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             type, GTK_BUTTONS_NONE, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.value_or(default_title_).c_str());
  switch (options.buttons) {
    case MessageButtons::Ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("OK").c_str(), GTK_RESPONSE_OK);
      break;
    case MessageButtons::OkCancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.value_or("Cancel").c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("OK").c_str(), GTK_RESPONSE_OK);
      break;
    // Yes and No take their labels from the same two options as OK and Cancel; the response codes
    // are what on_message_response decides by.
    case MessageButtons::YesNo:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.value_or("No").c_str(), GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("Yes").c_str(), GTK_RESPONSE_YES);
      break;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  options.buttons == MessageButtons::Ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new MessageRequest{std::move(done)});
  gtk_widget_show(dialog);
}

std::unique_ptr<DialogHost> make_dialog_host(ParentLookup parent, std::string default_title) {
  const char* script = std::getenv(kDialogScriptVariable);
  if (script != nullptr && *script != '\0') return std::make_unique<ScriptedDialogHost>(script);
  return std::make_unique<GtkDialogHost>(std::move(parent), std::move(default_title));
}

gboolean handle_script_dialog(DialogHost& host, const std::string& window_label, WebKitScriptDialog* dialog) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  MessageOptions options;
  options.message = webkit_script_dialog_get_message(dialog);
  options.buttons = type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? MessageButtons::OkCancel : MessageButtons::Ok;
  // The web view's reference may end with the signal, while the answer comes later; this one keeps
  // the dialog alive until the idle callback releases it.
  webkit_script_dialog_ref(dialog);
  host.message(window_label, options, [dialog, type](Result<bool> answer) {
    // Only a confirm box takes an answer, and it must be set before the dialog is closed. A failed
    // result counts as not confirmed.
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, answer.ok() && *answer);
    // Closed from the loop, never inside the signal that announced it: an answer may come at once.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* d = static_cast<WebKitScriptDialog*>(data);
          webkit_script_dialog_close(d);
          webkit_script_dialog_unref(d);
          return G_SOURCE_REMOVE;
        },
        dialog);
  });
  // TRUE tells the web view not to show its own dialog.
  return TRUE;
}

}  // namespace orv::platform::linux_os
