#!/usr/bin/env python3
"""The page's server (scripts/serve.py) over a tiny site folder of its own: compression as the
browser asks for it, entity tags, the headers of a 304, bad requests, paths that try to leave the
folder, idle connections and the listen queue. Runs the server as `make serve-web` does, on a free
port; on a failure it prints the server's standard error."""
import gzip
import http.client
import os
import pathlib
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "serve.py"
PAGE = b"<!doctype html><title>Brenix</title>" + b"<p>the page</p>" * 200
SCRIPT = b"console.log('brenix');\n" * 100
PICTURE = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8
SECRET = b"outside the site folder\n"
IDLE_SECONDS = 2
# What a test waits for at most before it calls a condition failed; no test sleeps for a time.
PATIENCE = 60


class Served:
    """The server on a site folder in a fresh temporary folder, removed with it."""

    def __init__(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="brenix-serve-test-")
        top = pathlib.Path(self.scratch.name)
        self.site = top / "site"
        (self.site / "sub").mkdir(parents=True)
        (self.site / "brenix.html").write_bytes(PAGE)
        (self.site / "brenix.js").write_bytes(SCRIPT)
        (self.site / "icon.png").write_bytes(PICTURE)
        self.secret = top / "secret.txt"
        self.secret.write_bytes(SECRET)
        (self.site / "outside.txt").symlink_to(self.secret)
        self.errors = open(top / "stderr.txt", "w+b")
        self.process = subprocess.Popen(
            [sys.executable, str(SERVER), "--port", "0", "--idle-timeout", str(IDLE_SECONDS), str(self.site)],
            stdout=subprocess.PIPE, stderr=self.errors, stdin=subprocess.DEVNULL)
        # The address line comes once the server listens.
        line = self.process.stdout.readline().decode()
        if "http://127.0.0.1:" not in line:
            self.stop()
            raise RuntimeError(f"the server did not start: {line!r}\n{self.log}")
        self.port = int(line.split("http://127.0.0.1:")[1].split("/")[0])

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        self.log = self.read_log()
        self.errors.close()
        self.scratch.cleanup()

    def read_log(self):
        self.errors.flush()
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")


served = None
last_log = ""


def setUpModule():
    global served
    served = Served()


def tearDownModule():
    global last_log
    served.stop()
    last_log = served.log


def get(path, headers=None, method="GET"):
    connection = http.client.HTTPConnection("127.0.0.1", served.port, timeout=PATIENCE)
    try:
        connection.request(method, path, headers=headers or {})
        answer = connection.getresponse()
        return answer, answer.read()
    finally:
        connection.close()


def raw(request):
    """Sends REQUEST (bytes) as it is and reads the answer."""
    with socket.create_connection(("127.0.0.1", served.port), timeout=PATIENCE) as connection:
        connection.sendall(request)
        answer = http.client.HTTPResponse(connection, method="GET")
        answer.begin()
        return answer, answer.read()


class Compression(unittest.TestCase):
    def test_accept_encoding(self):
        cases = [  # (Accept-Encoding, whether the page goes out gzip-compressed)
            (None, False),
            ("gzip", True),
            ("gzip, deflate, br", True),
            ("GZIP", True),
            ("br, gzip;q=0.5", True),
            ("*", True),
            ("gzip;q=0", False),
            ("gzip; q=0.000", False),
            ("gzip;q=0, *", False),
            ("*;q=0", False),
            ("identity", False),
            ("gzipped", False),
            ("gzip;q=2", False),
            ("x-gzip", True),
        ]
        for accept, compressed in cases:
            with self.subTest(accept=accept):
                answer, body = get("/brenix.html", {"Accept-Encoding": accept} if accept else {})
                self.assertEqual(answer.status, 200)
                self.assertEqual(answer.getheader("Content-Encoding"), "gzip" if compressed else None)
                self.assertEqual(gzip.decompress(body) if compressed else body, PAGE)
                self.assertEqual(answer.getheader("Vary"), "Accept-Encoding")
                self.assertEqual(answer.getheader("Cache-Control"), "no-cache")
                self.assertEqual(answer.getheader("Content-Type"), "text/html")

    def test_pictures_go_as_they_are(self):
        answer, body = get("/icon.png", {"Accept-Encoding": "gzip"})
        self.assertEqual((answer.status, answer.getheader("Content-Encoding"), body), (200, None, PICTURE))
        answer, body = get("/brenix.js", {"Accept-Encoding": "gzip"})
        self.assertEqual(answer.getheader("Content-Type"), "text/javascript")
        self.assertEqual(gzip.decompress(body), SCRIPT)


