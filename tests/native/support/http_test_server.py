#!/usr/bin/env python3
"""A loopback HTTP server for the native HTTP tests.

Listens on 127.0.0.1 at a free port, prints the port on its first output line and serves until its standard
input closes. Routes:
  /echo             the request as JSON: method, path, headers (lower-case names), body, body_length
  /multibyte?n=&ch= n copies of a character (default 5000 x U+00E9) as UTF-8 text
  /status/<code>    that status with a JSON error body
  /latin1           an ISO-8859-1 body, labelled so
  /redirect?to=     302 to the given address
  /chunked?parts=&delay_ms=  a chunked body of numbered lines, one per chunk, with a pause before each
  /bytes?n=         n bytes of a repeating pattern
  /hang             accepts and never answers
  /slow-body        answers its head and a first part, then stalls
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _query(self):
        return {k: v[-1] for k, v in parse_qs(urlsplit(self.path).query).items()}

    def _send(self, status, body, content_type="application/json", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _handle(self):
        route = urlsplit(self.path).path
        q = self._query()
        body = self._read_body()
        if route == "/echo":
            out = {
                "method": self.command,
                "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
                "body_length": len(body),
            }
            self._send(200, json.dumps(out).encode())
        elif route == "/multibyte":
            n = int(q.get("n", "5000"))
            ch = q.get("ch", "\u00e9")
            self._send(200, (ch * n).encode("utf-8"), "text/plain; charset=utf-8")
        elif route.startswith("/status/"):
            code = int(route.rsplit("/", 1)[1])
            self._send(code, json.dumps({"detail": "failure %d" % code}).encode())
        elif route == "/latin1":
            self._send(200, "Caf\u00e9 \u00fcber \u00a3 \u00bd".encode("iso-8859-1"), "text/plain; charset=ISO-8859-1")
        elif route == "/redirect":
            self._send(302, b"moved", "text/plain", [("Location", q.get("to", "/echo"))])
        elif route == "/chunked":
            parts = int(q.get("parts", "5"))
            delay = int(q.get("delay_ms", "20")) / 1000.0
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.flush()
            for i in range(parts):
                time.sleep(delay)
                data = ("part-%d\n" % i).encode()
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        elif route == "/bytes":
            n = int(q.get("n", "1024"))
            pattern = bytes(range(256))
            self._send(200, (pattern * (n // 256 + 1))[:n], "application/octet-stream")
        elif route == "/hang":
            time.sleep(120)
        elif route == "/slow-body":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"first part")
            self.wfile.flush()
            time.sleep(120)
        else:
            self._send(404, b'{"detail":"Not Found"}')

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = _handle


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
