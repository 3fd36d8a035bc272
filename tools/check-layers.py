#!/usr/bin/env python3
"""Checks that the source folders include one another one way only, bottom to
top in the order below (the README's layout table lists the same order).

    tools/check-layers.py [--build DIR]

Without --build it reads every `#include "..."` of the sources and resolves it
as the compiler does (beside the including file, then the include roots the
libraries give). With --build DIR it reads the headers every object of a Ninja
build actually included (`ninja -t deps`), which also catches what comes in
through another header. Prints each include that reaches up and exits 1 when
there is one."""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Bottom to top.
LAYERS = [
    "platform",
    "core/model", "core/transport", "core/archive", "core/kernels",
    "client",
    "service/accounts", "service/uploads", "service/dispatcher", "service/host", "service",
    "manager/state", "manager/widgets", "manager/charts", "manager/video", "manager/devconfig",
    "manager/devices", "manager/trends", "manager/map", "manager/directories", "manager/archive",
    "manager/admin", "manager/mainwindow", "manager",
    "controller",
]
RANK = {folder: rank for rank, folder in enumerate(LAYERS)}
# Where the libraries let an include start (besides the including file's folder).
INCLUDE_ROOTS = ["core", "client", "service", "manager", "controller", ""]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(path):
    """The deepest layer folder holding the repository-relative path, or None."""
    best = None
    for folder in LAYERS:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(including, target):
    here = os.path.dirname(including)
    for base in [here] + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(os.path.join(ROOT, candidate)):
            return candidate
    return None


def source_files():
    for folder in sorted({layer.split("/")[0] for layer in LAYERS}):
        for directory, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(directory, name), ROOT)


def upward(source_layer, header):
    target_layer = layer_of(header)
    return target_layer is not None and RANK[target_layer] > RANK[source_layer]


def check_sources():
    faults = []
    for path in source_files():
        source_layer = layer_of(path)
        if source_layer is None:
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as text:
            for target in INCLUDE.findall(text.read()):
                header = resolve(path, target)
                if header and upward(source_layer, header):
                    faults.append(f"{path} -> {header}")
    return faults


def check_build(build):
    deps = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    faults = set()
    source_layer = source = None
    for line in deps.splitlines():
        if line and not line.startswith(" "):
            source_layer = source = None
            continue
        path = line.strip()
        if not path:
            continue
        absolute = os.path.normpath(os.path.join(build, path))
        if not absolute.startswith(ROOT + os.sep):
            continue
        relative = os.path.relpath(absolute, ROOT)
        if source is None:
            # The first dependency is the object's own source file.
            source = relative
            source_layer = layer_of(relative)
        elif source_layer and upward(source_layer, relative):
            faults.add(f"{source} -> {relative}")
    return sorted(faults)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--build"] and len(args) == 2:
        faults = check_build(os.path.abspath(args[1]))
    elif not args:
        faults = check_sources()
    else:
        print(__doc__)
        return 2
    for fault in faults:
        print("reaches up:", fault)
    print(f"{len(faults)} includes reach up")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