class EntityTags(unittest.TestCase):
    def test_if_none_match(self):
        plain = get("/brenix.html")[0].getheader("ETag")
        packed = get("/brenix.html", {"Accept-Encoding": "gzip"})[0].getheader("ETag")
        self.assertNotEqual(plain, packed)
        cases = [  # (If-None-Match, Accept-Encoding, the answer's status)
            (plain, None, 304),
            (packed, "gzip", 304),
            (f'"a", {plain}', None, 304),
            (f'"a",{plain} , "b"', None, 304),
            (f"W/{plain}", None, 304),
            (f'W/"x", W/{packed}', "gzip", 304),
            ("*", None, 304),
            ('"a", "b"', None, 200),
            (packed, None, 200),
            (plain, "gzip", 200),
            (plain[:-1], None, 200),
            (f"{plain}{plain}", None, 200),
        ]
        for tags, accept, status in cases:
            with self.subTest(tags=tags, accept=accept):
                headers = {"If-None-Match": tags}
                if accept:
                    headers["Accept-Encoding"] = accept
                answer, body = get("/brenix.html", headers)
                self.assertEqual(answer.status, status)
                # A 304 carries what a 200 carries, for the cache to keep using its copy.
                self.assertEqual(answer.getheader("Vary"), "Accept-Encoding")
                self.assertEqual(answer.getheader("Cache-Control"), "no-cache")
                self.assertEqual(answer.getheader("ETag"), packed if accept else plain)
                if status == 304:
                    self.assertEqual(body, b"")

    def test_a_changed_file_gets_a_new_tag(self):
        tag = get("/brenix.js")[0].getheader("ETag")
        (served.site / "brenix.js").write_bytes(SCRIPT + b"// rebuilt\n")
        try:
            answer, body = get("/brenix.js", {"If-None-Match": tag, "Accept-Encoding": "gzip"})
            self.assertEqual(answer.status, 200)
            self.assertEqual(gzip.decompress(body), SCRIPT + b"// rebuilt\n")
        finally:
            (served.site / "brenix.js").write_bytes(SCRIPT)


