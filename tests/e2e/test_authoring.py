"""The author's tools: brantlow-pack check (each finding as file:line:column) and the
same check in every pack, plan against a registry export, --help, the schema
docs/brantlow.xsd, and the reference, the schema and the loader naming the same
attributes."""
import glob
import json
import os
import re
import shutil
import subprocess
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE, decode

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
XSD = os.path.join(ROOT, "docs", "brantlow.xsd")
SCHEMA = '  <schema version="1.7.29433.0"/>'
GUID = "{7E1A3C2B-0001-4D5E-8F90-A1B2C3D4E5F6}"


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def document(*lines, root=""):
    """Line 1 the root, line 2 the schema, the given lines from line 3 on."""
    return "\n".join(["<configurations%s>" % root, SCHEMA] + list(lines) + ["</configurations>", ""])


def install(*lines, attributes=""):
    return ['  <configuration type="install"%s>' % attributes] + list(lines) + ["  </configuration>"]


def msi(check="", attributes='package="a.msi"'):
    return '    <component type="msi" description="A" %s>%s</component>' % (attributes, check)


def product(**attributes):
    values = {"type": "check_product", "id_type": "productcode", "id": GUID, "comparison": "exists"}
    values.update(attributes)
    return "<installedcheck %s/>" % " ".join('%s="%s"' % kv for kv in values.items())


# (what, document, the line the check prints without "doc.xml:", whether the schema refuses it)
BROKEN = [
    ("element typo", document(*install('    <componnet type="msi" package="a.msi"/>')),
     "4:5: error: unknown element componnet: did you mean component?", True),
    ("attribute typo", document(*install(msi(attributes='pakage="#CABPATH\\a.msi"'))),
     "4:43: error: unknown attribute pakage: did you mean package?", True),
    ("package missing", document(*install(msi(attributes='pakage="#CABPATH\\a.msi"'))),
     "4:5: error: msi component 'A' has no package: msiexec would be given the working folder", True),
    ("comparison typo", document(*install(msi(product(comparison="exist")))),
     "4:162: error: comparison 'exist' is unknown: did you mean exists?", True),
    ("processor name", document(*install(attributes=' processor_architecture_filter="x86,amd64"')),
     "3:33: error: processor_architecture_filter: unknown processor amd64 (one of x86, mips, alpha, ppc, "
     "shx, arm, ia64, alpha64, msil, x64, ia32onwin64)", True),
    ("GUID a digit short", document(*install(msi(product(id=GUID[:-2] + "}")))),
     "4:118: error: id '{7E1A3C2B-0001-4D5E-8F90-A1B2C3D4E5F}' is not a GUID "
     "({xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx})", True),
    ("sha256", document(*install(msi('<downloaddialog><download sourceurl="http://h/a.msi" sha256="abc"/>'
                                     '</downloaddialog>'))),
     "4:112: error: sha256 'abc' is not a SHA-256 digest (64 hexadecimal digits)", True),
    ("malformed XML", "<configurations>\n  <x/>\n  <a></b>\n</configurations>\n",
     "3:6: error: Error reading end tag.", True),
    ("boolean", document(*install(msi(attributes='package="a.msi" required="yes"'))),
     "4:59: error: required is 'yes', not a boolean (true or false)", True),
    ("variable", document(*install('    <component type="cmd" command="#tempPath\\x.exe"/>')),
     "4:27: error: command: unknown variable #tempPath: did you mean #TEMPPATH?", False),
    ("registry root", document(*install('    <component type="cmd" command="@[HKLM\\Software\\V,x]"/>')),
     "4:27: error: command: unknown root key HKLM", False),
    ("UI level case", document(*install(), root=' ui_level="Silent"'),
     "1:17: error: ui_level 'Silent' is not a level, so the run uses full: did you mean silent? "
     "(one of full, basic, silent)", True),
    ("two placeholders", document(*install(attributes=' cab_dialog_message="%s of %s"')),
     "3:33: warning: cab_dialog_message has 2 placeholders; only the first %s is filled, and the text "
     "between two % signs is first read as an environment variable", False),
    ("unknown attribute", document(*install(msi(attributes='package="a.msi" editor_note="x"'))),
     "4:59: warning: unknown attribute editor_note (component ignores it)", True),
    ("attribute of another kind", document(*install(msi(attributes='package="a.msi" command="setup.exe"'))),
     "4:59: warning: command is read only by type cmd; this component of type msi ignores it", False),
    ("version text", document(*install(msi('<installedcheck type="check_file" filename="a.dll" '
                                           'fileversion="2.0 beta" comparison="version_ge"/>'))),
     "4:110: error: fileversion '2.0 beta' is not a version (digits and dots) for version_ge", False),
    ("DWORD value", document(*install(msi(
        '<installedcheck type="check_registry_value" rootkey="HKEY_LOCAL_MACHINE" path="S" fieldname="V" '
        'fieldtype="REG_DWORD" comparison="exists" fieldvalue="abc"/>'))),
     "4:197: error: a REG_DWORD check needs a number in fieldvalue (also for exists), not 'abc'", False),
    ("reference without file", document('  <configuration type="reference"/>'),
     "3:3: error: a reference configuration needs a configfile with a filename", False),
    ("download dialog without files", document(*install(msi("<downloaddialog/>"))),
     "4:59: error: a downloaddialog needs at least one download", True),
    ("nested too deep", document("  " + "<a>" * 300 + "</a>" * 300),
     "3:768: error: Elements nested deeper than 256", True),
    ("language order", document(
        '  <configuration type="install" language_id="1033" language="English"/>',
        '  <configuration type="install" language_id="1031" language="Deutsch"/>',
        root=' show_language_selector="true"'),
     "3:3: warning: the language selector preselects by position: this entry (language_id 1033) is at "
     "position 0, but its language has index 1; list configurations in the selector's order (0 German, "
     "1 English, 2 French, 3 Italian, 4 Spanish, 5 Portuguese, 6 Dutch, ...)", False),
]

