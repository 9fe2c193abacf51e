#!/usr/bin/env python3
"""Serves the built web page on localhost and prints its address.

The files go out as a static host sends them: gzip-compressed for a browser that takes it
(Content-Encoding), with an ETag, and to be checked again at each load (Cache-Control: no-cache),
so that a new build is seen at the next reload.

Usage: serve.py [--port PORT] [--idle-timeout SECONDS] [FOLDER]   (FOLDER defaults to build/web/site)
"""
import argparse
import functools
import gzip
import http.server
import io
import os
import pathlib
import re
import sys
import threading
import urllib.parse

# A request that holds none of these is a bad one: answered 400, with the reason.
CONTROL_CHARACTERS = re.compile(r"[\x00-\x1f\x7f]")
# One entity tag of an If-None-Match list, weak (W/"...") or strong ("...").
ENTITY_TAG = re.compile(r'\s*((?:W/)?"[^"]*")\s*(?:,|$)')
# A quality value of Accept-Encoding: 0 to 1 with at most three decimals.
QUALITY = re.compile(r"(?:0(?:\.\d{0,3})?|1(?:\.0{0,3})?)")
# Control characters in a logged request line are shown as \xNN, never sent to the terminal.
LOGGED = {code: "\\x%02x" % code for code in [*range(0x20), 0x7F]}


def accepts_gzip(header):
    """Whether an Accept-Encoding header takes gzip: named (or by '*') with a quality above 0."""
    named = star = None
    for item in header.split(","):
        coding, *parameters = [part.strip() for part in item.split(";")]
        quality = 1.0
        for parameter in parameters:
            name, _, value = parameter.partition("=")
            if name.strip().lower() == "q":
                value = value.strip()
                # A malformed quality takes nothing: identity is always a safe answer.
                quality = float(value) if QUALITY.fullmatch(value) else 0.0
        coding = coding.lower()
        if coding in ("gzip", "x-gzip"):
            named = quality if named is None else max(named, quality)
        elif coding == "*":
            star = quality
    if named is not None:
        return named > 0
    return star is not None and star > 0


def none_match(header, etag):
    """Whether If-None-Match names ETAG, by the weak comparison (W/ set aside), or is '*'."""
    if header.strip() == "*":
        return True
    strong = etag[2:] if etag.startswith("W/") else etag
    position, header = 0, header.strip()
    while position < len(header):
        found = ENTITY_TAG.match(header, position)
        if not found:  # a malformed list matches nothing: the file goes out whole
            return False
        tag = found.group(1)
        if (tag[2:] if tag.startswith("W/") else tag) == strong:
            return True
        position = found.end()
    return False


class BadRequest(Exception):
    pass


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
    # Seconds a connection may stay silent before it is closed (the socket's timeout; --idle-timeout).
    timeout = 30
    compressed = {}  # path -> (etag, gzip bytes), made once a build
    compressed_lock = threading.Lock()

    def site_path(self):
        """The file of the site folder that the request names; BadRequest where it names none."""
        target = self.path
        if not target.startswith("/"):  # the absolute form, http://host/path
            parts = urllib.parse.urlsplit(target)
            if parts.scheme not in ("http", "https") or not parts.path.startswith("/"):
                raise BadRequest("the path does not start with '/'")
            target = parts.path
        target = target.split("?", 1)[0].split("#", 1)[0]
        try:
            name = urllib.parse.unquote(target, errors="strict")
        except UnicodeDecodeError:
            raise BadRequest("the path is not UTF-8") from None
        if CONTROL_CHARACTERS.search(name):
            raise BadRequest("the path holds a control character")
        words = [word for word in name.split("/") if word not in ("", ".")]
        if ".." in words:
            raise BadRequest("the path climbs out of the site folder ('..')")
        root = os.path.realpath(self.directory)
        path = os.path.realpath(os.path.join(root, *words))
        # A link inside the folder to a file outside it is not served.
        if os.path.commonpath([root, path]) != root:
            return None
        return path

    def send_head(self):
        try:
            path = self.site_path()
        except BadRequest as reason:
            self.send_error(400, "Bad request", f"The request is refused: {reason}.")
            return None
        if path is not None and os.path.isdir(path):
            self.send_response(301)
            self.send_header("Location", "/brenix.html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        try:
            if path is None:
                raise FileNotFoundError
            with open(path, "rb") as file:
                status = os.fstat(file.fileno())
                body = file.read()
        except OSError:
            self.send_error(404, "File not found")
            return None
        etag = '"%x-%x"' % (status.st_mtime_ns, status.st_size)
        kind = self.guess_type(path)
        compress = kind not in self.stored_as_they_are and accepts_gzip(self.headers.get("Accept-Encoding", ""))
        if compress:
            etag = etag[:-1] + '-gz"'
        if none_match(self.headers.get("If-None-Match", ""), etag):
            self.send_response(304)
            self.send_cache_headers(etag)
            self.end_headers()
            return None
        if compress:
            with self.compressed_lock:
                made = self.compressed.get(path)
                if made is None or made[0] != etag:  # the old build's bytes go
                    made = (etag, gzip.compress(body, compresslevel=9, mtime=0))
                    self.compressed[path] = made
                body = made[1]
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if compress:
            self.send_header("Content-Encoding", "gzip")
        self.send_cache_headers(etag)
        self.end_headers()
        return io.BytesIO(body)

    def send_cache_headers(self, etag):  # the same on a 200 and on a 304
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("ETag", etag)
        self.send_header("Cache-Control", "no-cache")

    def log_message(self, format, *args):  # one quiet line a request, on stderr
        sys.stderr.write("%s\n" % (format % args).translate(LOGGED))


class Server(http.server.ThreadingHTTPServer):
    # A page loads a dozen files at once, and many tabs may reload together.
    request_queue_size = 128

    def handle_error(self, request, client_address):
        # A browser that leaves (a closed tab, a cancelled load) or a connection that stalls mid-answer
        # is a line of the log, not a traceback.
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            sys.stderr.write("serve.py: the connection from %s:%d ended: %s\n" % (*client_address[:2], error))
        else:
            super().handle_error(request, client_address)


def positive_seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of seconds: {text}") from None
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be above 0 seconds: {text}")
    return value


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description="Serve the Brenix web page on localhost.")
    parser.add_argument("--port", type=int, default=8080, help="port to listen on (0: any free one)")
    parser.add_argument("--idle-timeout", type=positive_seconds, default=Handler.timeout, metavar="SECONDS",
                        help="close a connection silent for this long (default %(default)s)")
    parser.add_argument("folder", nargs="?", default=str(root / "build" / "web" / "site"))
    args = parser.parse_args()
    folder = pathlib.Path(args.folder)
    if not (folder / "brenix.html").is_file():
        sys.exit(f"serve.py: {folder}/brenix.html is missing: run 'make web' first")
    handler = functools.partial(Handler, directory=str(folder))
    Handler.timeout = args.idle_timeout
    try:
        server = Server(("127.0.0.1", args.port), handler)
    except OSError as error:
        sys.exit(f"serve.py: cannot listen on port {args.port}: {error.strerror}")
    print(f"Brenix is served at http://127.0.0.1:{server.server_port}/brenix.html (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
