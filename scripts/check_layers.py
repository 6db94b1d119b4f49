#!/usr/bin/env python3
"""Checks that the libraries of the program are layered.

usage: check_layers.py SOURCE_DIR BUILD_DIR/qel_modules.txt

Reads the declared order of layers (scripts/layers.txt) and what CMake
recorded of every module (target, folder, declared dependencies). Fails when
- a library depends on a library of its own or a higher layer (which also
  rules out cycles), or on one the order does not list;
- a source or header of a library includes a header of another library that
  is not among its declared dependencies (an upward or undeclared include);
- a declared dependency of a library is never included by it (the declared
  graph must be the real one);
- the program links a testing library;
- a source of a library defines a member of a class that another library
  declares (a member declared below and defined above is a call upward
  that the includes do not show);
- library code installs an interface (qel::Installed<...>::install or its
  Scope) anywhere but in a named installer: a function whose name says it
  installs (Effects_vInstall, App_vInstallFramework, installRepaintHook).
  Testing libraries and the data tools above the program install what
  their runs need. An install that is known and
  still to be moved is listed in scripts/layers_installs.txt.
Test, fuzz and benchmark sources are not library code and are not checked.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
NOT_LIBRARY = re.compile(r'(_test\.cpp|_test\.h|_test_support\.h|_fuzz\.cc|_bench\.cpp)$')


def read_layers(path):
    rank = {}
    with open(path) as f:
        level = 0
        for line in f:
            line = line.split('#', 1)[0].split()
            if not line:
                continue
            for target in line:
                rank[target] = level
            level += 1
    return rank


def read_records(path):
    modules, programs = {}, {}
    with open(path) as f:
        for line in f:
            parts = line.rstrip('\n').split('|')
            if parts[0] == 'module':
                _, target, folder, deps, tdeps = parts
                modules[target] = (folder, deps.split(), tdeps.split())
            elif parts[0] == 'program':
                programs[parts[1]] = parts[2].split()
    return modules, programs


def library_files(root, folder):
    path = os.path.join(root, folder)
    out = []
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.isfile(full) and name.endswith(('.h', '.cpp', '.cc', '.c')) and not NOT_LIBRARY.search(name):
            out.append(full)
    # Headers of a library's include folder (game/Lib/*/include) belong to it.
    inc = os.path.join(path, 'include')
    if os.path.isdir(inc):
        for name in sorted(os.listdir(inc)):
            if name.endswith('.h'):
                out.append(os.path.join(inc, name))
    return out


# --- the code at namespace scope ---------------------------------------------
# A light reading of C++: enough to find the definitions a file makes at
# namespace scope and the class bodies a header declares.

def strip_code(text):
    """Blanks comments, the insides of string and character literals and
    preprocessor lines, keeping every offset and line break."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in ' \t':
            i += 1
            continue
        if line_start and c == '#':
            # a directive, with its continued lines
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out[i] = ' '
                    i += 2
                    continue
                out[i] = ' '
                i += 1
            continue
        line_start = False
        if c == '\n':
            line_start = True
            i += 1
        elif text.startswith('//', i):
            while i < n and text[i] != '\n':
                out[i] = ' '
                i += 1
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            for k in range(i, end):
                if out[k] != '\n':
                    out[k] = ' '
            i = end
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            close = ')' + (m.group(1) if m else '') + '"'
            end = text.find(close, i + 2)
            end = n if end < 0 else end + len(close)
            for k in range(i + 2, end - 1):
                if out[k] != '\n':
                    out[k] = ' '
            i = end
        elif c in '"\'':
            if c == "'" and i > 0 and (text[i - 1].isalnum()):
                i += 1  # a digit separator (1'000)
                continue
            k = i + 1
            while k < n and text[k] != c and text[k] != '\n':
                if text[k] == '\\':
                    out[k] = ' '
                    k += 1
                out[k] = ' '
                k += 1
            i = k + 1
        else:
            i += 1
    return ''.join(out)