VALID = document(*install(msi(product()), attributes=' lcid_filter="1033,!1031" dialog_position="0,0,640,480"'))


def lines_of(done):
    return re.sub(r"\r+\n", "\n", decode(done.stderr)).strip().split("\n")


class CheckTest(brantlow_e2e.TestCase):
    def check(self, text, *args):
        self.sandbox.write("doc.xml", text)
        return brantlow_e2e.pack(self.sandbox, "check", "doc.xml", *args)

    def test_each_mistake_prints_its_line(self):
        # One run checks them all (a start of the Windows build under Wine is slow).
        names = ["doc%d.xml" % i for i in range(len(BROKEN))]
        for name, (_, text, _, _) in zip(names, BROKEN):
            self.sandbox.write(name, text)
        done = brantlow_e2e.pack(self.sandbox, "check", *names)
        self.assertEqual(done.returncode, 1, done)
        printed = lines_of(done)
        for name, (what, _, line, _) in zip(names, BROKEN):
            with self.subTest(what):
                self.assertIn(name + ":" + line, printed)

    def test_only_errors_fail(self):
        for what, text, code in (("warning", BROKEN[-1][1], 0), ("error", BROKEN[0][1], 1)):
            with self.subTest(what):
                self.assertEqual(self.check(text).returncode, code)

    def test_warnings_stop_only_when_asked(self):
        warning_only = document(*install(attributes=' editor_note="x"'))
        self.assertEqual(self.check(warning_only).returncode, 0)
        self.assertEqual(self.check(warning_only, "--warnings-as-errors").returncode, 1)

    def test_sound_documents_say_nothing(self):
        self.sandbox.write("sample.xml", read("samples/configuration.xml"))
        self.sandbox.write("valid.xml", VALID)
        self.sandbox.write("worked.xml", worked_example())
        self.sandbox.write("unicode.xml", VALID, encoding="utf-16")  # Notepad's "Unicode", as the program reads it
        done = brantlow_e2e.pack(self.sandbox, "check", "sample.xml", "valid.xml", "worked.xml", "unicode.xml")
        self.assertEqual((done.returncode, decode(done.stderr)), (0, ""))

    def test_packages_must_be_in_the_payload_or_downloaded(self):
        self.sandbox.write("a.msi", "not really")
        text = document(*install(
            msi(attributes='package="#CABPATH\\a.msi"'),
            msi(attributes='package="#CABPATH\\b.msi"'),
            msi('<downloaddialog><download sourceurl="http://h/c.msi" destinationpath="#CABPATH"/></downloaddialog>',
                attributes='package="#CABPATH\\c.msi"')))
        done = self.check(text, "--payload", "a.msi")
        self.assertEqual(lines_of(done),
                         ["doc.xml:5:43: error: package #CABPATH\\b.msi: the payload holds no b.msi and no download "
                          "provides it"])
        # Without a payload named, nothing is known about it.
        self.assertEqual(self.check(text).returncode, 0)
        # A cab_path of the document's own may hold the file already.
        done = self.check(text.replace('type="install"', 'type="install" cab_path="C:\\Setup"'), "--payload", "a.msi")
        self.assertEqual(lines_of(done),
                         ["doc.xml:5:43: warning: package #CABPATH\\b.msi: the payload holds no b.msi and no download "
                          "provides it (unless cab_path C:\\Setup has it already)"])


    def test_embedded_files_must_be_in_the_payload_or_downloaded(self):
        self.sandbox.write("payload/a.msi", "not really")
        self.sandbox.write("payload/docs/readme.txt", "x")

        def embedding(target, dialog=""):
            return ('    <component type="cmd" description="C" command="c.exe"><embedfile sourcefilepath="s" '
                    'targetfilepath="%s"/>%s</component>' % (target, dialog))
        download = '<downloaddialog><download sourceurl="http://h/d.txt" destinationpath="#CABPATH\\docs"/></downloaddialog>'
        text = document(*install(
            embedding("a.msi"), embedding("docs\\readme.txt"), embedding("docs/README.TXT"),  # held
            embedding("docs\\d.txt", download), embedding("%TEMP%\\x.dll"), embedding("C:\\x.dll"),  # elsewhere
            embedding("docs\\raedme.txt"), embedding("other.dll")))  # missing
        done = self.check(text, "--payload", "payload")
        self.assertEqual(lines_of(done), [
            "doc.xml:10:89: error: targetfilepath docs\\raedme.txt: the payload holds no docs\\raedme.txt and no "
            "download provides it: did you mean docs\\readme.txt?",
            "doc.xml:11:89: error: targetfilepath other.dll: the payload holds no other.dll and no download "
            "provides it"])
        done = self.check(text.replace('type="install"', 'type="install" cab_path="C:\\Setup"'), "--payload", "payload")
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(lines_of(done)[1],
                         "doc.xml:11:89: warning: targetfilepath other.dll: the payload holds no other.dll and no "
                         "download provides it (unless cab_path C:\\Setup has it already)")


