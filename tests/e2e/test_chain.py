"""The component chain against real installed products: silent runs install packages
that wixl built (tests/data/msi) through msi components, and later runs see them
through their product checks. Under Wine msiexec is the system's; on Linux it is the
stand-in that the build puts beside brantlow, which records products in the
sandbox's registry store. The stand-ins' own contract is tested here too."""
import os
import shutil
import subprocess
import time
import unittest

import brantlow_e2e
from brantlow_e2e import BUILD, IS_WINE, WINE_RUN, exit_code, helper, host_native, linux_only

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
PACKAGES = os.path.join(BUILD, "msi")
ALPHA = "{1C0A0A0A-0001-4C4A-9A1B-000000000001}"
BETA = "{1C0A0A0A-0001-4C4A-9A1B-000000000002}"
UPGRADE = "{5B0C7A1E-3D2F-4E6A-8B9C-C0D1E2F3A4B5}"
PACKED = {ALPHA: "A0A0A0C11000A4C4A9B1000000000010", BETA: "A0A0A0C11000A4C4A9B1000000000020"}
MSIEXEC = os.path.join(BUILD, "msiexec")
WUSA = os.path.join(BUILD, "wusa.exe")


def product_check(id_type, code, **attributes):
    extra = "".join(' %s="%s"' % item for item in attributes.items())
    return '<installedcheck type="check_product" id_type="%s" id="%s"%s/>' % (id_type, code, extra)


def msi(description, package, check):
    return ('<component type="msi" description="%s" package="%s" cmdparameters="/qn" required="false">%s'
            '</component>' % (description, package, check))


def marker(description, check):
    """A cmd component that leaves the file mark_<description> when it runs."""
    return ('<component type="cmd" description="%s" command="%s" required="false">%s</component>'
            % (description, helper("args", "mark_" + description), check))


def document(*components):
    return ('<configurations>%s<configuration type="install" dialog_caption="Setup" status_installed="(in)" '
            'status_notinstalled="(out)" installation_completed="Done">%s</configuration></configurations>\n'
            % (SCHEMA, "".join(components)))


def registry_text(sandbox):
    """The sandbox's registry store as text (regedit exports are UTF-16LE)."""
    if not os.path.exists(sandbox.registry):
        return ""
    with open(sandbox.registry, "rb") as f:
        return f.read().decode("utf-16")


@unittest.skipUnless(os.path.exists(os.path.join(PACKAGES, "chain_alpha.msi")), "no packages: wixl is missing")
class ProductChainTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        for name in ("chain_alpha.msi", "chain_beta.msi"):
            shutil.copy(os.path.join(PACKAGES, name), self.sandbox.path(name))
        if IS_WINE:
            # The products go into the Wine prefix that all tests share: remove them again.
            self.addCleanup(self.uninstall)
            self.uninstall()

    def uninstall(self):
        # By package, not by product code: Wine's msiexec wants the install source
        # for a removal (1612 once an earlier sandbox is gone), and the build's copy
        # stays. Its output is read to the end: the wine launcher can return before
        # the removal is done, the pipes close only when it is.
        for name in ("chain_alpha.msi", "chain_beta.msi"):
            done = subprocess.run([WINE_RUN, "msiexec", "/x", host_native(os.path.join(PACKAGES, name)), "/qn"],
                                  capture_output=True, timeout=brantlow_e2e.RUN_TIMEOUT)
            # Removed, or not installed (1605).
            if done.returncode not in (0, exit_code(1605)):
                raise AssertionError("msiexec /x %s answered %d" % (name, done.returncode))
        # Under load Wine's msiexec may end before the product table shows the removal.
        for _ in range(100):
            if not any(self.registered(code) for code in (ALPHA, BETA)):
                return
            time.sleep(0.1)
        raise AssertionError("the chain's products are still registered in the Wine prefix")

    @staticmethod
    def registered(code):
        key = "HKLM\\Software\\Classes\\Installer\\Products\\" + PACKED[code]
        done = subprocess.run([WINE_RUN, "reg", "query", key], capture_output=True, timeout=brantlow_e2e.RUN_TIMEOUT)
        return done.returncode == 0

    def run_document(self, text):
        self.sandbox.write("c.xml", text)
        self.sandbox.clear_log()
        return self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), "/q")

    def test_installed_packages_are_seen_by_later_runs(self):
        packages = document(
            msi("Alpha", "chain_alpha.msi", product_check("productcode", ALPHA, comparison="exists")),
            msi("Beta", "chain_beta.msi", product_check(
                "productcode", BETA, propertyname="VersionString", comparison="version_ge", propertyvalue="2.0")))
        result = self.run_document(packages)
        self.assertExitCode(result, 0)
        for name, package in (("Alpha", "chain_alpha.msi"), ("Beta", "chain_beta.msi")):
            at = result.log.index("--- Component '%s': EXECUTING" % name)
            executing = next(l for l in result.log[at:] if l.startswith("Executing: "))
            self.assertTrue(executing.startswith("Executing: msiexec /I \"") and executing.endswith(package + "\" /qn"),
                            executing)
            self.assertIn("*** Component '%s': SUCCESS" % name, result.log)
        if not IS_WINE:
            store = registry_text(self.sandbox)
            self.assertIn('"ProductName"="Chain Alpha"', store)
            self.assertIn('"DisplayVersion"="2.0.0"', store)

        # Installed now: a second run leaves both alone.
        result = self.run_document(packages)
        self.assertExitCode(result, 0)
        self.assertIn("Product 'Chain Alpha', id=%s, version=1.0.0 is installed" % ALPHA, result.log)
        self.assertIn("Check value '2.0' version greater or equal match to '2.0.0'", result.log)
        self.assertNotIn("--- Component 'Alpha': EXECUTING", result.log)
        self.assertNotIn("--- Component 'Beta': EXECUTING", result.log)

        # Two related products: some newer than 1.5 exists, but not every one is 2.0.0.
        result = self.run_document(document(
            marker("newer", product_check("upgradecode", UPGRADE, propertyname="VersionString",
                                          comparison="version_ge", propertyvalue="1.5")),
            marker("all2", product_check("upgradecode", UPGRADE, propertyname="VersionString",
                                         comparison="match", propertyvalue="2.0.0"))))
        self.assertExitCode(result, 0)
        self.assertIn("Check value '2.0.0' doesn't match '1.0.0'", result.log)
        self.assertFalse(os.path.exists(self.sandbox.path("mark_newer")))
        self.assertTrue(os.path.exists(self.sandbox.path("mark_all2")))

    def test_a_package_that_cannot_be_opened_fails_the_chain(self):
        result = self.run_document(document(
            msi("Broken", "no-such.msi", ""), msi("Alpha", "chain_alpha.msi", "")))
        # Windows Installer answers 1619; Wine's msiexec answers 2.
        code = 2 if IS_WINE else 1619
        self.assertExitCode(result, code)
        self.assertIn("--- Component 'Broken' FAILED: Error executing 'Broken': 0x%x" % code, result.log)
        self.assertIn("*** Component 'Alpha': SUCCESS", result.log)


