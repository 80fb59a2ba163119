"""brantlow-pack: a copy of the bootstrapper carrying a configuration document,
its errors, and packing a packed bootstrapper again."""
import hashlib
import os
import re
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE

VERSION = "1.7.29433.0"
EXE_SUFFIX = ".exe" if IS_WINE else ""


def document(language):
    return ('<configurations><schema version="%s"/><configuration type="install" language="%s"/>'
            '</configurations>' % (VERSION, language))


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class PackTest(brantlow_e2e.TestCase):
    def listing(self, program):
        result = self.sandbox.run("/DisplayConfig", program=program)
        self.assertExitCode(result, 0)
        return re.sub(r"\r+\n", "\n", result.stdout)

    def test_packed_bootstrapper_lists_its_document(self):
        before = digest(brantlow_e2e.EXE)
        self.sandbox.write("one.xml", document("one"))
        packed = brantlow_e2e.packed(self.sandbox, "one.xml", "setup")
        self.assertEqual(self.listing(packed), "Install, lang=one\n\n\n")
        # The bootstrapper that was copied stays as it was.
        self.assertEqual(digest(brantlow_e2e.EXE), before)
        if not IS_WINE:
            self.assertTrue(os.access(packed, os.X_OK))

    def test_packing_a_packed_bootstrapper_replaces_its_document(self):
        self.sandbox.write("one.xml", document("one"))
        self.sandbox.write("two.xml", document("two"))
        first = brantlow_e2e.packed(self.sandbox, "one.xml", "first")
        second = "second" + EXE_SUFFIX
        done = brantlow_e2e.pack(self.sandbox, "--stub", self.sandbox.native(os.path.basename(first)),
                                 "--config", self.sandbox.native("two.xml"), "-o", self.sandbox.native(second))
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(self.listing(self.sandbox.path(second)), "Install, lang=two\n\n\n")
        # Packing into the stub itself works as well.
        done = brantlow_e2e.pack(self.sandbox, "--stub", self.sandbox.native(second),
                                 "--config", self.sandbox.native("one.xml"), "-o", self.sandbox.native(second))
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(self.listing(self.sandbox.path(second)), "Install, lang=one\n\n\n")

    def test_errors_leave_no_output(self):
        self.sandbox.write("one.xml", document("one"))
        self.sandbox.write("mz.exe", b"MZ" + bytes(100))
        # A PE header whose sections lie beyond the end of the file.
        pe = bytearray(0x200)
        pe[0:2] = b"MZ"
        pe[0x3C:0x40] = (0x40).to_bytes(4, "little")
        pe[0x40:0x44] = b"PE\0\0"
        pe[0x46:0x48] = (1).to_bytes(2, "little")      # one section
        pe[0x54:0x56] = (0xE0).to_bytes(2, "little")   # optional header size
        optional = 0x58
        pe[optional:optional + 2] = (0x10B).to_bytes(2, "little")
        pe[optional + 32:optional + 36] = (0x1000).to_bytes(4, "little")   # section alignment
        pe[optional + 36:optional + 40] = (0x200).to_bytes(4, "little")    # file alignment
        pe[optional + 60:optional + 64] = (0x200).to_bytes(4, "little")    # size of headers
        pe[optional + 92:optional + 96] = (16).to_bytes(4, "little")       # data directories
        section = optional + 0xE0
        pe[section:section + 5] = b".text"
        pe[section + 16:section + 20] = (0x1000).to_bytes(4, "little")   # raw size
        pe[section + 20:section + 24] = (0x200).to_bytes(4, "little")    # raw pointer
        self.sandbox.write("cut.exe", bytes(pe))
        out = "out" + EXE_SUFFIX
        usage = ("Usage: brantlow-pack --config FILE -o OUT [--stub PATH] [--payload DIR_OR_FILE...] [--cab FILE...]\n"
                 "                     [--segment-size BYTES] [--stored] [--banner FILE]\n"
                 "                     [--execution-level requireAdministrator|highestAvailable|asInvoker]\n"
                 "                     [--product-name NAME] [--product-version N.N.N.N] [--icon FILE.ico]\n"
                 "                     [--sign CERT.p12 [--sign-password-file FILE] [--timestamp URL]]")
        cases = [
            ("no arguments", [], 2, usage),
            ("no output", ["--config", "one.xml"], 2, usage),
            ("unknown argument", ["--config", "one.xml", "-o", out, "--compress"],
             2, "brantlow-pack: unknown argument '--compress'\n" + usage),
            ("value missing", ["--config", "one.xml", "-o"], 2, "brantlow-pack: -o needs a value\n" + usage),
            ("missing document", ["--config", "none.xml", "-o", out], 1, "brantlow-pack: Missing 'none.xml'"),
            ("missing bootstrapper", ["--stub", "none", "--config", "one.xml", "-o", out],
             1, "brantlow-pack: Missing bootstrapper 'none'"),
            ("stub of another kind", ["--stub", "one.xml", "--config", "one.xml", "-o", out],
             1, "brantlow-pack: 'one.xml' is neither a Windows program nor a Linux program"),
            ("a damaged Windows program", ["--stub", "mz.exe", "--config", "one.xml", "-o", out],
             1, "brantlow-pack: The Windows program 'mz.exe' is not a PE image"),
            ("a truncated Windows program", ["--stub", "cut.exe", "--config", "one.xml", "-o", out],
             1, "brantlow-pack: The Windows program 'cut.exe' is truncated"),
            ("unknown execution level", ["--config", "one.xml", "-o", out, "--execution-level", "sudo"],
             1, "brantlow-pack: Unknown execution level 'sudo' (requireAdministrator, highestAvailable or asInvoker)"),
            ("bad product version", ["--config", "one.xml", "-o", out, "--product-version", "1.2.x"],
             1, "brantlow-pack: Invalid product version '1.2.x' (up to four numbers of at most 65535, such as 2.1.0.7)"),
            ("too long a product version", ["--config", "one.xml", "-o", out, "--product-version", "1.2.3.4.5"],
             1, "brantlow-pack: Invalid product version '1.2.3.4.5' (up to four numbers of at most 65535, such as 2.1.0.7)"),
            ("time stamp without signing", ["--config", "one.xml", "-o", out, "--timestamp", "http://ts.invalid"],
             2, "brantlow-pack: --sign-password-file and --timestamp need --sign\n" + usage),
            ("missing certificate", ["--config", "one.xml", "-o", out, "--sign", "none.p12"],
             1, "brantlow-pack: Missing 'none.p12'"),
        ]
        if not IS_WINE:
            cases.append(("Windows options for a Linux program", ["--config", "one.xml", "-o", out, "--icon", "x.ico"],
                          1, "brantlow-pack: The execution level, product name, version and icon are set in Windows "
                             "programs only"))
        for what, args, code, message in cases:
            with self.subTest(what):
                done = brantlow_e2e.pack(self.sandbox, *args)
                self.assertEqual(done.returncode, code, done)
                self.assertEqual(re.sub(r"\r+\n", "\n", brantlow_e2e.decode(done.stderr)).strip(), message)
                self.assertFalse(os.path.exists(self.sandbox.path(out)))


if __name__ == "__main__":
    unittest.main()
