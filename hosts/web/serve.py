#!/usr/bin/env python3
"""Serves the built web page on localhost and prints its address.

The files go out as a static host sends them: gzip-compressed for a browser that takes it
(Content-Encoding), with an ETag, and to be checked again at each load (Cache-Control: no-cache),
so that a new build is seen at the next reload.

Usage: serve.py [--port PORT] [FOLDER]   (FOLDER defaults to build/web/site)
"""
import argparse
import functools
import gzip
import http.server
import io
import os
import pathlib
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    # The page's modules, its WebAssembly and its manifest load only with these types.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".mjs": "text/javascript",
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }
    # PNG pictures are compressed already.
    stored_as_they_are = ("image/png",)
    # As hosts answer today: the browser keeps what an HTTP/1.0 server sends it for no later check.
    protocol_version = "HTTP/1.1"
    compressed = {}  # (path, etag) -> gzip bytes, made once a build
    compressed_lock = threading.Lock()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            self.send_response(301)
            self.send_header("Location", "/brenix.html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        try:
            with open(path, "rb") as file:
                status = os.fstat(file.fileno())
                body = file.read()
        except OSError:
            self.send_error(404, "File not found")
            return None
        etag = '"%x-%x"' % (status.st_mtime_ns, status.st_size)
        kind = self.guess_type(path)
        takes_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        compress = takes_gzip and kind not in self.stored_as_they_are
        if compress:
            etag = etag[:-1] + '-gz"'
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return None
        if compress:
            with self.compressed_lock:
                key = (path, etag)
                if key not in self.compressed:
                    self.compressed[key] = gzip.compress(body, compresslevel=9, mtime=0)
                body = self.compressed[key]
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if compress:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("ETag", etag)
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, format, *args):  # one quiet line a request, on stderr
        sys.stderr.write("%s\n" % (format % args))


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description="Serve the Brenix web page on localhost.")
    parser.add_argument("--port", type=int, default=8080, help="port to listen on (0: any free one)")
    parser.add_argument("folder", nargs="?", default=str(root / "build" / "web" / "site"))
    args = parser.parse_args()
    folder = pathlib.Path(args.folder)
    if not (folder / "brenix.html").is_file():
        sys.exit(f"serve.py: {folder}/brenix.html is missing: run 'make web' first")
    handler = functools.partial(Handler, directory=str(folder))
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as error:
        sys.exit(f"serve.py: cannot listen on port {args.port}: {error.strerror}")
    print(f"Brenix is served at http://127.0.0.1:{server.server_port}/brenix.html (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