class BadRequests(unittest.TestCase):
    def assert_refused(self, answer, body, reason):
        self.assertEqual(answer.status, 400)
        self.assertIn(reason, body.decode())

    def test_control_characters(self):
        for request in [b"GET /brenix.html\x00 HTTP/1.1\r\nHost: x\r\n\r\n",
                        b"GET /\x00/../secret.txt HTTP/1.1\r\nHost: x\r\n\r\n",
                        b"GET /brenix.html%00 HTTP/1.1\r\nHost: x\r\n\r\n",
                        b"GET /brenix.html%00.js HTTP/1.1\r\nHost: x\r\n\r\n",
                        b"GET /brenix%0a.html HTTP/1.1\r\nHost: x\r\n\r\n"]:
            with self.subTest(request=request):
                self.assert_refused(*raw(request), "the path holds a control character")
        self.assertEqual(get("/brenix.html")[0].status, 200)  # the server goes on
        log = served.read_log()
        self.assertNotIn("Traceback", log)
        self.assertNotIn("\x00", log)
        self.assertIn("\\x00", log)

    def test_other_bad_requests(self):
        cases = [(b"GET brenix.html HTTP/1.1\r\n\r\n", "the path does not start with '/'"),
                 (b"GET * HTTP/1.1\r\n\r\n", "the path does not start with '/'"),
                 (b"GET /%ff HTTP/1.1\r\n\r\n", "the path is not UTF-8")]
        for request, reason in cases:
            with self.subTest(request=request):
                self.assert_refused(*raw(request), reason)
        answer, body = raw(b"GET http://127.0.0.1/brenix.html HTTP/1.1\r\n\r\n")
        self.assertEqual((answer.status, body), (200, PAGE))

    def test_paths_stay_in_the_site_folder(self):
        secret = str(served.secret)
        cases = [  # (path, status)
            ("/../secret.txt", 400),
            ("/%2e%2e/secret.txt", 400),
            ("/..%2fsecret.txt", 400),
            ("/sub/../../secret.txt", 400),
            ("/sub/%2e%2e/%2e%2e/secret.txt", 400),
            ("http://127.0.0.1/../secret.txt", 400),
            ("/" + secret, 404),
            ("//" + secret, 404),
            ("/%2f" + secret.lstrip("/").replace("/", "%2f"), 404),
            ("/..\\secret.txt", 404),
            ("/outside.txt", 404),  # a link to a file outside
        ]
        for path, status in cases:
            with self.subTest(path=path):
                answer, body = raw(f"GET {path} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
                self.assertEqual(answer.status, status)
                self.assertNotIn(SECRET, body)

    def test_folders_and_missing_files_as_before(self):
        for path in ["/", "/sub", "/sub/", "/./sub"]:
            with self.subTest(path=path):
                answer, _ = get(path)
                self.assertEqual((answer.status, answer.getheader("Location")), (301, "/brenix.html"))
        self.assertEqual(get("/missing.js")[0].status, 404)
        answer, body = get("/brenix.html", method="HEAD")
        self.assertEqual((answer.status, body, answer.getheader("Content-Length")), (200, b"", str(len(PAGE))))


class Connections(unittest.TestCase):
    def test_a_kept_connection_serves_again(self):
        connection = http.client.HTTPConnection("127.0.0.1", served.port, timeout=PATIENCE)
        try:
            for _ in range(3):
                connection.request("GET", "/brenix.js")
                answer = connection.getresponse()
                self.assertEqual((answer.status, answer.read()), (200, SCRIPT))
        finally:
            connection.close()

    def test_an_idle_connection_is_closed(self):
        with socket.create_connection(("127.0.0.1", served.port), timeout=PATIENCE) as connection:
            start = time.monotonic()
            connection.sendall(b"GET /brenix.html HTTP/1.1\r\n")  # and then nothing more
            self.assertEqual(connection.recv(1), b"")  # closed by the server, not by this timeout
            self.assertLess(time.monotonic() - start, PATIENCE)
        self.assertIn("Request timed out", served.read_log())

    def test_the_listen_queue_holds_128(self):
        # With the server stopped, the kernel alone completes connections, as many as the queue holds.
        served.process.send_signal(signal.SIGSTOP)
        sockets = []
        try:
            for _ in range(128):
                connection = socket.socket()
                connection.setblocking(False)
                connection.connect_ex(("127.0.0.1", served.port))
                sockets.append(connection)
            waiting = list(sockets)
            deadline = time.monotonic() + PATIENCE
            while waiting and time.monotonic() < deadline:
                _, ready, _ = select.select([], waiting, [], deadline - time.monotonic())
                for connection in ready:
                    self.assertEqual(connection.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR), 0)
                    waiting.remove(connection)
            self.assertEqual(len(waiting), 0, "connections the listen queue did not take")
        finally:
            for connection in sockets:
                connection.close()
            served.process.send_signal(signal.SIGCONT)
        self.assertEqual(get("/brenix.html")[0].status, 200)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.stderr.write("--- the server's standard error ---\n%s" % last_log)
    sys.exit(0 if result.wasSuccessful() else 1)
