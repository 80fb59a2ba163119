"""The Run key's continuation entries, read and removed the way each build keeps
them: the sandbox's registry store on Linux, the Wine prefix's registry (shared by
all tests of a run) under Wine."""
import os
import subprocess

import brantlow_e2e
from brantlow_e2e import EXE, IS_WINE

RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"


def value_name(program="brantlow"):
    return program + (".exe" if IS_WINE else "")


def own_program(sandbox):
    """The program to run and its name without extension. Under Wine a link in the
    sandbox gives brantlow.exe a name of the test's own: the entry's value is named
    after the program, every run that opens a main dialog removes the entry of its
    name, and the prefix's Run key is shared by all tests running at once."""
    if not IS_WINE:
        return EXE, "brantlow"
    name = os.path.basename(sandbox.dir)
    program = sandbox.path(name + ".exe")
    os.symlink(EXE, program)
    return program, name


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out)


def entry(sandbox, name=None, key=RUN_KEY):
    """The continuation entry's data, or None."""
    name = name or value_name()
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
    if not os.path.exists(sandbox.registry):
        return None
    with open(sandbox.registry, "rb") as f:
        data = f.read()
    text = data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8")
    section = None
    for line in text.splitlines():
        if line.startswith("["):
            section = line[1:-1]
        elif section == "HKEY_LOCAL_MACHINE\\" + key and line.startswith('"%s"=' % name):
            return _unescape(line[len(name) + 4:-1])
    return None


def delete_entries(*programs):
    """Under Wine the prefix, and with it the Run key, is shared by all tests."""
    if not IS_WINE:
        return
    for program in programs or ("brantlow",):
        subprocess.run([brantlow_e2e.WINE_RUN, "reg", "delete", "HKLM\\" + RUN_KEY, "/v", value_name(program), "/f",
                        brantlow_e2e.WINE_REG_VIEW], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
