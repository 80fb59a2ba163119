"""Shared harness for the end-to-end tests: runs the real brantlow binary in a sandbox.

Each test gets a fresh folder (`Sandbox`) with its own temporary folder (TMPDIR on Linux, BRANTLOW_WINE_TEMP under Wine), registry
store (BRANTLOW_REGISTRY), machine profile (BRANTLOW_MACHINE) and log file, so
tests never see each other or the real machine. ctest sets:

  BRANTLOW_TARGET    linux | wine
  BRANTLOW_EXE       the brantlow executable of the build
  BRANTLOW_BUILD     the build folder
  BRANTLOW_WINE_RUN  tests/wine/run-exe.sh (wine target; prefix from BRANTLOW_WINEPREFIX)

Typical use:

    class MyTest(brantlow_e2e.TestCase):
        def test_something(self):
            self.sandbox.write("c.xml", "<configurations>...</configurations>")
            result = self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), "/q")
            self.assertExitCode(result, 0)
            self.assertIn("Loaded schema: ...", result.log)

`run` passes "/LogFile <sandbox log>" first unless log=False (the Windows build's
default log lies in the Wine prefix, which all tests share). Exit codes are
compared modulo 256, as a Linux parent sees them (-1 is 255).
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

TARGET = os.environ.get("BRANTLOW_TARGET", "linux")
EXE = os.environ.get("BRANTLOW_EXE", "")
BUILD = os.environ.get("BRANTLOW_BUILD", "")
WINE_RUN = os.environ.get("BRANTLOW_WINE_RUN", "")
IS_WINE = TARGET == "wine"


def _is_64_bit_program(path):
    """Whether a PE program is built for x64 (its registry view is then the native one)."""
    try:
        with open(path, "rb") as f:
            header = f.read(4096)
        offset = int.from_bytes(header[0x3C:0x40], "little")
        return int.from_bytes(header[offset + 4:offset + 6], "little") == 0x8664
    except (OSError, ValueError):
        return False


# Under Wine the registry view a program writes through follows its bitness.
WINE_REG_VIEW = "/reg:64" if IS_WINE and _is_64_bit_program(EXE) else "/reg:32"

# A log record: "YYYY-mm-dd HH:MM:SS", a tab, the text, "\r\n".
TIMESTAMP = re.compile(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\t")
RULE = "-" * 67
RUN_TIMEOUT = 120  # seconds; a hung run fails its test instead of the whole suite


def linux_only(reason="needs the Linux stand-ins"):
    """Skips the test for the Windows build (machine profiles, registry store files, flock)."""
    return unittest.skipIf(IS_WINE, reason)


def wine_only(reason="needs the Windows build"):
    return unittest.skipUnless(IS_WINE, reason)


def host_native(path):
    """A path outside the sandbox as the program is given it (Z:\\... under Wine)."""
    return "Z:" + path.replace("/", "\\") if IS_WINE else path


# The test helper program (tests/helpers/process_helper.cpp): "exit CODE",
# "args FILE ...", "sleep MS", ...; components and complete commands run it.
HELPER = os.path.join(BUILD, "tests", "process_helper" + (".exe" if IS_WINE else ""))


def helper(*args):
    """A command line that runs the helper program with the arguments."""
    return " ".join([host_native(HELPER)] + list(args))


def exit_code(code):
    """A full exit code as a Linux parent sees it."""
    return code % 256


class Result:
    """What one run left behind: exit_code (0..255), stdout, stderr, log (lines without timestamps)."""

    def __init__(self, exit_code, stdout, stderr, log):
        self.exit_code = exit_code
        self.stdout = stdout
        self.stderr = stderr
        self.log = log

    def __repr__(self):
        return "Result(exit_code=%r, stdout=%r, stderr=%r, log=%r)" % (
            self.exit_code, self.stdout, self.stderr, self.log)


class Sandbox:
    """A temporary folder for one test, removed at the end."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="brl-e2e-")
        self.tmp = self.path("tmp")
        os.makedirs(self.tmp)
        self.registry = self.path("registry.reg")
        self.machine = self.path("machine.profile")
        self.log_path = self.path("brantlow.log")
        self.write_machine()
        self.extra_env = {}

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def native(self, *parts):
        """A sandbox path as it is passed to the program: Z:\\... under Wine; on Linux
        relative to the sandbox (the working directory of every run), because an
        argument that begins with "/" is read as an option."""
        path = self.path(*parts) if parts else self.dir
        if IS_WINE:
            return "Z:" + path.replace("/", "\\")
        return os.path.relpath(path, self.dir)

    def write(self, name, text, encoding="utf-8"):
        """Writes a file of the sandbox (folders created); returns its Linux path."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode(encoding) if isinstance(text, str) else text)
        return path

    def write_machine(self, **keys):
        """The machine profile: `key = value` lines (see tamlib/posix/machine_profile.h)."""
        self.write(os.path.basename(self.machine), "".join("%s = %s\n" % kv for kv in keys.items()))

    def env(self):
        env = dict(os.environ)
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            env.pop(name, None)
        env.update({
            "LANG": "C.UTF-8",
            "BRANTLOW_REGISTRY": self.registry,
            "BRANTLOW_MACHINE": self.machine,
            "BRANTLOW_UI": "console",
            # No test may restart the machine: a restart only leaves the file
            # "rebooted" in the sandbox (see reboot_recorded).
            "BRANTLOW_REBOOT_COMMAND": helper("args", self.native("rebooted"), "restart"),
        })
        if IS_WINE:
            # Wine keeps its server's socket under TMPDIR: the run's one server is
            # found only with the run's TMPDIR. The prefix reads the Windows
            # temporary folder from BRANTLOW_WINE_TEMP (scripts/test.sh).
            env["BRANTLOW_WINE_TEMP"] = self.native("tmp")
        else:
            env["TMPDIR"] = self.tmp
        env.update(self.extra_env)
        return env

    def command(self, args, log=True, program=None):
        args = list(args)
        if log:
            args = ["/LogFile", self.native(os.path.basename(self.log_path))] + args
        program = program or EXE
        if IS_WINE:
            return [WINE_RUN, program] + args
        return [program] + args

    def run(self, *args, stdin="", log=True, env=None, timeout=RUN_TIMEOUT, program=None):
        """Runs brantlow (or another build of it: program) with the arguments; stdin is
        the text of standard input."""
        process_env = self.env()
        process_env.update(env or {})
        done = subprocess.run(self.command(args, log, program), input=stdin.encode("utf-8"),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=process_env,
                              cwd=self.dir, timeout=timeout)
        return Result(exit_code(done.returncode), decode(done.stdout), decode(done.stderr),
                      self.log_lines())

    def start(self, *args, log=True, env=None):
        """Starts brantlow without waiting; standard input stays open (a pipe) until closed."""
        process_env = self.env()
        process_env.update(env or {})
        return subprocess.Popen(self.command(args, log), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=process_env, cwd=self.dir)

    def reboot_recorded(self):
        """Whether a run asked for a restart (and removes the record)."""
        path = self.path("rebooted")
        if not os.path.exists(path):
            return False
        os.remove(path)
        return True

    def clear_log(self):
        """Removes the sandbox log, so the next run's log stands alone."""
        if os.path.exists(self.log_path):
            os.remove(self.log_path)

    def log_lines(self, path=None):
        """The log's lines without their timestamps; each record's prefix is checked."""
        path = path or self.log_path
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            data = decode(f.read())
        if not data:
            return []
        if not data.endswith("\r\n"):
            raise AssertionError("log does not end with CR LF: %r" % data[-80:])
        lines = []
        for record in data[:-2].split("\r\n"):
            if not TIMESTAMP.match(record):
                raise AssertionError("log record without timestamp: %r" % record)
            lines.append(record[20:])
        return lines


