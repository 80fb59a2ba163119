"""Reboot and continuation: the reboot question and its answers, the compulsory
reboot, the continuation entry in the Run key (its text for the command lines a
run may have had), the restart (a recorder stands in for it), and the next start
with /Reboot that removes the entry and goes on where the chain stopped."""
import os
import subprocess
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE, helper

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
REBOOT_QUESTION = "Restart now?"


def document(configuration_attributes="", root_attributes="", second=False):
    """A configuration whose component r asks for a reboot after it wrote mark_r,
    followed by component s (mark_s); optionally a second configuration."""
    def component(name, extra=""):
        return ('<component type="cmd" description="%s" command="%s" required="false"%s>'
                '<installedcheck type="check_file" filename="mark_%s"/></component>'
                % (name, helper("args", "mark_" + name), extra, name))
    first = ('<configuration type="install" dialog_caption="Setup" reboot_required="%s" %s>%s%s</configuration>'
             % (REBOOT_QUESTION, configuration_attributes, component("r", ' mustreboot="true"'), component("s")))
    other = ('<configuration type="install" dialog_caption="Next">%s</configuration>' % component("n")
             if second else "")
    return "<configurations %s>%s%s%s</configurations>\n" % (root_attributes, SCHEMA, first, other)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out)


class RebootTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        # A 32-bit machine: the default view is the plain key.
        self.sandbox.write_machine(processor="x86")
        self.addCleanup(self.delete_entries)

    def run_document(self, text, *args, **kwargs):
        self.sandbox.write("c.xml", text)
        return self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), *args, **kwargs)

    def value_name(self, program="brantlow"):
        return program + (".exe" if IS_WINE else "")

    def entry(self, name=None, key=RUN_KEY):
        """The continuation entry's data, or None."""
        name = name or self.value_name()
        if IS_WINE:
            # On a loaded machine Wine's reg now and then fails to start; only its
            # own "Unable to find" answer means the value is not there.
            for _ in range(3):
                done = subprocess.run([brantlow_e2e.WINE_RUN, "reg", "query", "HKLM\\" + key, "/v", name,
                                       brantlow_e2e.WINE_REG_VIEW], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for line in brantlow_e2e.decode(done.stdout).splitlines():
                    parts = line.strip().split("    ", 2)
                    if len(parts) == 3 and parts[0] == name:
                        return parts[2]
                if "Unable to find" in brantlow_e2e.decode(done.stdout + done.stderr):
                    return None
            raise AssertionError("reg query failed: %d %s" % (done.returncode, brantlow_e2e.decode(done.stdout + done.stderr)))
        if not os.path.exists(self.sandbox.registry):
            return None
        with open(self.sandbox.registry, "rb") as f:
            data = f.read()
        text = data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8")
        section = None
        for line in text.splitlines():
            if line.startswith("["):
                section = line[1:-1]
            elif section == "HKEY_LOCAL_MACHINE\\" + key and line.startswith('"%s"=' % name):
                return unescape(line[len(name) + 4:-1])
        return None

    def delete_entries(self):
        # Under Wine the prefix, and with it the Run key, is shared by all tests.
        if IS_WINE:
            for name in (self.value_name(), self.value_name("setup")):
                subprocess.run([brantlow_e2e.WINE_RUN, "reg", "delete", "HKLM\\" + RUN_KEY, "/v", name, "/f",
                                brantlow_e2e.WINE_REG_VIEW], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def marked(self, name):
        return os.path.exists(self.sandbox.path("mark_" + name))

    def assertContinuation(self, command, program, arguments):
        """The entry: the quoted program, then exactly the given arguments."""
        self.assertIsNotNone(command)
        self.assertTrue(command.startswith('"'), command)
        quoted, rest = command[1:].split('"', 1)
        if IS_WINE:
            self.assertTrue(quoted.lower().endswith("\\" + program.lower()), command)
        else:
            self.assertEqual(quoted, program, command)
        self.assertEqual(rest, "".join(" " + a for a in arguments), command)

    def test_accepted_reboot_writes_the_entry_and_restarts(self):
        result = self.run_document(document(second=True), stdin="install\nyes\n")
        self.assertExitCode(result, 0)  # the result code, not the 3010 of the quit message
        self.assertIn(REBOOT_QUESTION, result.stdout.splitlines())
        events = [l for l in result.log if l.startswith("--- Component 'r") or l.startswith("--- Component 's")]
        self.assertEqual(events, ["--- Component 'r': EXECUTING", "--- Component 'r: DIALOG CLOSED",
                                  "--- Component 'r: REQUESTS REBOOT", "--- Component 'r: CAUSED A REBOOT"])
        self.assertFalse(self.marked("s"))
        self.assertNotIn("Next", result.stdout.splitlines())  # the run of configurations ends
        self.assertTrue(self.sandbox.reboot_recorded())
        command = self.entry()
        program = "brantlow.exe" if IS_WINE else brantlow_e2e.EXE
        self.assertContinuation(command, program, ["/LogFile", self.sandbox.native("brantlow.log"),
                                                   "/ConfigFile", self.sandbox.native("c.xml"), "/Reboot"])
        self.assertIn("Writing HKEY_LOCAL_MACHINE\\%s\\%s: %s" % (RUN_KEY, self.value_name(), command), result.log)
        self.assertEqual(result.log[-1], "Brantlow finished, return code=0")

        # The next start continues: the entry goes, r is installed and s follows.
        self.sandbox.clear_log()
        self.sandbox.write("c.xml", document('auto_continue_on_reboot="true"'))
        again = self.sandbox.run(*command.split('"', 2)[2].split(), log=False)  # no blanks in these paths
        self.assertExitCode(again, 0)
        self.assertIn("Reboot defines auto-start: automatically starting install", again.log)
        self.assertIn("--- Component 'r': SKIPPED", again.log)
        self.assertTrue(self.marked("s"))
        self.assertIsNone(self.entry())
        self.assertFalse(self.sandbox.reboot_recorded())

    def test_declined_reboot_goes_on_with_the_chain(self):
        result = self.run_document(document(), stdin="install\nno\n")
        self.assertExitCode(result, 0)
        self.assertIn("--- Component 'r: REQUESTS REBOOT", result.log)
        self.assertNotIn("--- Component 'r: CAUSED A REBOOT", result.log)
        self.assertTrue(self.marked("s"))
        self.assertIsNone(self.entry())
        self.assertFalse(self.sandbox.reboot_recorded())

    def test_compulsory_reboot_is_only_announced(self):
        # The "no" is never read: there is no question to answer.
        result = self.run_document(document('must_reboot_required="true"'), stdin="install\nno\n")
        self.assertExitCode(result, 0)
        self.assertIn("--- Component 'r: REQUIRES REBOOT", result.log)
        self.assertIn(REBOOT_QUESTION, result.stdout.splitlines())
        self.assertFalse(self.marked("s"))
        self.assertTrue(self.sandbox.reboot_recorded())
        self.assertIsNotNone(self.entry(), result.log)

    def test_unanswered_question_counts_as_yes(self):
        cases = [("/qb", True), ("/q", False)]
        for level, shown in cases:
            with self.subTest(level=level):
                if os.path.exists(self.sandbox.path("mark_r")):
                    os.remove(self.sandbox.path("mark_r"))
                self.sandbox.write("c.xml", document())
                # Standard input stays open: only the time-out closes the question.
                process = self.sandbox.start("/ConfigFile", self.sandbox.native("c.xml"), level,
                                             env={"BRANTLOW_MESSAGEBOX_TIMEOUT_MS": "300"})
                try:
                    process.wait(timeout=brantlow_e2e.RUN_TIMEOUT)
                finally:
                    process.stdin.close()
                    stdout = process.stdout.read().decode("utf-8", "replace")
                    process.stdout.close()
                    process.stderr.close()
                self.assertEqual(process.returncode, 0)
                self.assertEqual(REBOOT_QUESTION in stdout.splitlines(), shown, stdout)
                self.assertTrue(self.sandbox.reboot_recorded())
                self.assertFalse(self.marked("s"))

    def test_reboot_without_auto_continue_waits_for_the_user(self):
        self.sandbox.write("mark_r", "")
        self.run_document(document(), "/q")  # nothing to restart for: only s runs
        os.remove(self.sandbox.path("mark_s"))
        result = self.run_document(document('auto_start="true"'), "/Reboot")
        self.assertExitCode(result, -2)  # the end of input closed the waiting dialog
        self.assertNotIn("Configuration defines auto-start: automatically starting install", result.log)
        self.assertFalse(self.marked("s"))

    @brantlow_e2e.linux_only("the packed program's log lies in the Wine prefix")
    def test_continuation_text_follows_the_command_line(self):
        self.sandbox.write("c.xml", document('must_reboot_required="true" reboot_cmd="/qb"',
                                             'ui_level="silent"'))
        packed = brantlow_e2e.packed(self.sandbox, "c.xml", "setup")
        program = os.path.realpath(packed)
        cases = [
            ([], [program], ["/qb", "/Reboot"]),
            (["/q"], [program], ["/q", "/qb", "/Reboot"]),
            (["/q", "/Reboot"], [program], ["/q", "/Reboot", "/qb"]),
            # The search for /Reboot is case-sensitive.
            (["/reboot"], [program], ["/reboot", "/qb", "/Reboot"]),
            (["/Launcher", "run.sh", "/LauncherArgs", "x"], ["run.sh"],
             ["/Launcher", "run.sh", "/LauncherArgs", "x", "x", "/qb", "/Reboot"]),
        ]
        for args, (expected_program,), expected_args in cases:
            with self.subTest(args=args):
                if os.path.exists(self.sandbox.path("mark_r")):
                    os.remove(self.sandbox.path("mark_r"))
                result = self.sandbox.run(*args, log=False, program=packed)
                self.assertExitCode(result, 0)
                self.assertTrue(self.sandbox.reboot_recorded())
                self.assertContinuation(self.entry("setup"), expected_program, expected_args)

    @brantlow_e2e.linux_only("machine profiles are a Linux stand-in")
    def test_entry_of_a_64_bit_machine_lands_in_the_32_bit_view(self):
        self.sandbox.write_machine(processor="x64")
        result = self.run_document(document(), "/q")
        self.assertExitCode(result, 0)
        self.assertIsNone(self.entry())
        wow_key = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"
        self.assertIsNotNone(self.entry(key=wow_key))
        # The next start finds and removes it through the same view.
        os.remove(self.sandbox.path("mark_r"))
        self.run_document(document(), "/q", env={"BRANTLOW_REBOOT_COMMAND": helper("exit", "0")})
        self.sandbox.clear_log()
        self.sandbox.write("mark_r", "")
        self.run_document(document(), "/q")
        self.assertIsNone(self.entry(key=wow_key))

    def test_failed_restart_is_reported_and_the_next_configuration_runs(self):
        result = self.run_document(document(second=True), "/q",
                                   env={"BRANTLOW_REBOOT_COMMAND": helper("exit", "1")})
        self.assertExitCode(result, -1)
        failures = [l for l in result.log if l.startswith("*** Failed to install one or more components: ")]
        self.assertEqual(failures, ["*** Failed to install one or more components: Error restarting the system: '%s' "
                                    "exited with 1" % helper("exit", "1")], result)
        self.assertTrue(self.marked("n"))  # and its success does not hide the failure
        self.assertFalse([l for l in result.log if l.startswith("Brantlow finished")], result)

    @brantlow_e2e.linux_only("the registry store is a Linux stand-in")
    def test_no_restart_without_rights_to_write_the_entry(self):
        result = self.run_document(document(), "/q", env={"BRANTLOW_REGISTRY": ""})
        self.assertExitCode(result, -1)
        failures = [l for l in result.log if l.startswith("*** Failed to install one or more components: ")]
        self.assertEqual(len(failures), 1, result)
        self.assertIn("Error creating 'HKEY_LOCAL_MACHINE\\" + RUN_KEY + "'", failures[0])
        self.assertFalse(self.sandbox.reboot_recorded())


if __name__ == "__main__":
    unittest.main()
