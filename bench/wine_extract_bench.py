#!/usr/bin/env python3
"""Extraction under Wine against the Linux build, in one run.

Packs one payload (stored and MSZIP) with the Linux packer into setups of the
Linux build and of each Windows build given, plus a setup without payload of
each and a C hello-world of each compiler, then times `setup /q /ExtractCab`
in alternating rounds (Linux, then each
Windows build, round after round) and prints medians and the Wine/Linux ratio
(goal: at most 1.5). The hello-worlds show Wine's own start, the payload-less
runs each build's fixed start cost, apart from the extraction.

One persistent wineserver serves every Wine run: its start-up is not the
program's cost. Wall time, CPU time and peak memory are the system's
accounting of each finished process; a 64-bit program runs in a process Wine
starts apart, whose CPU time and memory are not seen (its wall time is).

  bench/wine_extract_bench.py [--linux build/linux]
      [--windows build/windows-x86-release --windows before=OTHER/build/windows-x86-release ...]
      [--size-mb 200] [--files 40] [--rounds 5] [--prefix WINEPREFIX]

Without --prefix a fresh prefix is made (wineboot, about 15 s; the null display
driver, so that the desktop process Wine starts for each program comes up
instead of failing without a display) and removed. The work folder is
made under TMPDIR; not under /dev: Wine shows Z:\\dev as a reparse point, and
the program refuses to extract below it.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SEGMENT_SIZE = 32768000
# Wine's server and services outlive their starter: no pipe of ours may stay open in them.
QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def payload_part(size, seed):
    """Installer-like content: noise, repeated text lines and tables, so MSZIP
    works for its living without being trivial."""
    rng = random.Random(seed)
    parts, length = [], 0
    while length < size:
        kind = rng.randrange(3)
        if kind == 0:
            chunk = rng.randbytes(2000)
        elif kind == 1:
            line = f"Component {rng.randrange(1000)} installs file {rng.getrandbits(32)}\r\n".encode()
            chunk = line * 40
        else:
            chunk = bytes(i & 0x3F for i in range(64)) * 62
        parts.append(chunk)
        length += len(chunk)
    return b"".join(parts)[:size]


def run(args, cwd, env):
    """Wall seconds, CPU seconds, peak resident kB and exit status of one
    finished process. A child forked from this interpreter would count its
    pages as its own, so /usr/bin/time (a small process) starts the command
    and tells its figures (Wine's server works for it in its own process, not
    counted)."""
    with tempfile.NamedTemporaryFile("r") as figures:
        start = time.monotonic()
        status = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", figures.name] + args, cwd=cwd, env=env,
                                **QUIET).returncode
        seconds = time.monotonic() - start
        words = figures.read().split()[-3:]
    try:
        return seconds, float(words[1]) + float(words[2]), int(words[0]), status
    except (IndexError, ValueError):
        return seconds, 0.0, 0, status


def mingw_compiler(exe):
    """The C compiler of the Windows build that made `exe`, by its machine."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    machine = int.from_bytes(head[int.from_bytes(head[0x3C:0x40], "little") + 4:][:2], "little")
    return "x86_64-w64-mingw32-gcc" if machine == 0x8664 else "i686-w64-mingw32-gcc"


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--linux", default="build/linux")
    parser.add_argument("--windows", action="append")
    parser.add_argument("--size-mb", type=int, default=200)
    parser.add_argument("--files", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--prefix")
    parser.add_argument("--keep", help="keep the work folder here (for profiling)")
    options = parser.parse_args()
    windows = options.windows or [b for b in ("build/windows-x86-release", "build/windows-x64-release")
                                  if os.path.exists(os.path.join(b, "brantlow.exe"))]
    linux_stub = os.path.abspath(os.path.join(options.linux, "brantlow"))
    pack = os.path.abspath(os.path.join(options.linux, "brantlow-pack"))
    # NAME=FOLDER names a build, so two builds of one preset (before, after) can run side by side.
    builds = [("linux", linux_stub)] + [(b.split("=", 1)[0] if "=" in b else os.path.basename(b),
                                         os.path.abspath(os.path.join(b.split("=", 1)[-1], "brantlow.exe")))
                                        for b in windows]

    root = options.keep or tempfile.mkdtemp(prefix="brl-wine-extract-")
    os.makedirs(root, exist_ok=True)
    made_prefix = not options.prefix
    prefix = options.prefix or os.path.join(root, "prefix")
    env = {"PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", root), "LANG": "C.UTF-8",
           "TMPDIR": os.path.join(root, "tmp"), "BRANTLOW_UI": "console",
           "WINEPREFIX": prefix, "WINEDEBUG": "-all", "DISPLAY": ""}
    os.makedirs(env["TMPDIR"], exist_ok=True)
    try:
        payload = os.path.join(root, "payload")
        os.makedirs(payload, exist_ok=True)
        per_file = options.size_mb * 1048576 // options.files
        for i in range(options.files):
            with open(os.path.join(payload, f"file{i}.bin"), "wb") as out:
                out.write(payload_part(per_file, i))
        with open(os.path.join(root, "c.xml"), "w") as out:
            out.write('<configurations><schema version="1.7.29433.0"/><configuration type="install"/></configurations>')

        kinds = [("none", []), ("stored", ["--payload", "payload", "--stored"]), ("mszip", ["--payload", "payload"])]
        setups = {}
        for build, stub in builds:
            suffix = ".exe" if stub.endswith(".exe") else ""
            for kind, extra in kinds:
                name = f"setup-{build}-{kind}{suffix}"
                folder = os.path.join(root, name + ".d")
                os.makedirs(folder, exist_ok=True)
                args = [pack, "--config", "c.xml", "-o", os.path.join(folder, name), "--stub", stub,
                        "--segment-size", str(SEGMENT_SIZE)] + extra
                if run(args, root, env)[-1] != 0:
                    sys.exit(f"packing {name} failed")
                setups[build, kind] = (folder, name)
            # The floor: a C hello-world of the same compiler, started the same way.
            folder = os.path.join(root, f"hello-{build}.d")
            os.makedirs(folder, exist_ok=True)
            name = "hello" + suffix
            compiler = mingw_compiler(stub) if suffix else "cc"
            hello = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hello.c")
            if subprocess.run([compiler, "-O2", "-o", os.path.join(folder, name), hello], **QUIET).returncode != 0:
                sys.exit(f"{compiler} failed on {hello}")
            setups[build, "hello"] = (folder, name)

        if made_prefix:
            subprocess.run(["wineboot", "-i"], env=env, **QUIET)
            # Without a display every program would try to start the desktop
            # anew; with the null driver it starts once, as Windows has it.
            subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null",
                            "/f"], env=env, **QUIET)
            subprocess.run(["wineserver", "-w"], env=env, **QUIET)
        subprocess.run(["wineserver", "-p"], env=env, **QUIET)
        # Wine's services start with the first program: not in the rounds.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=env, **QUIET)

        def once(build, kind):
            folder, name = setups[build, kind]
            shutil.rmtree(os.path.join(folder, "SupportFiles"), ignore_errors=True)
            os.sync()  # the last run's dirty pages are not this run's cost
            command = ["./" + name, "/q", "/ExtractCab"]
            if name.endswith(".exe"):
                command = ["wine", name, "/q", "/ExtractCab"]
            seconds, cpu, peak, status = run(command, folder, env)
            extracted = kind in ("none", "hello") or len(os.listdir(os.path.join(folder, "SupportFiles"))) == options.files
            if status != 0 or not extracted:
                sys.exit(f"{name} failed ({status})")
            return seconds, cpu, peak

        results = {key: [] for key in setups}
        for key in setups:  # warm-up: page cache, Wine's DLLs
            once(*key)
        kinds.insert(0, ("hello", []))
        for _ in range(options.rounds):
            for kind, _extra in kinds:
                for build, _stub in builds:
                    results[build, kind].append(once(build, kind))

        print(f"{options.size_mb} MiB payload in {options.files} files, segments of {SEGMENT_SIZE} bytes, "
              f"{options.rounds} alternating rounds, medians; load average {os.getloadavg()[0]:.1f}")
        print(f"{'':28}{'wall ms':>9}{'cpu ms':>9}{'peak MB':>9}{'/ linux':>9}{'pairs':>20}{'minus start':>13}")
        for kind, _extra in kinds:
            for build, _stub in builds:
                times = [s for s, _, _ in results[build, kind]]
                cpu = median([c for _, c, _ in results[build, kind]])
                peak = max(p for _, _, p in results[build, kind]) / 1024
                line = f"{build + ' ' + kind:28}{median(times) * 1000:9.1f}{cpu * 1000:9.0f}{peak:9.1f}"
                if build != "linux":
                    base = [s for s, _, _ in results["linux", kind]]
                    pairs = sorted(a / b for a, b in zip(times, base))
                    line += f"{median(times) / median(base):10.3f}   {median(pairs):.3f} ({pairs[0]:.2f}-{pairs[-1]:.2f})"
                    if kind not in ("none", "hello"):
                        start = median([s for s, _, _ in results[build, "none"]])
                        linux_start = median([s for s, _, _ in results["linux", "none"]])
                        line += f"{(median(times) - start) / (median(base) - linux_start):10.3f}"
                print(line)
        print("hello: a C hello-world (Wine's own start); none: a setup without payload; ratios: the medians', "
              "then the median of the rounds' ratios; 'minus start' compares the times less each build's "
              "payload-less run. Goal for the whole run: at most 1.5.")
    finally:
        if made_prefix:
            subprocess.run(["wineserver", "-k"], env=env, **QUIET)
            subprocess.run(["wineserver", "-w"], env=env, **QUIET)
        if not options.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
