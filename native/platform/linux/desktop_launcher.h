// The desktop's default handlers through GIO (no shell command line is ever built), the file manager's
// "show items" call over D-Bus, and the routing of link clicks in pages to the URL opener.
#pragma once

#include <webkit2/webkit2.h>

#include "native/platform/opener.h"

namespace orv::platform::linux_host {

class GioUrlLauncher final : public UrlLauncher {
 public:
  void open_uri(const std::string& uri, std::function<void(Result<void>)> done) override;
  // org.freedesktop.FileManager1.ShowItems; when no file manager answers, the containing folder is opened.
  void reveal(const std::filesystem::path& path, std::function<void(Result<void>)> done) override;
};

// For a web view's "decide-policy" signal. A link click that the opener takes (see
// OpenerService::opens_externally) is handed to it and not followed; a new window that a page asks for is
// never opened in a web view. Returns TRUE when it decided, FALSE to leave the decision to the caller.
gboolean route_link_click(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, OpenerService& opener);

}  // namespace orv::platform::linux_host
