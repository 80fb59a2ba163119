"""What a deployment tool reads from a run: the exit code of each outcome (the
README's table, row by row), /norestart, and a chain that stops at a failure
(allow_continue_on_error, and the failed_exec_command_continue question)."""
import os
import subprocess
import unittest

import brantlow_e2e
import run_key
from brantlow_e2e import BUILD, IS_WINE, WINE_RUN, helper, host_native

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
PACKAGES = os.path.join(BUILD, "msi")
REBOOT_MSI = os.path.join(PACKAGES, "chain_reboot.msi")
NOT_RUN = "--- Component '%s': NOT RUN (an earlier component failed)"
SUPPRESSED = "Restart suppressed by /norestart"


def component(name, command=None, **attributes):
    """A cmd component that leaves mark_<name> (or runs command), not installed before."""
    attributes.setdefault("required", "false")
    extra = "".join(' %s="%s"' % item for item in attributes.items())
    return ('<component type="cmd" description="%s" command="%s"%s>'
            '<installedcheck type="check_file" filename="mark_%s"/></component>'
            % (name, command or helper("args", "mark_" + name), extra, name))


def failing(name, code=5, **attributes):
    return component(name, helper("exit", str(code)), **attributes)


def document(*components, **attributes):
    attributes.setdefault("dialog_caption", "Setup")
    attributes.setdefault("reboot_required", "Restart now?")
    extra = "".join(' %s="%s"' % item for item in attributes.items())
    return ('<configurations>%s<configuration type="install"%s>%s</configuration></configurations>\n'
            % (SCHEMA, extra, "".join(components)))


class DeploymentTestCase(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        self.sandbox.write_machine(processor="x86")  # the plain Run key
        self.program, self.name = run_key.own_program(self.sandbox)
        self.addCleanup(run_key.delete_entries, self.name)

    def run_document(self, text, *args, stdin=""):
        self.sandbox.write("c.xml", text)
        self.sandbox.clear_log()
        return self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), *args, stdin=stdin, program=self.program)

    def entry(self):
        return run_key.entry(self.sandbox, run_key.value_name(self.name))

    def marked(self, name):
        return os.path.exists(self.sandbox.path("mark_" + name))

    def assertFullExitCode(self, result, code):
        """The code as a parent sees it, and in full in the last log line (-1 writes none)."""
        self.assertExitCode(result, code)
        finished = [l for l in result.log if l.startswith("Brantlow finished, return code=")]
        self.assertEqual(finished, [] if code == -1 else ["Brantlow finished, return code=%d" % code], result)


class ExitCodeTest(DeploymentTestCase):
    def test_each_outcome_has_its_code(self):
        mustreboot = {"mustreboot": "true"}
        cases = [
            # (outcome, document, arguments, standard input, exit code, restarted, continuation written)
            ("installed", document(component("a")), ["/q"], "", 0, False, False),
            ("nothing to install", document(), ["/q"], "", 0, False, False),
            ("restart declined", document(component("a", **mustreboot)), [], "install\nno\n", 0, False, False),
            ("restart started", document(component("a", **mustreboot)), ["/q"], "", 0, True, True),
            ("restart suppressed", document(component("a", **mustreboot), component("b")), ["/q", "/NoRestart"],
             "", 3010, False, True),
            ("restart suppressed after a failure", document(failing("f", 1603), component("a", **mustreboot)),
             ["/q", "/norestart"], "", 1603, False, True),
            ("component failed", document(failing("f", 1603), component("a")), ["/qb"], "", 1603, False, False),
            ("program missing", document(component("m", "no-such-program")), ["/q"], "", 16777215, False, False),
            ("cancelled", document(component("a")), [], "cancel\n", -2, False, False),
            ("cancelled after a failure", document(failing("f", 7)), [], "install\ncancel\n", 7, False, False),
            ("invalid command line", document(component("a")), ["/q", "/restart"], "", -1, False, False),
            ("document broken", "<configurations>", ["/q"], "", -1, False, False),
        ]
        for outcome, text, args, stdin, code, restarted, continuation in cases:
            with self.subTest(outcome=outcome):
                for name in ("a", "b"):
                    if self.marked(name):
                        os.remove(self.sandbox.path("mark_" + name))
                run_key.delete_entries(self.name)
                result = self.run_document(text, *args, stdin=stdin)
                self.assertFullExitCode(result, code)
                self.assertEqual(self.sandbox.reboot_recorded(), restarted, result)
                self.assertEqual(self.entry() is not None, continuation, result)
                self.assertEqual(SUPPRESSED in result.log, "/norestart" in [a.lower() for a in args], result)
                self.assertFalse(self.marked("b"), result)  # the chain waits for the restart

    def test_norestart_travels_with_the_continuation(self):
        result = self.run_document(document(component("a", mustreboot="true"), component("b")), "/q", "/norestart")
        self.assertFullExitCode(result, 3010)
        command = self.entry()
        self.assertTrue(command.endswith(" /q /norestart /Reboot"), command)
        # The continued run removes the entry, goes on and ends with 0.
        again = self.run_document(document(component("a", mustreboot="true"), component("b")),
                                  "/q", "/norestart", "/Reboot")
        self.assertFullExitCode(again, 0)
        self.assertTrue(self.marked("b"))
        self.assertIsNone(self.entry())

    @unittest.skipUnless(os.path.exists(REBOOT_MSI), "no packages: wixl is missing")
    def test_norestart_with_a_package_that_schedules_a_reboot(self):
        # Under Wine the system's msiexec installs it into the shared prefix.
        if IS_WINE:
            self.addCleanup(self.uninstall_reboot_package)
        text = document('<component type="msi" description="Reboot" package="%s" cmdparameters="/qn REBOOT=Force" '
                        'required="false"/>' % host_native(REBOOT_MSI), component("b"))
        result = self.run_document(text, "/q", "/norestart")
        self.assertFullExitCode(result, 3010)
        self.assertIn("--- Component 'Reboot: REQUESTS REBOOT", result.log)
        self.assertIn(SUPPRESSED, result.log)
        self.assertFalse(self.sandbox.reboot_recorded())
        self.assertIsNotNone(self.entry())
        self.assertFalse(self.marked("b"))

    def uninstall_reboot_package(self):
        subprocess.run([WINE_RUN, "msiexec", "/x", host_native(REBOOT_MSI), "/qn"], capture_output=True,
                       timeout=brantlow_e2e.RUN_TIMEOUT)


