"""Variables in configured texts, as a listing (/DisplayConfig) shows them: the
expanded "language" attribute of each configuration is its lang= text."""
import os
import re
import unittest
from xml.sax.saxutils import quoteattr

import brantlow_e2e
from brantlow_e2e import IS_WINE

GUID = r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}"
ERROR = "The following error occured: "

REGISTRY = "\r\n".join([
    "Windows Registry Editor Version 5.00",
    "",
    r"[HKEY_CURRENT_USER\Software\Brl]",
    '"Name"="Quorvel #GUID"',
    '"Count"=dword:0000002a',
    '"List"=hex(7):61,00,00,00,62,00,00,00,00,00',
    '"Expand"=hex(2):25,00,00,00',
    "",
    r"[HKEY_LOCAL_MACHINE\SOFTWARE\Brl]",
    '"Bits"="64"',
    "",
    r"[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Brl]",
    '"Bits"="32"',
    "", ""])


def document(*configurations):
    """A current-version document; each configuration is a dict of attributes."""
    body = "".join("<configuration type=\"install\"%s/>\n" % "".join(
        " %s=%s" % (name, quoteattr(value)) for name, value in c.items()) for c in configurations)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<configurations>'
            '<schema version="1.7.29433.0"/>\n%s</configurations>\n' % body)


class VariablesTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        self.sandbox.write("registry.reg", "\ufeff" + REGISTRY, encoding="utf-16-le")
        self.sandbox.extra_env.update({"BRL_WORD": "word", "BRL_NESTED": "#PID", "BRL_UNSET": ""})
        self.sandbox.extra_env.pop("BRL_UNSET")

    def listing(self, *configurations):
        """Lists the document; returns the run and the lang= text of each configuration."""
        self.sandbox.write("c.xml", document(*configurations))
        result = self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), "/DisplayConfig")
        langs = [line[len("Install, lang="):] for line in result.stdout.splitlines()
                 if line.startswith("Install, lang=")]
        return result, langs

    def last_guid(self, result):
        return [line[len("CreateGuid: "):] for line in result.log if line.startswith("CreateGuid: ")][-1]

    def test_environment_and_hash_variables(self):
        cases = [
            ("100%% and 50% off", "100%% and 50% off"),
            ("[%BRL_UNSET%]", "[]"),
            ("%BRL_WORD%/%BRL_WORD%", "word/word"),
            ("Setup#1 # ##", "Setup#1 # ##"),
            # A value of the environment pass is expanded by the later passes.
            ("%BRL_NESTED%", None),
        ]
        for text, expanded in cases:
            with self.subTest(text=text):
                self.sandbox.clear_log()
                result, langs = self.listing({"language": text})
                self.assertExitCode(result, 0)
                if expanded is None:
                    self.assertRegex(langs[0], r"^\d+$")
                    self.assertNotEqual(langs[0], "0")
                else:
                    self.assertEqual(langs, [expanded])

    def test_guid_and_temporary_path(self):
        result, langs = self.listing({"language": r"#TEMPPATH\#GUID.log"})
        self.assertExitCode(result, 0)
        # The listing comes from the second load; its configuration's GUID is the last one.
        guid = self.last_guid(result)
        self.assertRegex(guid, "^" + GUID + "$")
        self.assertTrue(langs[0].endswith("\\" + guid + ".log"), (langs, guid))
        temp = langs[0][:-len("\\" + guid + ".log")]
        self.assertEqual(temp, self.temp_text())

    def test_guid_changes_with_each_configuration(self):
        result, langs = self.listing({"language": "#GUID"}, {"language": "#GUID"})
        self.assertExitCode(result, 0)
        guids = [line[len("CreateGuid: "):] for line in result.log if line.startswith("CreateGuid: ")]
        self.assertEqual(langs, guids[-2:])
        self.assertNotEqual(langs[0], langs[1])

    def temp_text(self):
        """The sandbox's temporary folder as the program names it, with its separator."""
        return self.sandbox.native("tmp") + "\\" if IS_WINE else self.sandbox.tmp + "/"

    def test_cab_path_variable(self):
        # Without a cab_path the run's temporary folder is made and kept for the whole run.
        result, langs = self.listing({"language": "#CABPATH"}, {"language": "#CABPATH"})
        self.assertExitCode(result, 0)
        self.assertEqual(langs[0], langs[1])
        self.assertRegex(langs[0], "^" + re.escape(self.temp_text()) + GUID + "$")
        # Made for the run, and removed at its end because the run left it empty.
        self.assertEqual(os.listdir(self.sandbox.tmp), [])
        # A configuration's cab_path is what the following configurations see.
        self.sandbox.clear_log()
        result, langs = self.listing({"cab_path": r"C:\Payload\#GUID"}, {"language": "#CABPATH"})
        guid_of_first = [line[len("CreateGuid: "):] for line in result.log if line.startswith("CreateGuid: ")][-2]
        # On Linux the folder comes with "/" as its only separator.
        self.assertEqual(langs[1], ("C:\\Payload\\" if IS_WINE else "C:/Payload/") + guid_of_first)

    @brantlow_e2e.linux_only("the registry store file is a Linux stand-in")
    def test_registry_references(self):
        cases = [
            (r"@[HKEY_CURRENT_USER\Software\Brl\Name]", "Quorvel #GUID"),  # not expanded again
            (r"n=@[HKEY_CURRENT_USER\Software\Brl\Count];", "n=42;"),
            (r"@[HKEY_CURRENT_USER\Software\Brl\List]", "a,b"),
            (r"@[HKEY_CURRENT_USER\Software\Brl\Missing,none]", "none"),
            (r"@[HKEY_LOCAL_MACHINE\SOFTWARE\Brl\Bits]", "32"),  # a 32-bit setup on x64
            (r"@[HKEY_LOCAL_MACHINE:WOW64_64\SOFTWARE\Brl\Bits]", "64"),
            (r"@[HKEY_LOCAL_MACHINE:WOW64_32\SOFTWARE\Brl\Bits]", "32"),
            (r"@[] @[HKEY_CURRENT_USER\Software", r"@[] @[HKEY_CURRENT_USER\Software"),
            # The environment pass builds the reference that the last pass reads.
            (r"@[HKEY_CURRENT_USER\Software\%BRL_WORD%,absent]", "absent"),
            (r"@[HKEY_CURRENT_USER\Software\Brl\%BRL_UNSET%Count]", "42"),
        ]
        self.sandbox.write_machine(processor="x64")
        for text, expanded in cases:
            with self.subTest(text=text):
                self.sandbox.clear_log()
                result, langs = self.listing({"language": text})
                self.assertExitCode(result, 0)
                self.assertEqual(langs, [expanded])

    @brantlow_e2e.linux_only("the registry store file and machine profile are Linux stand-ins")
    def test_wow_option_is_only_examined_from_windows_xp_on(self):
        text = r"@[HKEY_LOCAL_MACHINE:WOW64_99\SOFTWARE\Brl\Bits]"
        cases = [
            ({"os_version": "5.0", "os_service_pack": "4.0"}, 0, ["32"]),
            ({"os_version": "5.1", "os_service_pack": "0.0"}, -1, ERROR + "Invalid WOW option 'WOW64_99' in '%s'" % text),
        ]
        for profile, code, expected in cases:
            with self.subTest(profile=profile):
                self.sandbox.clear_log()
                self.sandbox.write_machine(processor="x64", **profile)
                result, langs = self.listing({"language": text})
                self.assertExitCode(result, code)
                if code == 0:
                    self.assertEqual(langs, expected)
                else:
                    self.assertEqual(result.log[-1], expected)

    def test_errors_end_the_load(self):
        cases = [
            ("x #tempPath", "Invalid variable #tempPath in 'x #tempPath'"),
            ("#TEMPPATHX", "Invalid variable #TEMPPATHX in '#TEMPPATHX'"),
            ("%BRL_WORD%#Word", "Invalid variable #Word in 'word#Word'"),
            ("@[HKEY_LOCAL_MACHINE]", "Invalid registry path 'HKEY_LOCAL_MACHINE' in '@[HKEY_LOCAL_MACHINE]'"),
            (r"@[HKEY_CURRENT_USER\Software\Brl\Expand]",
             r"Registry value 'HKEY_CURRENT_USER\Software\Brl\Expand' is of unsupported type 2"),
        ]
        for text, message in cases:
            if IS_WINE and "Expand" in text:
                continue  # the value lives in the Linux registry store
            with self.subTest(text=text):
                self.sandbox.clear_log()
                result, langs = self.listing({"language": text})
                self.assertExitCode(result, -1)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.log[-1], ERROR + message)


if __name__ == "__main__":
    unittest.main()
