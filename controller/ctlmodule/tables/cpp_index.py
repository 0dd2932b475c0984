"""What the module's C++ sources say about its globals and records, for the reference pages.

A plain text index, no compiler: comments and literals are blanked, then the file scope is walked
for function bodies, record definitions and globals. It knows the forms the module's sources use
(operators `Name(..., outC_Name *outC)` with their `_init`, `_reset` and `_step`, function
operators `opName(...)` or `Name_pkPackage(...)` of a file's interface, helpers static or in
anonymous namespaces, the main root's phases over the root's context, C records
`typedef struct {...} T;` and C++ records `struct T {...};`) and nothing more. A global that a
helper names is read by the operators that call the helper; reference_pages.py checks the table's
basis of every parameter against what the index finds, and that every observable's field is
found.
"""

import os
import re

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*|::|->|[{}()\[\];,=<>*&.:]|\S")

# Folders below controller/ that hold no code of the module: programs and code around it, and
# the test code of the packages.
NOT_THE_MODULE = {"tests", "testing", "benchmarks", "fuzz", "host_runtime", "scenario", "tables",
                  "stand_in", "provisioning"}
ROOT_FOLDER = os.path.join("ctlmodule", "root")


def blank(text):
    """The text with comments, string and character literals and preprocessor lines blanked
    (newlines kept, so that offsets keep their lines)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line with its continuations; #define bodies are kept apart.
            j = i
            while True:
                e = text.find("\n", j)
                if e < 0:
                    e = n
                if e > 0 and text[e - 1] == "\\":
                    j = e + 1
                    continue
                break
            out.append(re.sub(r"[^\n]", " ", text[i:e]))
            i = e
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            e = text.find("\n", i)
            e = n if e < 0 else e
            out.append(" " * (e - i))
            i = e
        elif text.startswith("/*", i):
            e = text.find("*/", i + 2)
            e = n if e < 0 else e + 2
            out.append(re.sub(r"[^\n]", " ", text[i:e]))
            i = e
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def defines(text):
    """#define NAME body: the macro's name and the identifiers of its body."""
    found = {}
    for m in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)(\([^)]*\))?((?:[^\n]*\\\n)*[^\n]*)", text, re.M):
        found[m.group(1)] = set(IDENT.findall(m.group(3)))
    return found


class Function:
    def __init__(self, path, name, head, body, external=False):
        self.path = path
        self.name = name
        self.head = head  # the tokens before the body: return type, name, parameters
        self.idents = set(IDENT.findall(body))
        # A function of the file's interface: defined in a source, neither static nor inline nor in
        # an anonymous namespace (a function operator, where it has no record of its own).
        self.external = external


class Record:
    def __init__(self, name, members):
        self.name = name
        self.members = members  # field name -> type name as written (ns::T or T)


def _match(tokens, i, open_, close):
    depth = 0
    for j in range(i, len(tokens)):
        if tokens[j] == open_:
            depth += 1
        elif tokens[j] == close:
            depth -= 1
            if depth == 0:
                return j
    return len(tokens) - 1


def _declarations(tokens):
    """A record body's declarations at its own level, each a token list without its ';' and without
    what nested braces and parentheses hold."""
    decl, depth = [], 0
    for t in tokens:
        if t in ("{", "("):
            if depth == 0:
                decl.append(t)
            depth += 1
        elif t in ("}", ")"):
            depth -= 1
        elif depth == 0 and t == ";":
            yield decl
            decl = []
        elif depth == 0:
            decl.append(t)
    if decl:
        yield decl


def _members(tokens):
    """Field name -> type of a record body's declarations (`T a, b[3];`, `T *p;`, `ns::T x = {};`)."""
    members = {}
    for decl in _declarations(tokens):
        words = [w for w in decl if w not in ("const", "volatile", "static", "mutable", "struct", "unsigned")]
        if "(" in words:
            continue  # a member function or a nested call: no field
        for stop in ("=", "{"):
            if stop in words:
                words = words[:words.index(stop)]
        # The type: an identifier with its qualifiers (ns::T); the declarators follow, by commas.
        qualifier, k = [], 0
        while k + 1 < len(words) and IDENT.fullmatch(words[k]) and words[k + 1] == "::":
            qualifier.append(words[k])
            k += 2
        if k >= len(words) or not IDENT.fullmatch(words[k]):
            continue
        type_name = "::".join(qualifier + [words[k]])
        expect, bracket = True, 0
        for w in words[k + 1:]:
            if w == "[":
                bracket += 1
            elif w == "]":
                bracket -= 1
            elif bracket == 0 and w == ",":
                expect = True
            elif bracket == 0 and expect and IDENT.fullmatch(w):
                members[w] = type_name
                expect = False
    return members


