#!/usr/bin/python3
"""Writes the observables and parameter references (docs/reference/observables.md and
docs/reference/parameters.md) from the module's tables, their description tables and its code.

Each fact has one source:
* number, type and field of an observable: controller/ctlmodule/root/observables.tab for the main
  root's share, the table of controller/task_roots/src/observables.cpp for the other tasks;
* name, type and cell of a parameter: controller/frame/include/ctl/parameters.def;
* unit, range, default and meaning: the description table beside each
  (controller/ctlmodule/root/observable_descriptions.tab,
  controller/frame/include/ctl/parameter_descriptions.tab);
* the operator that reads a parameter or owns an observable: the module's code (cpp_index.py).

    reference_pages.py [--root DIR]           write both pages
    reference_pages.py [--root DIR] --check   exit 1 when a row has no description, a description
                                              has no row, or a checked-in page is not what the
                                              tables and the code give
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cpp_index  # noqa: E402

OBSERVABLES_TAB = "controller/ctlmodule/root/observables.tab"
OBSERVABLE_DESCRIPTIONS = "controller/ctlmodule/root/observable_descriptions.tab"
TASK_OBSERVABLES = "controller/task_roots/src/observables.cpp"
PARAMETERS_DEF = "controller/frame/include/ctl/parameters.def"
PARAMETER_DESCRIPTIONS = "controller/frame/include/ctl/parameter_descriptions.tab"
OBSERVABLES_PAGE = "docs/reference/observables.md"
PARAMETERS_PAGE = "docs/reference/parameters.md"

# How a description came about, as its last column says.
BASES = ("own", "reader", "unread")  # how a description came about, as its last column says
DASH = "\u2014"

ROOT_CONTEXT = "outC_QTXIntegration_Toplevel"
TASKS = {  # the task roots' context globals: their short name in the description table and page
    "Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel": ("main", "main task"),
    "Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel": ("init", "initialisation task"),
    "Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel": ("event", "event task"),
    "Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel": ("slow", "slow task"),
}
KINDS = {  # parameter prefix: what it is
    "CR": "real correction values", "CD": "integer correction values", "CX": "boolean correction values",
    "DR": "real data values", "DD": "integer data values", "DX": "boolean data values",
    "MR": "real memory values", "MD": "integer memory values", "MX": "boolean memory values",
}
TYPES = {"REAL": "real", "DINT": "int", "BOOL": "bool"}
MOST_READERS = 4  # operators named per row; the rest are counted


class Fault(Exception):
    pass


def read(root, rel):
    try:
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            return f.read()
    except OSError as e:
        raise Fault("%s: cannot read: %s" % (rel, e.strerror))


# ---------------------------------------------------------------------------------------------
# the tables
# ---------------------------------------------------------------------------------------------


class Observable:
    def __init__(self, number, type_, key, field, task, path):
        self.number = number
        self.type = type_
        self.key = key  # the description table's key
        self.field = field  # as the page shows it
        self.task = task
        self.path = path  # record path from the task root's context: [(field, index)...]


def root_observables(root):
    rows = []
    for n, line in enumerate(read(root, OBSERVABLES_TAB).splitlines(), 1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if len(words) != 3 or not words[0].isdigit():
            raise Fault("%s:%d: expected: number type field" % (OBSERVABLES_TAB, n))
        rows.append(Observable(int(words[0]), words[1], words[2], words[2], "main task", words[2]))
    return rows


def task_observables(root, first):
    """The entries after the main root's share, from the table the task roots build: each
    `Entry(field, OBS_TYPE_T)` in order, its field through the references the table names."""
    text = read(root, TASK_OBSERVABLES)
    m = re.search(r"observable_slot_t\s+tail\[\]\s*=\s*\{(.*?)\n\s*\};", text, re.S)
    if not m:
        raise Fault("%s: the table of the other tasks' entries (tail[]) is not found" % TASK_OBSERVABLES)
    body = cpp_index.blank(m.group(1))
    references = {}
    for r in re.finditer(r"const\s+[\w:]+\s*&\s*(\w+)\s*=\s*([\w.]+)\s*;", cpp_index.blank(text)):
        references[r.group(1)] = r.group(2)
    rows = []
    for e in re.finditer(r"Entry\(\s*([\w.\[\]]+)\s*,\s*OBS_TYPE_(BOOL|INT|REAL)\s*\)", body):
        expr = e.group(1)
        head, _, rest = expr.partition(".")
        for _ in range(8):  # a reference of a reference
            if head not in references:
                break
            whole = references[head] + ("." + rest if rest else "")
            head, _, rest = whole.partition(".")
        if head not in TASKS:
            raise Fault("%s: entry %s is in no task root's context" % (TASK_OBSERVABLES, expr))
        short, task = TASKS[head]
        rows.append(Observable(first + len(rows), e.group(2).lower(), short + ":" + rest, rest, task, rest))
    if not rows:
        raise Fault("%s: tail[] holds no Entry(field, type)" % TASK_OBSERVABLES)
    return rows


class Parameter:
    def __init__(self, kind, name, area, bank, cell):
        self.kind = kind
        self.type = TYPES[kind]
        self.name = name
        self.cell = "%s/%s/%s" % (area, bank, cell)
        self.prefix = name[:2]


def parameters(root):
    rows = []
    for n, line in enumerate(read(root, PARAMETERS_DEF).splitlines(), 1):
        if not line.startswith("CTL_PARAMETER("):
            continue
        m = re.fullmatch(r"CTL_PARAMETER\((REAL|DINT|BOOL), (\w+), ([DX]), (\d+), (\d+)\)", line.strip())
        if not m:
            raise Fault("%s:%d: expected CTL_PARAMETER(kind, name, area, bank, cell)" % (PARAMETERS_DEF, n))
        rows.append(Parameter(*m.groups()))
    return rows


def descriptions(root, rel, columns):
    """key -> {column: text} from a table of `key | column | ... | basis` lines."""
    found = {}
    faults = []
    names = ["key"] + columns + ["basis"]
    for n, line in enumerate(read(root, rel).splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = [c.strip() for c in line.split(" | ")]
        if len(cells) != len(names):
            faults.append("%s:%d: expected %d columns (%s), found %d" % (rel, n, len(names), " | ".join(names),
                                                                        len(cells)))
            continue
        row = dict(zip(names, cells))
        if row["basis"] not in BASES:
            faults.append("%s:%d: basis %r is not one of %s" % (rel, n, row["basis"], ", ".join(BASES)))
        elif row["basis"] != "unread" and (not row["meaning"] or row["meaning"] == DASH):
            faults.append("%s:%d: %s has no meaning" % (rel, n, row["key"]))
        if row["key"] in found:
            faults.append("%s:%d: %s is described twice" % (rel, n, row["key"]))
        row["line"] = n
        found[row["key"]] = row
    return found, faults


# ---------------------------------------------------------------------------------------------
# who reads and writes
# ---------------------------------------------------------------------------------------------


def package_of(path):
    """The package folder of a source below controller/."""
    return "main root" if path.startswith(cpp_index.ROOT_FOLDER + os.sep) else path.split(os.sep)[0]


def unit_text(index, unit):
    path = index.unit_path(unit)
    return "`%s` (%s)" % (unit, package_of(path)) if path else "`%s`" % unit


def readers_text(index, units):
    units = sorted(units, key=lambda u: (package_of(index.unit_path(u) or ""), u))
    shown = [unit_text(index, u) for u in units[:MOST_READERS]]
    if len(units) > MOST_READERS:
        shown.append("%d more" % (len(units) - MOST_READERS))
    return ", ".join(shown)


def observable_owner(index, o):
    """The operator whose record holds the field (the innermost such record), or the task root
    whose own record does."""
    record = ROOT_CONTEXT
    if o.task != "main task":
        # The other tasks' contexts: the type of the task root's context global.
        global_ = next(g for g, (short, _) in TASKS.items() if o.key.startswith(short + ":"))
        found = index.record(index.globals.get(global_, ""))
        if found is None:
            raise Fault("%s: the type of %s is not found" % (TASK_OBSERVABLES, global_))
        record = found.name
    owner = None
    segments = [re.sub(r"\[\d+\]", "", s) for s in o.path.split(".")]
    for i, s in enumerate(segments):
        f = index.field(record, s)
        if f is None:
            raise Fault("observable %d: %s has no field %s (%s)" % (o.number, record, s, o.field))
        written, resolved = f
        short = written.split("::")[-1]
        if short.startswith("outC_"):
            owner = short[len("outC_"):]
        if i < len(segments) - 1:
            if resolved is None:
                raise Fault("observable %d: %s.%s is not a record (%s)" % (o.number, record, s, o.field))
            record = resolved
    if owner:
        return unit_text(index, owner)
    # A field of a task root's own record: that root writes it (the main root in its phases).
    return "main root" if o.task == "main task" else "the %s's root" % o.task


# ---------------------------------------------------------------------------------------------
# the pages
# ---------------------------------------------------------------------------------------------

GENERATED = ("<!-- Generated by controller/ctlmodule/tables/reference_pages.py "
             "(cmake --build BUILD --target ctl_reference_pages); edit the tables, not this page. -->")


def cell(text):
    return (text or DASH).replace("|", "\\|")


def spare_run(rows):
    """Consecutive spares of one type as one line: (first, last, type, first index, last index)."""
    runs = []
    for o in rows:
        m = re.fullmatch(r"spare_(bool|int|real)\[(\d+)\]", o.field)
        if not m:
            runs.append(o)
            continue
        k = int(m.group(2))
        last = runs[-1] if runs else None
        if isinstance(last, list) and last[2] == m.group(1) and last[1] + 1 == o.number and last[4] + 1 == k:
            last[1], last[4] = o.number, k
        else:
            runs.append([o.number, o.number, m.group(1), k, k])
    return runs


def observables_page(index, rows, described):
    counts = {b: 0 for b in BASES}
    spares = 0
    for o in rows:
        if o.key in described:
            counts[described[o.key]["basis"]] += 1
        else:
            spares += 1
    out = [GENERATED, "", "# Observables", ""]
    out += [
        "The run-time's diagnostic tools read and write the module's values by number through the",
        "observables table (`read_SC_Obj`, `write_SC_Obj`). Numbers 1 to %d are fields of the main task's" % (
            sum(1 for o in rows if o.task == "main task")),
        "root context (`%s`); the numbers after them are fields of the initialisation, event" % OBSERVABLES_TAB,
        "and slow tasks' roots (`%s`). A number never moves; a number no field takes reads a" % TASK_OBSERVABLES,
        "spare of its type, 0, until a new field of that type takes it.",
        "",
        "Type `bool` is read and written with bit size 1 (one byte is copied), `int` (signed 32-bit) and",
        "`real` (32-bit float) with bit size 32. Unit and range %s: none is documented for the value." % DASH,
        "\"Written by\" is the operator whose record holds the field (the innermost one), with its",
        "package; a field of a task root's own record is written by that root.",
        "",
        "| entries | count |",
        "|---|---|",
        "| fields described by their record's own documentation | %d |" % counts["own"],
        "| fields described from the code that writes them | %d |" % counts["reader"],
        "| spares | %d |" % spares,
        "| all | %d |" % len(rows),
        "",
        "| number | type | field | unit | range | meaning | written by |",
        "|---|---|---|---|---|---|---|",
    ]
    for item in spare_run(rows):
        if isinstance(item, list):
            first, last, type_, k0, k1 = item
            numbers = str(first) if first == last else "%d\u2013%d" % (first, last)
            field = "spare_%s[%d]" % (type_, k0) if k0 == k1 else "spare_%s[%d\u2013%d]" % (type_, k0, k1)
            out.append("| %s | %s | `%s` | %s | %s | spare: reads 0 until a field of its type takes the number "
                       "| %s |" % (numbers, type_, field, DASH, DASH, DASH))
            continue
        o = item
        d = described[o.key]
        field = "`%s`" % o.field if o.task == "main task" else "`%s` (%s)" % (o.field, o.task)
        out.append("| %d | %s | %s | %s | %s | %s | %s |" % (o.number, o.type, field, cell(d["unit"]),
                                                            cell(d["range"]), cell(d["meaning"]),
                                                            observable_owner(index, o)))
    return "\n".join(out) + "\n"


def parameters_page(index, rows, described):
    counts = {b: 0 for b in BASES}
    for p in rows:
        counts[described[p.name]["basis"]] += 1
    out = [GENERATED, "", "# Parameters", ""]
    out += [
        "The machine functions read their settings from module globals, the parameters. At the start of",
        "every main-task cycle the module copies each one unchanged from its cell of the run-time's",
        "memory (`%s`: kind, name, area, bank, cell; cells count from 1). Correction values (C...)" % PARAMETERS_DEF,
        "sit in bank 1, data and memory values (D..., M...) in bank 0; the X area holds the booleans",
        "(the cell's first byte), the D area the 32-bit integers and reals. A value the run-time",
        "changes reaches the operators from the next main-task cycle on.",
        "",
        "Unit, range or default %s: none is documented for the setting (a parameter holds 0 until the" % DASH,
        "first main-task cycle, and then what its cell holds). \"Read by\" names the operators (and the",
        "main root's phases) whose code reads the global, with their package; a range \"service tool: ...\"",
        "is what the service tool's write command accepts.",
        "",
        "| parameters | count |",
        "|---|---|",
        "| described by the documentation of the function that uses them | %d |" % counts["own"],
        "| described from what the operator that reads them does | %d |" % counts["reader"],
        "| read by no operator of this module, without a description (listed at the end) | %d |" % counts["unread"],
        "| all | %d |" % len(rows),
        "",
    ]
    for prefix, kind in KINDS.items():
        group = [p for p in rows if p.prefix == prefix and described[p.name]["basis"] != "unread"]
        if not group:
            continue
        out += ["## %s: %s" % (prefix, kind), "",
                "| name | type | cell | unit | range | default | meaning | read by |",
                "|---|---|---|---|---|---|---|---|"]
        for p in group:
            d = described[p.name]
            out.append("| `%s` | %s | %s | %s | %s | %s | %s | %s |" % (
                p.name, p.type, p.cell, cell(d["unit"]), cell(d["range"]), cell(d["default"]), cell(d["meaning"]),
                readers_text(index, index.readers(p.name)) or DASH))
        out.append("")
    unread = [p for p in rows if described[p.name]["basis"] == "unread"]
    if unread:
        out += ["## Parameters no operator of this module reads", "",
                "The image carries them in their cells; no operator of this module reads them and no",
                "description is recorded.", "",
                "| name | type | cell |", "|---|---|---|"]
        for p in unread:
            out.append("| `%s` | %s | %s |" % (p.name, p.type, p.cell))
        out.append("")
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------


def build(root):
    """The two pages and the faults of the tables (rows without a description and the like)."""
    index = cpp_index.Index(os.path.join(root, "controller"))
    faults = []

    obs = root_observables(root)
    obs += task_observables(root, len(obs) + 1)
    obs_described, f = descriptions(root, OBSERVABLE_DESCRIPTIONS, ["unit", "range", "meaning"])
    faults += f
    keys = set()
    for o in obs:
        keys.add(o.key)
        spare = re.fullmatch(r"spare_(bool|int|real)\[\d+\]", o.field) is not None
        if spare and o.key in obs_described:
            faults.append("%s:%d: %s is a spare; a spare has no description" % (
                OBSERVABLE_DESCRIPTIONS, obs_described[o.key]["line"], o.key))
        elif not spare and o.key not in obs_described:
            faults.append("%s: observable %d (%s) has no description" % (OBSERVABLE_DESCRIPTIONS, o.number, o.key))
        elif not spare and obs_described[o.key]["basis"] == "unread":
            faults.append("%s:%d: an observable is a field of its root: basis own or reader" % (
                OBSERVABLE_DESCRIPTIONS, obs_described[o.key]["line"]))
    for k, d in obs_described.items():
        if k not in keys:
            faults.append("%s:%d: %s is no observable of the table" % (OBSERVABLE_DESCRIPTIONS, d["line"], k))

    params = parameters(root)
    par_described, f = descriptions(root, PARAMETER_DESCRIPTIONS, ["unit", "range", "default", "meaning"])
    faults += f
    names = set()
    for p in params:
        names.add(p.name)
        d = par_described.get(p.name)
        if d is None:
            faults.append("%s: %s (%s) has no description" % (PARAMETER_DESCRIPTIONS, p.name, p.cell))
            continue
        read_by = index.readers(p.name)
        if d["basis"] == "unread" and read_by:
            faults.append("%s:%d: %s is read by %s: describe it" % (
                PARAMETER_DESCRIPTIONS, d["line"], p.name, ", ".join(sorted(read_by))))
        elif d["basis"] == "reader" and not read_by:
            faults.append("%s:%d: %s is described from its reader, but no operator reads it" % (
                PARAMETER_DESCRIPTIONS, d["line"], p.name))
    for k, d in par_described.items():
        if k not in names:
            faults.append("%s:%d: %s is no parameter of %s" % (PARAMETER_DESCRIPTIONS, d["line"], k, PARAMETERS_DEF))
    if faults:
        return None, faults

    pages = {
        OBSERVABLES_PAGE: observables_page(index, obs, obs_described),
        PARAMETERS_PAGE: parameters_page(index, params, par_described),
    }
    return pages, []


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."),
                    help="the repository (default: the one this script is in)")
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    ap.add_argument("--regenerate", default="cmake --build BUILD --target ctl_reference_pages",
                    help="the command that writes the pages, for the message of --check")
    args = ap.parse_args(argv)
    root = os.path.abspath(args.root)
    try:
        pages, faults = build(root)
    except Fault as e:
        print("reference_pages: %s" % e, file=sys.stderr)
        return 1
    if faults:
        for f in faults:
            print(f, file=sys.stderr)
        print("reference_pages: %d row(s) of the tables want mending (above); then run: %s" % (
            len(faults), args.regenerate), file=sys.stderr)
        return 1
    stale = []
    for rel, text in pages.items():
        path = os.path.join(root, rel)
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current == text:
            continue
        if args.check:
            stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print("reference_pages: wrote %s" % rel)
    if stale:
        print("reference_pages: %s not what the tables and the code give; regenerate with: %s" % (
            " and ".join(stale) + (" is" if len(stale) == 1 else " are"), args.regenerate), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
