#!/usr/bin/env python3
"""Checks that no source file is compiled into two targets.

  compiled_once.py <build>/compile_commands.json [--source <tree>] [--skip <folder>]...

A source that two programs need belongs to a library both link (an object library where its
objects must go into each program as they are, such as a fuzz entry): compiled twice, it costs
its compile twice and may come out different in each. Every entry of compile_commands.json names
the target it is compiled for through its object file (".../CMakeFiles/<target>.dir/...").
Sources outside <tree> (generated ones in the build tree) and in the skipped folders of the tree
are left out. Exit status 0 when every source is compiled once, 1 with one line per source
compiled more often, 2 when the file cannot be read.
"""
import os
import re
import shlex
import sys

from check_tree import arguments, checked, read_json

TARGET = re.compile(r'(?:^|/)CMakeFiles/([^/]+)\.dir/')


def object_file(entry):
    if 'output' in entry:
        return entry['output']
    words = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
    for i, word in enumerate(words[:-1]):
        if word == '-o':
            return words[i + 1]
    return ''


def main():
    def own_arguments(parser):
        parser.add_argument('compile_commands', help='compile_commands.json of a build')
    args = arguments(__doc__, own_arguments)
    entries = read_json(args.compile_commands, 'compiled_once')
    if entries is None:
        return 2

    targets = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry.get('directory', ''), entry['file']))
        if not checked(path, args):
            continue
        m = TARGET.search(object_file(entry))
        targets.setdefault(path, set()).add(m.group(1) if m else object_file(entry))
    faults = {p: t for p, t in targets.items() if len(t) > 1}
    for path in sorted(faults):
        print(f'{os.path.relpath(path, args.source)} is compiled into {len(faults[path])} targets: '
              f'{", ".join(sorted(faults[path]))}')
    print(f'compiled_once: {len(targets)} sources: '
          f'{"each compiled once" if not faults else str(len(faults)) + " compiled more than once"}')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
