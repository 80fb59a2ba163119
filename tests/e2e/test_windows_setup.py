"""A Windows setup made on Linux: the Linux packer writes the payload, document
and banner into the Windows program's resource section; the setup then runs
under Wine (listing, a three-segment extraction, an install through Wine's
msiexec), and Windows reads the same resources from it as from the setups that
brantlow-pack.exe and UpdateResourceW write."""
import os
import random
import shutil
import struct
import subprocess
import time
import unittest

import brantlow_e2e
from brantlow_e2e import BUILD, EXE, IS_WINE, WINE_RUN, exit_code, host_native, wine_only

HOST_PACK = os.environ.get("BRANTLOW_HOST_PACK", "")
TOOL = os.path.join(BUILD, "tests", "resources_tool.exe")
GAMMA = os.path.join(BUILD, "msi", "setup_gamma.msi")
GAMMA_CODE = "{1C0A0A0A-0001-4C4A-9A1B-000000000003}"
GAMMA_PACKED = "A0A0A0C11000A4C4A9B1000000000030"
SEGMENT = 140000
UNICODE_NAME = "\u00fcn\u00efc\u00f8d\u00e9 \u20ac.txt"
DOCUMENT = ('<configurations><schema version="1.7.29433.0"/>'
            '<configuration type="install" dialog_caption="Setup" status_installed="(in)" status_notinstalled="(out)">'
            '<component type="msi" description="Gamma" package="#CABPATH\\setup_gamma.msi" cmdparameters="/qn">'
            '<installedcheck type="check_product" id_type="productcode" id="%s" comparison="exists"/>'
            '</component></configuration></configurations>\n' % GAMMA_CODE)