class StopOnFailureTest(DeploymentTestCase):
    def test_allow_continue_on_error_decides_whether_the_chain_goes_on(self):
        cases = [
            # (configuration's value or None, failing component's value or None, whether b runs)
            (None, None, True),
            (None, "false", False),
            ("false", None, False),
            ("false", "true", True),
            ("true", "false", False),
            ("false", "", False),  # an empty value is no value
        ]
        for configured, own, goes_on in cases:
            with self.subTest(configuration=configured, component=own):
                for name in ("b", "c"):
                    if self.marked(name):
                        os.remove(self.sandbox.path("mark_" + name))
                attributes = {} if configured is None else {"allow_continue_on_error": configured}
                failing_attributes = {} if own is None else {"allow_continue_on_error": own}
                text = document(failing("f", 9, **failing_attributes), component("b"), component("c"), **attributes)
                result = self.run_document(text, "/q")
                self.assertFullExitCode(result, 9)
                self.assertEqual(self.marked("b"), goes_on, result)
                stopped = [NOT_RUN % "b", NOT_RUN % "c"]
                self.assertEqual([l for l in result.log if "NOT RUN" in l], [] if goes_on else stopped, result)

    def test_the_failure_text_is_a_question_in_full_mode_only(self):
        question = "Setup of f failed. Continue?"
        text = document(failing("f"), component("b"), failed_exec_command_continue="Setup of %s failed. Continue?")
        cases = [
            # (arguments, standard input, shown, whether b runs)
            ([], "install\nno\n", True, False),
            ([], "install\nyes\n", True, True),
            ([], "install\n", True, True),  # end of input: the default answer, Yes
            (["/qb"], "", False, True),
            (["/q"], "", False, True),
        ]
        for args, stdin, shown, goes_on in cases:
            with self.subTest(args=args, stdin=stdin):
                if self.marked("b"):
                    os.remove(self.sandbox.path("mark_b"))
                result = self.run_document(text, *args, stdin=stdin)
                self.assertFullExitCode(result, 5)
                self.assertEqual(question in result.stdout.splitlines(), shown, result)
                self.assertEqual(self.marked("b"), goes_on, result)
                self.assertEqual(NOT_RUN % "b" in result.log, not goes_on, result)

    def test_a_stopped_chain_asks_nothing(self):
        text = document(failing("f", allow_continue_on_error="false"), component("b"),
                        failed_exec_command_continue="Setup of %s failed. Continue?")
        result = self.run_document(text, stdin="install\n")
        self.assertFullExitCode(result, 5)
        self.assertNotIn("Setup of f failed. Continue?", result.stdout)
        self.assertIn(NOT_RUN % "b", result.log)


if __name__ == "__main__":
    unittest.main()
