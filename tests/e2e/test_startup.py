"""Start-up: the log header, the exit code, the single-instance guard and the
console message box (full, basic and silent) as a run shows it."""
import os
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE, RULE

VERSION_LINE = "Brantlow (BRL) started, version 1.7.29433.0"
ALREADY_RUNNING = "Quorvel Roduvi 2016 Setup is already running!"
# A document of another version: loading it asks whether to continue (default: yes).
OLD_DOCUMENT = '<?xml version="1.0" encoding="utf-8"?>\n<configurations><schema version="0.9"/></configurations>\n'
QUESTION_START = "Configuration "
VERSION_ERROR = "does not match bootstrapper version 1.7.29433.0"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def header_length(log):
    """The header: a rule, the version, the OS name and build, elevation lines, a rule."""
    return log.index(RULE, 1) + 1


class HeaderTest(brantlow_e2e.TestCase):
    def test_header_lines_and_their_order(self):
        result = self.sandbox.run("/help", "/q")
        self.assertExitCode(result, 0)
        log = result.log
        end = header_length(log)
        self.assertEqual(log[:2], [RULE, VERSION_LINE])
        self.assertTrue(log[2].startswith("Operating system: "), log)
        elevation = log[4:end - 1]
        if elevation != ["ElevationStatus: Elevation is NOT supported by OS"]:
            self.assertEqual(len(elevation), 3, log)
            self.assertEqual(elevation[0], "ElevationStatus: Elevation is supported by OS")
            self.assertRegex(elevation[1], r"^ElevationStatus: Run as Admin: [01]$")
            self.assertRegex(elevation[2], r"^ElevationStatus: User in Admin group: [01]$")
        self.assertEqual(log[end:], ["Brantlow finished, return code=0"])

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_elevation_lines_follow_the_system(self):
        cases = [
            ({"os_version": "6.1", "admin": "1"}, ["ElevationStatus: Elevation is supported by OS",
                                                   "ElevationStatus: Run as Admin: 1",
                                                   "ElevationStatus: User in Admin group: 1"]),
            ({"os_version": "6.0", "os_build": "6002", "os_service_pack": "2.0", "os_csd": "Service Pack 2",
              "admin": "0"}, ["ElevationStatus: Elevation is supported by OS",
                              "ElevationStatus: Run as Admin: 0",
                              "ElevationStatus: User in Admin group: 0"]),
            ({"os_version": "5.1", "os_build": "2600", "os_service_pack": "3.0", "os_csd": "Service Pack 3"},
             ["ElevationStatus: Elevation is NOT supported by OS"]),
        ]
        for profile, lines in cases:
            with self.subTest(profile=profile):
                self.sandbox.clear_log()
                self.sandbox.write_machine(**profile)
                result = self.sandbox.run("/help", "/q")
                self.assertExitCode(result, 0)
                self.assertEqual(result.log[4:header_length(result.log) - 1], lines)

    @brantlow_e2e.linux_only("the machine profile is a Linux stand-in")
    def test_unsupported_system_ends_after_two_lines(self):
        self.sandbox.write_machine(os_version="5.3", os_service_pack="0.0")
        result = self.sandbox.run("/help")
        self.assertExitCode(result, -1)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.log, [
            RULE, VERSION_LINE,
            "The following error occured: Unsupported operating system, , version=5.3, sp=0.0, type=1",
        ])

    def test_default_log_is_appended_to(self):
        default_log = os.path.join(self.sandbox.tmp, "qvx16bs.log")
        for _ in range(2):
            self.assertExitCode(self.sandbox.run("/help", "/q", log=False), 0)
        lines = self.sandbox.log_lines(default_log)
        self.assertEqual(lines.count(VERSION_LINE), 2)
        self.assertEqual(lines[-1], "Brantlow finished, return code=0")

    def test_missing_configuration_file(self):
        missing = self.sandbox.native("missing.xml")
        result = self.sandbox.run("/ConfigFile", missing, "/q")
        self.assertExitCode(result, -1)
        self.assertEqual(result.log[-1], "The following error occured: Missing '%s'" % missing)


