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
        # A bitmap's file and info headers (the packer checks them), then pixels.
        pixels = random.Random(4).randbytes(4000)
        self.banner = (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
                       + struct.pack("<IiiHHIIiiII", 40, 50, 20, 1, 32, 0, len(pixels), 0, 0, 0, 0) + pixels)
        self.sandbox.write("banner.bmp", self.banner)
        if os.path.exists(GAMMA):
            shutil.copy(GAMMA, self.sandbox.path("payload", "setup_gamma.msi"))
        # One time for every file, so that packers on both systems write the same stamps.
        for name in os.listdir(self.sandbox.path("payload")):
            os.utime(self.sandbox.path("payload", name), (1500000000, 1500000000))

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
        # The resource section comes last, read-only and on a page of the file,
        # so that Windows maps the cabinets from the file instead of copying them.
        name, raw_pointer, characteristics = last_section(data)
        self.assertEqual((name, raw_pointer % 4096, characteristics), (b".rsrc", 0, 0x40000040))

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
        # In the sandbox's environment: its TMPDIR names the wineserver that the setup's msiexec wrote through.
        done = subprocess.run([WINE_RUN, "reg", "query", key], capture_output=True, env=self.sandbox.env(),
                              timeout=brantlow_e2e.RUN_TIMEOUT)
        return done.returncode == 0

    def uninstall(self):
        done = subprocess.run([WINE_RUN, "msiexec", "/x", host_native(GAMMA), "/qn"], capture_output=True,
                              env=self.sandbox.env(), timeout=brantlow_e2e.RUN_TIMEOUT)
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

    def test_manifest_version_and_icon(self):
        stub = self.dump(EXE)
        manifest = stub[("#24", "#1", 0)].decode("utf-8")
        self.assertIn('level="requireAdministrator"', manifest)
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)
        self.assertIn("<dpiAware", manifest)
        # Vista, 7 and 8; never 8.1 or 10, whose version numbers the detection does not know.
        for known in ("e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                      "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38"):
            self.assertIn(known, manifest)
        for unknown in ("1f676c76-80e1-4239-95bb-83d0f6d0da78", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):
            self.assertNotIn(unknown, manifest)
        self.assertEqual(version_of(stub), ((1, 7, 29433, 0), "Brantlow", "1.7.29433.0"))

        # Two images of an icon file: the group lists them, each is an icon resource.
        images = [random.Random(5).randbytes(300), random.Random(6).randbytes(500)]
        icon = struct.pack("<HHH", 0, 1, 2)
        offset = 6 + 16 * 2
        for size, image in zip((16, 32), images):
            icon += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
            offset += len(image)
        self.sandbox.write("product.ico", icon + b"".join(images))
        for level in ("requireAdministrator", "highestAvailable", "asInvoker"):
            with self.subTest(level):
                packed = self.dump(self.host_pack(level + ".exe", "--execution-level", level, "--product-name",
                                                  "Quux Setup", "--product-version", "2.3.4", "--icon", "product.ico"))
                self.assertIn('level="%s"' % level, packed[("#24", "#1", 0)].decode("utf-8"))
                self.assertEqual(version_of(packed), ((2, 3, 4, 0), "Quux Setup", "2.3.4"))
                group = packed[("#14", "#128", 0)]
                self.assertEqual(group[:6], struct.pack("<HHH", 0, 1, 2))
                for index, image in enumerate(images):
                    number = struct.unpack_from("<H", group, 6 + 14 * index + 12)[0]
                    self.assertEqual(packed[("#3", "#%d" % number, 0)], image)
                self.assertEqual(len([key for key in packed if key[0] == "#3"]), 2)  # the stub's own went

    def test_signed_setup(self):
        key, cert, p12 = (self.sandbox.path(name) for name in ("key.pem", "cert.pem", "cert.p12"))
        self.sandbox.write("password.txt", "secret\n")
        for command in (["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                         "-days", "2", "-subj", "/CN=Brantlow Test"],
                        ["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                         "-passout", "file:" + self.sandbox.path("password.txt")]):
            done = subprocess.run(command, capture_output=True, timeout=brantlow_e2e.RUN_TIMEOUT)
            self.assertEqual(done.returncode, 0, done)
        setup = self.host_pack("signed.exe", "--sign", "cert.p12", "--sign-password-file", "password.txt")

        def verify(program):
            return subprocess.run(["osslsigncode", "verify", "-CAfile", cert, program], capture_output=True,
                                  timeout=brantlow_e2e.RUN_TIMEOUT)
        done = verify(setup)
        self.assertEqual(done.returncode, 0, done)
        listing = self.sandbox.run("/DisplayCab", program=setup)
        self.assertExitCode(listing, 0)
        self.assertIn("big.bin - 293.0KB", listing.stdout)

        # Packing a signed setup again drops the signature that no longer fits. The
        # payload stays the one the stub carries, which the check does not read.
        done = subprocess.run([HOST_PACK, "--stub", "signed.exe", "--config", "c.xml", "--no-check", "-o", "again.exe"],
                              capture_output=True, cwd=self.sandbox.dir, timeout=brantlow_e2e.RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done)
        self.assertNotEqual(verify(self.sandbox.path("again.exe")).returncode, 0)
        with open(self.sandbox.path("again.exe"), "rb") as f:
            computed, stored = pe_checksum(f.read())
        self.assertEqual(stored, computed)
        self.assertExitCode(self.sandbox.run("/DisplayCab", program=self.sandbox.path("again.exe")), 0)

        # A wrong password signs nothing and leaves no output.
        self.sandbox.write("wrong.txt", "wrong\n")
        done = subprocess.run([HOST_PACK, "--stub", EXE, "--config", "c.xml", "--no-check", "-o", "unsigned.exe", "--sign", "cert.p12",
                               "--sign-password-file", "wrong.txt"], capture_output=True, cwd=self.sandbox.dir,
                              timeout=brantlow_e2e.RUN_TIMEOUT)
        self.assertEqual(done.returncode, 1, done)
        self.assertIn(b"brantlow-pack: osslsigncode failed", done.stderr)
        self.assertFalse(os.path.exists(self.sandbox.path("unsigned.exe")))


def last_section(data):
    """(name, PointerToRawData, Characteristics) of the section table's last entry."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    header = pe + 24 + optional_size + 40 * (count - 1)
    return data[header:header + 8].rstrip(b"\0"), struct.unpack_from("<I", data, header + 20)[0], \
        struct.unpack_from("<I", data, header + 36)[0]


def version_of(resources):
    """(file version, ProductName, ProductVersion) of a dump's version resource."""
    data = resources[("#16", "#1", 0)]
    fixed = data.index(struct.pack("<I", 0xFEEF04BD))
    ms, ls = struct.unpack_from("<II", data, fixed + 8)
    text = data.decode("utf-16-le", errors="replace")

    def value(key):
        at = text.index(key + "\0") + len(key) + 1
        while text[at] == "\0":
            at += 1
        return text[at:text.index("\0", at)]
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), value("ProductName"), value("ProductVersion")


if __name__ == "__main__":
    unittest.main()
