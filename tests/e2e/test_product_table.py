"""The product table answers as msi.dll does. The Windows build writes a set of
Windows Installer keys into Wine's registry and answers the product questions
through msi.dll; the keys are exported as regedit exports them and loaded as
the Linux build's registry store, whose answers must be the same line for line
(tests/helpers/product_table_helper.cpp holds the keys and the questions)."""
import os
import subprocess
import unittest

import brantlow_e2e
from brantlow_e2e import BUILD, IS_WINE, WINE_RUN

HELPER = os.path.join(BUILD, "tests", "product_table_helper" + (".exe" if IS_WINE else ""))
# The Linux build of the same run, beside this one (scripts/test.sh builds it first).
LINUX_HELPER = os.path.join(os.path.dirname(os.path.abspath(BUILD)), "linux", "tests", "product_table_helper")
KEYS = [
    r"HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Installer\Products",
    r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products",
    r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UpgradeCodes",
]
# What msi.dll answered under Wine: "= text", or "! " and the result code.
EXPECTED = """\
full ProductName = Full Product
full VersionString = 1.2.3
full InstallLocation = C:\\Full\\
full Version = 16908291
full Language = 1033
full VersionMajor = 4294967295
full Publisher =
full PackageName = full.msi
full PackageCode = {B17A00F0-0000-4000-8000-0000000000F0}
full Transforms =
full HelpLink =
full Bogus ! 0x80070648
bare ProductName = Bare Product
bare VersionString ! 0x80070648
bare InstallLocation ! 0x80070648
bare PackageName ! 0x80070645
bare Bogus ! 0x80070648
split Version =
split VersionString =
gone Bogus ! 0x80070648
gone VersionString ! 0x80070645
gone ProductName ! 0x80070645
gone PackageName ! 0x80070645
installed {B17A0001-0000-4000-8000-00000000F011} = yes
installed {B17A0002-0000-4000-8000-00000000BA3E} = yes
installed {B17A0004-0000-4000-8000-0000000060E0} = no
related = {B17A0001-0000-4000-8000-00000000F011} {B17A0004-0000-4000-8000-0000000060E0}
"""


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, timeout=brantlow_e2e.RUN_TIMEOUT, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s: %d %s" % (command, done.returncode, done.stderr))


@brantlow_e2e.wine_only("compares the Windows build with the Linux build")
class ProductTableTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(LINUX_HELPER):
            self.skipTest("no Linux build beside this one: " + LINUX_HELPER)
        self.sandbox = brantlow_e2e.Sandbox()
        self.addCleanup(self.sandbox.close)
        run([WINE_RUN, HELPER, "write"])
        self.addCleanup(run, [WINE_RUN, HELPER, "remove"])

    def answers(self, command, env=None):
        out = self.sandbox.path("answers.txt")
        if os.path.exists(out):
            os.remove(out)
        run(command + [brantlow_e2e.host_native(out) if command[0] == WINE_RUN else out], env=env)
        with open(out, encoding="utf-8") as f:
            return f.read()

    def test_both_builds_answer_alike_on_the_same_keys(self):
        windows = self.answers([WINE_RUN, HELPER, "answer"])
        # One store of the three exports, as regedit writes them (64-bit view).
        store = ""
        for i, key in enumerate(KEYS):
            part = self.sandbox.path("part%d.reg" % i)
            run([WINE_RUN, "reg", "export", key, brantlow_e2e.host_native(part), "/reg:64", "/y"])
            with open(part, "rb") as f:
                text = f.read().decode("utf-16")
            store += text if i == 0 else text[text.index("\n") + 1:]
        with open(self.sandbox.registry, "wb") as f:
            f.write(store.encode("utf-16"))
        env = self.sandbox.env()
        linux = self.answers([LINUX_HELPER, "answer"], env=env)
        self.assertEqual(linux, windows)
        self.assertEqual(windows, EXPECTED)


if __name__ == "__main__":
    unittest.main()