NAMESPACE_HEAD = re.compile(r'^(inline\s+)?namespace\b|^extern\s*""\s*$')
TYPE_HEAD = re.compile(r'^(template\s*<.*>\s*)?(class|struct|union|enum)\b', re.S)
QUALIFIED_END = re.compile(
    r'((?:[A-Za-z_]\w*\s*(?:<[^;{}()]*?>)?\s*::\s*)+)(~?[A-Za-z_]\w*|operator\b[^(]*)\s*$')
CLASS_BODY = re.compile(r'\b(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\s*\([^)]*\)\s*)?'
                        r'([A-Za-z_]\w*)\s*(?:final\s*)?(?::(?!:)[^;{()]*)?\{')
INSTALL = re.compile(r'\bInstalled\s*<.*?>\s*::\s*(install\s*\(|Scope\b)')
INSTALLER_NAME = re.compile(r'[Ii]nstall')


def namespace_chunks(code):
    """The declarations at namespace scope: (head, start, end), where head is
    the text before the declaration's body or its semicolon and start..end
    the whole declaration."""
    chunks = []
    depth_kinds = []  # 'ns' or 'body' per open brace
    head_start = 0
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c == '{':
            head = code[head_start:i].strip()
            if NAMESPACE_HEAD.search(head):
                depth_kinds.append('ns')
                i += 1
                head_start = i
                continue
            # a body: skip to its closing brace
            level, k = 1, i + 1
            while k < n and level:
                if code[k] == '{':
                    level += 1
                elif code[k] == '}':
                    level -= 1
                k += 1
            # a declaration that goes on after its braces (= {...};, class {...} x;)
            end = k
            if TYPE_HEAD.search(head) or head.endswith('='):
                semi = code.find(';', k)
                end = n if semi < 0 else semi + 1
            chunks.append((head, head_start, end))
            i = end
            head_start = i
        elif c == ';':
            chunks.append((code[head_start:i].strip(), head_start, i + 1))
            i += 1
            head_start = i
        elif c == '}':
            if depth_kinds:
                depth_kinds.pop()
            i += 1
            head_start = i
        else:
            i += 1
    return chunks


def declared_name(head):
    """(qualifier, name) of what a namespace-scope declaration defines, or
    None. The qualifier is empty for an unqualified name."""
    if NAMESPACE_HEAD.search(head) or TYPE_HEAD.search(head) and '(' not in head.split('{')[0]:
        return None
    cut = len(head)
    for mark in ('(', '=', '{'):
        k = head.find(mark)
        if k >= 0:
            cut = min(cut, k)
    prefix = head[:cut].rstrip()
    if prefix.endswith('operator'):  # operator() and operator=: the first mark is the operator's
        pass
    m = QUALIFIED_END.search(prefix)
    if m:
        qualifier = re.sub(r'<[^;{}()]*?>', '', m.group(1))
        return ([q.strip() for q in qualifier.split('::') if q.strip()], m.group(2).strip())
    m = re.search(r'(~?[A-Za-z_]\w*)\s*$', prefix)
    return ([], m.group(1)) if m else None


def is_header(path):
    return path.endswith('.h')


