"""The embedded payload: brantlow-pack puts folders and files (or existing
cabinets) into numbered cabinet segments, /DisplayCab shows the table of
contents and /ExtractCab extracts the set into SupportFiles."""
import calendar
import os
import random
import re
import shutil
import struct
import subprocess
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE

VERSION = "1.7.29433.0"
DOCUMENT = ('<configurations><schema version="%s"/><configuration type="install"/>'
            '</configurations>' % VERSION)
SEGMENT = 140000
STRANGER = 54321  # a user id that owns nothing on the machine


def stored_cabinet(name, data, date, time, attributes=0x20):
    """A cabinet of one file in one stored block, with the DOS date and time given."""
    entry = struct.pack("<IIHHHH", len(data), 0, 0, date, time, attributes) + name.encode() + b"\0"
    files_at = 36 + 8
    data_at = files_at + len(entry)
    size = data_at + 8 + len(data)
    header = struct.pack("<4sIIIIIBBHHHHH", b"MSCF", 0, size, 0, files_at, 0, 3, 1, 1, 1, 0, 0x1234, 0)
    folder = struct.pack("<IHH", data_at, 1, 0)
    block = struct.pack("<IHH", 0, len(data), len(data)) + data
    return header + folder + entry + block


def random_bytes(size, seed):
    generator = random.Random(seed)
    return bytes(generator.getrandbits(8) for _ in range(size))


class PayloadTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        self.sandbox.write("c.xml", DOCUMENT)
        # A file spanning all three segments, with a small one before it in a folder.
        self.big = random_bytes(300000, 1)
        self.sandbox.write("payload/big.bin", self.big)
        self.sandbox.write("payload/docs/readme.txt", "read me\r\n")

    def pack(self, *payload):
        output = "setup" + (".exe" if IS_WINE else "")
        done = brantlow_e2e.pack(self.sandbox, "--config", self.sandbox.native("c.xml"),
                                 "-o", self.sandbox.native(output), *payload)
        self.assertEqual(done.returncode, 0, done)
        return self.sandbox.path(output)

    def extract(self, program):
        result = self.sandbox.run("/ExtractCab", "/q", program=program)
        if "not supported by this build" in "\n".join(result.log):
            self.skipTest("start-up does not extract the payload yet")
        return result

    def supportfiles(self, *parts):
        return self.sandbox.path("SupportFiles", *parts)

    def test_three_segments_packed_listed_and_extracted(self):
        program = self.pack("--payload", self.sandbox.native("payload"), "--segment-size", str(SEGMENT))
        listing = self.sandbox.run("/DisplayCab", program=program)
        self.assertExitCode(listing, 0)
        self.assertIn("big.bin - 293.0KB", listing.stdout)
        self.assertIn("docs\\readme.txt - 9 bytes", listing.stdout)

        result = self.extract(program)
        self.assertExitCode(result, 0)
        with open(self.supportfiles("big.bin"), "rb") as f:
            self.assertEqual(f.read(), self.big)
        with open(self.supportfiles("docs", "readme.txt"), "rb") as f:
            self.assertEqual(f.read(), b"read me\r\n")
        self.assertEqual([name for name in os.listdir(self.supportfiles()) if name.startswith("SETUP_")], [])
        self.assertIn("Extracted: SETUP_3", result.log)
        self.assertIn("Deleted 3 CAB file(s)", result.log)
        self.assertTrue(any(re.match(r"Extracted .* from 3 resource segment\(s\)", line) for line in result.log),
                        result.log)

    def test_repacking_with_a_new_payload_drops_the_old_segments(self):
        program = self.pack("--payload", self.sandbox.native("payload"), "--segment-size", str(SEGMENT))
        shutil.move(program, self.sandbox.path("old-" + os.path.basename(program)))
        self.sandbox.write("small/only.txt", "only\r\n")
        repacked = self.pack("--stub", self.sandbox.native("old-" + os.path.basename(program)),
                             "--payload", self.sandbox.native("small"))
        listing = self.sandbox.run("/DisplayCab", program=repacked)
        self.assertIn("only.txt - 6 bytes", listing.stdout)
        self.assertNotIn("big.bin", listing.stdout)
        result = self.extract(repacked)
        self.assertExitCode(result, 0)
        self.assertIn("Deleted 1 CAB file(s)", result.log)
        self.assertNotIn("Extracted: SETUP_2", result.log)
        self.assertLess(os.path.getsize(repacked), os.path.getsize(self.sandbox.path("old-" + os.path.basename(program))))

    def test_stored_blocks(self):
        program = self.pack("--payload", self.sandbox.native("payload", "big.bin"), "--stored",
                            "--segment-size", str(SEGMENT))
        self.assertExitCode(self.extract(program), 0)
        with open(self.supportfiles("big.bin"), "rb") as f:
            self.assertEqual(f.read(), self.big)

    def test_without_payload_nothing_is_extracted(self):
        program = self.pack()
        result = self.sandbox.run("/ExtractCab", "/q", program=program)
        self.assertExitCode(result, 0)
        self.assertFalse(os.path.exists(self.supportfiles()))
        listing = self.sandbox.run("/DisplayCab", program=program)
        self.assertExitCode(listing, 0)
        self.assertNotIn("Total size", listing.stdout)

    @unittest.skipIf(shutil.which("gcab") is None, "needs gcab")
    def test_existing_cabinet_embedded_unchanged(self):
        cabinet = self.sandbox.path("other.cab")
        subprocess.run(["gcab", "-c", "-z", cabinet, "big.bin"], cwd=self.sandbox.path("payload"), check=True)
        program = self.pack("--cab", self.sandbox.native("other.cab"))
        self.assertExitCode(self.extract(program), 0)
        with open(self.supportfiles("big.bin"), "rb") as f:
            self.assertEqual(f.read(), self.big)

    def test_file_times_use_the_offset_of_their_own_date(self):
        # 2017-03-15 13:25 in New York is daylight time (from March 12), 17:25Z,
        # whatever the offset on the day of the run.
        date = (2017 - 1980) << 9 | 3 << 5 | 15
        time = 13 << 11 | 25 << 5
        self.sandbox.write("stamped.cab", stored_cabinet("stamped.txt", b"stamped\r\n", date, time))
        program = self.pack("--cab", self.sandbox.native("stamped.cab"))
        result = self.sandbox.run("/ExtractCab", "/q", program=program, env={"TZ": "America/New_York"})
        self.assertExitCode(result, 0)
        expected = calendar.timegm((2017, 3, 15, 17, 25, 0))
        self.assertEqual(os.stat(self.supportfiles("stamped.txt")).st_mtime, expected)

    def test_planted_links_and_open_folders_are_refused(self):
        """Links, and folders of another user or open to others, in the way of
        the extraction. Windows refuses every link (Wine shows a Unix link to a
        folder as a reparse point, one to a file as the file itself, which the
        program sees resolve elsewhere); Linux follows a folder link only when
        the system or the running user made it, so the planted ones belong to a
        stranger. Wine makes up the owner and access list of a folder from its
        Unix owner and mode."""
        program = self.pack("--payload", self.sandbox.native("payload"), "--segment-size", str(SEGMENT))
        victim = self.sandbox.path("elsewhere", "victim.txt")
        supportfiles = self.supportfiles()
        root = os.geteuid() == 0

        def shown(*parts):
            return self.sandbox.native("SupportFiles", *parts) if IS_WINE else self.supportfiles(*parts)

        def link(path, target, owner=STRANGER):
            os.symlink(target, path)
            if root:
                os.lchown(path, owner, owner)

        cases = [
            ("segment link", True, lambda: (os.mkdir(supportfiles), link(self.supportfiles("SETUP_1.CAB"), victim)),
             "Error creating '%s': Unsafe file '%s': it is a link" % (shown("SETUP_1.CAB"), shown("SETUP_1.CAB"))),
            ("extracted file link", True, lambda: (os.mkdir(supportfiles), link(self.supportfiles("big.bin"), victim)),
             "Unsafe file '%s': it is a link" % shown("big.bin")),
            ("planted folder", root or IS_WINE, lambda: link(supportfiles, os.path.dirname(victim)),
             "Unsafe path '%s': it is a link" % shown()),
            ("planted subfolder", root or IS_WINE,
             lambda: (os.mkdir(supportfiles), link(self.supportfiles("docs"), os.path.dirname(victim))),
             "Unsafe path '%s': it is a link" % shown("docs")),
            ("open folder", True, lambda: (os.mkdir(supportfiles), os.chmod(supportfiles, 0o777)),
             "Unsafe path '%s': other users can write to it" % shown()),
            ("open subfolder", True,
             lambda: (os.makedirs(self.supportfiles("docs")), os.chmod(self.supportfiles("docs"), 0o777)),
             "Unsafe path '%s': other users can write to it" % shown("docs")),
            ("folder of another user", root, lambda: (os.mkdir(supportfiles), os.chown(supportfiles, STRANGER, STRANGER)),
             "Unsafe path '%s': another user owns it" % shown()),
        ]
        for name, applies, plant, message in cases:
            if not applies:
                continue
            with self.subTest(name):
                self.sandbox.write("elsewhere/victim.txt", "victim")
                plant()
                try:
                    result = self.extract(program)
                    self.assertNotEqual(result.exit_code, 0, result)
                    self.assertTrue(any(message in line for line in result.log), (message, result.log))
                    with open(victim, "rb") as f:
                        self.assertEqual(f.read(), b"victim")
                    self.assertFalse(os.path.exists(os.path.join(os.path.dirname(victim), "readme.txt")))
                finally:
                    if os.path.islink(supportfiles):
                        os.unlink(supportfiles)
                    else:
                        shutil.rmtree(supportfiles, ignore_errors=True)

    def test_any_file_name_is_packed_as_utf8(self):
        names = ["\u00fcn\u00efc\u00f8d\u00e9 \u20ac.txt", "\u65e5\u672c\u8a9e/\u0444\u0430\u0439\u043b.txt", "plain.txt"]
        for index, name in enumerate(names):
            self.sandbox.write("names/" + name, "file %d\r\n" % index)
        program = self.pack("--payload", self.sandbox.native("names"))
        with open(program, "rb") as f:
            packed = f.read()
        for index, name in enumerate(names):
            with self.subTest(name=name):
                stored = name.replace("/", "\\").encode("utf-8") + b"\0"
                at = packed.index(stored)
                attributes = int.from_bytes(packed[at - 2:at], "little")
                self.assertEqual(attributes & 0x80, 0 if name.isascii() else 0x80)
        self.assertExitCode(self.extract(program), 0)
        for index, name in enumerate(names):
            with open(self.supportfiles(*name.split("/")), "rb") as f:
                self.assertEqual(f.read(), b"file %d\r\n" % index)

    def test_packer_refuses_broken_inputs(self):
        self.sandbox.write("notcab.cab", "plain text")
        cases = [
            (["--payload", self.sandbox.native("missing")], "Missing payload"),
            (["--cab", self.sandbox.native("notcab.cab")], "Not a cabinet"),
            (["--payload", self.sandbox.native("payload"), "--segment-size", "1000"], "Segment size too small"),
        ]
        for payload, message in cases:
            with self.subTest(message=message):
                done = brantlow_e2e.pack(self.sandbox, "--config", self.sandbox.native("c.xml"),
                                         "-o", self.sandbox.native("broken"), *payload)
                self.assertEqual(done.returncode, 1, done)
                self.assertIn(message, brantlow_e2e.decode(done.stderr))
                self.assertFalse(os.path.exists(self.sandbox.path("broken")))


if __name__ == "__main__":
    unittest.main()