class PackCheckTest(brantlow_e2e.TestCase):
    OUT = "setup" + (".exe" if IS_WINE else "")

    def pack(self, *args):
        return brantlow_e2e.pack(self.sandbox, "--config", "doc.xml", "-o", self.OUT, *args)

    def test_errors_stop_the_pack(self):
        self.sandbox.write("doc.xml", BROKEN[0][1])
        done = self.pack()
        self.assertEqual(done.returncode, 1, done)
        self.assertEqual(lines_of(done), ["doc.xml:" + BROKEN[0][2]])
        self.assertFalse(os.path.exists(self.sandbox.path(self.OUT)))

    def test_a_banner_must_be_a_bitmap(self):
        self.sandbox.write("doc.xml", VALID)
        self.sandbox.write("banner.png", b"\x89PNG\r\n\x1a\n" + bytes(40))
        done = self.pack("--banner", "banner.png")
        self.assertEqual(lines_of(done),
                         ["banner.png:1:1: error: the banner is not a bitmap (a .bmp file starting with BM)"])
        self.assertFalse(os.path.exists(self.sandbox.path(self.OUT)))

    def test_the_payload_is_checked(self):
        self.sandbox.write("doc.xml", document(*install(msi(attributes='package="#CABPATH\\app.msi"'))))
        self.sandbox.write("runtime.msi", "x")
        self.assertEqual(self.pack("--payload", "runtime.msi").returncode, 1)
        self.sandbox.write("app.msi", "x")
        done = self.pack("--payload", "runtime.msi", "app.msi")
        self.assertEqual(done.returncode, 0, done)

    @unittest.skipUnless(os.path.exists(os.path.join(brantlow_e2e.BUILD, "msi", "chain_alpha.msi")),
                         "no packages: wixl is missing")
    def test_product_codes_the_payload_does_not_carry(self):
        shutil.copy(os.path.join(brantlow_e2e.BUILD, "msi", "chain_alpha.msi"), self.sandbox.path("alpha.msi"))
        package = 'package="#CABPATH\\alpha.msi"'
        self.sandbox.write("doc.xml", document(*install(
            msi(product(id="{1C0A0A0A-0001-4C4A-9A1B-000000000001}"), attributes=package),
            msi(product(id="{1C0A0A0A-0001-4C4A-9A1B-000000000009}"), attributes=package))))
        done = self.pack("--payload", "alpha.msi")
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(lines_of(done), ["doc.xml:5:131: warning: no package of the payload has the ProductCode "
                                          "{1C0A0A0A-0001-4C4A-9A1B-000000000009} (fine if the product comes from "
                                          "elsewhere)"])

    def test_repacking_checks_the_payload_the_stub_carries(self):
        self.sandbox.write("a.msi", "not really")
        self.sandbox.write("doc.xml", document(*install(msi(attributes='package="#CABPATH\\a.msi"'))))
        self.assertEqual(self.pack("--payload", "a.msi").returncode, 0)
        os.rename(self.sandbox.path(self.OUT), self.sandbox.path("packed-" + self.OUT))
        stub = self.sandbox.native("packed-" + self.OUT)
        # A new document for the same payload: only what the payload lacks is an error.
        self.sandbox.write("doc.xml", document(*install(msi(attributes='package="#CABPATH\\a.msi"'),
                                                        msi(attributes='package="#CABPATH\\b.msi"'))))
        expected = ["doc.xml:5:43: error: package #CABPATH\\b.msi: the payload holds no b.msi and no download "
                    "provides it"]
        done = self.pack("--stub", stub)
        self.assertEqual((done.returncode, lines_of(done)), (1, expected))
        done = brantlow_e2e.pack(self.sandbox, "check", "doc.xml", "--stub", stub)
        self.assertEqual((done.returncode, lines_of(done)), (1, expected))
        self.sandbox.write("doc.xml", document(*install(msi(attributes='package="#CABPATH\\a.msi"'))))
        done = self.pack("--stub", stub)
        self.assertEqual((done.returncode, decode(done.stderr)), (0, ""))
        listing = self.sandbox.run("/DisplayCab", program=self.sandbox.path(self.OUT))
        self.assertIn("a.msi - ", listing.stdout)

    @unittest.skipUnless(os.path.exists(os.path.join(brantlow_e2e.BUILD, "msi", "chain_alpha.msi"))
                         and shutil.which("gcab"), "no packages or no gcab")
    def test_product_codes_inside_cabinets(self):
        # Given cabinets and the cabinets a packed stub carries are opened alike.
        shutil.copy(os.path.join(brantlow_e2e.BUILD, "msi", "chain_alpha.msi"), self.sandbox.path("alpha.msi"))
        self.sandbox.write("notes.txt", "x")
        subprocess.run(["gcab", "-c", "-z", self.sandbox.path("alpha.cab"), "notes.txt", "alpha.msi"],
                       cwd=self.sandbox.dir, check=True)
        package = 'package="#CABPATH\\alpha.msi"'
        self.sandbox.write("doc.xml", document(*install(
            msi(product(id="{1C0A0A0A-0001-4C4A-9A1B-000000000001}"), attributes=package),
            msi(product(id="{1C0A0A0A-0001-4C4A-9A1B-000000000009}"), attributes=package))))
        warning = ["doc.xml:5:131: warning: no package of the payload has the ProductCode "
                   "{1C0A0A0A-0001-4C4A-9A1B-000000000009} (fine if the product comes from elsewhere)"]
        done = self.pack("--cab", self.sandbox.native("alpha.cab"))
        self.assertEqual((done.returncode, lines_of(done)), (0, warning))
        os.rename(self.sandbox.path(self.OUT), self.sandbox.path("packed-" + self.OUT))
        done = self.pack("--stub", self.sandbox.native("packed-" + self.OUT))
        self.assertEqual((done.returncode, lines_of(done)), (0, warning))
        self.assertEqual(os.listdir(self.sandbox.tmp), [])  # the extracted packages are gone

    def test_warnings_pack_unless_they_count_as_errors(self):
        self.sandbox.write("doc.xml", document(*install(attributes=' editor_note="x"')))
        done = self.pack("--warnings-as-errors")
        self.assertEqual(done.returncode, 1, done)
        self.assertFalse(os.path.exists(self.sandbox.path(self.OUT)))
        done = self.pack()
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(lines_of(done), ["doc.xml:3:33: warning: unknown attribute editor_note (configuration "
                                          "ignores it)"])


