#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers, lowest first; a folder may include its own headers and those of the
layers below it, never a peer's or a higher one's:
  tamlib <- base <- {checks, download, payload, ui} <- components <- config <- app
The UI backends (ui/console, ui/gtk, ui/win32) sit on ui/ and never include each
other, and only ui/ui_backend.h names them. tamlib/platform/, tamlib/posix/ and
tamlib/win32/ are tamlib's own: only tamlib includes them, except that the Linux
stand-ins of tools/standins/ write the registry store of tamlib/posix/. tools/
may use every layer; tests/ and bench/ are free.
"""
import pathlib
import re
import sys

RANK = {"tamlib": 0, "base": 1, "checks": 2, "download": 2, "payload": 2, "ui": 2,
        "components": 3, "config": 4, "app": 5, "tools": 6}
UI_BACKENDS = {"ui/console", "ui/gtk", "ui/win32"}
TAMLIB_PRIVATE = {"tamlib/platform", "tamlib/posix", "tamlib/win32"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def group(path):
    """The folder that decides: 'ui/gtk' for ui/gtk/x.cpp, 'base' for base/x.h."""
    parts = path.split("/")
    if len(parts) > 2 and "/".join(parts[:2]) in UI_BACKENDS | TAMLIB_PRIVATE:
        return "/".join(parts[:2])
    return parts[0]


def allowed(source, header):
    src, inc = group(source), group(header)
    if src == inc:
        return True
    src_top, inc_top = src.split("/")[0], inc.split("/")[0]
    if inc in TAMLIB_PRIVATE:
        return src_top == "tamlib" or (inc == "tamlib/posix" and source.startswith("tools/standins/"))
    if inc in UI_BACKENDS:
        return False
    if src_top == inc_top:
        return True  # tamlib's own folders; a backend on ui/
    if inc_top not in RANK or src_top not in RANK:
        return True  # a header of the folder itself (tests' own support files)
    return RANK[inc_top] < RANK[src_top]


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    failures = []
    for folder in RANK:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            source = path.relative_to(root).as_posix()
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and "/" in match.group(1) and not allowed(source, match.group(1)):
                    failures.append(f"{source}:{number}: includes {match.group(1)}, "
                                    f"which is not below {group(source)}")
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} include(s) run against the layers (see scripts/check_layers.py)")
        return 1
    print("layers: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
