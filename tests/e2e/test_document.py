"""The configuration document as a run loads it: where it comes from, what a
broken one reports, the version question, the log of a good load, references
and their nesting limit, and the language selector the document asks for."""
import os
import re
import shutil
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE

VERSION = "1.7.29433.0"
ERROR = "The following error occured: "
SCHEMA = '<schema version="%s" generator="test"/>' % VERSION


def document(body, attributes="", schema=SCHEMA):
    return "<configurations%s>%s%s</configurations>\n" % (attributes, schema, body)


def install(attributes=""):
    return '<configuration type="install" %s/>' % attributes


def reference(filename, attributes=""):
    return '<configuration type="reference" %s><configfile filename="%s"/></configuration>' % (
        attributes, filename)


def lines(text):
    """Line ends as LF (a Windows console writes CR LF, and CR CR LF for a text's own CR LF)."""
    return re.sub(r"\r+\n", "\n", text)


def absolute(path):
    """An absolute path as the program reports it."""
    path = os.path.realpath(path)
    return "Z:" + path.replace("/", "\\") if IS_WINE else path


class DocumentTest(brantlow_e2e.TestCase):
    def load(self, text, *args, stdin="", name="c.xml"):
        """Writes the document and runs the bootstrapper over it."""
        self.sandbox.write(name, text)
        return self.sandbox.run("/ConfigFile", self.sandbox.native(name), *args, stdin=stdin)

    def assertFails(self, result, message):
        self.assertExitCode(result, -1)
        self.assertEqual(result.log[-1], ERROR + message, result)


class BrokenDocumentTest(DocumentTest):
    # (what is wrong, the document, the message; {path} is the document's path)
    CASES = [
        ("empty file", "", "Error loading file: {path}, file is empty"),
        ("end tag on line 3", "<configurations>\n  <x/>\n  <a></b>\n</configurations>\n",
         "Error loading configuration: Error reading end tag. at 3:6"),
        ("unterminated element", "<configurations>\n<configuration type='install'",
         "Error loading configuration: Error parsing Element. at 2:16"),
        ("no element at all", "<!-- nothing -->\n", "Expected 'configurations' node"),
        ("root name's case", "<Configurations/>", "Expected 'configurations' node, got 'Configurations'"),
        ("configuration type's case", document('<configuration type="Install"/>'),
         "Invalid configuration type 'Install'"),
        ("configuration without type", document("<configuration/>"), "Invalid configuration type ''"),
        ("unknown child of the root", document("<note/>"), "Unexpected node 'note'"),
        ("unknown file attribute child", document('<fileattributes><attribute name="a"/></fileattributes>'),
         "Unexpected node 'attribute'"),
        ("LCID type's case", document("", ' lcid_type="user"'), "Invalid LCID type: user"),
        ("log_enabled", document("", ' log_enabled="1"'), "Invalid boolean value: 1"),
        # Attributes are read in a fixed order: the first invalid one is reported.
        ("reading order", document("", ' language_selector_title="#Oops" show_language_selector="yes"'),
         "Invalid boolean value: yes"),
        ("variable in a title", document("", ' language_selector_title="#Oops"'),
         "Invalid variable #Oops in '#Oops'"),
        ("configuration bool", document(install('must_reboot_required="yes"')), "Invalid boolean value: yes"),
        ("component in a reference",
         document('<configuration type="reference"><component type="cmd"/></configuration>'),
         "Unexpected node 'component'"),
        ("nothing fits", document(install('lcid_filter="1"')),
         "No configuration matching locale and operating system found within 1 configuration(s)"),
        ("nothing fits, own message",
         document(install('lcid_filter="1"') * 3, ' configuration_no_match_message="Only %s, none for you"'),
         "Only 3, none for you"),
        ("invalid language filter", document(install('lcid_filter="abc"')), "Invalid number: abc"),
    ]

    def test_broken_documents_end_with_their_message(self):
        for what, text, message in self.CASES:
            with self.subTest(what):
                self.sandbox.clear_log()
                result = self.load(text, "/q")
                self.assertFails(result, message.format(path=self.sandbox.native("c.xml")))

    def test_missing_file_named_on_the_command_line(self):
        result = self.sandbox.run("/q", "/ConfigFile", self.sandbox.native("none.xml"))
        self.assertFails(result, "Missing '%s'" % self.sandbox.native("none.xml"))