class HelpTest(brantlow_e2e.TestCase):
    def test_help_prints_the_usage(self):
        done = brantlow_e2e.pack(self.sandbox, "--help")
        self.assertEqual(done.returncode, 0, done)
        text = decode(done.stdout)
        self.assertTrue(text.startswith("Usage: brantlow-pack --config FILE -o OUT"), text)
        for form in ("brantlow-pack check FILE", "brantlow-pack plan FILE --registry"):
            self.assertIn(form, text)


# A runtime found in the export's 32-bit view, an application that is missing,
# and a component for another processor.
PLAN_DOCUMENT = document(
    '  <configuration type="install" lcid_filter="1033" language="English"/>',
    *install(
        '    <component type="msi" description="Runtime" package="C:\\setup\\runtime.msi" cmdparameters="/qb"'
        ' cmdparameters_silent="/qn">',
        '      <installedcheck type="check_registry_value" rootkey="HKEY_LOCAL_MACHINE"'
        ' path="SOFTWARE\\Vendor\\Runtime" fieldname="Version" fieldtype="REG_SZ" comparison="version_le"'
        ' fieldvalue="2.0"/>',
        '    </component>',
        '    <component type="cmd" description="App" command="@[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Runtime\\Folder]'
        '\\app-setup.exe /S">',
        '      %s' % product(id="{7E1A3C2B-0002-4D5E-8F90-A1B2C3D4E5F6}"),
        '    </component>',
        '    <component type="cmd" description="Old" command="old.exe" processor_architecture_filter="x86"/>',
        attributes=' lcid_filter="1031" language="Deutsch" processor_architecture_filter="x64"'),
    root=' ui_level="silent"')

