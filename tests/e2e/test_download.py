"""Downloads and copies of a download dialog, run the way a user meets them: a
reference configuration whose download dialog fetches files (the referenced
document among them) from a loopback HTTP server that the test starts itself.

The server is this file run as a program ("serve ROOT"): it listens on a free
port of 127.0.0.1, prints the port, writes every request path to ROOT/requests.log
and stops by itself after SERVER_LIFETIME seconds; each test also stops it by
its process id.
"""
import hashlib
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

import brantlow_e2e

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
SERVER_LIFETIME = 120  # seconds
REFERENCED = ('<configurations>%s<configuration type="install" dialog_caption="Referenced"/>'
              '</configurations>\n' % SCHEMA)
DIALOG_TEXTS = ('dialog_caption="Fetching" dialog_message="Files are needed" '
                'dialog_message_downloading="Downloading..." dialog_message_connecting="Connecting..." '
                'dialog_message_sendingrequest="Sending request..." buttonstart_caption="Go" '
                'buttoncancel_caption="Stop"')


class Handler(http.server.BaseHTTPRequestHandler):
    """/files/NAME serves ROOT/files/NAME; /redirect/NAME answers 302 to it; /slow/N
    trickles N KiB, one every 0.1 s; /status/CODE answers that code with a page;
    /hops/N redirects N times before it answers HOPS; /loop redirects to itself;
    /short announces 100,000 bytes and closes after 1,000; /stall sends 10 bytes
    of 1,000 and then nothing; /dir/ answers DIR."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        root = self.server.root
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        parts = self.path.split("/", 2)
        kind, name = (parts[1], parts[2]) if len(parts) == 3 else ("", "")
        if kind == "files" and os.path.isfile(os.path.join(root, "files", name)):
            with open(os.path.join(root, "files", name), "rb") as f:
                self.answer(200, f.read())
        elif kind == "redirect":
            self.send_response(302)
            self.send_header("Location", "/files/" + name)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "slow":
            count = min(int(name), 600)
            self.send_response(200)
            self.send_header("Content-Length", str(count * 1024))
            self.end_headers()
            try:
                for _ in range(count):
                    self.wfile.write(b"s" * 1024)
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass  # the client went away
        elif kind == "status":
            self.answer(int(name), b"<html>error page</html>")
        elif kind == "hops" and name.isdigit():
            if name == "0":
                self.answer(200, b"HOPS")
            else:
                self.redirect("/hops/%d" % (int(name) - 1))
        elif self.path == "/loop":
            self.redirect("/loop")
        elif self.path in ("/short", "/stall"):
            self.send_response(200)
            self.send_header("Content-Length", "100000" if self.path == "/short" else "1000")
            self.end_headers()
            try:
                self.wfile.write(b"x" * (1000 if self.path == "/short" else 10))
                self.wfile.flush()
                if self.path == "/stall":
                    time.sleep(30)
            except OSError:
                pass
            self.close_connection = True
        elif self.path == "/dir/":
            self.answer(200, b"DIR")
        else:
            self.answer(404, b"<html>not found</html>")

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.root = root
    server.daemon_threads = True
    threading.Timer(SERVER_LIFETIME, server.shutdown).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


def free_port():
    """A port nothing listens on (bound once, then released)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DownloadTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        self.root = self.sandbox.path("server")
        os.makedirs(os.path.join(self.root, "files"))
        self.server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", self.root],
                                       stdout=subprocess.PIPE)
        self.addCleanup(self.stop_server)
        self.port = int(self.server.stdout.readline())
        self.serve_file("ref.xml", REFERENCED)
        # Proxies of the surrounding machine must not see loopback requests.
        self.sandbox.extra_env.update({"no_proxy": "127.0.0.1", "NO_PROXY": "127.0.0.1"})

    def stop_server(self):
        os.kill(self.server.pid, 15)
        self.server.wait(10)
        self.server.stdout.close()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def serve_file(self, name, data):
        self.sandbox.write(os.path.join("server", "files", name), data)

    def requests(self):
        path = os.path.join(self.root, "requests.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().split()

    def reference(self, downloads, attributes="", filename="dl/ref.xml"):
        """A main document whose reference fetches `downloads` ("download" elements)."""
        self.sandbox.write("main.xml", '<configurations>%s<configuration type="reference">'
                           '<configfile filename="%s"/><downloaddialog %s %s>%s</downloaddialog>'
                           '</configuration></configurations>\n'
                           % (SCHEMA, self.sandbox.native(filename), DIALOG_TEXTS, attributes, downloads))

    def download(self, name, url=None, path=None, always=False, filename=None, sha256=None, folder="dl"):
        attributes = 'componentname="%s" destinationpath="%s" alwaysdownload="%s"' % (
            name, self.sandbox.native(folder), "true" if always else "false")
        if url is not None:
            attributes += ' sourceurl="%s"' % url
        if path is not None:
            attributes += ' sourcepath="%s"' % self.sandbox.native(path)
        if filename is not None:
            attributes += ' destinationfilename="%s"' % filename
        if sha256 is not None:
            attributes += ' sha256="%s"' % sha256
        return "<download %s/>" % attributes

    def fetch_ref(self):
        return self.download("ref", url=self.url("files/ref.xml"))

    def run_main(self, *args, stdin="", env=None):
        return self.sandbox.run("/ConfigFile", self.sandbox.native("main.xml"), *args, stdin=stdin, env=env)

    def read(self, *parts):
        with open(self.sandbox.path(*parts), "rb") as f:
            return f.read()

    def assertLoadedReference(self, result):
        self.assertExitCode(result, 0)
        self.assertIn("Loading configuration file: " + self.sandbox.native("dl", "ref.xml"), result.log)
        self.assertEqual(self.read("dl", "ref.xml"), REFERENCED.encode())

    def test_a_write_that_fails_mid_body_leaves_nothing_behind(self):
        # The fault seam of test builds fails the third piece written with a full disk.
        self.serve_file("big.bin", b"x" * 3000000)
        self.sandbox.write("src/big.bin", b"y" * 3000000)
        cases = [("Error downloading", self.download("big", url=self.url("files/big.bin"), filename="big.bin")),
                 ("Error copying", self.download("big", path="src/big.bin", filename="big.bin"))]
        for name, element in cases:
            with self.subTest(name):
                self.reference(element + self.fetch_ref())
                self.sandbox.clear_log()
                result = self.run_main("/q", env={"BRANTLOW_FAULTS": "download_receive:3:112"})
                self.assertNotEqual(result.exit_code, 0)
                self.assertTrue(any(line.startswith("*** Download ERROR: 0x80070070 - " + name) for line in result.log),
                                result.log)
                self.assertFalse(os.path.exists(self.sandbox.path("dl", "big.bin")))
                self.assertFalse(os.path.exists(self.sandbox.path("dl", "big.bin.tmp")))

    def test_reference_fetched_and_loaded(self):
        self.reference(self.fetch_ref())
        result = self.run_main("/q")
        self.assertLoadedReference(result)
        log = result.log
        self.assertLess(log.index("Opening download dialog 'Fetching'"), log.index("--- Download OK"))
        self.assertLess(log.index("Closing download dialog 'Fetching'"),
                        log.index("Loading configuration file: " + self.sandbox.native("dl", "ref.xml")))
        self.assertIn("Download 'ref': not verified, no sha256 given", log)
        self.assertFalse(os.path.exists(self.sandbox.path("dl", "ref.xml.tmp")))
        # The window's texts and one status line per change (standard output is no terminal).
        lines = result.stdout.replace("\r\n", "\n").split("\n")
        self.assertEqual(lines[:5], ["Fetching", "Files are needed", "Downloading...", "Connecting...",
                                     "Sending request..."], result)

    def test_decision_table(self):
        # (name, url, source path exists (None: unset), always download, destination exists, action)
        cases = [
            ("copy", "files/x.bin", True, False, False, "copy"),
            ("copy-no-url", None, True, False, False, "copy"),
            ("always", "files/x.bin", True, True, True, "download"),
            ("missing", "files/x.bin", False, False, False, "download"),
            ("missing-no-path", "files/x.bin", None, False, False, "download"),
            ("present", "files/x.bin", True, False, True, "nothing"),
            ("no-url-no-source", None, False, False, False, "nothing"),
            ("no-url-always", None, True, True, False, "nothing"),
        ]
        self.serve_file("x.bin", b"SERVER")
        downloads = [self.fetch_ref()]
        for name, url, source, always, exists, _ in cases:
            path = None
            if source is not None:
                path = "src/" + name
                if source:
                    self.sandbox.write(path, b"COPY")
            if exists:
                self.sandbox.write("dl/" + name, b"OLD")
            downloads.append(self.download(name, url=url and self.url(url), path=path, always=always,
                                           filename=name))
        self.reference("".join(downloads))
        result = self.run_main("/q")
        self.assertLoadedReference(result)
        content = {"copy": b"COPY", "download": b"SERVER", "nothing": b"OLD"}
        for name, _, _, _, exists, action in cases:
            with self.subTest(name):
                copied = any(line.startswith("Copying '%s'" % name) for line in result.log)
                downloaded = any(line.startswith("Downloading '%s'" % name) for line in result.log)
                self.assertEqual((copied, downloaded), (action == "copy", action == "download"))
                target = self.sandbox.path("dl", name)
                if action == "nothing" and not exists:
                    self.assertFalse(os.path.exists(target))
                else:
                    self.assertEqual(self.read("dl", name), content[action])
                self.assertFalse(os.path.exists(target + ".tmp"))

    def test_always_download_replaces_through_tmp(self):
        self.serve_file("x.bin", b"FIRST")
        self.sandbox.write("dl/x.bin.tmp", b"left over from an interrupted attempt")
        self.reference(self.fetch_ref() + self.download("x", url=self.url("files/x.bin"), always=True))
        self.assertLoadedReference(self.run_main("/q"))
        self.assertEqual(self.read("dl", "x.bin"), b"FIRST")
        self.serve_file("x.bin", b"SECOND")
        self.assertLoadedReference(self.run_main("/q"))
        self.assertEqual(self.read("dl", "x.bin"), b"SECOND")
        self.assertFalse(os.path.exists(self.sandbox.path("dl", "x.bin.tmp")))
        # ref.xml was there at the second run: fetched once; x.bin every time.
        self.assertEqual(self.requests(), ["/files/ref.xml", "/files/x.bin", "/files/x.bin"])

    def test_full_mode_waits_for_start(self):
        self.serve_file("x.bin", b"DATA")
        # (stdin, autostart, downloaded): Start, Cancel and the end of input while
        # waiting; autostart needs no answer.
        cases = [("start\n", False, True), ("cancel\n", False, False), ("", False, False),
                 ("what\nstart\n", False, True), ("", True, True)]
        for stdin, autostart, downloaded in cases:
            with self.subTest(stdin=stdin, autostart=autostart):
                self.sandbox.clear_log()
                for name in ("ref.xml", "x.bin"):
                    if os.path.exists(self.sandbox.path("dl", name)):
                        os.remove(self.sandbox.path("dl", name))
                self.reference(self.fetch_ref() + self.download("x", url=self.url("files/x.bin")),
                               'autostartdownload="%s"' % ("true" if autostart else "false"))
                result = self.run_main(stdin=stdin)
                self.assertEqual(os.path.exists(self.sandbox.path("dl", "x.bin")), downloaded, result)
                self.assertEqual("[Go] [Stop]: enter start or cancel" in result.stdout, not autostart, result)
                if downloaded:
                    self.assertLoadedReference(result)
                else:
                    self.assertIn("*** Download CANCELED", result.log)
                    self.assertEqual(result.log.count("Closing download dialog 'Fetching'"), 1)
                    # Loading follows in any case and misses the file.
                    self.assertExitCode(result, -1)

    def test_cancel_during_download(self):
        self.reference(self.fetch_ref() + self.download("slow", url=self.url("slow/300"), filename="slow.bin"))
        process = self.sandbox.start("/ConfigFile", self.sandbox.native("main.xml"))
        try:
            process.stdin.write(b"start\n")
            process.stdin.flush()
            for _ in range(200):
                if "/slow/300" in self.requests():
                    break
                time.sleep(0.05)
            time.sleep(0.3)
            process.stdin.write(b"cancel\n")
            process.stdin.flush()
            process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        log = self.sandbox.log_lines()
        self.assertIn("*** Download CANCELED", log)
        # The transfer fails with the abort; as the user cancelled, no error is reported.
        self.assertTrue(any(re.search(r"ExecOnThread\(\): 0x80004004 - Error downloading", line) for line in log), log)
        self.assertFalse(any(line.startswith("*** Download ERROR") for line in log), log)
        self.assertFalse(os.path.exists(self.sandbox.path("dl", "slow.bin")))
        self.assertFalse(os.path.exists(self.sandbox.path("dl", "slow.bin.tmp")))

    def test_failed_transfers_leave_nothing(self):
        self.serve_file("x.bin", b"DATA")
        good = hashlib.sha256(b"DATA").hexdigest()
        cases = [
            ("404", self.url("files/absent.bin"), None, r"0x80190194 - .*: The server answered with HTTP status 404"),
            ("500", self.url("status/500"), None, r"0x801901f4 - .*: The server answered with HTTP status 500"),
            ("refused", "http://127.0.0.1:%d/x.bin" % free_port(), None, r"0x800c000[48] - "),
            ("digest", self.url("files/x.bin"), "0" * 64,
             r"Download 'digest' failed verification: sha256 is %s, expected 0{64}" % good),
            ("protocol", "ftp://127.0.0.1/x.bin", None, r"0x800c000d - "),
        ]
        for name, url, digest, error in cases:
            with self.subTest(name):
                self.sandbox.clear_log()
                self.reference(self.fetch_ref() + self.download(name, url=url, filename=name, sha256=digest) +
                               self.download("after", url=self.url("files/x.bin"), filename="after-" + name))
                result = self.run_main("/q")
                self.assertExitCode(result, 0)  # the reference still loads
                errors = [line for line in result.log if line.startswith("*** Download ERROR: ")]
                self.assertEqual(len(errors), 1, result)
                self.assertRegex(errors[0], error)
                if name != "digest":
                    self.assertIn('Error downloading "%s" to "%s"' % (
                        url, self.sandbox.native("dl", name + ".tmp")), errors[0])
                self.assertFalse(os.path.exists(self.sandbox.path("dl", name)))
                self.assertFalse(os.path.exists(self.sandbox.path("dl", name + ".tmp")))
                self.assertFalse(os.path.exists(self.sandbox.path("dl", "after-" + name)))

    def test_broken_transfers_fail_alike_on_both_builds(self):
        # (name, path, destination file name, error); each leaves nothing at the
        # destination or its ".tmp". A URL ending in "/" names no file: the
        # destination is the folder, and the move into place fails.
        cases = [
            ("short", "short", "short.bin", r"0x800c0008 - "),
            ("loop", "loop", "loop.bin", r"0x800c0014 - "),
            ("ten-redirects", "hops/10", "hops10.bin", None),
            ("eleven-redirects", "hops/11", "hops11.bin", r"0x800c0014 - "),
            ("stall", "stall", "stall.bin", r"0x800c000b - .*: The connection timed out|0x800c000b - "),
            ("404", "files/absent.bin", "absent.bin", r"0x80190194 - "),
            ("folder", "dir/", None, r"Error moving \"%s\" to \"%s\"" % (
                re.escape(self.sandbox.native("dl") + ".tmp"), re.escape(self.sandbox.native("dl")))),
        ]
        for name, path, filename, error in cases:
            with self.subTest(name):
                self.sandbox.clear_log()
                self.reference(self.fetch_ref() + self.download(name, url=self.url(path), filename=filename,
                                                                always=True))
                started = time.monotonic()
                result = self.run_main("/q", env={"BRANTLOW_DOWNLOAD_STALL_MS": "1500"})
                self.assertExitCode(result, 0)
                errors = [line for line in result.log if line.startswith("*** Download ERROR: ")]
                destination = self.sandbox.path("dl", filename) if filename else self.sandbox.path("dl")
                if error is None:
                    self.assertEqual(errors, [], result)
                    self.assertEqual(self.read("dl", filename), b"HOPS")
                else:
                    self.assertEqual(len(errors), 1, result)
                    self.assertRegex(errors[0], error)
                    self.assertFalse(os.path.isfile(destination))
                self.assertFalse(os.path.exists(destination + ".tmp"))
                if name == "stall":
                    self.assertLess(time.monotonic() - started, 25)

    def test_folder_at_the_tmp_name_is_left_alone(self):
        # What an interrupted run of this user cannot have left is never removed.
        self.serve_file("pkg.bin", b"PACKAGE")
        os.makedirs(self.sandbox.path("dl", "pkg.bin.tmp", "inside"))
        self.reference(self.fetch_ref() + self.download("pkg", url=self.url("files/pkg.bin"), always=True))
        result = self.run_main("/q")
        self.assertExitCode(result, 0)
        errors = [line for line in result.log if line.startswith("*** Download ERROR: ")]
        self.assertEqual(len(errors), 1, result)
        self.assertRegex(errors[0], r"0x80070050 - Error downloading ")
        self.assertTrue(os.path.isdir(self.sandbox.path("dl", "pkg.bin.tmp", "inside")))
        self.assertFalse(os.path.exists(self.sandbox.path("dl", "pkg.bin")))

    def test_folder_others_can_change_is_refused(self):
        # Both builds; Wine makes up the folder's owner and access list from its
        # Unix owner and mode (a stranger's folder shows as ANONYMOUS LOGON's),
        # and shows a Unix link to a folder as a reparse point, which Windows
        # refuses on every level. Linux refuses a link that another user made.
        root = os.geteuid() == 0

        def linked_on_the_way(shared):
            os.rmdir(shared)
            os.makedirs(self.sandbox.path("elsewhere", "sub"), exist_ok=True)
            os.symlink(self.sandbox.path("elsewhere"), shared)
            if root:
                os.lchown(shared, 54321, 54321)

        cases = [("open to everyone", lambda shared: os.chmod(shared, 0o777), "shared")]
        if root:
            cases.append(("another user's", lambda shared: os.chown(shared, 54321, 54321), "shared"))
        if root or brantlow_e2e.IS_WINE:
            cases.append(("linked folder on the way", linked_on_the_way, "shared/sub"))
        self.serve_file("pkg.bin", b"PACKAGE")
        for name, prepare, folder in cases:
            with self.subTest(name):
                self.sandbox.clear_log()
                shared = self.sandbox.path("shared")
                if os.path.islink(shared):
                    os.remove(shared)
                shutil.rmtree(shared, ignore_errors=True)
                os.makedirs(shared)
                prepare(shared)
                self.reference(self.fetch_ref() + self.download("pkg", url=self.url("files/pkg.bin"), always=True,
                                                                folder=folder))
                result = self.run_main("/q")
                errors = [line for line in result.log if line.startswith("*** Download ERROR: ")]
                self.assertEqual(len(errors), 1, result)
                self.assertRegex(errors[0], r"0x80070005 - ")
                self.assertEqual(os.listdir(self.sandbox.path(folder)), [])

    def test_planted_destination_is_downloaded_again(self):
        # Without alwaysdownload only a file nobody else could have put there
        # counts as there already: a link (Wine shows a Unix link to a file as
        # the file, which resolves elsewhere) is replaced, the target untouched.
        self.serve_file("pkg.bin", b"PACKAGE")
        victim = self.sandbox.write("victims/victim.bin", b"VICTIM")
        os.makedirs(self.sandbox.path("shared"))
        os.symlink(victim, self.sandbox.path("shared", "pkg.bin"))
        self.sandbox.write("mine/pkg.bin", b"MINE")
        # A copy never overwrites: the link stays and the copy fails.
        self.sandbox.write("src/a.bin", b"COPY")
        os.makedirs(self.sandbox.path("copies"))
        os.symlink(victim, self.sandbox.path("copies", "a.bin"))
        self.reference(self.fetch_ref() + self.download("pkg", url=self.url("files/pkg.bin"), folder="shared") +
                       self.download("own", url=self.url("files/pkg.bin"), folder="mine") +
                       self.download("a", path="src/a.bin", filename="a.bin", folder="copies"))
        result = self.run_main("/q")
        self.assertExitCode(result, 0)
        errors = [line for line in result.log if line.startswith("*** Download ERROR: ")]
        self.assertEqual(len(errors), 1, result)
        self.assertRegex(errors[0], r"0x80070050 - Error copying ")
        self.assertFalse(os.path.islink(self.sandbox.path("shared", "pkg.bin")))
        self.assertEqual(self.read("shared", "pkg.bin"), b"PACKAGE")
        self.assertEqual(self.read("victims", "victim.bin"), b"VICTIM")
        self.assertEqual(self.read("mine", "pkg.bin"), b"MINE")

    @brantlow_e2e.linux_only("links, owners and modes of another user")
    def test_planted_files_are_never_followed(self):
        # Another user prepared the download folder "shared" (or its pkg.bin.tmp,
        # or pkg.bin) before a run. (name, preparation, error, download folder,
        # always download); each run downloads pkg.bin and must leave "victims"
        # as it was. Links count as planted when another user made them, so
        # those cases need root.
        other = 65534  # nobody
        as_root = os.geteuid() == 0

        def link_tmp(shared, victim):
            os.symlink(victim, os.path.join(shared, "pkg.bin.tmp"))

        def hard_link_tmp(shared, victim):
            os.link(victim, os.path.join(shared, "pkg.bin.tmp"))

        def others_tmp(shared, victim):
            self.sandbox.write("shared/pkg.bin.tmp", b"THEIRS")
            os.chown(os.path.join(shared, "pkg.bin.tmp"), other, other)

        def others_link(path, target):
            os.symlink(target, path)
            os.lchown(path, other, other)

        def linked_folder(shared, victim):
            os.rmdir(shared)
            others_link(shared, os.path.dirname(victim))

        def linked_ancestor(shared, victim):
            os.rmdir(shared)
            os.makedirs(self.sandbox.path("victims", "sub"))
            others_link(shared, os.path.dirname(victim))

        def link_destination(shared, victim):
            os.symlink(victim, os.path.join(shared, "pkg.bin"))

        def others_destination(shared, victim):
            self.sandbox.write("shared/pkg.bin", b"THEIRS")
            os.chown(os.path.join(shared, "pkg.bin"), other, other)

        exists, denied = r"0x80070050 - ", r"0x80070005 - "
        cases = [
            ("linked tmp", link_tmp, exists, "shared", True),
            ("hard-linked tmp", hard_link_tmp, exists, "shared", True),
            ("folder anyone may write", lambda shared, victim: os.chmod(shared, 0o777), denied, "shared", True),
            ("folder its group may write", lambda shared, victim: os.chmod(shared, 0o770), denied, "shared", True),
            ("sticky folder anyone may write", lambda shared, victim: os.chmod(shared, 0o1777), None, "shared", True),
            ("linked destination", link_destination, None, "shared", True),
            # Not a file that is already there: downloaded again, the link replaced.
            ("linked destination, download if missing", link_destination, None, "shared", False),
        ]
        if as_root:
            cases += [
                ("tmp of another user", others_tmp, exists, "shared", True),
                ("folder of another user", lambda shared, victim: os.chown(shared, other, other), denied, "shared",
                 True),
                ("linked folder", linked_folder, denied, "shared", True),
                ("linked folder on the way", linked_ancestor, denied, "shared/sub", True),
                ("destination of another user, download if missing", others_destination, None, "shared", False),
            ]
        self.serve_file("pkg.bin", b"PACKAGE")
        for name, prepare, error, folder, always in cases:
            with self.subTest(name):
                self.sandbox.clear_log()
                for old in ("shared", "victims"):
                    path = self.sandbox.path(old)
                    if os.path.islink(path):
                        os.remove(path)
                    elif os.path.isdir(path):
                        shutil.rmtree(path)
                shared = self.sandbox.path("shared")
                victim = self.sandbox.write("victims/victim.bin", b"VICTIM")
                os.makedirs(shared)
                prepare(shared, victim)
                planted = sorted(os.listdir(self.sandbox.path("victims")))
                self.reference(self.fetch_ref() + self.download("pkg", url=self.url("files/pkg.bin"), always=always,
                                                                folder=folder))
                result = self.run_main("/q")
                self.assertExitCode(result, 0)
                self.assertEqual(self.read("victims", "victim.bin"), b"VICTIM")
                errors = [line for line in result.log if line.startswith("*** Download ERROR: ")]
                if error is None:
                    self.assertEqual(errors, [], result)
                    self.assertFalse(os.path.islink(os.path.join(shared, "pkg.bin")))
                    self.assertEqual(self.read("shared", "pkg.bin"), b"PACKAGE")
                    self.assertEqual(os.stat(os.path.join(shared, "pkg.bin")).st_mode & 0o777, 0o644)
                else:
                    self.assertEqual(len(errors), 1, result)
                    self.assertRegex(errors[0], error)
                    self.assertNotIn("Download 'pkg': not verified, no sha256 given", result.log)
                    self.assertEqual(sorted(os.listdir(self.sandbox.path("victims"))), planted)
                    if folder != "shared":
                        self.assertEqual(os.listdir(self.sandbox.path("victims", "sub")), [])

    def test_redirect_and_verified_digest(self):
        self.serve_file("x.bin", b"DATA")
        digest = hashlib.sha256(b"DATA").hexdigest().upper()  # any case
        self.reference(self.fetch_ref() + self.download("x", url=self.url("redirect/x.bin"), filename="x.bin",
                                                        sha256=digest))
        result = self.run_main("/q")
        self.assertLoadedReference(result)
        self.assertEqual(self.read("dl", "x.bin"), b"DATA")
        self.assertIn("Download 'x': sha256 verified", result.log)
        self.assertEqual(self.requests()[-2:], ["/redirect/x.bin", "/files/x.bin"])

    def test_copy_digest_mismatch(self):
        self.sandbox.write("src/a.bin", b"COPY")
        self.reference(self.fetch_ref() + self.download("a", path="src/a.bin", filename="a.bin", sha256="1" * 64))
        result = self.run_main("/q")
        self.assertTrue(any(line.startswith("*** Download ERROR: Copy 'a' failed verification")
                            for line in result.log), result)
        self.assertFalse(os.path.exists(self.sandbox.path("dl", "a.bin")))
        self.assertFalse(os.path.exists(self.sandbox.path("dl", "a.bin.tmp")))

    def test_component_files_arrive_before_it_runs(self):
        self.serve_file("pkg.bin", b"PACKAGE")
        dialog = '<downloaddialog %s>%s</downloaddialog>' % (
            DIALOG_TEXTS, self.download("pkg", url=self.url("files/pkg.bin"),
                                        sha256=hashlib.sha256(b"PACKAGE").hexdigest()))
        self.sandbox.write("c.xml", '<configurations>%s<configuration type="install">'
                           '<component type="cmd" description="Tool" command="%s">%s</component>'
                           '</configuration></configurations>\n'
                           % (SCHEMA, brantlow_e2e.helper("args", "ran"), dialog))
        for level in ("/q", "/qb"):
            with self.subTest(level):
                self.sandbox.clear_log()
                for name in ("ran", os.path.join("dl", "pkg.bin")):
                    if os.path.exists(self.sandbox.path(name)):
                        os.remove(self.sandbox.path(name))
                result = self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), level,
                                          env={"BRANTLOW_MESSAGEBOX_TIMEOUT_MS": "100"})
                self.assertExitCode(result, 0)
                self.assertEqual(self.read("dl", "pkg.bin"), b"PACKAGE")
                self.assertTrue(os.path.exists(self.sandbox.path("ran")), result)
                log = result.log
                self.assertLess(log.index("Download 'pkg': sha256 verified"),
                                log.index("Closing download dialog 'Fetching'"))
                self.assertLess(log.index("Closing download dialog 'Fetching'"),
                                log.index("*** Component 'Tool': SUCCESS"))

    def test_invalid_digest_fails_the_load(self):
        self.reference(self.download("x", url=self.url("files/x.bin"), sha256="abc"))
        result = self.run_main("/q")
        self.assertExitCode(result, -1)
        self.assertIn("Error in 'download' dialog component 'x', invalid sha256 'abc' (64 hex digits expected)",
                      result.stdout + result.stderr + "\n".join(result.log))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "serve":
        serve(sys.argv[2])
    else:
        unittest.main()