class SingleInstanceTest(brantlow_e2e.TestCase):
    @brantlow_e2e.linux_only("flock is the Linux claim on the log")
    def test_claimed_log_stops_the_run(self):
        import fcntl
        with open(self.sandbox.log_path, "ab") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            for args, stdout in ((["/help"], ALREADY_RUNNING + "\n"), (["/help", "/q"], "")):
                with self.subTest(args=args):
                    result = self.sandbox.run(*args)
                    self.assertExitCode(result, -1)
                    self.assertEqual(result.stdout, stdout)
        self.assertEqual(os.path.getsize(self.sandbox.log_path), 0)

    def test_second_instance_with_the_same_log(self):
        self.sandbox.write("old.xml", OLD_DOCUMENT)
        first = self.sandbox.start("/ConfigFile", self.sandbox.native("old.xml"))
        try:
            self.wait_for_question(first)
            before = read_bytes(self.sandbox.log_path)
            # An invalid option too: the error is found before the log is opened.
            for args in (["/help"], ["/foo"]):
                with self.subTest(args=args):
                    second = self.sandbox.run(*args)
                    self.assertExitCode(second, -1)
                    self.assertEqual(second.stdout, ALREADY_RUNNING + "\n")
            self.assertEqual(read_bytes(self.sandbox.log_path), before)
            other_log = self.sandbox.native("other.log")
            other = self.sandbox.run("/LogFile", other_log, "/help", "/q", log=False)
            self.assertExitCode(other, 0)
        finally:
            out, _ = first.communicate("no\n".encode(), timeout=brantlow_e2e.RUN_TIMEOUT)
        self.assertEqual(brantlow_e2e.exit_code(first.returncode), 255)

    def wait_for_question(self, process):
        """Waits until the first instance shows its question (it has written its log by then)."""
        line = process.stdout.readline().decode(errors="replace")
        self.assertTrue(line.startswith(QUESTION_START), line)


class MessageBoxTest(brantlow_e2e.TestCase):
    def test_console_question_answers(self):
        # (standard input, continued): y/yes continue, n/no stop, end of input takes the default (yes).
        cases = [("y\n", True), ("YES\r\n", True), ("no\n", False), (" N \n", False),
                 ("", True), ("maybe\nn\n", False)]
        config = self.sandbox.native("old.xml")
        self.sandbox.write("old.xml", OLD_DOCUMENT)
        for stdin, continued in cases:
            with self.subTest(stdin=stdin):
                self.sandbox.clear_log()
                result = self.sandbox.run("/ConfigFile", config, stdin=stdin)
                self.assertTrue(result.stdout.startswith(QUESTION_START), result)
                stopped = any(VERSION_ERROR in line for line in result.log)
                self.assertEqual(stopped, not continued, result)
                if not continued:
                    self.assertExitCode(result, -1)

    def test_basic_question_times_out_with_the_default(self):
        config = self.sandbox.native("old.xml")
        self.sandbox.write("old.xml", OLD_DOCUMENT)
        # Standard input stays open and silent: only the time-out can answer.
        process = self.sandbox.start("/ConfigFile", config, "/qb",
                                     env={"BRANTLOW_MESSAGEBOX_TIMEOUT_MS": "300"})
        try:
            process.wait(timeout=brantlow_e2e.RUN_TIMEOUT)
            out = process.stdout.read()
        finally:
            process.kill()
            process.communicate()
        self.assertTrue(out.decode(errors="replace").startswith(QUESTION_START))
        log = self.sandbox.log_lines()
        self.assertFalse(any(VERSION_ERROR in line for line in log), log)

    def test_silent_question_shows_nothing(self):
        config = self.sandbox.native("old.xml")
        self.sandbox.write("old.xml", OLD_DOCUMENT)
        result = self.sandbox.run("/ConfigFile", config, "/q", stdin="no\n")
        self.assertEqual(result.stdout, "")
        self.assertFalse(any(VERSION_ERROR in line for line in result.log), result)


if __name__ == "__main__":
    unittest.main()
