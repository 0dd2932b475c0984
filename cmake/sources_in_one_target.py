#!/usr/bin/python3
"""Fails when a source file below one of the given folders is compiled into more than one target.

Reads the build's compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS): each compile's object
is written below CMakeFiles/<target>.dir/, which names the target it is compiled for. A source
that two targets compile is built twice with options that may differ, and each program gets a
copy of its own: a library that both link serves them once.

  sources_in_one_target.py --compile-commands <build>/compile_commands.json --root <source tree>
                           <folder>...

<folder> is relative to --root (e.g. controller); "." is the whole tree. Exit status 0 when every
source is in one target, 1 when one is in more (each listed with its targets), 2 when the
compile commands cannot be read.
"""
import argparse
import json
import os
import re
import shlex
import sys

TARGET_DIR = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")


def object_of(entry):
    """The object file a compile writes (its -o argument), or None."""
    args = entry.get("arguments") or shlex.split(entry.get("command", ""))
    for i, arg in enumerate(args):
        if arg == "-o" and i + 1 < len(args):
            return args[i + 1]
        if arg.startswith("-o") and len(arg) > 2:
            return arg[2:]
    return entry.get("output")


def target_of(entry):
    out = object_of(entry)
    if out is None:
        return None
    match = TARGET_DIR.search(out.replace(os.sep, "/"))
    return match.group(1) if match else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()

    try:
        with open(args.compile_commands, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print(f"cannot read {args.compile_commands}: {e} "
              "(the build writes it with CMAKE_EXPORT_COMPILE_COMMANDS=ON)", file=sys.stderr)
        return 2
    if not isinstance(entries, list):
        print(f"{args.compile_commands} is not a list of compile commands", file=sys.stderr)
        return 2

    root = os.path.realpath(args.root)
    folders = [os.path.realpath(os.path.join(root, folder)) for folder in args.folders]
    targets = {}  # source, relative to the root -> the targets that compile it
    unnamed = []
    for entry in entries:
        source = os.path.realpath(os.path.join(entry.get("directory", ""), entry.get("file", "")))
        if not any(source == folder or source.startswith(folder + os.sep) for folder in folders):
            continue
        target = target_of(entry)
        relative = os.path.relpath(source, root)
        if target is None:
            unnamed.append(relative)
            continue
        targets.setdefault(relative, set()).add(target)

    status = 0
    for source in sorted(targets):
        if len(targets[source]) > 1:
            print(f"{source} is compiled into {len(targets[source])} targets: "
                  + ", ".join(sorted(targets[source])))
            status = 1
    for source in sorted(set(unnamed)):
        print(f"{source}: a compile whose object names no target (no -o below CMakeFiles/<target>.dir)")
        status = 1
    if status == 0:
        print(f"{len(targets)} sources below {', '.join(args.folders)}, each compiled into one target")
    return status


if __name__ == "__main__":
    sys.exit(main())