def main():
    root, records = sys.argv[1], sys.argv[2]
    rank = read_layers(os.path.join(root, 'scripts', 'layers.txt'))
    modules, programs = read_records(records)
    folder_owner = {folder: target for target, (folder, _, _) in modules.items()}
    errors = []

    def owner_of(header):
        d = os.path.dirname(header)
        while d:
            if d in folder_owner:
                return folder_owner[d]
            if os.path.basename(d) == 'include' and os.path.dirname(d) in folder_owner:
                return folder_owner[os.path.dirname(d)]
            d = os.path.dirname(d)
        return None

    for target, (folder, deps, _) in sorted(modules.items()):
        if target not in rank:
            errors.append(f'{target} ({folder}) is not in scripts/layers.txt')
            continue
        project_deps = [d for d in deps if d in modules]
        for dep in project_deps:
            if dep not in rank:
                errors.append(f'{target} depends on {dep}, which is not in scripts/layers.txt')
            elif rank[dep] >= rank[target]:
                errors.append(f'{target} depends on {dep}, which is not in a lower layer')
        used = set()
        for path in library_files(root, folder):
            with open(path, errors='replace') as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(root, header)):
                    continue  # a system or generated header
                lib = owner_of(header)
                if lib is None or lib == target:
                    continue
                used.add(lib)
                if lib not in project_deps:
                    rel = os.path.relpath(path, root)
                    errors.append(f'{rel} includes {header} of {lib}, which {target} does not declare')
        for dep in project_deps:
            if dep not in used:
                errors.append(f'{target} declares {dep} but includes none of its headers')

    # Which library declares which classes (with a body) in its headers; and
    # every class a library declares anywhere in its own files.
    code_of = {}
    header_classes = {}
    own_classes = {}
    for target, (folder, _, _) in sorted(modules.items()):
        if target not in rank:
            continue
        for path in library_files(root, folder):
            with open(path, errors='replace') as f:
                code = strip_code(f.read())
            code_of[path] = (target, code)
            names = set(CLASS_BODY.findall(code))
            own_classes.setdefault(target, set()).update(names)
            if is_header(path):
                for name in names:
                    header_classes.setdefault(name, {}).setdefault(target, os.path.relpath(path, root))

    # A member is defined in the library that declares its class.
    for path, (target, code) in sorted(code_of.items()):
        if is_header(path):
            continue
        rel = os.path.relpath(path, root)
        for head, _, _ in namespace_chunks(code):
            found = declared_name(head)
            if not found or not found[0]:
                continue
            cls = found[0][-1]
            if cls in own_classes.get(target, ()) or cls not in header_classes:
                continue
            owners = header_classes[cls]
            where = ', '.join(f'{lib} ({hdr})' for lib, hdr in sorted(owners.items()))
            errors.append(f'{rel} ({target}) defines {cls}::{found[1]}, a member of a class declared in {where}')

    # Installs happen in named installers only.
    waived = set()
    waiver_path = os.path.join(root, 'scripts', 'layers_installs.txt')
    if os.path.exists(waiver_path):
        with open(waiver_path) as f:
            for line in f:
                line = line.split('#', 1)[0].split()
                if len(line) == 2:
                    waived.add((line[0], line[1]))
    used_waivers = set()
    # The data tools above the program's top are programs of their own: like
    # tests, they install what their run needs where they need it.
    top = rank.get('qel_app')
    for path, (target, code) in sorted(code_of.items()):
        if target.endswith('_testing') or (top is not None and rank[target] > top):
            continue
        rel = os.path.relpath(path, root)
        chunks = None
        for m in INSTALL.finditer(code):
            if chunks is None:
                chunks = namespace_chunks(code)
            owner = next((c for c in chunks if c[1] <= m.start() < c[2]), None)
            found = declared_name(owner[0]) if owner else None
            if found:
                name = '::'.join(found[0] + [found[1]])
            else:
                # inside a class body: name the class
                cls = re.search(r'\b(?:class|struct|union)\s+([A-Za-z_]\w*)', owner[0]) if owner else None
                name = cls.group(1) if cls else '(namespace scope)'
            if found and INSTALLER_NAME.search(found[1]):
                continue
            if (rel, name) in waived:
                used_waivers.add((rel, name))
                continue
            line = code.count('\n', 0, m.start()) + 1
            errors.append(f'{rel}:{line} ({target}) installs an interface in {name}, which is not a named installer')

    # A listed install that has moved: its line can go (a note, not a failure,
    # so that the move and the list's edit need not land together).
    for rel, name in sorted(waived - used_waivers):
        print(f'note: scripts/layers_installs.txt lists {rel} {name}, which installs nothing now')

    # The shipping program never links test support.
    def closure(names):
        seen, todo = set(), list(names)
        while todo:
            n = todo.pop()
            if n in seen or n not in modules:
                continue
            seen.add(n)
            todo.extend(modules[n][1])
        return seen
    for program in ('qel',):
        if program in programs:
            for lib in sorted(closure(programs[program])):
                if lib.endswith('_testing'):
                    errors.append(f'the program {program} links the test library {lib}')

    if errors:
        print('Layer check failed:')
        for e in errors:
            print('  ' + e)
        return 1
    print(f'Layer check passed: {len(modules)} libraries in {len(set(rank.values()))} layers.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
