#!/usr/bin/env python3
"""Loopback HTTPS server for the provisioning tests.

Serves the files that the tests write into ROOT, and a few kinds of answers
a download can meet:
  /files/<path>            the file, 200 with its length
  /redirect/<path>         302 to /files/<path>
  /truncated/<path>        200 announcing the file's length, half of it sent, connection closed
  /status/<code>[/<why>]   that status with that reason phrase (default: the standard one), a short body
                           unless the status forbids one (204, 304)
Two listeners: one with a certificate from the installed test CA, one with a
self-signed certificate nobody trusts. Their base addresses go, one per line
(trusted first), into URL_FILE once both listen.

  server.py CERT_DIR ROOT URL_FILE
"""
import os
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_SECONDS = 3600  # a forgotten server stops by itself


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):
        pass

    def local_file(self, rel):
        rel = urllib.parse.unquote(rel)
        path = os.path.realpath(os.path.join(self.root, rel))
        if not path.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(path):
            return None
        return path

    def send_plain(self, code, reason=None, body=b""):
        self.send_response(code, reason)
        if code not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code not in (204, 304):
            self.wfile.write(body)

    def do_GET(self):
        kind, _, rest = self.path.lstrip("/").partition("/")
        if kind == "status":
            code, _, reason = rest.partition("/")
            self.send_plain(int(code), urllib.parse.unquote(reason) or None, b"status body\n")
            return
        if kind == "redirect":
            self.send_response(302)
            self.send_header("Location", "/files/" + rest)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = self.local_file(rest)
        if path is None:
            self.send_plain(404, None, b"no such file\n")
            return
        with open(path, "rb") as f:
            data = f.read()
        if kind == "files":
            self.send_plain(200, None, data)
        elif kind == "truncated":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send_plain(404, None, b"unknown route\n")


def listen(cert, key, root):
    handler = type("RootHandler", (Handler,), {"root": root})
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # By name: WinHTTP under Wine matches only DNS names of the certificate.
    return "https://localhost:%d" % server.server_address[1]


def main():
    cert_dir, root, url_file = sys.argv[1:4]
    trusted = listen(os.path.join(cert_dir, "server.crt"), os.path.join(cert_dir, "server.key"), root)
    untrusted = listen(os.path.join(cert_dir, "untrusted.crt"), os.path.join(cert_dir, "untrusted.key"), root)
    with open(url_file + ".tmp", "w") as f:
        f.write(trusted + "\n" + untrusted + "\n")
    os.replace(url_file + ".tmp", url_file)
    threading.Event().wait(MAX_SECONDS)


if __name__ == "__main__":
    main()
