"""The continuation after a restart as the Run key starts it: in another working
folder, so the entry names the files of /ConfigFile and /LogFile absolutely; a
continued run that fails before any main dialog removes its entry. And absolute
Linux paths as option values."""
import os
import subprocess
import unittest

import brantlow_e2e
import run_key
from brantlow_e2e import IS_WINE, helper, linux_only
from test_document import ERROR, absolute

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'


def document(folder, *names):
    """Components that leave mark_<name> in the folder (named absolutely: the runs
    start in other folders); the first asks for a restart."""
    def mark(name):
        return folder + ("\\" if IS_WINE else "/") + "mark_" + name
    components = "".join(
        '<component type="cmd" description="%s" command="%s" required="false"%s>'
        '<installedcheck type="check_file" filename="%s"/></component>'
        % (name, helper("args", mark(name)), ' mustreboot="true"' if i == 0 else "", mark(name))
        for i, name in enumerate(names))
    return ('<configurations>%s<configuration type="install" auto_continue_on_reboot="true">%s</configuration>'
            '</configurations>\n' % (SCHEMA, components))


class ContinuationTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        self.sandbox.write_machine(processor="x86")
        self.program, self.name = run_key.own_program(self.sandbox)
        self.addCleanup(run_key.delete_entries, self.name)
        self.elsewhere = self.sandbox.path("elsewhere")
        os.makedirs(self.elsewhere)

    def run_in(self, folder, args):
        done = subprocess.run(self.sandbox.command(args, log=False, program=self.program), stdin=subprocess.DEVNULL,
                              capture_output=True, env=self.sandbox.env(), cwd=folder,
                              timeout=brantlow_e2e.RUN_TIMEOUT)
        return done.returncode, self.sandbox.log_lines()

    def entry(self):
        return run_key.entry(self.sandbox, run_key.value_name(self.name))

    def continuation_arguments(self):
        command = self.entry()
        self.assertIsNotNone(command)
        return command.split('"', 2)[2].split()  # no blanks in these paths

    def test_the_entry_names_its_files_absolutely_and_runs_from_another_folder(self):
        self.sandbox.write("c.xml", document(absolute(self.sandbox.dir), "r", "s"))
        code, log = self.run_in(self.sandbox.dir, ["/LogFile", "brantlow.log", "/configfile", "c.xml", "/q"])
        self.assertEqual(code, 0, log)
        arguments = self.continuation_arguments()
        self.assertEqual(arguments, ["/LogFile", absolute(self.sandbox.path("brantlow.log")), "/configfile",
                                     absolute(self.sandbox.path("c.xml")), "/q", "/Reboot"])
        self.sandbox.clear_log()
        code, log = self.run_in(self.elsewhere, arguments)
        self.assertEqual(code, 0, log)
        self.assertIn("Reboot defines auto-start: automatically starting install", log)
        self.assertTrue(os.path.exists(self.sandbox.path("mark_s")))
        self.assertIsNone(self.entry())

    def test_absolute_values_stay_as_typed(self):
        self.sandbox.write("c.xml", document(absolute(self.sandbox.dir), "r"))
        config = absolute(self.sandbox.path("c.xml"))
        code, log = self.run_in(self.elsewhere, ["/LogFile", absolute(self.sandbox.path("brantlow.log")),
                                                 "/ConfigFile", config, "/q"])
        self.assertEqual(code, 0, log)
        self.assertEqual(self.continuation_arguments()[2:], ["/ConfigFile", config, "/q", "/Reboot"])

    def test_a_continued_run_that_fails_before_a_dialog_removes_its_entry(self):
        self.sandbox.write("c.xml", document(absolute(self.sandbox.dir), "r"))
        code, _ = self.run_in(self.sandbox.dir, ["/LogFile", "brantlow.log", "/ConfigFile", "c.xml", "/q"])
        self.assertEqual(code, 0)
        arguments = self.continuation_arguments()
        os.remove(self.sandbox.path("c.xml"))
        # Without /Reboot a failed run leaves the entry to the next one.
        self.sandbox.clear_log()
        code, log = self.run_in(self.elsewhere, [a for a in arguments if a != "/Reboot"])
        self.assertEqual(code, 255)
        self.assertEqual(log[-1], ERROR + "Missing '%s'" % absolute(self.sandbox.path("c.xml")))
        self.assertIsNotNone(self.entry())
        # The continued run fails the same way, once: the entry is gone.
        code, log = self.run_in(self.elsewhere, arguments)
        self.assertEqual(code, 255)
        self.assertIsNone(self.entry())


@linux_only("the Windows build reads every argument that begins with / as an option")
class AbsoluteLinuxPathTest(brantlow_e2e.TestCase):
    def test_absolute_paths_are_values(self):
        self.sandbox.write("c.xml", document(self.sandbox.dir))
        log = self.sandbox.path("logs", "setup.log")
        os.makedirs(os.path.dirname(log))
        done = subprocess.run([brantlow_e2e.EXE, "/LogFile", log, "/ConfigFile", self.sandbox.path("c.xml"), "/q"],
                              capture_output=True, env=self.sandbox.env(), cwd=self.sandbox.dir,
                              timeout=brantlow_e2e.RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done)
        lines = self.sandbox.log_lines(log)
        self.assertIn("Loading configuration file: " + self.sandbox.path("c.xml"), lines)
        # Options keep their meaning, and a lone "/" is still no value.
        cases = [
            (["/q", "/x/y"], "Unexpected command-line argument: /x/y"),
            (["/q", "/foo"], "Invalid command-line parameter: /foo"),
            (["/q", "/"], "Invalid command-line parameter: /"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.sandbox.clear_log()
                result = self.sandbox.run(*args)
                self.assertExitCode(result, -1)
                self.assertEqual(result.log[-1], ERROR + message)


if __name__ == "__main__":
    unittest.main()
