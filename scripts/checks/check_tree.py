"""What the layout checks share: the source tree, the folders of it they leave out."""
import argparse
import json
import os


def arguments(doc, add_arguments):
    """Parses the command line of a check: its own arguments, then --source and --skip."""
    parser = argparse.ArgumentParser(description=doc.split('\n\n')[0])
    add_arguments(parser)
    parser.add_argument('--source', default='.', help='the source tree (default: the current folder)')
    parser.add_argument('--skip', action='append', default=[], help='a folder of the tree left out')
    args = parser.parse_args()
    args.source = os.path.realpath(args.source)
    args.skip = [os.path.join(args.source, s) for s in args.skip]
    return args


def inside(path, folder):
    return path == folder or path.startswith(folder + os.sep)


def checked(path, args):
    """A path of the tree that the check looks at."""
    return inside(path, args.source) and not any(inside(path, s) for s in args.skip)


def read_json(path, check):
    """The JSON file a check reads, or None after saying why it cannot be read."""
    try:
        with open(path, encoding='utf-8') as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        print(f'{check}: cannot read {path}: {e}')
        return None
