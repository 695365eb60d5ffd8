"""The approval page the remote-service stand-in serves in place of the broker's sign-in page.

Drawn in the program's own look (its dark theme's colours), so that a local run's sign-in window reads as part
of the program. Everything taken from a request is escaped before it is written into the page.
"""

from html import escape

_STYLE = """
:root { color-scheme: dark; }
* { box-sizing: border-box; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  background: #0f172a; color: rgba(248, 248, 248, .95);
  font: 14px/1.5 "IBM Plex Sans", system-ui, -apple-system, "Segoe UI", sans-serif; }
main { width: min(440px, calc(100vw - 32px)); padding: 28px; border-radius: 12px;
  background: rgba(226, 232, 240, .05); border: 1px solid rgba(255, 255, 255, .08); }
.brand { font-size: 12px; letter-spacing: .08em; text-transform: uppercase; color: #2196f3; margin: 0 0 8px; }
h1 { font-size: 20px; margin: 0 0 12px; font-weight: 600; }
p { margin: 0 0 12px; color: rgba(248, 248, 248, .7); }
.account { margin: 16px 0; padding: 12px 14px; border-radius: 8px; background: rgba(33, 150, 243, .08);
  border: 1px solid rgba(33, 150, 243, .15); color: rgba(248, 248, 248, .95); }
.note { font-size: 12px; color: rgba(248, 248, 248, .5); }
form { display: flex; gap: 12px; justify-content: flex-end; margin-top: 20px; }
button { font: inherit; font-weight: 500; padding: 8px 20px; border-radius: 8px; cursor: pointer; }
button.approve { background: #2196f3; color: #ffffff; border: 1px solid #2196f3; }
button.approve:hover { background: #1e88e5; }
button.deny { background: transparent; color: rgba(248, 248, 248, .95); border: 1px solid rgba(255, 255, 255, .15); }
button.deny:hover { background: rgba(226, 232, 240, .1); }
"""


def _page(title: str, body: str) -> str:
    return (
        '<!doctype html><html lang="en"><head><meta charset="utf-8">'
        '<meta name="viewport" content="width=device-width, initial-scale=1">'
        f"<title>{escape(title)}</title><style>{_STYLE}</style></head>"
        f'<body><main><p class="brand">Orvantelix</p>{body}</main></body></html>'
    )


def approval(state: str, connection_label: str, paper: bool) -> str:
    """The page that asks the user to approve (paper accounts only) or deny the connection."""
    label = escape(connection_label) if connection_label else "Alpaca"
    if paper:
        ask = (
            "<p>Orvantelix asks to read this paper account and to place paper orders in it at your direction.</p>"
        )
        buttons = (
            '<button class="deny" type="submit" name="decision" value="deny">Deny</button>'
            '<button class="approve" type="submit" name="decision" value="approve" autofocus>Approve</button>'
        )
    else:
        ask = "<p>Only paper accounts can be connected on this machine. Deny the request and choose Paper.</p>"
        buttons = '<button class="deny" type="submit" name="decision" value="deny" autofocus>Deny</button>'
    kind = "Paper account" if paper else "Live account"
    body = (
        "<h1>Connect your Alpaca account</h1>"
        f'<div class="account"><strong>{kind}</strong><br>{label}</div>'
        f"{ask}"
        '<p class="note">This page stands in for Alpaca\'s sign-in on a local run; nothing reaches Alpaca.</p>'
        f'<form method="post" action="/oauth/authorize"><input type="hidden" name="state" value="{escape(state)}">'
        f"{buttons}</form>"
    )
    return _page("Connect your Alpaca account", body)


def unknown_request() -> str:
    """The page for a request that is unknown, already answered, or malformed."""
    body = (
        "<h1>This sign-in request is no longer open</h1>"
        "<p>It was already answered, or it was never started here. Close this window and connect the account "
        "again from Orvantelix.</p>"
    )
    return _page("Sign-in request not found", body)
