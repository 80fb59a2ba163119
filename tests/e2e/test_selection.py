"""Which configurations fit the machine (language, processor and operating-system
filters), the language selector on the console, and the running-application check."""
import re
import unittest
from xml.sax.saxutils import quoteattr

import brantlow_e2e

ERROR = "The following error occured: "
GERMAN_PROMPT = "Bitte w\u00e4hlen Sie die Sprache der Installation:"
ENGLISH_PROMPT = "Please choose the installation language:"


def attributes(values):
    return "".join(" %s=%s" % (name, quoteattr(value)) for name, value in values.items())


def document(configurations, **root):
    """configurations: (type, attributes, inner XML) triples."""
    body = "".join("<configuration type=\"%s\"%s>%s</configuration>\n" % (kind, attributes(values), inner)
                   for kind, values, inner in configurations)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<configurations%s>'
            '<schema version="1.7.29433.0"/>\n%s</configurations>\n' % (attributes(root), body))


def install(**values):
    return ("install", values, "")


def reference(filename, **values):
    return ("reference", values, '<configfile filename="%s"/>' % filename)


class FilterTest(brantlow_e2e.TestCase):
    """Filters seen through /DisplayConfig, which lists the configurations that fit."""

    def listing(self, configurations, **root):
        self.sandbox.clear_log()
        self.sandbox.write("c.xml", document(configurations, **root))
        result = self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), "/DisplayConfig")
        return result, re.findall(r"^Install, lang=(\w+)", result.stdout, re.M)

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_lcid_type_chooses_the_machine_language(self):
        self.sandbox.write_machine(lcid_user="1031", lcid_system="1033", lcid_userexe="0x040C")
        configurations = [install(language="German", lcid_filter="1031"),
                          install(language="English", lcid_filter="1033"),
                          install(language="French", lcid_filter="1036"),
                          install(language="Any")]
        for lcid_type, listed in [(None, ["German", "Any"]), ("User", ["German", "Any"]),
                                  ("System", ["English", "Any"]), ("UserExe", ["French", "Any"])]:
            with self.subTest(lcid_type=lcid_type):
                root = {"lcid_type": lcid_type} if lcid_type else {}
                result, langs = self.listing(configurations, **root)
                self.assertExitCode(result, 0)
                self.assertEqual(langs, listed)
        result, langs = self.listing(configurations, lcid_type="user")
        self.assertExitCode(result, -1)
        self.assertEqual(result.log[-1], ERROR + "Invalid LCID type: user")

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_filters_keep_the_fitting_configurations_in_document_order(self):
        # Windows XP Sp1 (80) on x64, German user.
        self.sandbox.write_machine(lcid_user="1031", processor="x64", os_version="5.1", os_service_pack="1.0")
        cases = [
            ("LcidTrailingCommas", {"lcid_filter": "1031,,"}, True),
            ("LcidCommaOnly", {"lcid_filter": ","}, False),
            ("LcidNotBoth", {"lcid_filter": "!1031,!1033"}, True),
            ("LcidNotGerman", {"lcid_filter": "!1031"}, False),
            ("LcidList", {"lcid_filter": "1033,1031"}, True),
            ("PaBoth", {"processor_architecture_filter": "x86,x64"}, True),
            ("PaNotX86", {"processor_architecture_filter": "!x86,x64"}, True),
            ("PaNotX64", {"processor_architecture_filter": "!x64"}, False),
            ("PaFirstDecides", {"processor_architecture_filter": "x64,X64"}, True),
            ("PaIa64", {"processor_architecture_filter": "ia64"}, False),
            ("OsXpToVista", {"os_filter_greater": "75", "os_filter_smaller": "100"}, True),
            ("OsAboveSp1", {"os_filter_greater": "80"}, False),
            ("OsAbove120", {"os_filter_greater": "120"}, False),
            ("OsBelow5", {"os_filter_smaller": "5"}, False),
            ("OsBelow81", {"os_filter_smaller": "81"}, True),
        ]
        result, langs = self.listing([install(language=name, **values) for name, values, _ in cases])
        self.assertExitCode(result, 0)
        self.assertEqual(langs, [name for name, _, fits in cases if fits])

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_malformed_filters_fail_when_tested(self):
        self.sandbox.write_machine(lcid_user="1031", processor="x64")
        cases = [
            ({"lcid_filter": "abc"}, "Invalid number: abc"),
            ({"lcid_filter": "1031 "}, "Invalid number: 1031 "),
            ({"processor_architecture_filter": "X64"}, "Invalid processor architecture: X64"),
            ({"os_filter_greater": "xp"}, "Invalid number: xp"),
            # The language test fails first, so the bad processor name is never read.
            ({"lcid_filter": "1033", "processor_architecture_filter": "X64"},
             "No configuration matching locale and operating system found within 1 configuration(s)"),
        ]
        for values, message in cases:
            with self.subTest(values=values):
                result, langs = self.listing([install(language="X", **values)])
                self.assertExitCode(result, -1)
                self.assertEqual(result.log[-1], ERROR + message)

    def test_no_matching_configuration(self):
        unfit = [install(lcid_filter="1,2"), install(lcid_filter="3"), install(os_filter_smaller="1")]
        cases = [
            ({}, "No configuration matching locale and operating system found within 3 configuration(s)"),
            ({"configuration_no_match_message": "None of %s fits (100%%)"}, "None of 3 fits (100%)"),
        ]
        for root, message in cases:
            with self.subTest(root=root):
                result, langs = self.listing(unfit, **root)
                self.assertExitCode(result, -1)
                self.assertEqual(result.log[-1], ERROR + message)


