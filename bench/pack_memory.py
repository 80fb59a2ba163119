#!/usr/bin/env python3
"""Peak memory of brantlow-pack for a large payload, against the goal of 64 MB
plus one segment, and against the same packer without a payload, in one run.

  bench/pack_memory.py [--packer build/linux/brantlow-pack] [--stub FILE]
                       [--mib 256] [--files 64] [--stored] [--reference OTHER_PACKER]

--reference packs the same payload with another build (an older one) for a
before/after figure. Peak memory is the maximum resident set size that
/usr/bin/time reports."""
import argparse
import os
import random
import shutil
import subprocess
import tempfile
import time

SEGMENT = 32768000


def peak_mib(packer, stub, workdir, payload, stored, output):
    command = ["/usr/bin/time", "-f", "%M", packer, "--config", "c.xml", "-o", output]
    if stub:
        command += ["--stub", stub]
    if payload:
        command += ["--payload", "payload"] + (["--stored"] if stored else [])
    started = time.monotonic()
    done = subprocess.run(command, cwd=workdir, capture_output=True, text=True, check=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packer", default="build/linux/brantlow-pack")
    parser.add_argument("--stub", default="")
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--files", type=int, default=64)
    parser.add_argument("--stored", action="store_true")
    parser.add_argument("--reference", default="")
    args = parser.parse_args()
    packers = [os.path.abspath(args.packer)] + ([os.path.abspath(args.reference)] if args.reference else [])
    stub = os.path.abspath(args.stub) if args.stub else ""

    workdir = tempfile.mkdtemp(prefix="brl-pack-bench-")
    try:
        with open(os.path.join(workdir, "c.xml"), "w") as f:
            f.write('<configurations><schema version="1.7.29433.0"/><configuration type="install"/></configurations>\n')
        os.makedirs(os.path.join(workdir, "payload"))
        generator = random.Random(1)
        size = args.mib * 1024 * 1024 // args.files
        for n in range(args.files):
            with open(os.path.join(workdir, "payload", "file%03d.bin" % n), "wb") as f:
                f.write(generator.randbytes(size))
        limit = 64 + SEGMENT / 1048576
        print("payload: %d MiB in %d files, %s; goal: at most %.1f MiB" %
              (args.mib, args.files, "stored" if args.stored else "MSZIP", limit))
        for packer in packers:
            base, _ = peak_mib(packer, stub, workdir, False, args.stored, "empty.out")
            peak, seconds = peak_mib(packer, stub, workdir, True, args.stored, "setup.out")
            print("%s: peak %.1f MiB (%.1f without payload), %.1f s; peak / goal = %.2f" %
                  (packer, peak, base, seconds, peak / limit))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