def pe_checksum(data):
    """The PE checksum of a file, as CheckSumMappedFile computes it."""
    field = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64
    padded = data[:field] + b"\0\0\0\0" + data[field + 4:] + (b"\0" if len(data) % 2 else b"")
    total = sum(struct.unpack("<%dH" % (len(padded) // 2), padded))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data), struct.unpack_from("<I", data, field)[0]


@wine_only()
@unittest.skipUnless(HOST_PACK and os.path.exists(HOST_PACK), "no Linux build of brantlow-pack")
class WindowsSetupTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        self.sandbox.write("c.xml", DOCUMENT)
        self.big = random.Random(3).randbytes(300000)
        self.sandbox.write("payload/big.bin", self.big)
        self.sandbox.write("payload/" + UNICODE_NAME, "unicode\r\n")
        self.banner = b"BM" + random.Random(4).randbytes(4000)
        self.sandbox.write("banner.bmp", self.banner)
        if os.path.exists(GAMMA):
            shutil.copy(GAMMA, self.sandbox.path("payload", "setup_gamma.msi"))

    def host_pack(self, output, *extra):
        done = subprocess.run([HOST_PACK, "--stub", EXE, "--config", "c.xml", "--payload", "payload",
                               "--segment-size", str(SEGMENT), "--banner", "banner.bmp", "-o", output] + list(extra),
                              capture_output=True, cwd=self.sandbox.dir, env=self.sandbox.env(),
                              timeout=brantlow_e2e.RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done)
        return self.sandbox.path(output)

    def dump(self, program):
        """{(type, name, language): bytes} as Wine's FindResourceExW and LoadResource give them."""
        folder = self.sandbox.path("dump-" + os.path.basename(program))
        os.makedirs(folder)
        done = subprocess.run([WINE_RUN, TOOL, "dump", host_native(program), host_native(folder)],
                              capture_output=True, timeout=brantlow_e2e.RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done)
        resources = {}
        for line in done.stdout.decode("utf-8").splitlines():
            kind, name, language, index = line.split("\t")
            with open(os.path.join(folder, index + ".bin"), "rb") as f:
                resources[(kind, name, int(language))] = f.read()
        return resources

    def test_setup_packed_on_linux_runs_under_wine(self):
        setup = self.host_pack("setup.exe")
        with open(setup, "rb") as f:
            data = f.read()
        computed, stored = pe_checksum(data)
        self.assertEqual(stored, computed)

        listing = self.sandbox.run("/DisplayCab", program=setup)
        self.assertExitCode(listing, 0)
        self.assertIn("big.bin - 293.0KB", listing.stdout)
        self.assertIn(UNICODE_NAME + " - 9 bytes", listing.stdout)

        result = self.sandbox.run("/ExtractCab", "/q", program=setup)
        self.assertExitCode(result, 0)
        self.assertIn("Extracted: SETUP_3", result.log)
        with open(self.sandbox.path("SupportFiles", "big.bin"), "rb") as f:
            self.assertEqual(f.read(), self.big)
        with open(self.sandbox.path("SupportFiles", UNICODE_NAME), "rb") as f:
            self.assertEqual(f.read(), b"unicode\r\n")

    @unittest.skipUnless(os.path.exists(GAMMA), "no package: wixl is missing")
    def test_setup_packed_on_linux_installs_its_package(self):
        self.addCleanup(self.uninstall)
        self.uninstall()
        setup = self.host_pack("setup.exe")
        result = self.sandbox.run("/q", program=setup)
        self.assertExitCode(result, 0)
        self.assertIn("*** Component 'Gamma': SUCCESS", result.log)
        self.assertTrue(self.registered())

    def registered(self):
        key = "HKLM\\Software\\Classes\\Installer\\Products\\" + GAMMA_PACKED
        done = subprocess.run([WINE_RUN, "reg", "query", key], capture_output=True, timeout=brantlow_e2e.RUN_TIMEOUT)
        return done.returncode == 0

    def uninstall(self):
        done = subprocess.run([WINE_RUN, "msiexec", "/x", host_native(GAMMA), "/qn"], capture_output=True,
                              timeout=brantlow_e2e.RUN_TIMEOUT)
        if done.returncode not in (0, exit_code(1605)):
            raise AssertionError("msiexec /x answered %d" % done.returncode)
        for _ in range(100):
            if not self.registered():
                return
            time.sleep(0.1)
        raise AssertionError("the package is still registered in the Wine prefix")

    def test_windows_sees_what_the_windows_packer_writes(self):
        linux = self.dump(self.host_pack("linux.exe"))
        done = brantlow_e2e.pack(self.sandbox, "--stub", host_native(EXE), "--config", "c.xml",
                                 "--payload", "payload", "--segment-size", str(SEGMENT),
                                 "--banner", "banner.bmp", "-o", "windows.exe")
        self.assertEqual(done.returncode, 0, done)
        windows = self.dump(self.sandbox.path("windows.exe"))
        self.assertEqual(linux, windows)

        # The same resources put in by Windows' own UpdateResourceW.
        stub = self.dump(EXE)
        shutil.copy(EXE, self.sandbox.path("reference.exe"))
        added = [(kind, name) for (kind, name, _) in linux if (kind, name, 0) not in stub]
        arguments = []
        for index, (kind, name) in enumerate(added):
            self.sandbox.write("r%d.bin" % index, linux[(kind, name, 0)])
            arguments += [kind, name, host_native(self.sandbox.path("r%d.bin" % index))]
        done = subprocess.run([WINE_RUN, TOOL, "update", host_native(self.sandbox.path("reference.exe"))] + arguments,
                              capture_output=True, timeout=brantlow_e2e.RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(self.dump(self.sandbox.path("reference.exe")), linux)

        # The stub's own resources stay, the packer's are the inputs.
        for key, data in stub.items():
            self.assertEqual(linux.get(key), data, key)
        self.assertEqual(linux[("CUSTOM", "RES_CONFIGURATION", 0)], DOCUMENT.encode("utf-8"))
        self.assertEqual(linux[("CUSTOM", "RES_BANNER", 0)], self.banner)
        self.assertEqual(sorted(name for kind, name, _ in linux if kind == "RES_CAB"), ["SETUP_1", "SETUP_2", "SETUP_3"])


if __name__ == "__main__":
    unittest.main()