class LanguageSelectorTest(brantlow_e2e.TestCase):
    """The selector lists the main document's references; the chosen LCID decides
    which of them are followed (each logs its download line)."""

    LANGUAGES = [("Deutsch", "1031", "de.xml"), ("English", "1033", "en.xml"), ("Fran\u00e7ais", "1036", "fr.xml")]

    def setUp(self):
        super().setUp()
        for _, _, filename in self.LANGUAGES:
            self.sandbox.write(filename, document([install(language=filename)]))

    def run_selector(self, *args, stdin="", configurations=None, **root):
        if configurations is None:
            configurations = [reference(filename, language=language, language_id=lcid, lcid_filter=lcid)
                              for language, lcid, filename in self.LANGUAGES]
        root.setdefault("show_language_selector", "true")
        root.setdefault("language_selector_title", "Pick one")
        root.setdefault("language_selector_ok", "Configured OK")
        self.sandbox.clear_log()
        self.sandbox.write("c.xml", document(configurations, **root))
        return self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), *args, stdin=stdin)

    def followed(self, result):
        prefix = "Downloading reference configuration to '"
        return sorted({line[len(prefix):-1] for line in result.log if line.startswith(prefix)})

    def test_a_number_chooses_and_confirms(self):
        result = self.run_selector(stdin="2\n")
        self.assertExitCode(result, 0)
        self.assertIn("Opening language selector dialog 'Pick one'", result.log)
        self.assertIn("User-chosen language id: 1033", result.log)
        self.assertIn("Locale chosen: 1033", result.log)
        self.assertEqual(self.followed(result), ["en.xml"])
        out = result.stdout.splitlines()
        self.assertEqual(out[0], "Pick one")
        # Numbered from 1 in document order; the marker shows the preselected entry.
        self.assertEqual([line[3:] for line in out[2:5]], ["1. Deutsch", "2. English", "3. Fran\u00e7ais"])
        self.assertNotIn("Configured OK", result.stdout)

    def test_cancel_ends_the_run(self):
        for stdin in ("", "cancel\n", " Cancel \n"):
            with self.subTest(stdin=stdin):
                result = self.run_selector(stdin=stdin)
                self.assertExitCode(result, -1)
                self.assertEqual(result.log[-1], ERROR + "Language selection cancelled by user")
                self.assertEqual(self.followed(result), [])

    def test_not_offered(self):
        cases = [(["/qb"], {}), (["/q"], {}), ([], {"show_language_selector": "false"}),
                 (["/DisplayConfig"], {})]
        for args, root in cases:
            with self.subTest(args=args, root=root):
                result = self.run_selector(*args, stdin="2\n", lcid_type="System", **root)
                self.assertExitCode(result, 0)
                self.assertNotIn("Pick one", result.stdout)
                self.assertFalse([line for line in result.log if "language" in line.lower()], result.log)

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_not_offered_in_basic_mode_takes_the_lcid_type(self):
        self.sandbox.write_machine(lcid_user="1036", lcid_system="1031")
        for lcid_type, followed in (("User", ["fr.xml"]), ("System", ["de.xml"])):
            with self.subTest(lcid_type=lcid_type):
                result = self.run_selector("/qb", lcid_type=lcid_type)
                self.assertExitCode(result, 0)
                self.assertEqual(self.followed(result), followed)

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_users_language_picks_texts_and_preselected_position(self):
        cases = [
            # German user: German texts, position 1 preselected; an empty line confirms it.
            ("1031", "\n", GERMAN_PROMPT, " * 1. Deutsch", "de.xml"),
            # Spanish with the modern sort falls back to German.
            ("0x0C0A", "\n", GERMAN_PROMPT, " * 1. Deutsch", "de.xml"),
            ("1033", "\n", ENGLISH_PROMPT, " * 2. English", "en.xml"),
            ("0x040C", "\n", "Veuillez choisir la langue de l'installation :", " * 3. Fran\u00e7ais", "fr.xml"),
            # Unreadable answers are asked again.
            ("1033", "9\nabc\n0\n3\n", ENGLISH_PROMPT, " * 2. English", "fr.xml"),
        ]
        for lcid, stdin, prompt, marked, followed in cases:
            with self.subTest(lcid=lcid, stdin=stdin):
                self.sandbox.write_machine(lcid_user=lcid)
                result = self.run_selector(stdin=stdin)
                self.assertExitCode(result, 0)
                out = result.stdout.splitlines()
                self.assertEqual(out[1], prompt)
                self.assertIn(marked, out[2:5])
                self.assertEqual(self.followed(result), [followed])

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_selection_errors(self):
        refs = lambda *entries: [reference("de.xml", **values) for values in entries]
        cases = [
            # Russian user: index 10 lies past the three entries, so nothing is selected.
            ("0x0419", "\n", None, "Missing configuration"),
            ("1031", "\n", refs({"language": "Deutsch"}),
             "Chosen configuration of type '2' is missing a language_id"),
            ("1031", "\n", refs({"language": "Deutsch", "language_id": "de"}), "Invalid number: de"),
            ("1031", "\n", refs({"language": "0 hidden", "language_id": "1031"}, {"language_id": "01"}),
             "No languages are available for language selection"),
            # The chosen LCID must also pass the configurations' own filters.
            ("1031", "\n", refs({"language": "Deutsch", "language_id": "1033", "lcid_filter": "1031"}),
             "No configuration matching locale and operating system found within 1 configuration(s)"),
        ]
        for lcid, stdin, configurations, message in cases:
            with self.subTest(message=message):
                self.sandbox.write_machine(lcid_user=lcid)
                result = self.run_selector(stdin=stdin, configurations=configurations)
                self.assertExitCode(result, -1)
                self.assertEqual(result.log[-1], ERROR + message)
        # The Russian user sees Russian texts.
        self.sandbox.write_machine(lcid_user="0x0419")
        result = self.run_selector(stdin="cancel\n")
        self.assertIn("\u041f\u043e\u0436\u0430\u043b\u0443\u0439\u0441\u0442\u0430, "
                      "\u0432\u044b\u0431\u0435\u0440\u0438\u0442\u0435 \u043d\u0443\u0436\u043d\u044b\u0439 "
                      "\u044f\u0437\u044b\u043a \u0443\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0438:",
                      result.stdout)

    @brantlow_e2e.linux_only("open windows are listed in the machine profile")
    def test_running_application_ends_the_process(self):
        cases = [
            ("0x0413", "MailwrightMessageWindow,SWWMdiFrame", "Sluit Scriptwright af"),
            ("1031", "GWWMdiFrame", "Bitte verlassen Sie vorher Gridwright"),
            ("1033", "QSWMdiFrame", "Please quit Quorvel Presentations"),
        ]
        for lcid, windows, request in cases:
            with self.subTest(windows=windows):
                self.sandbox.write_machine(lcid_user=lcid, windows=windows)
                result = self.run_selector(stdin="1\n")
                self.assertExitCode(result, 0)
                self.assertEqual(result.stdout, request + "\n")
                # Nothing more is logged: the process ends at once.
                self.assertEqual(result.log[-1], "--- Read 3 configuration(s)")
        # A window of no listed application does not stop the selector.
        self.sandbox.write_machine(lcid_user="1033", windows="Notepad,GWWMdiFrame2")
        result = self.run_selector(stdin="1\n")
        self.assertExitCode(result, 0)
        self.assertEqual(self.followed(result), ["de.xml"])


if __name__ == "__main__":
    unittest.main()