def _parameter_list(head):
    """The index of the '(' that opens a function's parameters in the tokens before a '{': the
    first parenthesis after which only qualifiers, a constructor's initialisers or a trailing
    return type follow (macro calls before the declaration, `M(2) M(3) void f(...)`, are passed
    over); None when the head is no function's."""
    k = 0
    while k < len(head):
        if head[k] != "(":
            k += 1
            continue
        depth, m = 0, k
        while m < len(head):
            depth += {"(": 1, ")": -1}.get(head[m], 0)
            if depth == 0:
                break
            m += 1
        rest = head[m + 1:]
        if all(w in ("const", "noexcept", "override", "final") for w in rest) or rest[:1] in ([":"], ["->"]):
            return k
        k = m + 1
    return None


def scan(path, text):
    """The functions, records and file-scope globals (with their types) of one source."""
    macros = defines(text)
    tokens = TOKEN.findall(blank(text))
    functions, records, globals_, aliases = [], [], {}, {}
    head = []
    namespaces = []  # (name, index of the closing brace)
    i = 0
    while i < len(tokens):
        while namespaces and i > namespaces[-1][1]:
            namespaces.pop()
        t = tokens[i]
        if t == ";":
            if "typedef" in head and "(" not in head:
                idents = [w for w in head[head.index("typedef"):] if IDENT.fullmatch(w)]
                if len(idents) >= 3:
                    aliases[idents[-1]] = idents[-2]
            words = [w for w in head if w not in ("extern", "static", "const", "volatile", "inline", "constexpr")]
            if words and "(" not in words and words[0] not in ("using", "typedef", "namespace", "template"):
                if "=" in words:
                    words = words[:words.index("=")]
                idents = [w for w in words if IDENT.fullmatch(w)]
                if len(idents) >= 2:
                    globals_[idents[-1]] = idents[-2]
            head = []
            i += 1
            continue
        if t == "}":
            head = []
            i += 1
            continue
        if t != "{":
            head.append(t)
            i += 1
            continue
        end = _match(tokens, i, "{", "}")
        text_head = " ".join(head)
        if re.match(r"^(inline )?namespace\b", text_head) or re.match(r'^extern "', text_head):
            if head[0] == "namespace" or head[:2] == ["inline", "namespace"]:
                names = [w for w in head if IDENT.fullmatch(w) and w not in ("inline", "namespace")]
                namespaces.append(("::".join(names), end))  # "" for an anonymous namespace
            head = []
            i += 1  # the namespace's contents are file scope
            continue
        kind = None
        parameters = _parameter_list(head)
        if parameters is not None:
            kind = "function"
        elif re.search(r"\b(struct|class|union)\b", text_head) and "=" not in head:
            kind = "record"
        body_tokens = tokens[i + 1:end]
        if kind == "function":
            name = head[parameters - 1] if parameters > 0 else ""
            if name in ("operator",) or not IDENT.fullmatch(name):
                name = ""
            if name:
                hidden = ("static" in head or "inline" in head or "constexpr" in head
                          or any(n == "" for n, _ in namespaces))
                external = path.endswith(".cpp") and not hidden
                functions.append(Function(path, name, head, " ".join(body_tokens), external))
            i = end + 1
            head = []
            continue
        if kind == "record":
            if "typedef" in head:
                head = head[head.index("typedef"):]
            after = tokens[end + 1:end + 4]
            if head and head[0] == "typedef":
                name = after[0] if after and IDENT.fullmatch(after[0]) else None
            else:
                words = [w for w in head if IDENT.fullmatch(w) and w not in ("struct", "class", "union", "final")]
                name = words[0] if words else None
            if name:
                scope = "::".join(n for n, _ in namespaces if n)
                records.append(Record(scope + "::" + name if scope else name, _members(body_tokens)))
            i = end + 1
            if head and head[0] == "typedef":
                while i < len(tokens) and tokens[i] != ";":
                    i += 1
                i += 1
            head = []
            continue
        # An initialiser of a file-scope object (`T name[] = {...};`): its references count as the
        # object's, which the functions that name the object reach.
        if "=" in head:
            idents = [w for w in head[:head.index("=")] if IDENT.fullmatch(w)]
            if idents:
                functions.append(Function(path, idents[-1], head, " ".join(body_tokens)))
                if len(idents) >= 2:
                    globals_[idents[-1]] = idents[-2]
        i = end + 1
        head = []
    for name, idents in macros.items():
        f = Function(path, name, ["#define", name], " ".join(idents))
        functions.append(f)
    return functions, records, globals_, aliases


