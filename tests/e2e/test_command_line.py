"""The command line as a user types it: options in any case, values, levels and errors."""
import os
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE, RULE

PROGRAM = "brantlow.exe" if IS_WINE else "brantlow"

USAGE = "\n".join([
    "Usage: %s [args]" % PROGRAM,
    "",
    " /? or /help : this help screen",
    " /q : force silent (no UI) mode",
    " /qb : force basic UI mode",
    " /nq : force full UI mode",
    " /Log : enable logging",
    " /LogFile [path] : specify log file",
    " /ConfigFile [path] : specify configuration file",
    " /ExtractCab: extract embedded components",
    " /DisplayCab: display a list of embedded components",
    " /DisplayConfig: display a list of configurations",
    ' /ComponentArgs ["name":"value" ...] : additional component args',
    " /CompleteCommandArgs [args] : additional complete command",
    " /Launcher [path] : alternate launcher on reboot",
    " /LauncherArgs [args] : additional launcher args on reboot",
    "",
    "",
]) + "\n"  # the box's text ends in "\n" and the console adds its own line end

FINISHED_0 = "Brantlow finished, return code=0"


class UsageTest(brantlow_e2e.TestCase):
    def test_usage_is_shown_unless_silent(self):
        # (arguments, usage printed); the last of /q, /qb, /nq wins.
        cases = [
            (["/?"], True),
            (["-HELP"], True),
            (["/Help", "/ExtractCab", "/DisplayConfig"], True),
            (["/help", "/qb"], True),  # basic: shown, closes by itself
            (["/help", "/q"], False),
            (["/help", "/q", "/nq"], True),
            (["/help", "/nq", "/q"], False),
        ]
        for args, shown in cases:
            with self.subTest(args=args):
                self.sandbox.clear_log()
                result = self.sandbox.run(*args)
                self.assertExitCode(result, 0)
                self.assertEqual(result.stdout, USAGE if shown else "")
                self.assertEqual(result.log[0], RULE)
                self.assertEqual(result.log[-1], FINISHED_0)


class LogFileOptionTest(brantlow_e2e.TestCase):
    def test_spellings_select_the_same_option(self):
        for number, flag in enumerate(["/LOGFILE", "-logfile", "/LogFile"]):
            with self.subTest(flag=flag):
                name = "log%d.txt" % number  # Wine finds file names case-blind
                result = self.sandbox.run(flag, self.sandbox.native(name), "/help", "/q", log=False)
                self.assertExitCode(result, 0)
                lines = self.sandbox.log_lines(self.sandbox.path(name))
                self.assertEqual(lines[0], RULE)
                self.assertEqual(lines[-1], FINISHED_0)

    def test_missing_folders_are_created(self):
        result = self.sandbox.run("/LogFile", self.sandbox.native("a", "b", "x.log"), "/help", "/q", log=False)
        self.assertExitCode(result, 0)
        self.assertEqual(self.sandbox.log_lines(self.sandbox.path("a", "b", "x.log"))[-1], FINISHED_0)

    def test_value_is_expanded(self):
        # On Linux this is also how an absolute path gets past the "/" of options.
        folder = self.sandbox.native() if IS_WINE else self.sandbox.dir
        separator = "\\" if IS_WINE else "/"
        result = self.sandbox.run("/LogFile", "%BRL_E2E_DIR%" + separator + "expanded.log", "/help", "/q",
                                  log=False, env={"BRL_E2E_DIR": folder})
        self.assertExitCode(result, 0)
        self.assertEqual(self.sandbox.log_lines(self.sandbox.path("expanded.log"))[-1], FINISHED_0)

    def test_option_without_value_keeps_the_default_log(self):
        default_log = os.path.join(self.sandbox.tmp, "qvx16bs.log")
        for args in (["/LogFile", "/q", "/help"], ["/q", "/help", "/LogFile"]):
            with self.subTest(args=args):
                result = self.sandbox.run(*args, log=False)
                self.assertExitCode(result, 0)
                self.assertEqual(result.stdout, "")  # the /q after /LogFile still counts
                self.assertEqual(self.sandbox.log_lines(default_log)[-1], FINISHED_0)


class ComponentArgsTest(brantlow_e2e.TestCase):
    def test_pairs_are_logged_by_name_after_the_header(self):
        result = self.sandbox.run("/ComponentArgs", "Setup:/x:1", "/componentargs", "Other:a b",
                                  "/help", "/q")
        self.assertExitCode(result, 0)
        rule = result.log.index(RULE, 1)
        self.assertEqual(result.log[rule + 1:], [
            'Component arguments: "Other": a b',
            'Component arguments: "Setup": /x:1',
            FINISHED_0,
        ])


class ErrorsTest(brantlow_e2e.TestCase):
    def test_errors_end_the_run_with_minus_one(self):
        cases = [
            (["/foo"], "Invalid command-line parameter: /foo"),
            (["-foo"], "Invalid command-line parameter: /foo"),
            (["/q", "/Bogus", "/help"], "Invalid command-line parameter: /Bogus"),
            (["/ComponentArgs", "a:b", "c:d"], "Unexpected command-line argument: c:d"),
            (["/ComponentArgs", "justaname"], "Invalid component argument: justaname"),
            (["stray"], "Unexpected command-line argument: stray"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.sandbox.clear_log()
                result = self.sandbox.run(*args)
                self.assertExitCode(result, -1)
                self.assertEqual(result.stdout, "")  # no dialog for an error at start-up
                # The whole header, then the error; no "finished" line after -1.
                self.assertEqual(result.log[0], RULE)
                self.assertEqual(result.log[-2], RULE)
                self.assertEqual(result.log[-1], "The following error occured: " + message)

    def test_log_file_named_before_the_error_is_used(self):
        result = self.sandbox.run("/LogFile", self.sandbox.native("early.log"), "/foo", log=False)
        self.assertExitCode(result, -1)
        self.assertEqual(self.sandbox.log_lines(self.sandbox.path("early.log"))[-1],
                         "The following error occured: Invalid command-line parameter: /foo")


if __name__ == "__main__":
    unittest.main()