@linux_only()
class StandInTest(brantlow_e2e.TestCase):
    """msiexec and wusa.exe on Linux: what they record and how they answer."""

    def run_stand_in(self, program, *args):
        done = subprocess.run([program] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=self.sandbox.env(), cwd=self.sandbox.dir, timeout=brantlow_e2e.RUN_TIMEOUT)
        return done.returncode

    def test_msiexec_records_and_removes_products(self):
        if not os.path.exists(os.path.join(PACKAGES, "chain_alpha.msi")):
            self.skipTest("no packages: wixl is missing")
        shutil.copy(os.path.join(PACKAGES, "chain_alpha.msi"), self.sandbox.path("alpha.msi"))
        self.sandbox.write("not.msi", "not a package")
        packed_product = PACKED[ALPHA]
        packed_upgrade = "E1A7C0B5F2D3A6E4B8C90C1D2E3F4A5B"
        cases = [
            # (arguments, exit code, whether the product is recorded afterwards)
            (["/I", "alpha.msi", "/qn", "REBOOT=ReallySuppress"], 0, True),
            (["/I", ALPHA, "/qn"], 0, True),
            (["/X", ALPHA, "/qn", "REBOOT=Force"], 3010, False),
            (["/X", ALPHA, "/qn"], 1605, False),
            (["/I", ALPHA], 1605, False),
            (["/I", "missing.msi", "/qn"], 1619, False),
            (["/I", "not.msi", "/qn"], 1619, False),
            (["/i", "alpha.msi", "/l*v", "install.log", "REBOOT=Force"], 3010, True),
            (["/x", "alpha.msi", "/passive"], 0, False),
            (["/I"], 1639, False),
            (["/qn"], 1639, False),
            (["/I", "alpha.msi", "/bogus"], 1639, False),
        ]
        for args, code, recorded in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_stand_in(MSIEXEC, *args), exit_code(code))
                store = registry_text(self.sandbox)
                self.assertEqual("Installer\\Products\\" + packed_product + "]" in store, recorded, store)
                self.assertEqual("UpgradeCodes\\" + packed_upgrade + "]" in store, recorded, store)
                self.assertEqual("Uninstall\\" + ALPHA + "]" in store, recorded, store)

    def test_wusa_records_update_packages(self):
        self.sandbox.write("Windows6.1-KB99-x64.msu", "MSCF")
        self.assertEqual(self.run_stand_in(WUSA, "missing.msu", "/quiet"), 2)
        self.assertEqual(self.run_stand_in(WUSA, "/quiet"), 87)
        self.assertEqual(registry_text(self.sandbox), "")
        self.assertEqual(self.run_stand_in(WUSA, "Windows6.1-KB99-x64.msu", "/quiet", "/norestart"), 0)
        store = registry_text(self.sandbox)
        self.assertIn("Component Based Servicing\\Packages\\Windows6.1-KB99-x64]", store)
        self.assertIn('"CurrentState"=dword:00000070', store)


if __name__ == "__main__":
    unittest.main()
