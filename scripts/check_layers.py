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
- the program links a testing library.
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
