// The operating system's parts of the services the pages reach through commands: native dialogs, the
// desktop's default handlers and durable file writes. Declared here, made by the
// platform layer.
#pragma once

#include <memory>
#include <string>

#include "native/platform/dialog_host.h"
#include "native/platform/file_replace.h"
#include "native/platform/url_launcher.h"

namespace orv::platform {

struct PagePlatform {
  std::unique_ptr<DialogHost> dialogs;
  std::unique_ptr<UrlLauncher> launcher;
  ReplaceFileFn replace_file;
};

// Dialogs are answered from a script instead when the variable kDialogScriptVariable names a file. A dialog
// sits on top of the window whose page asked for it, found by its label among the program's windows (or, failing
// that, the focused window). `dialog_title` titles the message boxes that name none.
PagePlatform make_page_platform(std::string dialog_title);

}  // namespace orv::platform
