#!/usr/bin/env python3
"""The size of the shipped Windows program, in one run: as built, stripped,
each static library's share (from a link map), and the floor (bench/
size_floor.cpp: the same runtime and libraries, no code of ours), with the
program's ratio to the floor and to the goal.

  cmake --preset windows-x86-release && cmake --build --preset windows-x86-release
  bench/program_size.py [build/windows-x86-release] [--goal-mb 1.2]
"""
import argparse
import collections
import os
import re
import shlex
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def link_command(build):
    """The link line of brantlow.exe, as ninja runs it."""
    done = subprocess.run(["ninja", "-C", build, "-t", "commands", "brantlow.exe"], capture_output=True,
                          text=True, check=True)
    return done.stdout.strip().splitlines()[-1].split("&&")[1].strip()


def shares(map_path):
    text = open(map_path, errors="replace").read()
    text = text[text.index("Linker script and memory map"):]
    sizes = collections.Counter()
    pending = None
    for line in text.splitlines():
        m = re.match(r"^ (\.\S+)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\.\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            section = m.group(1) or pending
            pending = None
            if not section or section.startswith(".debug"):
                continue
            source = re.sub(r"\(.*\)$", "", m.group(3)).split("/")[-1]
            sizes[source] += int(m.group(2), 16)
    return sizes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/windows-x86-release")
    parser.add_argument("--goal-mb", type=float, default=1.2)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    command = shlex.split(link_command(build))
    compiler = command[0]
    with tempfile.TemporaryDirectory() as scratch:
        unstripped = os.path.join(scratch, "brantlow.exe")
        relink = [a for a in command if a != "-s"]
        relink[relink.index("-o") + 1] = unstripped
        relink = [a for a in relink if not a.startswith("-Wl,--out-implib")]
        relink.append("-Wl,-Map=" + os.path.join(scratch, "brantlow.map"))
        subprocess.run(relink, cwd=build, check=True)
        tinyxml = os.path.join(build, "tinyxml")  # the build's copy, without the STL interface
        floor = os.path.join(scratch, "floor.exe")
        subprocess.run([compiler, "-std=c++20", "-I" + tinyxml, "-ffunction-sections",
                        "-fdata-sections", "-Os", "-Wl,--gc-sections", "-s", "-static", "-static-libgcc",
                        "-static-libstdc++", "-municode", "-mwindows", os.path.join(HERE, "size_floor.cpp"),
                        os.path.join(build, "libbrl_tinyxml.a"), "-o", floor], check=True)
        built = os.path.getsize(os.path.join(build, "brantlow.exe"))
        floor_size = os.path.getsize(floor)
        print("| | bytes |")
        print("|---|---|")
        print("| brantlow.exe as built (stripped) | %d |" % built)
        print("| brantlow.exe unstripped | %d |" % os.path.getsize(unstripped))
        print("| floor (runtime and libraries, no code of ours) | %d |" % floor_size)
        print("| goal | %d |" % int(args.goal_mb * 1024 * 1024))
        print()
        print("program / floor = %.2f, program / goal = %.2f" % (built / floor_size, built / (args.goal_mb * 1048576)))
        print()
        print("| input | bytes in the program |")
        print("|---|---|")
        for name, size in shares(os.path.join(scratch, "brantlow.map")).most_common():
            if size >= 1024:
                print("| %s | %d |" % (name, size))


if __name__ == "__main__":
    main()