EXPORT = ('Windows Registry Editor Version 5.00\r\n\r\n'
          '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vendor\\Runtime]\r\n'
          '"Version"="2.1.0"\r\n"Folder"="C:\\\\Runtime"\r\n\r\n')


class PlanTest(brantlow_e2e.TestCase):
    def plan(self, *args):
        self.sandbox.write("doc.xml", PLAN_DOCUMENT)
        self.sandbox.write("machine.reg", EXPORT, encoding="utf-16")
        self.sandbox.write("customer.profile", "processor = x64\nlcid_user = 1031\nos_version = 6.1\n")
        return brantlow_e2e.pack(self.sandbox, "plan", "doc.xml", "--registry", "machine.reg",
                                 "--machine", "customer.profile", *args)

    @brantlow_e2e.linux_only("the Windows build reads only its own registry")
    def test_plan_against_an_export(self):
        done = self.plan()
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(decode(done.stdout).split("\n"), [
            "Machine: Windows 7 (120), processor x64, language 1031",
            "Configuration 1 (install, lang=English): does not fit",
            "  lcid_filter '1033' refuses 1031",
            "Configuration 2 (install, lang=Deutsch): fits",
            "  lcid_filter '1031' admits 1031",
            "  processor_architecture_filter 'x64' admits x64",
            "  os_filter_greater/os_filter_smaller (none) admits 120",
            "  Component 'Runtime' (msi): installed, decided by all 1 check(s)",
            "    check_registry_value HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Runtime\\Version REG_SZ version_le '2.0': "
            "installed",
            "  Component 'App' (cmd): not installed, decided by check_product productcode "
            "{7E1A3C2B-0002-4D5E-8F90-A1B2C3D4E5F6} exists",
            "    check_product productcode {7E1A3C2B-0002-4D5E-8F90-A1B2C3D4E5F6} exists: not installed",
            "    runs: C:\\Runtime\\app-setup.exe /S",
            "  Component 'Old' (cmd): skipped: processor_architecture_filter 'x86' refuses x64",
            "Would run, in order:",
            "  1. App: C:\\Runtime\\app-setup.exe /S",
            ""])
        # Nothing ran and nothing was written beside the inputs.
        self.assertEqual(sorted(os.listdir(self.sandbox.tmp)), [])

    @brantlow_e2e.linux_only("the Windows build reads only its own registry")
    def test_a_utf16_document_plans_as_in_utf8(self):
        in_utf8 = self.plan()
        self.sandbox.write("unicode.xml", PLAN_DOCUMENT, encoding="utf-16")
        in_utf16 = brantlow_e2e.pack(self.sandbox, "plan", "unicode.xml", "--registry", "machine.reg",
                                     "--machine", "customer.profile")
        self.assertEqual((in_utf16.returncode, in_utf16.stdout), (0, in_utf8.stdout), in_utf16)

    @brantlow_e2e.linux_only("the Windows build reads only its own registry")
    def test_json_gives_the_same(self):
        done = self.plan("--json", "--ui", "full")
        self.assertEqual(done.returncode, 0, done)
        plan = json.loads(decode(done.stdout))
        self.assertEqual([c["fits"] for c in plan["configurations"]], [False, True])
        runtime, app, old = plan["configurations"][1]["components"]
        self.assertEqual((runtime["installed"], runtime["command"]),
                         (True, 'msiexec /I "C:/setup/runtime.msi" /qb'))  # Linux path services
        self.assertEqual((app["installed"], old["supported"]), (False, False))
        self.assertEqual(plan["run"], [{"configuration": 2, "label": "2", "document": "doc.xml", "description": "App",
                                        "command": "C:\\Runtime\\app-setup.exe /S"}])

    @brantlow_e2e.linux_only("the Windows build reads only its own registry")
    def test_references_are_followed_as_the_run_follows_them(self):
        self.sandbox.write("machine.reg", EXPORT, encoding="utf-16")

        def reference(name, dialog=""):
            return ('  <configuration type="reference" language="Ref"><configfile filename="%s"/>%s'
                    '</configuration>' % (name, dialog))
        self.sandbox.write("main.xml", document(
            *install('    <component type="cmd" description="First" command="first.exe"/>'),
            reference("ref.xml"),
            reference("later.xml", '<downloaddialog><download sourceurl="http://h/later.xml"/></downloaddialog>')))
        self.sandbox.write("ref.xml", document(
            *install('    <component type="cmd" description="Second" command="second.exe"/>'),
            '  <configuration type="install" lcid_filter="1" language="None"/>'))
        done = brantlow_e2e.pack(self.sandbox, "plan", "main.xml", "--registry", "machine.reg")
        self.assertEqual(done.returncode, 0, done)
        text = decode(done.stdout)
        for line in ("  reference to ref.xml\n  Configuration 2.1 (install, ",
                     "    Component 'Second' (cmd): not installed",
                     "  Configuration 2.2 (install, lang=None): does not fit\n    lcid_filter '1' refuses ",
                     "  reference to later.xml (not followed: the run downloads it first)\n",
                     "Would run, in order:\n  1. First: first.exe\n  2. Second: second.exe\n"):
            self.assertIn(line, text)
        plan = json.loads(decode(
            brantlow_e2e.pack(self.sandbox, "plan", "main.xml", "--registry", "machine.reg", "--json").stdout))
        self.assertEqual([(r["label"], r["document"], r["command"]) for r in plan["run"]],
                         [("1", "main.xml", "first.exe"), ("2.1", "ref.xml", "second.exe")])
        self.assertEqual([c["fits"] for c in plan["configurations"][1]["followed"]], [True, False])

        # A referenced document of another schema version is followed; the run would ask first.
        self.sandbox.write("ref.xml", document(*install()).replace(SCHEMA, '  <schema version="1.0"/>'))
        done = brantlow_e2e.pack(self.sandbox, "plan", "main.xml", "--registry", "machine.reg")
        self.assertIn("  reference to ref.xml\n  its schema version '1.0' is not 1.7.29433.0: a run asks whether "
                      "to go on (basic and silent runs go on)\n  Configuration 2.1 (install, ", decode(done.stdout))
        plan = json.loads(decode(
            brantlow_e2e.pack(self.sandbox, "plan", "main.xml", "--registry", "machine.reg", "--json").stdout))
        self.assertEqual(plan["configurations"][1]["schema_version"], "1.0")

        # A document that references itself ends at the run's nesting limit, and nothing runs.
        self.sandbox.write("ref.xml", document(reference("ref.xml")))
        done = brantlow_e2e.pack(self.sandbox, "plan", "main.xml", "--registry", "machine.reg")
        self.assertEqual(done.returncode, 1, done)
        text = decode(done.stdout)
        self.assertIn("  Configuration 2" + ".1" * 9 + " (reference, lang=Ref): fits\n", text)
        self.assertNotIn("2" + ".1" * 10, text)
        self.assertIn("reference to ref.xml: error: Maximum nested reference configuration level of 10 reached. "
                      "Do you have a circular reference?\n", text)
        self.assertTrue(text.endswith("Would run, in order:\n  nothing\n"), text)

    @unittest.skipUnless(IS_WINE, "the Linux build reads exports")
    def test_the_windows_build_refuses(self):
        done = self.plan()
        self.assertEqual(done.returncode, 1, done)
        self.assertIn("run the Linux build to read an export", decode(done.stderr))


