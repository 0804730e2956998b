#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the updater's tests.

It answers from a routes file that the test rewrites whenever it likes:
{"/path": {"status": 200, "body_file": "...", "body": "...", "location": "...",
"truncate": true, "unannounced": true, "drip": 0.1}}. Unknown paths get 404.
"unannounced" sends no Content-Length (the body ends when the connection
closes); "drip" sends the body one byte at a time, that many seconds apart. Each request is appended to the log
as one JSON line with its path and headers. The chosen port is written to the
port file once the server listens.
"""
import argparse
import http.server
import json
import os
import ssl
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--routes", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--port-file", required=True)
args = parser.parse_args()
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def do_GET(self):
        with log_lock, open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")
        try:
            with open(args.routes, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            route = {"status": 404, "body": "not found"}
        body = route.get("body", "").encode("utf-8")
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        self.send_response(route.get("status", 200))
        if "location" in route:
            self.send_header("Location", route["location"])
        if route.get("status", 200) != 204 and not route.get("unannounced"):
            declared = len(body) + (1000 if route.get("truncate") else 0)
            self.send_header("Content-Length", str(declared))
        self.send_header("Connection", "close")
        self.end_headers()
        if route.get("status", 200) != 204:
            try:
                if route.get("drip"):
                    for i in range(len(body)):
                        self.wfile.write(body[i:i + 1])
                        self.wfile.flush()
                        time.sleep(route["drip"])
                else:
                    self.wfile.write(body)
            except OSError:
                pass  # the client gave up
        self.close_connection = True


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(args.cert, args.key)
server.socket = context.wrap_socket(server.socket, server_side=True)
tmp = args.port_file + ".tmp"
with open(tmp, "w", encoding="utf-8") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, args.port_file)
server.serve_forever()
