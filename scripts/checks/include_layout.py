#!/usr/bin/env python3
"""Checks how the display's libraries hand their headers to their users.

  include_layout.py --source <tree> --targets <build>/layout_targets.json [--skip <folder>]...

The targets file lists every target of the build with its folder (vemtic_add_library's FOLDER,
else the folder of its CMakeLists.txt) and its public and private include folders; CMake writes
it at configure time (vemtic_layout_check). Two rules, for every file below <tree> outside the
skipped folders and the build trees:

1. No library's public include folder holds sources (.c, .cc, .cpp): a library hands its users
   its include/ folder, never the folder its sources are in.
2. A file includes a header of another library only through that library's public include
   folder and its prefix ("<prefix>/<header>"). A file belongs to the library whose folder is the
   nearest one above it (libraries that share a folder share its private headers; the folders of
   test-support libraries belong to the library around them), so a library's sources and tests
   include its private headers as they like.

An include is looked up as the compiler would find it anywhere in the build: beside the file
that includes it (quotes), then in every include folder of every target. Headers that are not
in <tree> (the system's, generated ones in the build tree) are not checked.
Exit status 0 when both rules hold, 1 with one line per fault otherwise, 2 for a usage error.
"""
import os
import re
import sys

from check_tree import arguments, checked, read_json, inside

SOURCE_ENDINGS = ('.c', '.cc', '.cpp', '.cxx')
CHECKED_ENDINGS = SOURCE_ENDINGS + ('.h', '.hh', '.hpp', '.inc', '.ipp')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def tree_files(source, skipped):
    """Every checked file below source, without build trees, hidden and skipped folders."""
    found = []
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = sorted(
            d for d in subfolders
            if not d.startswith('.') and os.path.join(folder, d) not in skipped
            and not os.path.exists(os.path.join(folder, d, 'CMakeCache.txt')))
        found.extend(os.path.join(folder, n) for n in sorted(names) if n.endswith(CHECKED_ENDINGS))
    return found


def main():
    def own_arguments(parser):
        parser.add_argument('--targets', required=True, help='layout_targets.json of the build')
    args = arguments(__doc__, own_arguments)
    source = args.source
    skipped = set(args.skip)
    targets = read_json(args.targets, 'include_layout')
    if targets is None:
        return 2

    def ours(path):
        return checked(path, args)

    def folders(values):
        # Generator expressions and build-tree folders (generated code) are not the tree's.
        return [os.path.realpath(v) for v in values if '$<' not in v and ours(os.path.realpath(v))]

    libraries = []
    search = set()
    for t in targets:
        folder = os.path.realpath(t['folder'])
        public = folders(t['public'])
        search.update(public)
        search.update(folders(t['private']))
        if t['type'].endswith('_LIBRARY') and folder != source and ours(folder):
            libraries.append((t['name'], folder, public, t['test_support']))
    homes = {}
    for name, folder, _, support in libraries:
        if not support:
            homes.setdefault(folder, []).append(name)
    publics = {}
    for name, _, public, _ in libraries:
        for d in public:
            publics.setdefault(d, []).append(name)

    def owner(path):
        d = os.path.dirname(path)
        while inside(d, source) and d != source:
            if d in homes:
                return d
            d = os.path.dirname(d)
        return None

    faults = []
    files = tree_files(source, skipped)
    file_set = set(files)
    rel = lambda p: os.path.relpath(p, source)

    # 1. Public include folders hold no sources.
    for name, folder, public, _ in libraries:
        for d in public:
            for f in files:
                if inside(f, d) and f.endswith(SOURCE_ENDINGS):
                    faults.append(f'{name}: its public include folder {rel(d)} holds sources ({rel(f)})')
                    break

    # 2. Headers of other libraries through their prefix only.
    search = sorted(search)
    for f in files:
        home = owner(f)
        try:
            with open(f, encoding='utf-8', errors='replace') as text:
                lines = text.readlines()
        except OSError as e:
            faults.append(f'{rel(f)}: cannot be read: {e}')
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            spelled = m.group(2)
            found = []
            if m.group(1) == '"':
                beside = os.path.normpath(os.path.join(os.path.dirname(f), spelled))
                if beside in file_set:
                    found = [(beside, None)]
            if not found:
                for d in search:
                    candidate = os.path.normpath(os.path.join(d, spelled))
                    if candidate in file_set:
                        found.append((candidate, d))
            for header, through in found:
                if owner(header) == home:
                    continue
                if through in publics and '/' in spelled and not spelled.startswith('.'):
                    continue
                whose = owner(header)
                lib = ', '.join(homes[whose]) if whose else 'no library'
                faults.append(f'{rel(f)}:{number}: includes "{spelled}", a header of {lib} ({rel(header)}), '
                              'not through that library\'s prefix')
    for fault in faults:
        print(fault)
    print(f'include_layout: {len(files)} files, {len(libraries)} libraries: '
          f'{"no faults" if not faults else str(len(faults)) + " faults"}')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
