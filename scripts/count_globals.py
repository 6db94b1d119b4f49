#!/usr/bin/env python3
"""Counts the mutable namespace-scope variables of the program's libraries.

usage: count_globals.py SOURCE_DIR BUILD_DIR/qel_modules.txt [--list]

A library is a module of game/ or platform/ that is not a testing library;
its files are the .cpp files of its folder except tests and benchmarks (as
qel_module compiles them). A variable counts when it is defined at namespace
scope (the global namespace, a named or an anonymous namespace; static or
not) and is not const: `constexpr`, a `const` object and a `* const` pointer
are left out, a pointer to const is counted. Declarations (`extern`),
references, class members and function-local statics are not definitions at
namespace scope and are left out.

The scan reads the source text, not the compiled program: it takes
comments, strings and preprocessor lines out, follows the braces and judges
each statement at namespace scope by its shape. --list prints each variable
found with its file and line.
"""
import os
import re
import sys


def strip_source(text):
    """The text with comments, string and character literals and
    preprocessor lines blanked (newlines kept, so lines still count)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in ' \t':
            out.append(c)
            i += 1
            continue
        if line_start and c == '#':
            # A preprocessor line, with its continuations.
            while i < n:
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out.append(' \n')
                    i += 2
                    continue
                if text[i] == '\n':
                    break
                out.append(' ')
                i += 1
            continue
        line_start = False
        if text.startswith('//', i):
            while i < n and text[i] != '\n':
                out.append(' ')
                i += 1
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(''.join('\n' if ch == '\n' else ' ' for ch in text[i:end]))
            i = end
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if m:
            close = ')' + m.group(1) + '"'
            end = text.find(close, i + m.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + ''.join('\n' for ch in text[i:end] if ch == '\n'))
            i = end
            continue
        if c in '"\'':
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == '\n':
            line_start = True
        out.append(c)
        i += 1
    return ''.join(out)


SKIP_HEADS = re.compile(
    r'^(using|typedef|template|extern|friend|static_assert|namespace|class|struct|union|enum|'
    r'public|private|protected|return|goto|case|default)\b')
TYPE_HEAD = re.compile(r'^(?:template\s*<.*>\s*)?(?:class|struct|union|enum)\b')


def split_top(text, sep):
    """Splits at `sep` outside (), [], {} and <>."""
    parts, depth, cur = [], 0, []
    for ch in text:
        if ch in '([{<':
            depth += 1
        elif ch in ')]}>' and depth > 0:
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(''.join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append(''.join(cur))
    return parts


def declarator_is_const(specifiers, declarator):
    """Whether the object a declarator names is const."""
    if '*' in declarator:
        after = declarator[declarator.rfind('*') + 1:]
        return re.search(r'\bconst\b', after) is not None
    return re.search(r'\bconst\b', specifiers + ' ' + declarator) is not None


def variables_of(statement):
    """The names of the mutable variables a namespace-scope statement
    defines (empty for anything else)."""
    s = ' '.join(statement.split())
    s = re.sub(r'^\[\[[^\]]*\]\]\s*', '', s)
    s = re.sub(r'__attribute__\s*\(\(.*?\)\)', '', s)
    if not s or SKIP_HEADS.match(s) or 'operator' in s:
        return []
    if re.search(r'\b(constexpr|constinit\s+const)\b', s):
        return []
    # The part before the first initialiser decides what the statement is.
    head = split_top(s, '=')[0]
    if '(' in head:
        # name(...) before any '=' is a function (a declaration, or a
        # definition whose body was the braces); a variable with a
        # function-pointer type names itself inside the first parentheses.
        m = re.search(r'\(\s*\*\s*(\w+)\s*\)\s*\(', head)
        if not m:
            return []
        return [] if re.search(r'\*\s*const\s+' + m.group(1), head) else [m.group(1)]
    names = []
    first = True
    specifiers = ''
    for part in split_top(s, ','):
        decl = split_top(part, '=')[0].strip()
        decl = re.sub(r'\{.*$', '', decl).strip()
        decl = re.sub(r'\[.*$', '', decl).strip()
        if first:
            m = re.match(r'^(.*?)([*&\s]*)(\w+)$', decl)
            if not m or not m.group(1).strip():
                return []
            specifiers = m.group(1)
            pointer, name = m.group(2), m.group(3)
            first = False
        else:
            m = re.match(r'^([*&\s]*(?:const\s*)?)(\w+)$', decl)
            if not m:
                return names
            pointer, name = m.group(1), m.group(2)
        if '&' in pointer:
            continue
        if declarator_is_const(specifiers, pointer + ' ' + name):
            continue
        names.append(name)
    return names


def scan(text):
    """(line, name) of each mutable namespace-scope variable of a file."""
    text = strip_source(text)
    found = []
    stack = []  # 'ns' for a namespace's braces, else 'x'
    stmt, stmt_line = [], None
    pending_close = None  # a braced statement at namespace scope just closed
    line = 1
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
        at_ns = all(k == 'ns' for k in stack)
        if c == '{':
            if at_ns:
                head = ' '.join(''.join(stmt).split())
                if re.search(r'(^|\s)namespace(\s+[\w:]+)?\s*$', head) or re.search(r'extern\s*""\s*$', head):
                    stack.append('ns')
                    stmt, stmt_line = [], None
                else:
                    stack.append('x')
                    stmt.append('{')
            else:
                stack.append('x')
        elif c == '}':
            kind = stack.pop() if stack else 'ns'
            if kind == 'ns':
                stmt, stmt_line = [], None
            elif all(k == 'ns' for k in stack):
                stmt.append('}')
                # What follows the closing brace tells a braced variable or
                # type (`;` next) from a function body (anything else).
                j = i + 1
                while j < n and text[j] in ' \t\n':
                    j += 1
                head = ' '.join(''.join(stmt).split())
                if j < n and text[j] == ';' or (j < n and text[j] == ',' and not TYPE_HEAD.match(head)):
                    pass  # the statement goes on to its ';'
                elif TYPE_HEAD.match(head) and j < n and re.match(r'\w', text[j]):
                    pass  # struct {...} name;
                else:
                    stmt, stmt_line = [], None
        elif c == ';':
            if at_ns:
                head = ''.join(stmt)
                if TYPE_HEAD.match(' '.join(head.split())):
                    # struct X {...} a, b; defines variables after the braces.
                    tail = head[head.rfind('}') + 1:] if '}' in head else ''
                    prefix = head[:head.find('{')] if '{' in head else head
                    if tail.strip():
                        const = re.search(r'\bconst\b', prefix) is not None
                        for name in variables_of('int ' + tail):
                            if not const:
                                found.append((stmt_line or line, name))
                else:
                    for name in variables_of(head):
                        found.append((stmt_line or line, name))
                stmt, stmt_line = [], None
        elif at_ns:
            if stmt_line is None and not c.isspace():
                stmt_line = line
            stmt.append(c)
        # Inside the braces of a statement: their contents stay out of it.
        i += 1
    return found


def library_files(source_dir, modules_file):
    for record in open(modules_file):
        fields = record.rstrip('\n').split('|')
        if len(fields) < 3 or fields[0] != 'module':
            continue
        name, folder = fields[1], fields[2]
        if not (folder.startswith('game/') or folder.startswith('platform/')) or 'testing' in name:
            continue
        path = os.path.join(source_dir, folder)
        for f in sorted(os.listdir(path)):
            if f.endswith('.cpp') and not f.endswith('_test.cpp') and not f.endswith('_bench.cpp'):
                yield os.path.join(folder, f)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source_dir, modules_file = argv[1], argv[2]
    listing = '--list' in argv[3:]
    total, per_folder = 0, {}
    for rel in library_files(source_dir, modules_file):
        with open(os.path.join(source_dir, rel), encoding='utf-8', errors='replace') as f:
            found = scan(f.read())
        total += len(found)
        folder = os.path.dirname(rel)
        per_folder[folder] = per_folder.get(folder, 0) + len(found)
        if listing:
            for line, name in found:
                print(f'{rel}:{line}: {name}')
    for folder in sorted(per_folder):
        if per_folder[folder]:
            print(f'{per_folder[folder]:5d}  {folder}')
    print(f'{total:5d}  mutable namespace-scope variables')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
