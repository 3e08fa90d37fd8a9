#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the release-check tests.

Usage: release_server.py CERT KEY. Prints the port it listens on, then serves until killed.
The first part of the path picks the answer."""
import json
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, code, body, kind="application/json", headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        port = self.server.server_address[1]
        route = self.path.strip("/").split("/")[0]
        if self.headers.get("Accept") != "application/json":
            return self.send(406, "{}")
        if not self.path.endswith("/api/version"):
            return self.send(400, "{}")
        here = "https://127.0.0.1:%d" % port
        release = {"version": "99.0.0", "downloadUrl": "https://example.org/kestrove.tar.xz", "notes": "Fresh snow."}
        if route == "newer":
            return self.send(200, json.dumps(release))
        if route == "older":
            return self.send(200, json.dumps({"version": "0.0.1", "url": "https://example.org/k"}))
        if route == "missing":
            return self.send(404, "<html><body>Not here</body></html>", "text/html")
        if route == "html":
            return self.send(200, "  \n\t<!DOCTYPE HTML><html><body>Welcome</body></html>", "text/html")
        if route == "wrongtype":
            return self.send(200, json.dumps({"version": "99.0.0", "build": "14"}))
        if route == "huge":
            return self.send(200, json.dumps({"version": "99.0.0", "url": "https://example.org/k", "notes": "x" * 70000}))
        if route == "error":
            return self.send(500, "{}")
        if route == "same":
            return self.send(302, "", headers=[("Location", "/newer/api/version")])
        if route == "otherhost":
            return self.send(302, "", headers=[("Location", "https://localhost:%d/newer/api/version" % port)])
        if route == "otherport":
            return self.send(302, "", headers=[("Location", "https://127.0.0.1:%d/newer/api/version" % (port + 1))])
        if route == "plain":
            return self.send(302, "", headers=[("Location", "http://127.0.0.1:%d/newer/api/version" % port)])
        if route == "slow":
            time.sleep(3)
            return self.send(200, json.dumps(release))
        return self.send(404, "{}")


class QuietServer(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that give up early are part of the tests


def main():
    server = QuietServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