def module_sources(controller):
    """The module's own sources below controller/: packages' src and include, the frame, the task
    roots and the main root; not tests, plants, programs or the table generators."""
    found = []
    for folder, dirs, files in os.walk(controller):
        rel = os.path.relpath(folder, controller)
        parts = [] if rel == "." else rel.split(os.sep)
        dirs[:] = sorted(d for d in dirs if d not in NOT_THE_MODULE)
        for f in sorted(files):
            if not parts or not f.endswith((".cpp", ".h", ".inc")):
                continue
            if parts == ["ctlmodule"]:
                continue  # the stand-in root of the packages' tests
            found.append(os.path.join(folder, f))
    return found


class Index:
    """Which operator reads each global, and the record types of the module."""

    def __init__(self, controller):
        self.controller = controller
        self.functions = []
        self.records = {}
        self.globals = {}
        self.aliases = {}
        for path in module_sources(controller):
            with open(path, encoding="utf-8") as f:
                functions, records, globals_, aliases = scan(os.path.relpath(path, controller), f.read())
            self.aliases.update(aliases)
            self.functions += functions
            for r in records:
                # The first definition of a name holds (the sources define each record once).
                self.records.setdefault(r.name, r)
            self.globals.update(globals_)
        self._link()

    @staticmethod
    def _owner_of(name):
        """An operator's _init, _reset and _step belong to the operator: X_init, X_reset_Lib -> X, X_Lib."""
        m = re.match(r"^(.*?)_(init|reset|step)(_.*)?$", name)
        return (m.group(1) + (m.group(3) or "")) if m else None

    def _is_unit(self, f):
        """An operator (a function over its own record outC_..., or a function operator of a
        package's interface) or a phase of the main root."""
        head = " ".join(f.head)
        if f.path.startswith(ROOT_FOLDER + os.sep):
            return bool(re.search(r"\b(Context|RootContext|outC_QTXIntegration_Toplevel)\s*&", head))
        # An operator's own record is outC_ and its name; a helper that takes the record is not one.
        owner = self._owner_of(f.name) or f.name
        if re.search(r"\boutC_(%s|%s)\b" % (re.escape(f.name), re.escape(owner)), head):
            return True
        # A function operator: of the file's interface and named as operators are (opName, or a
        # capitalised name with its package after an underscore, Name_pkPackage).
        named = re.match(r"op[A-Z]", f.name) or re.match(r"[A-Z][A-Za-z0-9]*_[A-Za-z]", f.name)
        return f.external and named is not None and "outC_" not in head

    def _link(self):
        by_name = {}
        for f in self.functions:
            by_name.setdefault(f.name, []).append(f)
        self.units = {}
        for f in self.functions:
            if self._is_unit(f):
                owner = self._owner_of(f.name)
                self.units[id(f)] = owner if owner and owner in by_name else f.name
        # The units that reach each helper without passing through another unit.
        self.reached = {}
        for f in self.functions:
            if id(f) not in self.units:
                continue
            unit = self.units[id(f)]
            seen = set()
            todo = [f]
            while todo:
                g = todo.pop()
                for name in g.idents:
                    for h in by_name.get(name, []):
                        # A helper of the same file, or one named once in the module.
                        if id(h) in self.units or id(h) in seen:
                            continue
                        if h.path != g.path and len(by_name[name]) > 1:
                            continue
                        seen.add(id(h))
                        todo.append(h)
                        self.reached.setdefault(id(h), set()).add(unit)
        self.by_name = by_name

    def readers(self, name):
        """The operators (and main-root phases) whose code names the global, with the files."""
        found = {}
        for f in self.functions:
            if name not in f.idents:
                continue
            if id(f) in self.units:
                units = {self.units[id(f)]}
            else:
                # A helper names the units that call it; an operator without a record of its
                # own (a function operator) that no unit calls names itself.
                units = self.reached.get(id(f)) or {f.name}
            for u in units:
                found.setdefault(u, set()).add(f.path)
        return found

    def unit_path(self, unit):
        for f in self.by_name.get(unit, []):
            if id(f) in self.units:
                return f.path
        return None

    def record(self, name, scope=""):
        """A record by the name a member's type has, looked up from the scope it is written in."""
        name = name.lstrip(":")
        for _ in range(8):
            if name not in self.aliases:
                break
            name = self.aliases[name]
        parts = scope.split("::") if scope else []
        while True:
            r = self.records.get("::".join(parts + [name]))
            if r or not parts:
                return r
            parts.pop()

    def field(self, record, field):
        """A field of a record: (its type as written, the record it is or None for a scalar);
        None when the record has no such field."""
        r = self.records.get(record)
        if not r or field not in r.members:
            return None
        scope = record.rsplit("::", 1)[0] if "::" in record else ""
        written = r.members[field]
        t = self.record(written, scope)
        return written, (t.name if t else None)
