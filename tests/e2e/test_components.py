"""Components as a run loads them from the document: their installed checks,
operators, embedded files and download dialogs in the load log, their lines in
the configuration listing, and the load errors that end a run."""
import unittest

import brantlow_e2e

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
ERROR = "The following error occured: "


def document(components, attributes=""):
    return '<configurations>%s<configuration type="install" %s>%s</configuration></configurations>\n' % (
        SCHEMA, attributes, components)


RUNTIME = """
  <component type="msi" description="Runtime" package="rt.msi" os_filter_lcid="1033" os_filter_greater="40">
    <!-- checks, an operator, an embedded file and a download dialog, in this order -->
    <installedcheck type="check_registry_value" rootkey="HKEY_LOCAL_MACHINE" path="SOFTWARE\\Rt"
                    fieldname="Version" fieldtype="REG_SZ" comparison="version" fieldvalue="1.0"/>
    <installedcheckoperator type="Or" description="either">
      <installedcheck type="check_file" filename="rt.dll" fileversion="1.0" comparison="version"/>
      <installedcheckoperator type="Not">
        <installedcheck type="check_directory" path="rt"/>
      </installedcheckoperator>
    </installedcheckoperator>
    <installedcheck type="check_product" id_type="upgradecode" id="{E5E5E5E5-0000-4000-8000-000000000005}"/>
    <embedfile sourcefilepath="C:\\build\\rt.msi" targetfilepath="rt.msi"/>
    <downloaddialog dialog_caption="Getting">
      <download componentname="Runtime package" sourceurl="http://example.invalid/rt.msi" destinationpath="d"/>
      <download componentname="Runtime patch" sourcepath="patch.msp" destinationpath="d"/>
    </downloaddialog>
  </component>
  <component type="cmd" description="Tool" command="tool.exe" processor_architecture_filter="x64"/>
  <component type="openfile" description="Readme" file="readme.txt" os_filter_smaller="100"/>
  <component type="msu" description="Update" package="kb.msu"/>
"""


class ComponentLoadTest(brantlow_e2e.TestCase):
    def load(self, text, *args):
        self.sandbox.write("c.xml", text)
        return self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), *args)

    def test_listing_and_load_log(self):
        result = self.load(document(RUNTIME, 'lcid_filter="1033"'), "/DisplayConfig")
        self.assertExitCode(result, 0)
        self.assertEqual(result.stdout.replace("\r\n", "\n"),
                         "Install, lang=1033\n"
                         " Runtime, lang=1033, os=40/\n"
                         " Tool, pa=x64\n"
                         " Readme, os=/100\n"
                         " Update\n"
                         "\n\n")
        expected = [
            "Loaded 'registry' installed check 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Rt\\Version'",
            "Loaded 'file' installed check 'rt.dll'",
            "Loaded 'directory' installed check 'rt'",
            "Loaded 'Not' installed check operator",
            "Loaded 'Or' installed check operator",
            "Loaded 'product' installed check '{E5E5E5E5-0000-4000-8000-000000000005}'",
            "Read 'embedfile', source=C:\\build\\rt.msi, target=rt.msi",
            "Loaded 'download' dialog component 'Runtime package', source=http://example.invalid/rt.msi",
            "Loaded 'download' dialog component 'Runtime patch', source=patch.msp",
            "Loaded 'download' configuration 'Getting' with 2 file(s)",
            "Loaded 'msi' component 'rt.msi'",
            "Loaded 'cmd' component 'Tool'",
            "Loaded 'openfile' component 'readme.txt'",
            "Loaded 'msu' component 'kb.msu'",
            "Loaded 4 component(s) from configuration type=1 (lcid_filter=1033, os_filter_greater=, "
            "os_filter_smaller=, processor_architecture_filter=)",
        ]
        start = result.log.index(expected[0])
        self.assertEqual(result.log[start:start + len(expected)], expected, result)

    def test_load_errors_end_the_run(self):
        cases = [
            ('<component type="MSI"/>', "Unsupported component type: MSI"),
            ('<component/>', "Unsupported component type: "),
            ('<component type="cmd"><note/></component>', "Unexpected node 'note'"),
            ('<component type="cmd" required="yes"/>', "Invalid boolean value: yes"),
            ('<component type="cmd"><installedcheck type="check_registry"/></component>',
             "Invalid installed check type 'check_registry'"),
            ('<component type="cmd"><installedcheckoperator type="And"><check/></installedcheckoperator>'
             '</component>', "Unexpected node 'check'"),
            ('<component type="cmd"><installedcheck type="check_file" filename="#tempPath"/></component>',
             "Invalid variable #tempPath in '#tempPath'"),
            ('<component type="cmd"><downloaddialog dialog_caption="d"/></component>',
             "Invalid  Download dialog 'd', requires at least one download file."),
            ('<component type="cmd"><downloaddialog><file/></downloaddialog></component>',
             "Expected 'download' node, got 'file'"),
            ('<component type="cmd"><downloaddialog><download componentname="n"/></downloaddialog></component>',
             "Error in 'download' dialog component 'n', missing source url or path"),
        ]
        for component, message in cases:
            with self.subTest(component=component):
                self.sandbox.clear_log()
                result = self.load(document(component), "/DisplayConfig")
                self.assertExitCode(result, -1)
                self.assertIn(ERROR + message, result.log, result)
                self.assertEqual(result.stdout, "", result)

    def test_operator_types_are_judged_only_when_evaluated(self):
        component = ('<component type="cmd" description="c"><installedcheckoperator type="and">'
                     '<installedcheck type="check_directory" path="x"/></installedcheckoperator></component>')
        result = self.load(document(component), "/DisplayConfig")
        self.assertExitCode(result, 0)
        self.assertIn("Loaded 'and' installed check operator", result.log)


if __name__ == "__main__":
    unittest.main()
