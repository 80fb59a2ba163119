"""The install run through the main dialog: the component list, Install, Skip and
Cancel scripted through the console window, basic and silent runs, failures and
their exit codes, the complete command, and the clean-up of the run's folder."""
import os
import shutil
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE, helper

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
SEP = "\\" if IS_WINE else "/"


def component(name, command=None, installed_by=None, **attributes):
    """A cmd component named name. By default it writes the file mark_<name>, and
    its installed check looks for that file (installed_by="" leaves out the check)."""
    marker = "mark_" + name if installed_by is None else installed_by
    command = command or helper("args", "mark_" + name)
    attributes.setdefault("required", "false")
    extra = "".join(' %s="%s"' % item for item in attributes.items())
    check = '<installedcheck type="check_file" filename="%s"/>' % marker if marker else ""
    return '<component type="cmd" description="%s" command="%s"%s>%s</component>' % (name, command, extra, check)


def configuration(components, **attributes):
    defaults = {"dialog_caption": "Setup", "dialog_message": "Pick", "install_caption": "Install",
                "skip_caption": "Skip", "cancel_caption": "Cancel", "status_installed": "(installed)",
                "status_notinstalled": "(missing)"}
    defaults.update(attributes)
    extra = "".join(' %s="%s"' % item for item in defaults.items())
    return '<configuration type="install"%s>%s</configuration>' % (extra, "".join(components))


def document(*configurations, **attributes):
    extra = "".join(' %s="%s"' % item for item in attributes.items())
    return "<configurations%s>%s%s</configurations>\n" % (extra, SCHEMA, "".join(configurations))


def host_path(path):
    """A path the program logged, as this process reaches it (Wine drives mapped)."""
    if not IS_WINE:
        return path
    drive, rest = path[0].lower(), path[2:].replace("\\", "/").lstrip("/")
    if drive == "z":
        return "/" + rest
    prefix = os.environ.get("BRANTLOW_WINEPREFIX") or os.environ.get("WINEPREFIX") or ""
    return os.path.join(prefix, "drive_" + drive, rest)


def count(lines, line):
    return sum(1 for l in lines if l == line)


