"""/DisplayConfig: the listing of the configurations that fit the machine, and
the language, processor and operating-system filters that decide which fit."""
import re
import unittest

import brantlow_e2e
from brantlow_e2e import linux_only

VERSION = "1.7.29433.0"


def document(body, attributes="", version=VERSION):
    return '<configurations%s><schema version="%s"/>%s</configurations>\n' % (attributes, version, body)


def install(attributes=""):
    return '<configuration type="install" %s/>' % attributes


def lines(text):
    return re.sub(r"\r+\n", "\n", text)


class DisplayConfigTest(brantlow_e2e.TestCase):
    def display(self, text, *args, stdin=""):
        self.sandbox.write("c.xml", text)
        self.sandbox.clear_log()
        return self.sandbox.run("/DisplayConfig", "/ConfigFile", self.sandbox.native("c.xml"), *args, stdin=stdin)

    def test_listing(self):
        text = document(
            install('language="Deutsch" lcid_filter="1031,1033,!2" os_filter_greater="40" os_filter_smaller="121"')
            + install('lcid_filter="!1" language_id="1033"')
            # Listed as it stands: references are not followed (the file does not exist).
            + '<configuration type="reference" lcid_filter="!1"><configfile filename="absent.xml"/></configuration>'
            + '<configuration type="reference" language="fetched"><configfile filename="absent.xml"/>'
              '<downloaddialog><download componentname="Setup data" sourceurl="http://localhost/a.xml"/>'
              '<download componentname="More" sourcepath="b.xml"/></downloaddialog></configuration>'
            + install('lcid_filter="1" language="not this machine"'))
        result = self.display(text)
        self.assertExitCode(result, 0)
        self.assertEqual(lines(result.stdout),
                         "Install, lang=Deutsch, os=40/121\n\n"
                         "Install, lang=1033\n\n"
                         "Reference , lang=!1\n"
                         "Reference , lang=fetched\n"
                         "  Setup data\n"
                         "  More\n"
                         "\n")  # the message box ends the text with a line end
        self.assertNotIn("Loading configuration file: absent.xml", result.log)

    def test_components_are_listed_one_level_deeper(self):
        # An install configuration reads only its "component" children: the empty
        # download dialog, which would not load, is ignored.
        text = document('<configuration type="install" language="x">'
                        '<component type="cmd" description="Runtime" os_filter_lcid="1033" os_filter_greater="40" '
                        'command="setup.cmd"/><!-- a note --><downloaddialog/>'
                        '<component type="msi" description="Core" package="core.msi"/></configuration>')
        result = self.display(text)
        self.assertExitCode(result, 0)
        self.assertEqual(lines(result.stdout), "Install, lang=x\n Runtime, lang=1033, os=40/\n Core\n\n\n")
        self.assertIn("Loaded 2 component(s) from configuration type=1 (lcid_filter=, os_filter_greater=, "
                      "os_filter_smaller=, processor_architecture_filter=)", result.log)

    def test_silent_listing_shows_nothing(self):
        result = self.display(document(install()), "/q")
        self.assertExitCode(result, 0)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.log[-1], "Brantlow finished, return code=0")

    def test_document_is_loaded_twice(self):
        # The listing comes from a second load, so an old document is asked about twice.
        result = self.display(document(install('language="x"'), version="1.0"), stdin="y\ny\n")
        self.assertExitCode(result, 0)
        self.assertEqual(result.stdout.count("Continue with installation?"), 2, result)
        self.assertEqual(result.log.count("--- Read 1 configuration(s)"), 2)
        self.assertTrue(lines(result.stdout).endswith("Install, lang=x\n\n\n"), result.stdout)

    def test_no_language_selector_with_a_listing(self):
        text = document(install('language="x" language_id="1031"'), ' show_language_selector="true"')
        result = self.display(text, stdin="1\n")
        self.assertEqual(lines(result.stdout), "Install, lang=x\n\n\n")


