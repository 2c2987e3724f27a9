#!/usr/bin/env python3
"""plugin_layers.py — the dependency picture of plugin/ and its rules, from the
built objects (which unit uses a symbol another defines) and from the sources'
#include lines:

  host facts (host_abi.h) -> shared core -> systems -> dispatcher (atsplugin.cpp)

The core (shared_state, confload, tools, the platform layer) uses nothing of a
system or the dispatcher; a system uses the core and, of another system, only
the hold model of handle arbitration (the functions holds.h declares and the
positions in gHandles and gDriver); nothing uses the
dispatcher. The picture has no circle. Prints the picture; exits 1 naming each
use that breaks a rule.
  plugin_layers.py <plugin source folder> <nm> <object>...
"""
import os, re, subprocess, sys

HOLD_POSITIONS = {'gHandles', 'gDriver'}
CORE_UNITS = {'shared_state', 'confload', 'tools', 'platform_posix', 'platform_win32'}
DISPATCHER = 'atsplugin'
# headers of the core, which include only each other and the standard library
CORE_HEADERS = {'host_abi.h', 'beacon_table.h', 'system_list.h', 'option_table.h', 'atsplugin.h',
                'confload.h', 'tools.h', 'holds.h', 'platform.h'}


def unit_of(path):
    name = os.path.basename(path)
    return re.sub(r'\.(cpp|c)(\.o|\.obj)?$', '', name)


def symbols(nm, obj):
    """The symbols an object defines and those it uses, by name (types and
    arguments of C++ names left off)."""
    out = subprocess.run([nm, obj], capture_output=True, text=True, check=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in 'TDBRG':
            defined.add(parts[2])
        elif len(parts) == 2 and parts[0] == 'U':
            used.add(parts[1])
    return defined, used


def plain(names):
    """Mangled names to their plain names: `OperateBrake(int, bool)` is `OperateBrake`."""
    names = sorted(names)
    if not names:
        return {}
    out = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True, check=True).stdout
    return {m: re.sub(r'\(.*$', '', d) for m, d in zip(names, out.splitlines())}


def circles(graph):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1 or v in graph.get(v, ()):
                found.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    src, nm, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    faults = []
    with open(os.path.join(src, 'holds.h')) as text:
        hold_model = HOLD_POSITIONS | set(re.findall(r'^[A-Za-z_][\w:]*\s+(\w+)\(', text.read(), re.M))

    # ---- who uses whom, by symbol ----
    defs, uses = {}, {}
    for obj in objects:
        unit = unit_of(obj)
        defs[unit], uses[unit] = symbols(nm, obj)
    owner = {}
    for unit, names in defs.items():
        for n in names:
            owner.setdefault(n, unit)
    name = plain(set(owner))
    graph, why = {u: set() for u in defs}, {}
    for unit, names in uses.items():
        for n in names:
            other = owner.get(n)
            if other and other != unit:
                graph[unit].add(other)
                why.setdefault((unit, other), set()).add(name[n])
    systems = set(defs) - CORE_UNITS - {DISPATCHER}
    for (unit, other), names in sorted(why.items()):
        kind = 'core' if unit in CORE_UNITS else 'dispatcher' if unit == DISPATCHER else 'system'
        if other == DISPATCHER:
            faults.append(f'{unit} uses the dispatcher: {", ".join(sorted(names))}')
        elif kind == 'core' and other not in CORE_UNITS:
            faults.append(f'the core unit {unit} uses {other}: {", ".join(sorted(names))}')
        elif kind == 'system' and other in systems and not names <= hold_model:
            faults.append(f'the system {unit} uses the system {other} beyond the hold model: '
                          f'{", ".join(sorted(names - hold_model))}')
    for group in circles(graph):
        faults.append('a circle of units: ' + ' -> '.join(group + group[:1]))

    print('units and the units they use (by symbol):')
    for unit in sorted(graph, key=lambda u: (u != DISPATCHER, u not in systems, u)):
        print(f'  {unit:15} -> {" ".join(sorted(graph[unit])) or "-"}')

    # ---- who includes whom ----
    files = sorted(f for f in os.listdir(src) if f.endswith(('.h', '.cpp')))
    includes = {}
    for f in files:
        with open(os.path.join(src, f)) as text:
            includes[f] = set(re.findall(r'^#include "([^"]+)"', text.read(), re.M))
    system_headers = {f for f in files if f.endswith('.h') and f[:-2] in systems}
    for f, inc in sorted(includes.items()):
        stem = f.rsplit('.', 1)[0]
        if f in CORE_HEADERS or stem in CORE_UNITS:
            bad = inc - CORE_HEADERS
            if bad:
                faults.append(f'the core file {f} includes {", ".join(sorted(bad))}')
        elif stem in systems and f.endswith('.cpp'):
            bad = {h for h in inc if h in system_headers and h != stem + '.h'} | (inc & {'systems.h', 'dispatch.h'})
            if bad:
                faults.append(f'the system {f} includes {", ".join(sorted(bad))}')
    for group in circles({f: inc & set(files) for f, inc in includes.items()}):
        faults.append('a circle of includes: ' + ' -> '.join(group + group[:1]))

    for fault in faults:
        print('fault:', fault)
    if faults:
        return 1
    print(f'no circle: {len(graph)} units, {len(files)} files; the core uses no system, '
          'the systems meet only through the hold model, nothing uses the dispatcher')
    return 0


if __name__ == '__main__':
    sys.exit(main())