def worked_example():
    text = read("docs/document.md")
    return re.search(r"## A worked example.*?```xml\n(.*?)```", text, re.S).group(1)


@unittest.skipUnless(shutil.which("xmllint"), "xmllint is missing (libxml2-utils)")
class SchemaTest(brantlow_e2e.TestCase):
    def validates(self, name, text):
        self.sandbox.write(name, text)
        done = subprocess.run(["xmllint", "--noout", "--schema", XSD, self.sandbox.path(name)],
                              capture_output=True, timeout=60)
        return done.returncode == 0

    def test_sound_documents_validate(self):
        documents = [(os.path.basename(p), read(p)) for p in glob.glob(os.path.join(ROOT, "samples", "*.xml"))]
        documents += [("worked.xml", worked_example()), ("valid.xml", VALID), ("plan.xml", PLAN_DOCUMENT)]
        for name, text in documents:
            with self.subTest(name):
                self.assertTrue(self.validates(name, text))

    def test_broken_documents_fail_where_the_schema_can_tell(self):
        for what, text, _, refused in BROKEN:
            with self.subTest(what):
                self.assertEqual(self.validates("doc.xml", text), not refused)


class ReferenceTest(unittest.TestCase):
    """Every attribute name the loader reads is in the reference, the schema and the
    check's rules, and each of them names only what the loader reads."""

    def test_reference_schema_and_check_follow_the_loader(self):
        loader = set()
        for folder in ("base", "checks", "components", "config", "download"):
            for path in glob.glob(os.path.join(ROOT, folder, "*.cpp")):
                loader |= set(re.findall(r'(?:Attribute|ExpandedBool)\((?:[a-z_]+, )?"([a-z0-9_]+)"', read(path)))
        reference = set()
        table = False
        for line in read("docs/document.md").split("\n"):
            table = line.startswith("| Attribute |") or (table and line.startswith("|"))
            match = re.match(r"\| `([a-z0-9_]+)` \|", line)
            if table and match:
                reference.add(match.group(1))
        schema = set(re.findall(r'<xs:attribute name="([a-z0-9_]+)"', read("docs/brantlow.xsd")))
        rules = set(re.findall(r'\{"([a-z0-9_]+)", V::', read("tools/document_rules.cpp")))
        self.assertGreater(len(loader), 50)  # the pattern still finds the loader's reads
        for name, names in (("docs/document.md", reference), ("docs/brantlow.xsd", schema),
                            ("tools/document_rules.cpp", rules)):
            with self.subTest(name):
                self.assertEqual((sorted(loader - names), sorted(names - loader)), ([], []),
                                 "(read by the loader but missing, named but not read)")


if __name__ == "__main__":
    unittest.main()