class InstallRunTest(brantlow_e2e.TestCase):
    def run_document(self, text, *args, stdin="", env=None):
        self.sandbox.write("c.xml", text)
        return self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), *args, stdin=stdin, env=env)

    def mark(self, name):
        self.sandbox.write("mark_" + name, "")

    def marked(self, name):
        return os.path.exists(self.sandbox.path("mark_" + name))

    def test_all_installed_closes_with_the_completion_text_and_the_complete_command(self):
        self.mark("a")
        result = self.run_document(document(
            configuration([component("a")], dialog_caption="First", installation_none="Nothing to do",
                          installation_completed="All done", complete_command=helper("args", "done_1")),
            configuration([component("a")], dialog_caption="Second", installation_completed="All done")))
        self.assertExitCode(result, 0)
        self.assertEqual(result.stdout.splitlines(), ["Nothing to do", "All done"], result)
        self.assertEqual(count(result.log, "--- Complete Command"), 2, result)
        self.assertIn("Executing complete command: " + helper("args", "done_1"), result.log)
        self.assertTrue(os.path.exists(self.sandbox.path("done_1")))
        self.assertEqual(result.log[-1], "Brantlow finished, return code=0")

    def test_all_installed_without_auto_close_shows_disabled_entries(self):
        self.mark("a")
        result = self.run_document(document(configuration(
            [component("a")], auto_close_if_installed="false", installation_none="Nothing to do",
            installation_completed="All done")), stdin="install\n")
        self.assertExitCode(result, 0)
        self.assertEqual(result.stdout.splitlines(), [
            "Setup", "Pick", result.stdout.splitlines()[2],
            "  1. ( ) a (installed)",
            "[Install] [Cancel]",
            "All done"], result)
        self.assertIn("--- Component 'a': SKIPPED", result.log)

    def test_install_runs_the_ticked_components_in_order(self):
        result = self.run_document(document(configuration(
            [component("a"), component("b"), component("r", required="true")],
            installation_completed="All done")), stdin="toggle 2\ntoggle 3\ninstall\n")
        self.assertExitCode(result, 0)
        self.assertIn("  2. [x] b (missing)", result.stdout)
        self.assertIn("  2. [ ] b (missing)", result.stdout)
        self.assertIn("  3. (x) r (missing)", result.stdout)
        self.assertIn("Entry 3 cannot be changed.", result.stderr)
        executed = [l for l in result.log if l.startswith("--- Component '")]
        self.assertEqual(executed, [
            "--- Component 'a': EXECUTING", "--- Component 'a: DIALOG CLOSED",
            "--- Component 'b': SKIPPED",
            "--- Component 'r': EXECUTING", "--- Component 'r: DIALOG CLOSED"], result)
        self.assertTrue(self.marked("a") and self.marked("r") and not self.marked("b"))
        # The refilled list still misses b, but the configuration closes anyway.
        self.assertIn("-- b: NOT INSTALLED", result.log[result.log.index("--- Component 'r: DIALOG CLOSED"):])
        self.assertEqual(result.stdout.splitlines()[-1], "All done", result)

    def test_a_failure_keeps_its_code(self):
        failing = component("a", command=helper("exit", "5"))
        next_configuration = configuration([component("c")], dialog_caption="Next")
        cases = [
            # auto_close_on_error false: the dialog stays open; Cancel keeps the failure code.
            ("false", "install\ncancel\n", False),
            # true: the dialog ends with OK and the next configuration runs (cancelled by the end of input).
            ("true", "install\n", True),
        ]
        for auto_close, stdin, next_runs in cases:
            with self.subTest(auto_close_on_error=auto_close):
                self.sandbox.clear_log()
                result = self.run_document(document(
                    configuration([failing, component("b")], auto_close_on_error=auto_close),
                    next_configuration), stdin=stdin)
                self.assertExitCode(result, 5)
                self.assertIn("--- Component 'a' FAILED: Error executing 'a': 0x5", result.log)
                self.assertIn("--- Component 'b': EXECUTING", result.log)
                self.assertEqual(count(result.log, "-- b: NOT INSTALLED"), 1, result)  # not refilled
                self.assertEqual("Next" in result.stdout.splitlines(), next_runs, result)
                self.assertEqual(result.log[-1], "Brantlow finished, return code=5")
                os.remove(self.sandbox.path("mark_b"))

    def test_a_failed_download_fails_its_component_and_the_chain_goes_on(self):
        # Nothing listens on the discard port of the loopback address.
        download = ('<downloaddialog dialog_caption="Getting"><download componentname="pkg" '
                    'sourceurl="http://127.0.0.1:9/pkg.bin" destinationpath="dest"/></downloaddialog>')
        downloading = component("a").replace("</component>", download + "</component>")
        result = self.run_document(document(configuration([downloading, component("b")])), "/q")
        self.assertExitCode(result, 16777215)  # a never started; b ran
        self.assertIn("*** Component 'a: ERROR ON DOWNLOAD", result.log)
        self.assertIn("--- Component 'a' FAILED: Error downloading 'a'", result.log)
        self.assertFalse(self.marked("a"))
        self.assertTrue(self.marked("b"))

    def test_cancel_and_the_close_box_end_the_run_with_minus_two(self):
        for stdin in ("cancel\n", ""):
            with self.subTest(stdin=stdin):
                self.sandbox.clear_log()
                result = self.run_document(document(configuration([component("a")]),
                                                    configuration([component("b")], dialog_caption="Next")),
                                           stdin=stdin)
                self.assertExitCode(result, -2)
                self.assertNotIn("Next", result.stdout.splitlines())
                self.assertEqual(result.log[-1], "Brantlow finished, return code=-2")

    def test_skip_goes_on_with_the_next_configuration(self):
        result = self.run_document(document(
            configuration([component("a")], skip_caption="Skip 1"),
            configuration([component("b")], dialog_caption="Next", skip_caption="Skip 2")),
            stdin="skip\ninstall\n")
        self.assertExitCode(result, 0)
        self.assertIn("[Install] [Skip 1] [Cancel]", result.stdout.splitlines())
        # The last configuration has no Skip button.
        self.assertIn("[Install] [Cancel]", result.stdout.splitlines())
        self.assertFalse(self.marked("a"))
        self.assertTrue(self.marked("b"))

    def test_basic_and_silent_runs_start_by_themselves(self):
        configured = document(configuration(
            [component("a", installcompletemessage="a is in"), component("b")],
            complete_command=helper("args", "done"), installation_completed="All done"))
        for level, shown in (("/qb", True), ("/q", False)):
            with self.subTest(level=level):
                self.sandbox.clear_log()
                for name in ("mark_a", "mark_b"):
                    if os.path.exists(self.sandbox.path(name)):
                        os.remove(self.sandbox.path(name))
                result = self.run_document(configured, level,
                                           env={"BRANTLOW_MESSAGEBOX_TIMEOUT_MS": "100"})
                self.assertExitCode(result, 0)
                self.assertIn("Silent mode: automatically starting install", result.log)
                self.assertTrue(self.marked("a") and self.marked("b"))
                # Message boxes appear in basic mode only; the dialog itself and the
                # complete command never do after an install.
                self.assertEqual(result.stdout.splitlines(), ["a is in"] if shown else [], result)
                self.assertNotIn("--- Complete Command", result.log)
                self.assertFalse(os.path.exists(self.sandbox.path("done")))

    def test_silent_chain_reports_the_first_failure_in_full(self):
        result = self.run_document(document(configuration(
            [component("a", command=helper("exit", "1603")), component("b", command=helper("exit", "2"))])), "/q")
        self.assertExitCode(result, 1603)
        self.assertIn("--- Component 'b' FAILED: Error executing 'b': 0x2", result.log)
        self.assertEqual(result.log[-1], "Brantlow finished, return code=1603")

    def test_an_earlier_configurations_failure_stays_in_the_exit_code(self):
        result = self.run_document(document(
            configuration([component("a", command=helper("exit", "3"))]),
            configuration([component("b")], dialog_caption="Next")), "/q")
        self.assertTrue(self.marked("b"))
        self.assertExitCode(result, 3)
        self.assertEqual(result.log[-1], "Brantlow finished, return code=3")

    def test_silent_run_with_everything_installed_runs_the_complete_command(self):
        self.mark("a")
        result = self.run_document(document(configuration(
            [component("a")], auto_close_if_installed="false", complete_command=helper("args", "full"),
            complete_command_silent=helper("args", "silent"))), "/q", "/CompleteCommandArgs", "extra")
        self.assertExitCode(result, 0)
        self.assertIn("Executing complete command: " + helper("args", "silent") + " extra", result.log)
        self.assertTrue(os.path.exists(self.sandbox.path("silent")))

    def test_auto_start_in_full_mode_disables_install_and_cancel(self):
        result = self.run_document(document(configuration(
            [component("a", command=helper("exit", "5"))], auto_start="true")))
        self.assertExitCode(result, 5)
        self.assertIn("Configuration defines auto-start: automatically starting install", result.log)
        self.assertIn("(Install) (Cancel)", result.stdout.splitlines())
        self.assertEqual(result.log[-1], "Brantlow finished, return code=5")

    def test_the_run_folder_is_deleted_as_configured(self):
        write_in_cab_path = helper("args", "#CABPATH" + SEP + "file")
        cases = [
            # (attributes, whether the run's folder stays)
            ({}, False),
            ({"cab_path_autodelete": "false"}, True),
        ]
        for attributes, stays in cases:
            with self.subTest(**attributes):
                self.sandbox.clear_log()
                result = self.run_document(document(configuration(
                    [component("a", command=write_in_cab_path, installed_by="")], **attributes)), "/q")
                self.assertExitCode(result, 0)
                # The folder the component wrote into, as its command line names it.
                written = [l for l in result.log if l.startswith("Executing: ")][0].split(" args ", 1)[1]
                folder = written[:-len(SEP + "file")]
                self.assertEqual(os.path.exists(host_path(written)), stays, result)
                deleting = [l for l in result.log if l.startswith("Deleting temporary folder: ")]
                self.assertEqual(deleting, [] if stays else ["Deleting temporary folder: " + folder], result)
                if stays:
                    shutil.rmtree(host_path(folder))
        # Without any use of the run's folder nothing is made and nothing deleted.
        self.sandbox.clear_log()
        result = self.run_document(document(configuration([component("b")])), "/q")
        self.assertFalse([l for l in result.log if l.startswith("Deleting temporary folder: ")], result)

    def test_the_payload_is_extracted_before_the_components_run(self):
        self.sandbox.write("files/payload.txt", "hello")
        attributes = {"cab_path": self.sandbox.native("out"), "cab_dialog_caption": "Unpacking",
                      "cab_dialog_message": "Extracting %s", "installing_component_wait": "Wait (%s)"}
        cases = [
            # (level, autodelete, the extraction window's lines)
            ([], "false", ["Unpacking", "Wait (Unpacking)", "Extracting Unpacking", "Extracting Setup.cab - 100%",
                           "Extracting payload.txt - 5 bytes"]),
            (["/q"], "true", []),
        ]
        for level, autodelete, window in cases:
            with self.subTest(level=level):
                # A level that failed must not leave 'a' installed for the next one.
                if os.path.exists(self.sandbox.path("mark_a")):
                    os.remove(self.sandbox.path("mark_a"))
                self.sandbox.write("c.xml", document(configuration(
                    [component("a")], cab_path_autodelete=autodelete, **attributes)))
                done = brantlow_e2e.pack(self.sandbox, "--config", self.sandbox.native("c.xml"), "--payload",
                                         self.sandbox.native("files"), "-o",
                                         self.sandbox.native("setup" + (".exe" if IS_WINE else "")))
                self.assertEqual(done.returncode, 0, done)
                self.sandbox.clear_log()
                result = self.sandbox.run(*level, stdin="install\n",
                                          program=self.sandbox.path("setup" + (".exe" if IS_WINE else "")))
                self.assertExitCode(result, 0)
                lines = result.stdout.splitlines()
                shown = lines[lines.index("Unpacking"):lines.index("Unpacking") + 5] if "Unpacking" in lines else []
                self.assertEqual(shown, window, result)
                # Extracted before the first component, cabinet files gone.
                self.assertLess(result.log.index("Extracted CAB: " + self.sandbox.native("out") + SEP + "SETUP_1.CAB"),
                                result.log.index("--- Component 'a': EXECUTING"))
                self.assertEqual(os.path.exists(self.sandbox.path("out", "payload.txt")), autodelete == "false")
                self.assertFalse(os.path.exists(self.sandbox.path("out", "SETUP_1.CAB")))
                os.remove(self.sandbox.path("mark_a"))

    def test_a_configured_cab_path_that_existed_keeps_its_files(self):
        os.makedirs(self.sandbox.path("payload", "sub"))
        self.sandbox.write("payload/sub/f.txt", "x")
        result = self.run_document(document(configuration(
            [component("a")], cab_path=self.sandbox.native("payload"))), "/q")
        self.assertExitCode(result, 0)
        self.assertNotIn("Deleting temporary folder: " + self.sandbox.native("payload"), result.log)
        self.assertTrue(os.path.exists(self.sandbox.path("payload", "sub", "f.txt")))

if __name__ == "__main__":
    unittest.main()
