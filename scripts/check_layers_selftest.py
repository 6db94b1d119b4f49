#!/usr/bin/env python3
"""Self-test of the layer check (scripts/check_layers.py).

usage: check_layers_selftest.py

Builds small trees of two libraries, `lo` below `hi`, in a temporary folder:
one that keeps every rule, and one each with a fault planted on purpose. The
check must pass the first and fail every other with the message that names
the fault. Prints the check's output for each planted fault.
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_layers.py')

LO_H = '''#pragma once
class Record {
public:
    void vApply();
    static int iCount;
};
class Target {
public:
    virtual ~Target() = default;
    virtual void vApply(const Record&) {}
};
'''
LO_CPP = '''#include "lo/lo.h"
void Record::vApply() {}
int Record::iCount = 0;
'''
HI_H = '''#pragma once
#include "lo/lo.h"
void Hi_vInstall();
'''
HI_CPP = '''#include "hi/hi.h"
namespace {
class HiTarget final : public Target {};
}  // namespace
void Hi_vInstall() {
    static HiTarget target;
    qel::Installed<Target>::install(&target);
}
'''

# name: (files replaced or added, waiver text, the message the check must give)
CASES = {
    'clean': ({}, '', None),
    'member declared below, defined above': (
        {'lo/lo.cpp': '#include "lo/lo.h"\nint Record::iCount = 0;\n',
         'hi/hi.cpp': HI_CPP + 'void Record::vApply() {}\n'},
        '', 'hi/hi.cpp (hi) defines Record::vApply, a member of a class declared in lo (lo/lo.h)'),
    'static member defined above': (
        {'lo/lo.cpp': '#include "lo/lo.h"\nvoid Record::vApply() {}\n',
         'hi/hi.cpp': HI_CPP + 'int Record::iCount = 2;\n'},
        '', 'hi/hi.cpp (hi) defines Record::iCount, a member of a class declared in lo (lo/lo.h)'),
    'install in a plain function': (
        {'hi/hi.cpp': HI_CPP + 'void Hi_vStart() {\n    static HiTarget t;\n    qel::Installed<Target>::install(&t);\n}\n'},
        '', 'hi/hi.cpp:11 (hi) installs an interface in Hi_vStart, which is not a named installer'),
    'install in a constructor': (
        {'hi/hi.h': HI_H + 'struct Holder : Target {\n    Holder() { qel::Installed<Target>::install(this); }\n};\n'},
        '', 'hi/hi.h:5 (hi) installs an interface in Holder, which is not a named installer'),
    'install through a scope': (
        {'hi/hi.cpp': HI_CPP + 'void Hi_vRun() {\n    HiTarget t;\n    qel::Installed<Target>::Scope scope(&t);\n}\n'},
        '', 'hi/hi.cpp:11 (hi) installs an interface in Hi_vRun, which is not a named installer'),
    'listed install': (
        {'hi/hi.cpp': HI_CPP + 'void Hi_vStart() {\n    static HiTarget t;\n    qel::Installed<Target>::install(&t);\n}\n'},
        'hi/hi.cpp Hi_vStart\n', None),
    'upward include': (
        {'lo/lo.cpp': LO_CPP + '#include "hi/hi.h"\n'},
        '', 'lo/lo.cpp includes hi/hi.h of hi, which lo does not declare'),
}


def build(root, files, waiver):
    tree = {'lo/lo.h': LO_H, 'lo/lo.cpp': LO_CPP, 'hi/hi.h': HI_H, 'hi/hi.cpp': HI_CPP,
            'scripts/layers.txt': 'lo\nhi\n', 'scripts/layers_installs.txt': waiver}
    tree.update(files)
    for rel, text in tree.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)
    records = os.path.join(root, 'modules.txt')
    with open(records, 'w') as f:
        f.write('module|lo|lo||\nmodule|hi|hi|lo|\nprogram|qel|hi\n')
    return records


def main():
    failures = []
    for name, (files, waiver, expected) in CASES.items():
        with tempfile.TemporaryDirectory() as root:
            records = build(root, files, waiver)
            run = subprocess.run([sys.executable, CHECK, root, records], capture_output=True, text=True)
        out = run.stdout + run.stderr
        if expected is None:
            ok = run.returncode == 0
        else:
            ok = run.returncode != 0 and expected in out
            print(f'--- planted: {name}\n{out}', end='')
        if not ok:
            failures.append(f'{name}: exit {run.returncode}, expected '
                            f'{"a pass" if expected is None else repr(expected)}; output:\n{out}')
    if failures:
        print('Layer check self-test failed:')
        for f in failures:
            print('  ' + f)
        return 1
    print(f'Layer check self-test passed: {len(CASES)} trees.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