def decode(data):
    # Linux: the locale's charset (UTF-8 here); Wine: the ANSI code page of an English locale.
    return data.decode("cp1252" if IS_WINE else "utf-8", errors="replace")


PACK = os.path.join(BUILD, "brantlow-pack" + (".exe" if IS_WINE else ""))


def pack(sandbox, *args):
    """Runs brantlow-pack with the arguments (e.g. "--config", c, "-o", out) in the
    sandbox; returns the CompletedProcess (exit code as a Linux parent sees it)."""
    command = ([WINE_RUN] if IS_WINE else []) + [PACK] + list(args)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=sandbox.env(),
                          cwd=sandbox.dir, timeout=RUN_TIMEOUT)


def packed(sandbox, config, output):
    """A bootstrapper with the sandbox's file `config` embedded, written as `output`
    (a sandbox file name; ".exe" is added for the Windows build). Returns its path."""
    output = sandbox.path(output + (".exe" if IS_WINE else ""))
    done = pack(sandbox, "--config", sandbox.native(config), "-o", sandbox.native(os.path.basename(output)))
    if done.returncode != 0:
        raise AssertionError("brantlow-pack failed: %r" % done)
    return output


class TestCase(unittest.TestCase):
    """A test with its own sandbox (self.sandbox)."""

    def setUp(self):
        if not EXE:
            self.skipTest("BRANTLOW_EXE is not set (run through ctest)")
        self.sandbox = Sandbox()
        self.addCleanup(self.sandbox.close)

    def assertExitCode(self, result, expected):
        self.assertEqual(result.exit_code, exit_code(expected), result)

    def assertLogEndsWith(self, result, lines):
        self.assertEqual(result.log[-len(lines):], lines, result)
