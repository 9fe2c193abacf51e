#!/usr/bin/env python3
"""Serves the built web page on localhost and prints its address.

Usage: serve.py [--port PORT] [FOLDER]   (FOLDER defaults to build/web/site)
"""
import argparse
import functools
import http.server
import pathlib
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # The page's modules and its WebAssembly load only with these types.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".mjs": "text/javascript",
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
    }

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