class GoodDocumentTest(DocumentTest):
    def test_log_of_a_load(self):
        text = document(
            install('lcid_filter="1031,1033,!1" language="Deutsch" os_filter_greater="40" '
                    'processor_architecture_filter="x86,x64,!ia64"')
            + '<fileattributes><fileattribute name="b" value="2"/><fileattribute name="a" value="1"/>'
              '<fileattribute name="b" value="3"/></fileattributes>'
            + reference("ref.xml", 'lcid_filter="1"'),
            ' productversion="2.5" fileversion="1.0" log_enabled="TRUE" ui_level="silent"')
        size = len(text.encode())
        result = self.load(text, "/q")
        self.assertExitCode(result, 0)
        start = result.log.index("Loading configuration file: " + self.sandbox.native("c.xml"))
        log = [line for line in result.log[start:] if not line.startswith("CreateGuid: {")]
        # The load's lines; the install run follows them.
        self.assertEqual(log[:13], [
            "Loading configuration file: " + self.sandbox.native("c.xml"),
            "Parsing: %d bytes" % size,
            "Quorvel Roduvi Setup build: 2.5",
            "Loaded schema: version=%s, generator=test" % VERSION,
            "CreateGUID",
            "Loaded 0 component(s) from configuration type=1 (lcid_filter=1031,1033,!1, os_filter_greater=40, "
            "os_filter_smaller=, processor_architecture_filter=x86,x64,!ia64)",
            "Read file attribute: name=b, value=2",
            "Read file attribute: name=a, value=1",
            "Read file attribute: name=b, value=3",
            "Read 2 file attribute(s)",
            "CreateGUID",
            "Loaded 'reference' configuration 'ref.xml'",
            "--- Read 2 configuration(s)",
        ])
        self.assertEqual(log[-1], "Brantlow finished, return code=0")
        # Each configuration starts a new run GUID.
        guids = [line for line in result.log if line.startswith("CreateGuid: {")]
        self.assertEqual(len(set(guids)), len(guids))

    def test_utf8_texts_reach_the_listing(self):
        text = '\ufeff' + document(install('language="Fran\u00e7ais \u65e5\u672c"'))
        result = self.load(text, "/DisplayConfig")
        self.assertExitCode(result, 0)
        if not IS_WINE:  # the Wine console's code page cannot show every character
            self.assertEqual(lines(result.stdout), "Install, lang=Fran\u00e7ais \u65e5\u672c\n\n\n")


class VersionTest(DocumentTest):
    OLD = document(install(), schema='<schema version="1.6"/>')

    def question(self, source, version):
        return ("Configuration %s version %s does not match bootstrapper version.\n"
                "Open and re-save configuration.xml with editor version %s.\nContinue with installation?\n"
                % (source, version, VERSION))

    def test_silent_mode_answers_yes(self):
        # Without a schema element the version is "1".
        result = self.load(document(install(), schema=""), "/q")
        self.assertExitCode(result, 0)
        self.assertEqual(result.stdout, "")
        self.assertIn("--- Read 1 configuration(s)", result.log)

    def test_the_answer_decides(self):
        source = self.sandbox.native("c.xml")
        no = self.load(self.OLD, stdin="n\n")
        self.assertEqual(lines(no.stdout), self.question(source, "1.6"))
        self.assertFails(no, "Configuration version in '%s' 1.6 does not match bootstrapper version %s"
                         % (source, VERSION))
        self.sandbox.clear_log()
        yes = self.load(self.OLD, stdin="y\n")
        self.assertExitCode(yes, 0)

    def test_a_referenced_document_is_asked_about_too(self):
        self.sandbox.write("ref.xml", self.OLD)
        ref = self.sandbox.native("ref.xml")
        result = self.load(document(reference(ref)), stdin="no\n")
        self.assertEqual(lines(result.stdout), self.question(ref, "1.6"))
        self.assertFails(result, "Downloaded configuration %s version 1.6 does not match bootstrapper version %s"
                         % (ref, VERSION))


class ReferenceTest(DocumentTest):
    NESTING = "Maximum nested reference configuration level of 10 reached. Do you have a circular reference?"

    def chain(self, length):
        """c.xml references r1.xml, which references r2.xml, ... r<length>.xml holds an install."""
        names = ["c.xml"] + ["r%d.xml" % i for i in range(1, length + 1)]
        for name, following in zip(names, names[1:]):
            self.sandbox.write(name, document(reference(self.sandbox.native(following))))
        self.sandbox.write(names[-1], document(install('language="last"')))
        return self.sandbox.run("/q", "/ConfigFile", self.sandbox.native("c.xml"))

    def loads(self, result):
        return [line for line in result.log if line.startswith("Loading configuration file: ")]

    def test_nine_levels_below_the_main_document_load(self):
        result = self.chain(9)
        self.assertExitCode(result, 0)
        self.assertEqual(len(self.loads(result)), 10)
        # Written once when the reference is met and once by its download step.
        fetches = [line for line in result.log if line.startswith("Downloading reference configuration to '")]
        self.assertEqual(fetches[:2], ["Downloading reference configuration to '%s'" % self.sandbox.native("r1.xml")] * 2)

    def test_the_tenth_level_is_refused(self):
        result = self.chain(10)
        self.assertFails(result, self.NESTING)
        self.assertEqual(len(self.loads(result)), 11)

    def test_a_document_that_references_itself(self):
        source = self.sandbox.native("c.xml")
        result = self.load(document(reference(source)), "/q")
        self.assertFails(result, self.NESTING)
        self.assertEqual(self.loads(result), ["Loading configuration file: " + source] * 11)

    def test_a_reference_the_machine_does_not_fit_is_not_followed(self):
        result = self.load(document(install() + reference("absent.xml", 'lcid_filter="1"')), "/q")
        self.assertExitCode(result, 0)
        self.assertEqual(len(self.loads(result)), 1)

    def test_a_missing_referenced_document_fails_the_load(self):
        result = self.load(document(reference(self.sandbox.native("absent.xml"))), "/q")
        self.assertExitCode(result, -1)
        self.assertTrue(result.log[-1].startswith(ERROR), result)
        self.assertIn(self.sandbox.native("absent.xml"), result.log[-1])


