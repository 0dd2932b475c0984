#!/usr/bin/env python3
"""The layout checks on small trees of their own: each fault is found, and the allowed forms pass.

  layout_checks_test.py
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def write(root, path, text=''):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)
    return full


def run(script, *args):
    done = subprocess.run([sys.executable, '-B', os.path.join(HERE, script), *args],
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout


class IncludeLayout(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.tmp.name)
        # Library a: public a/a.h, private a_private.h; library b uses it; c is of the skipped part.
        write(self.root, 'a/include/a/a.h', '#include "a_other.h"\n')
        write(self.root, 'a/include/a/a_other.h')
        write(self.root, 'a/a_private.h')
        write(self.root, 'a/a.cpp', '#include "a/a.h"\n#include "a_private.h"\n')
        write(self.root, 'a/tests/a_test.cpp', '#include "a_private.h"\n#include <a/a.h>\n')
        write(self.root, 'b/b.cpp', '#include "a/a.h"\n#include <string>\n')
        write(self.root, 'skipped/c.cpp', '#include "a_private.h"\n')
        # A build tree inside the source tree is not read.
        write(self.root, 'build/CMakeCache.txt')
        write(self.root, 'build/gen/x.cpp', '#include "a_private.h"\n')
        self.targets = [
            {'name': 'a', 'type': 'STATIC_LIBRARY', 'folder': self.path('a'), 'test_support': False,
             'public': [self.path('a/include')], 'private': [self.path('a')]},
            {'name': 'a_test', 'type': 'EXECUTABLE', 'folder': self.path('a'), 'test_support': False,
             'public': [], 'private': [self.path('a')]},
            {'name': 'b', 'type': 'STATIC_LIBRARY', 'folder': self.path('b'), 'test_support': False,
             'public': [], 'private': [self.path('b'), '$<BUILD_INTERFACE:/nowhere>']},
        ]

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, p):
        return os.path.join(self.root, p)

    def check(self):
        targets = write(self.root, 'build/layout_targets.json', json.dumps(self.targets))
        return run('include_layout.py', '--source', self.root, '--targets', targets, '--skip', 'skipped')

    def test_prefixed_and_own_private_includes_pass(self):
        status, out = self.check()
        self.assertEqual(status, 0, out)
        self.assertIn('no faults', out)

    def test_a_public_folder_with_sources_is_a_fault(self):
        write(self.root, 'flat/flat.h')
        write(self.root, 'flat/flat.cpp', '#include "flat.h"\n')
        self.targets.append({'name': 'flat', 'type': 'STATIC_LIBRARY', 'folder': self.path('flat'),
                             'test_support': False, 'public': [self.path('flat')], 'private': []})
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn('flat: its public include folder flat holds sources (flat/flat.cpp)', out)

    def test_other_libraries_headers_only_through_their_prefix(self):
        cases = [
            ('#include "a_private.h"\n', 'a/a_private.h'),           # a private header by name
            ('#include "../a/a_private.h"\n', 'a/a_private.h'),      # beside the sources by path
            ('#include "../a/include/a/a.h"\n', 'a/include/a/a.h'),  # a public header, not by prefix
            ('#include "a.h"\n', 'a/include/a/a.h'),                 # the public folder itself on the path
        ]
        for text, header in cases:
            with self.subTest(text=text):
                write(self.root, 'b/b.cpp', text)
                self.targets[2]['private'] = [self.path('b'), self.path('a'), self.path('a/include/a')]
                status, out = self.check()
                self.assertEqual(status, 1, out)
                self.assertIn(f'b/b.cpp:1: includes "{text.split(chr(34))[1]}", a header of a ({header})', out)

    def test_test_support_folders_stay_the_surrounding_librarys(self):
        write(self.root, 'a/testing/include/a_test/fixture.h', '#include "a_private.h"\n')
        self.targets.append({'name': 'a_testing', 'type': 'INTERFACE_LIBRARY', 'folder': self.path('a/testing'),
                             'test_support': True, 'public': [self.path('a/testing/include')], 'private': []})
        write(self.root, 'b/b_test.cpp', '#include "a_test/fixture.h"\n')
        status, out = self.check()
        self.assertEqual(status, 0, out)

    def test_an_unreadable_targets_file_is_a_usage_error(self):
        status, out = run('include_layout.py', '--source', self.root, '--targets', self.path('missing.json'))
        self.assertEqual(status, 2)
        self.assertIn('cannot read', out)


if __name__ == '__main__':
    unittest.main()