@linux_only("machine profiles")
class FilterTest(brantlow_e2e.TestCase):
    # (what, machine profile, lcid_type, configurations as (name, attributes), listed names or error)
    CASES = [
        ("user language", dict(lcid_user="1031"), "",
         [("de", 'lcid_filter="1031"'), ("any", ""), ("en", 'lcid_filter="1033"')], "de any"),
        ("another user language", dict(lcid_user="1033"), "",
         [("de", 'lcid_filter="1031"'), ("any", ""), ("en", 'lcid_filter="1033"')], "any en"),
        ("system language", dict(lcid_user="1031", lcid_system="1036"), "System",
         [("de", 'lcid_filter="1031"'), ("fr", 'lcid_filter="1036"')], "fr"),
        ("language of user.exe", dict(lcid_user="1031", lcid_userexe="1040"), "UserExe",
         [("de", 'lcid_filter="1031"'), ("it", 'lcid_filter="1040"')], "it"),
        ("empty pieces and negations", dict(lcid_user="1031"), "",
         [("commas", 'lcid_filter="1031,,"'), ("comma only", 'lcid_filter=","'),
          ("not de", 'lcid_filter="!1031"'), ("not both", 'lcid_filter="!1031,!1033"')], "commas not_both"),
        ("x86 machine", dict(processor="x86"), "",
         [("both", 'processor_architecture_filter="x86,x64"'), ("not x86", 'processor_architecture_filter="!x86,x64"'),
          ("x64", 'processor_architecture_filter="x64"')], "both"),
        ("x64 machine", dict(processor="x64"), "",
         [("both", 'processor_architecture_filter="x86,x64"'), ("not x86", 'processor_architecture_filter="!x86,x64"'),
          ("negated only", 'processor_architecture_filter="!x86"'),
          ("first piece decides", 'processor_architecture_filter="x64,X64"')], "both not_x86 first_piece_decides"),
        ("Windows XP", dict(os_version="5.1", os_service_pack="0.0", os_csd=""), "",
         [("xp", 'os_filter_greater="74" os_filter_smaller="76"'), ("after xp", 'os_filter_greater="75" os_filter_smaller="100"'),
          ("vista up", 'os_filter_greater="99"')], "xp"),
        ("Windows XP SP1", dict(os_version="5.1", os_service_pack="1.0", os_csd="Service Pack 1"), "",
         [("xp", 'os_filter_greater="74" os_filter_smaller="76"'), ("after xp", 'os_filter_greater="75" os_filter_smaller="100"')],
         "after_xp"),
        ("language decides before the processor is read", dict(lcid_user="1033", processor="x64"), "",
         [("skipped", 'lcid_filter="1031" processor_architecture_filter="X64"'), ("any", "")], "any"),
        ("processor names are lower case", dict(processor="x64"), "",
         [("bad", 'processor_architecture_filter="X64"')], "error: Invalid processor architecture: X64"),
        ("language filter of letters", dict(), "", [("bad", 'lcid_filter="abc"')], "error: Invalid number: abc"),
        ("no system above Windows 7", dict(), "", [("none", 'os_filter_greater="120"')],
         "error: No configuration matching locale and operating system found within 1 configuration(s)"),
    ]

    def test_filters_against_machine_profiles(self):
        for what, profile, lcid_type, configurations, expected in self.CASES:
            with self.subTest(what):
                self.sandbox.write_machine(**profile)
                self.sandbox.clear_log()
                body = "".join(install('language="%s" %s' % (name.replace(" ", "_"), attributes))
                               for name, attributes in configurations)
                self.sandbox.write("c.xml", document(body, ' lcid_type="%s"' % lcid_type if lcid_type else ""))
                result = self.sandbox.run("/DisplayConfig", "/ConfigFile", "c.xml")
                if expected.startswith("error: "):
                    self.assertExitCode(result, -1)
                    self.assertEqual(result.log[-1], "The following error occured: " + expected[7:], result)
                else:
                    self.assertExitCode(result, 0)
                    self.assertEqual(" ".join(re.findall(r"^Install, lang=([^,\s]+)", result.stdout, re.M)), expected,
                                     result)


if __name__ == "__main__":
    unittest.main()