class SourceTest(DocumentTest):
    """The document comes from /ConfigFile, else the embedded resource, else
    configuration.xml beside the program."""

    def copy_program(self):
        """The bootstrapper copied into the sandbox, so a file beside it can be written."""
        os.makedirs(self.sandbox.path("app"))
        target = self.sandbox.path("app", os.path.basename(brantlow_e2e.EXE))
        shutil.copy(brantlow_e2e.EXE, target)
        return target

    def run_program(self, program, *args):
        self.sandbox.clear_log()
        return self.sandbox.run(*args, program=program)

    def test_configuration_xml_beside_the_program(self):
        program = self.copy_program()
        beside = os.path.join(os.path.dirname(program), "configuration.xml")
        native_beside = absolute(beside)

        missing = self.run_program(program, "/q")
        self.assertFails(missing, "Missing '%s'" % native_beside)

        with open(beside, "w") as f:
            f.write(document(install('language="beside"')))
        found = self.run_program(program, "/q")
        self.assertExitCode(found, 0)
        self.assertIn("Loading configuration file: " + native_beside, found.log)

    def test_embedded_document_and_the_command_line_winning_over_it(self):
        self.sandbox.write("embedded.xml", document(install('language="embedded"')))
        packed = brantlow_e2e.packed(self.sandbox, "embedded.xml", "setup")

        embedded = self.run_program(packed, "/q")
        self.assertExitCode(embedded, 0)
        self.assertIn("Loaded configuration from embedded resource 'RES_CONFIGURATION'", embedded.log)

        self.sandbox.write("c.xml", document(install('language="file"')))
        listing = self.run_program(packed, "/DisplayConfig", "/ConfigFile", self.sandbox.native("c.xml"))
        self.assertEqual(lines(listing.stdout), "Install, lang=file\n\n\n")

    def test_broken_embedded_document(self):
        self.sandbox.write("broken.xml", "<configurations>\n  <x/>\n  <a></b>\n</configurations>\n")
        # The packer's check refuses it; --no-check packs it as it is.
        refused = brantlow_e2e.pack(self.sandbox, "--config", "broken.xml", "-o", "refused")
        self.assertEqual(refused.returncode, 1, refused)
        self.assertFalse(os.path.exists(self.sandbox.path("refused")))
        packed = self.sandbox.path("setup" + (".exe" if IS_WINE else ""))
        done = brantlow_e2e.pack(self.sandbox, "--no-check", "--config", "broken.xml", "-o", os.path.basename(packed))
        self.assertEqual(done.returncode, 0, done)
        result = self.run_program(packed, "/q")
        self.assertFails(result, "Error parsing 'RES_CONFIGURATION resource: Error reading end tag. at 3:6")


class LanguageSelectorTest(DocumentTest):
    TWO_LANGUAGES = document(
        install('language="Deutsch" language_id="1031" lcid_filter="1031"')
        + install('language="English" language_id="1033" lcid_filter="1033"'),
        ' show_language_selector="true" language_selector_title="Sprache"')

    def test_the_chosen_language_selects_the_configurations(self):
        result = self.load(self.TWO_LANGUAGES, stdin="1\n")
        self.assertExitCode(result, 0)
        self.assertIn("User-chosen language id: 1031", result.log)
        self.assertIn("Locale chosen: 1031", result.log)

    def test_cancelling_the_selector_fails_the_load(self):
        result = self.load(self.TWO_LANGUAGES, stdin="cancel\n")
        self.assertFails(result, "Language selection cancelled by user")

    def test_no_selector_in_basic_mode(self):
        result = self.load(self.TWO_LANGUAGES, "/qb")
        self.assertExitCode(result, 0)
        self.assertFalse([line for line in result.log if line.startswith("Locale chosen: ")], result.log)


if __name__ == "__main__":
    unittest.main()
