"""The embedded payload: brantlow-pack puts folders and files (or existing
cabinets) into numbered cabinet segments, /DisplayCab shows the table of
contents and /ExtractCab extracts the set into SupportFiles."""
import os
import random
import re
import shutil
import subprocess
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE

VERSION = "1.7.29433.0"
DOCUMENT = ('<configurations><schema version="%s"/><configuration type="install"/>'
            '</configurations>' % VERSION)
SEGMENT = 140000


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
