// The capabilities of this application and the permission data of the shell services they refer to.
//
// Service data: "commands" lists a service's commands; each command c has the permissions "allow-c" and "deny-c"
// (underscores written as hyphens). "permissions" adds named permissions with command lists and a scope;
// "sets" names permission sets, whose members are permissions or sets of the same service unless written
// "service:name".
#include "manifest/capabilities.h"

namespace orv::manifest {

// Each identifier listed must exist in the service data below, or the application context fails to
// build. "core:default" brings only the modules' default sets, so minimize, maximize, close and
// create are listed one by one for the main and splash windows. "fs:scope" adds its path to the
// global lists of "fs", while the "http:default" addresses stay with that service's commands. The
// https address repeats the host in kAiApiHost, so the two have to change together. The second
// capability selects its windows by a "*" pattern: a label needs that prefix to match.
std::string_view default_capabilities_json() {
  return R"json([
  {
    "identifier": "main-capability",
    "description": "",
    "local": true,
    "windows": ["main", "splash"],
    "permissions": [
      "core:default",
      "core:window:allow-minimize",
      "core:window:allow-maximize",
      "core:window:allow-toggle-maximize",
      "core:window:allow-close",
      "core:window:allow-is-maximized",
      "fs:default",
      "fs:allow-app-read",
      "fs:allow-app-write",
      "fs:allow-app-read-recursive",
      "fs:allow-app-write-recursive",
      "fs:allow-read",
      "fs:allow-write",
      {"identifier": "fs:scope", "allow": [{"path": "**"}]},
      "dialog:default",
      "dialog:allow-open",
      "dialog:allow-save",
      "opener:default",
      "opener:allow-open-url",
      {"identifier": "http:default", "allow": [
        {"url": "http://127.0.0.1:*/*"},
        {"url": "http://localhost:*/*"},
        {"url": "https://api.anthropic.com/*"}
      ]},
      "deep-link:default",
      "core:event:default",
      "core:webview:allow-create-webview-window",
      "core:webview:allow-create-webview",
      "core:webview:allow-clear-all-browsing-data",
      "core:window:allow-create"
    ]
  },
  {
    "identifier": "alpaca-oauth-window",
    "description": "",
    "local": true,
    "windows": ["alpaca-oauth-*"],
    "permissions": [
      "core:default",
      "core:webview:default",
      "core:webview:allow-clear-all-browsing-data",
      "core:window:default",
      "opener:default"
    ]
  }
])json";
}

// A new command gets its allow and deny permissions from being listed under "commands", but no
// page may call it until a set or capability in use names the allow form. Each "core:" module in
// kCoreModules needs its entry and "default" set here. "fs:allow-app-write" shows how sets
// combine: "write-all" gives grants for eleven commands, and "scope-app", having no commands, adds
// ten paths to the global lists of "fs". The empty "scope" permission exists as a name to which a
// capability can attach its own lists. "allow-default-urls" likewise feeds the global lists of
// "opener".
std::string_view default_service_permissions_json() {
  return R"json({
  "core:window": {
    "commands": [
      "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
      "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
      "is_always_on_top", "internal_toggle_maximize",
      "minimize", "maximize", "toggle_maximize", "close", "create",
      "set_focus", "show", "unminimize", "start_dragging"
    ],
    "sets": {
      "default": [
        "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
        "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
        "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
        "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
        "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-internal-toggle-maximize"
      ]
    }
  },
  "core:webview": {
    "commands": [
      "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
      "clear_all_browsing_data", "create_webview_window", "create_webview"
    ],
    "sets": {
      "default": [
        "allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"
      ]
    }
  },
  "core:event": {
    "commands": ["listen", "unlisten", "emit", "emit_to"],
    "sets": {"default": ["allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"]}
  },
  "core:app": {
    "commands": [
      "version", "name", "identifier", "bundle_type", "register_listener", "remove_listener", "shell_version"
    ],
    "sets": {
      "default": [
        "allow-version", "allow-name", "allow-identifier", "allow-bundle-type", "allow-register-listener",
        "allow-remove-listener", "allow-shell-version"
      ]
    }
  },
  "core:path": {
    "commands": ["resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"],
    "sets": {
      "default": [
        "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
        "allow-extname", "allow-basename", "allow-is-absolute"
      ]
    }
  },
  "core:image": {
    "commands": ["new", "from_bytes", "from_path", "rgba", "size"],
    "sets": {"default": ["allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"]}
  },
  "core:menu": {
    "commands": [
      "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
      "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
      "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"
    ],
    "sets": {
      "default": [
        "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
        "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
        "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
        "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked", "allow-set-checked", "allow-set-icon"
      ]
    }
  },
  "core:tray": {
    "commands": [
      "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"
    ],
    "sets": {
      "default": [
        "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"
      ]
    }
  },
  "core:resources": {
    "commands": ["close"],
    "sets": {"default": ["allow-close"]}
  },
  "opener": {
    "commands": ["open_url", "reveal_item_in_dir"],
    "permissions": {
      "allow-default-urls": {
        "scope": {"allow": [{"url": "mailto:*"}, {"url": "tel:*"}, {"url": "http://*"}, {"url": "https://*"}]}
      }
    },
    "sets": {"default": ["allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"]}
  },
  "fs": {
    "commands": [
      "read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch",
      "mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file", "write_text_pieces"
    ],
    "permissions": {
      "read-all": {
        "commands": {"allow": [
          "read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"
        ]}
      },
      "write-all": {
        "commands": {"allow": [
          "mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
          "write_text_file", "write_text_pieces"
        ]}
      },
      "scope-app": {
        "scope": {"allow": [
          {"path": "$APPCONFIG"}, {"path": "$APPCONFIG/*"}, {"path": "$APPDATA"}, {"path": "$APPDATA/*"},
          {"path": "$APPLOCALDATA"}, {"path": "$APPLOCALDATA/*"}, {"path": "$APPCACHE"}, {"path": "$APPCACHE/*"},
          {"path": "$APPLOG"}, {"path": "$APPLOG/*"}
        ]}
      },
      "scope-app-recursive": {
        "scope": {"allow": [
          {"path": "$APPCONFIG"}, {"path": "$APPCONFIG/**"}, {"path": "$APPDATA"}, {"path": "$APPDATA/**"},
          {"path": "$APPLOCALDATA"}, {"path": "$APPLOCALDATA/**"}, {"path": "$APPCACHE"}, {"path": "$APPCACHE/**"},
          {"path": "$APPLOG"}, {"path": "$APPLOG/**"}
        ]}
      },
      "scope": {}
    },
    "sets": {
      "default": [
        "allow-mkdir", "allow-read-dir", "allow-read-file", "allow-read-text-file", "allow-read-text-file-lines",
        "allow-read-text-file-lines-next", "allow-exists"
      ],
      "allow-app-read": ["read-all", "scope-app"],
      "allow-app-write": ["write-all", "scope-app"],
      "allow-app-read-recursive": ["read-all", "scope-app-recursive"],
      "allow-app-write-recursive": ["write-all", "scope-app-recursive"]
    }
  },
  "dialog": {
    "commands": ["ask", "confirm", "message", "open", "save"],
    "sets": {"default": ["allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save"]}
  },
  "http": {
    "commands": ["fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"],
    "sets": {
      "default": ["allow-fetch", "allow-fetch-cancel", "allow-fetch-send", "allow-fetch-read-body", "allow-fetch-cancel-body"]
    }
  },
  "deep-link": {
    "commands": ["get_current", "register", "unregister", "is_registered"],
    "sets": {"default": ["allow-get-current"]}
  }
})json";
}

}  // namespace orv::manifest
