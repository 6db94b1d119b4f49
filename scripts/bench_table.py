#!/usr/bin/env python3
"""Prints the table of scripts/bench.sh from the results in one folder.

bench_table.py <folder>: reads <program>.json (Google Benchmark, aggregates
of repetitions) and bench_frame.txt, and prints one Markdown table:
benchmark, figure, goal, ratio. The ratio is figure against goal, turned so
that 1.00 or less meets the goal; rows without a goal show only the figure.
"""
import json
import os
import re
import sys

folder = sys.argv[1]
_results = {}


def results(program):
    if program not in _results:
        with open(os.path.join(folder, program + '.json')) as f:
            data = json.load(f)
        cases = {}
        for b in data['benchmarks']:
            if b.get('run_type') == 'aggregate' and b.get('aggregate_name') != 'median':
                continue
            name = b.get('run_name', b['name'])
            cases[name] = b
        _results[program] = cases
    return _results[program]


_UNIT = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}


def ms(program, case, wall=False):
    """Median time of one iteration of a case, in milliseconds."""
    cases = results(program)
    b = cases.get(case)
    if b is None:  # a case with a fixed repetition count carries it in its name
        b = next((v for k, v in cases.items() if k.startswith(case + '/iterations:')), None)
    if b is None:
        raise SystemExit(f'bench_table.py: {program} has no case {case}')
    return b['real_time' if wall else 'cpu_time'] * _UNIT[b['time_unit']]


def short(t):
    """A time under a millisecond, in µs or ns."""
    return f'{t * 1000:.1f} µs' if t >= 0.01 else f'{t * 1e6:.0f} ns'


def counter(program, case, name):
    return results(program)[case][name]  # cases without a fixed repetition count


rows = []


def at_most(label, figure, shown, goal, goal_text):
    rows.append((label, shown, goal_text, f'{figure / goal:.2f}'))


def at_least(label, figure, shown, goal, goal_text):
    rows.append((label, shown, goal_text, f'{goal / figure:.2f}' if figure > 0 else 'inf'))


def report(label, shown):
    rows.append((label, shown, '—', '—'))


def times(a, b):
    return f'{a / b:.2f}x'


# Save stream: 50 MB of mixed records against the raw I/O of the same bytes.
for compact, form in ((0, 'text'), (1, 'compact')):
    c = f'/compact:{compact}'
    w, raw, safe = (ms('bench_stream', n + c, wall=True) for n in ('BM_StreamWrite', 'BM_RawWrite', 'BM_RawWriteSafe'))
    r, rawr = (ms('bench_stream', n + c, wall=True) for n in ('BM_StreamRead', 'BM_RawRead'))
    at_most(f'bench_stream: write 50 MB {form} / fwrite', w / raw,
            f'{w:.0f} ms / {raw:.0f} ms = {times(w, raw)}', 3.0, '≤ 3x')
    at_most(f'bench_stream: write 50 MB {form} / safe write', w / safe,
            f'{w:.0f} ms / {safe:.0f} ms = {times(w, safe)}', 3.0, '≤ 3x')
    at_most(f'bench_stream: read 50 MB {form} / fread', r / rawr,
            f'{r:.0f} ms / {rawr:.1f} ms = {times(r, rawr)}', 3.0, '≤ 3x')

t = ms('bench_big_file', 'BM_ExtractTenThousandIntoEmptyFolder', wall=True)
at_most('bench_big_file: extract 10,000 members into an empty folder', t, f'{t:.0f} ms', 1000.0, '< 1 s')
t = ms('bench_big_file', 'BM_ExtractTenThousandOverThemselves', wall=True)
at_most('bench_big_file: extract 10,000 members over themselves', t, f'{t:.0f} ms', 1000.0, '< 1 s')
t = ms('bench_profile', 'BM_ReadThreeMegabyteSettingsFile', wall=True)
at_most('bench_profile: read every key of a 3 MB QEL.INI', t, f'{t:.0f} ms', 1000.0, '< 1 s')

for case, what in (('BM_MotionStep/10000', 'motion step'), ('BM_MoveToSteering/10000', 'iMoveTo steering')):
    t = ms('bench_transforms', case)
    report(f'bench_transforms: 10,000 transforms, {what}', f'{t:.2f} ms ({10000 / t / 1000:.1f} M steps/s)')

cached, bare = ms('bench_render', 'BM_CachedFrame'), ms('bench_render', 'BM_BareLoop')
sent = counter('bench_render', 'BM_CachedFrame', 'states_sent')
at_most('bench_render: 10,000 meshes through list, sort and cache / bare loop', cached / bare,
        f'{cached:.2f} ms / {bare:.2f} ms = {times(cached, bare)} ({sent:.0f} states)', 1.5, '< 1.5x')

for case, what in (('BM_ReadTableSet', 'read the table set'), ('BM_WriteTableSet', 'write the table set'),
                   ('BM_LoadCombatTable', 'load the combat table'), ('BM_BuildTypePairTable', 'build the type pairs')):
    t = ms('bench_tables', case)
    report(f'bench_tables: {what}', f'{t:.2f} ms')

t = ms('bench_anim', 'BM_AnimTick1000Characters')
at_most('bench_anim: 1,000 characters, one tick', t, f'{t:.2f} ms', 2.0, '< 2 ms')

load, dec = ms('bench_models', 'BM_LoadInstances'), ms('bench_models', 'BM_DecompressMembers')
at_most('bench_models: load every sample model / decompression', load / dec,
        f'{load:.2f} ms / {dec:.2f} ms = {times(load, dec)}', 3.0, '≤ 3x')
frame, bare = ms('bench_models', 'BM_FrameThroughRenderList'), ms('bench_models', 'BM_BareDrawLoop')
at_most('bench_models: 1,000 ships through the render list / bare loop', frame / bare,
        f'{frame:.2f} ms / {bare:.2f} ms = {times(frame, bare)}', 1.5, '≤ 1.5x')

for case in sorted(results('pod_bench')):
    t = ms('pod_bench', case)
    report(f'pod_bench: {case.split("/")[-1]}', short(t))
for case in sorted(results('hum_bench'), key=lambda n: int(n.split('/')[-1])):
    t = ms('hum_bench', case)
    report(f'hum_bench: {case.split("/")[-1]} sounds, one step', short(t))

for case, what in (('BM_BoxField', 'a box field'), ('BM_TrackField', 'a field on orbital tracks')):
    t = ms('bench_asteroids', case)
    at_most(f'bench_asteroids: 2,000 asteroids of {what}', t, f'{t:.1f} ms', 1000.0, '< 1 s')

for case, what in (('BM_Tick8x250', '8 x 250 ships ticking'),
                   ('BM_Fight8x250', '8 x 250 fighting (attack command)'),
                   ('BM_Tick8x250Fighting', '8 x 250 fighting (scripted gunners)')):
    t = ms('bench_bodies', case.split('/')[0])
    goal = 300.0 if case == 'BM_Tick8x250' else 120.0
    at_least(f'bench_bodies: {what}', 1000.0 / t, f'{t:.2f} ms per tick, {1000.0 / t:.0f} ticks/s', goal,
             f'≥ {goal:.0f} ticks/s')
# The computer players' battle of the lab: eight players of the sample
# personalities with 250 ships each, the same with the network start-up's
# values (a proximity recheck every 26 ticks), and with 1,250 each (10,000 ships).
for case, what, goal in (('BM_AIBattle8x250', 'AI battle, 8 x 250 ships', 100.0),
                         ('BM_AIBattle8x250Network', 'AI battle, 8 x 250 ships, network values', 100.0),
                         ('BM_AIBattle10k', 'AI battle, 8 x 1,250 ships', 30.0)):
    t = ms('bench_bodies', case)
    at_least(f'bench_bodies: {what}', 1000.0 / t, f'{t:.1f} ms per tick, {1000.0 / t:.1f} ticks/s', goal,
             f'≥ {goal:.0f} ticks/s')
t = ms('bench_bodies', 'BM_Tick8x250NoCollisions')
at_least('bench_bodies: 8 x 250 ships ticking, no collisions', 1000.0 / t,
         f'{t:.2f} ms per tick, {1000.0 / t:.0f} ticks/s', 300.0, '≥ 300 ticks/s')
# The same ticks on the bare test world (no scenario, no sky), beside them.
t = ms('bench_bodies', 'BM_Tick8x250NoCollisionsBare')
report('bench_bodies: 8 x 250 ships ticking, no collisions, bare test world',
       f'{t:.2f} ms per tick, {1000.0 / t:.0f} ticks/s')
# The world body list's flush and two passes against the test world's old
# walk over the same 2,000 ships.
passes, walk = ms('bench_bodies', 'BM_ListPasses2000'), ms('bench_bodies', 'BM_HarnessWalk2000')
at_most('bench_bodies: list flush and passes / harness walk, 2,000 ships', passes / walk,
        f'{passes:.3f} ms / {walk:.3f} ms = {times(passes, walk)}', 1.10, '≤ 1.10x')
for case, what in (('BM_CreateDestroy10k', 'create and destroy 10,000 bodies'),
                   ('BM_CompactSave2000', 'compact save of 2,000 ships')):
    report(f'bench_bodies: {what}', f'{ms("bench_bodies", case):.1f} ms')

for case, what in (('BM_StartLoadThreeMegabyteIni', 'settings load at start, 3 MB QEL.INI'),
                   ('BM_ExitSaveThreeMegabyteIni', 'settings save at exit, 3 MB QEL.INI')):
    t = ms('bench_settings', case, wall=True)
    at_most(f'bench_settings: {what}', t, f'{t:.0f} ms', 1000.0, '< 1 s')

for case, what in (('BM_IdleBehaviourStep2000', '2,000 idle ships, behaviour step'),
                   ('BM_IdleWorldTick2000', '2,000 idle ships, world tick')):
    b = results('bench_behaviour')[case]
    t = ms('bench_behaviour', case)
    report(f'bench_behaviour: {what}', f'{short(t) if t < 1 else f"{t:.2f} ms"}, '
                                       f'{b.get("allocations/tick", 0):.0f} allocations per tick')
for case, what in (('BM_MovingCrowdBehaviourStep1000', 'moving crowd of 1,000, behaviour step'),
                   ('BM_MovingCrowdBehaviourStep1000FastAvoidance', 'moving crowd of 1,000, fast avoidance')):
    cases = results('bench_behaviour')
    b = next(v for k, v in cases.items() if k == case or k.startswith(case + '/'))
    at_most(f'bench_behaviour: {what}, mean', b['mean_ms'], f'{b["mean_ms"]:.2f} ms per tick', 2.0, '≤ 2 ms')
    at_most(f'bench_behaviour: {what}, 99th percentile', b['p99_ms'], f'{b["p99_ms"]:.2f} ms', 4.0, '≤ 4 ms')
t = ms('bench_behaviour', 'BM_FormationWorldTick100x20')
at_least('bench_behaviour: 100 formations of 20, world tick', 1000.0 / t, f'{t:.2f} ms per tick, {1000.0 / t:.0f} ticks/s',
         200.0, '≥ 200 ticks/s')

# The players' update: 8 players of 250 ships in a steady world.
b = results('bench_players')['BM_PlayersUpdate8x250']
t = ms('bench_players', 'BM_PlayersUpdate8x250')
report('bench_players: 8 players of 250 ships, update', f'{short(t)} per tick, {1000.0 / t:.0f} ticks/s, '
                                                        f'{b.get("allocations/tick", 0):.0f} allocations per tick')

# The computer players' planning: the same 8 players, each with a shipyard
# it builds at, the race's designs and a research tree; a steady tick, and a
# tick in which every player re-plans its manpower, regroups and chooses
# research.
for case, what, goal in (('BM_AIPlanning8x250', 'planning tick', 2.0),
                         ('BM_AIReplanning8x250', 're-planning tick', 8.0)):
    b = results('bench_players')[case]
    t = ms('bench_players', case)
    at_most(f'bench_players: 8 computer players of 250 ships, {what}', t,
            f'{t:.2f} ms per tick, {b.get("allocations/tick", 0):.0f} allocations per tick', goal, f'≤ {goal:.0f} ms')

# The same planning on the lab's ai-8 (eight players of 250 units in four
# teams), timed inside the planning steps and the players' update alone,
# without the units' own behaviour: a steady tick, and a tick that re-plans
# its manpower and regroups.
for case, what, goal in (('BM_AIEightPlanning', 'planning tick', 2.0),
                         ('BM_AIEightReplanning', 're-planning tick', 8.0)):
    # Timed by hand inside the brackets: the manual time is the real time.
    b = next(v for k, v in results('bench_ai_planning').items() if k == case or k.startswith(case + '/'))
    t = ms('bench_ai_planning', case, wall=True)
    at_most(f'bench_ai_planning: ai-8, {what}', t,
            f'{t:.2f} ms per tick (worst {b.get("most ms", 0):.1f} ms), '
            f'{b.get("allocations/tick", 0):.1f} allocations per tick', goal, f'≤ {goal:.0f} ms')

# The attacked-unit notices of a heavy tick: 5,000 hits over 2,000 bodies,
# the team index built anew; bodies without a second sensor (as the world
# answers today), then every ship's sensor alerting its neighbours; the plain
# walk of the team's lists beside them.
for reach in (0, 120):
    t = ms('bench_scripting', f'BM_AttackNotices5000/reach:{reach}')
    w = ms('bench_scripting', f'BM_AttackNotices5000Walk/reach:{reach}')
    at_most(f'bench_scripting: 5,000 attack notices over 2,000 bodies, sensor reach {reach}', t,
            f'{t:.3f} ms per tick (walk {w:.3f} ms)', 1.0, '≤ 1 ms')
# The same with every body taking a step in the tick, between the notices,
# moved through the move journal as the world moves them; beside it the same
# moves unjournalled (every entry compared at every notice).
t = ms('bench_scripting', 'BM_AttackNotices5000Moving/reach:120')
u = ms('bench_scripting', 'BM_AttackNotices5000MovingUnjournalled/reach:120')
at_most('bench_scripting: 5,000 attack notices over 2,000 moving bodies, sensor reach 120', t,
        f'{t:.3f} ms per tick (unjournalled {u:.3f} ms)', 1.0, '≤ 1 ms')

# A tick of 300 kept triggers (COMMAND AT, COMMAND LEAST, COUNTDOWN TIMER,
# RANDOM, OPPONENTS) over 2,000 bodies with the system triggers; beside it
# the conditions walking the lists as they stand, and the pass cache made to
# forget by an action in every trigger.
t = ms('bench_scripting', 'BM_TriggerTick300')
w = ms('bench_scripting', 'BM_TriggerTick300Walk')
forget = ms('bench_scripting', 'BM_TriggerTick300Forget')
at_most('bench_scripting: 300 kept triggers over 2,000 bodies, one tick', t,
        f'{t:.3f} ms per tick (walk {w:.3f} ms, forgetting {forget:.3f} ms)', 0.3, '≤ 0.3 ms')

# The same tick with every class of the unit, state, stage, order, group and
# player scripts and of the standing and detection conditions; beside it the
# walks looking at every body. DOCKED with a target and DETECTED, the two
# conditions that look at the whole world, measured alone over 2,000 bodies.
t = ms('bench_scripting', 'BM_TriggerTick300AllClasses')
w = ms('bench_scripting', 'BM_TriggerTick300AllClassesWalk')
at_most('bench_scripting: 300 kept triggers of every class over 2,000 bodies, one tick', t,
        f'{t:.3f} ms per tick (walk {w:.3f} ms)', 0.5, '≤ 0.5 ms')
for name, label in (('BM_DockedWithTarget2000', 'DOCKED with a target'), ('BM_Detected2000', 'DETECTED')):
    t = ms('bench_scripting', name)
    at_most(f'bench_scripting: {label} over 2,000 bodies', t, f'{t:.4f} ms', 0.2, '≤ 0.2 ms')

# Loading a trigger block of 5,000 objects in both forms.
for compact, form in ((0, 'text'), (1, 'compact')):
    t = ms('bench_scripting', f'BM_LoadTriggerObjects5000/compact:{compact}')
    at_most(f'bench_scripting: load 5,000 trigger objects, {form}', t, f'{t:.1f} ms', 100.0, '≤ 100 ms')

with open(os.path.join(folder, 'bench_frame.txt')) as f:
    text = f.read()
off = re.search(r'overlays off: ([0-9.]+) ms', text)
on = re.search(r'overlays on: +([0-9.]+) ms', text)
share = re.search(r"share of the frame: (-?[0-9.]+)%", text)
if not (off and on and share):
    raise SystemExit('bench_table.py: bench_frame printed no figures:\n' + text)
at_most('bench_frame: the overlays\' share of an empty 1024x768 frame', float(share.group(1)),
        f'{share.group(1)}% (frame {off.group(1)} ms off, {on.group(1)} ms on; processor time of the game\'s thread)',
        20.0, '< 20%')

print('| Benchmark | Figure | Goal | Ratio (≤ 1.00 meets) |')
print('|---|---|---|---|')
for r in rows:
    print('| ' + ' | '.join(r) + ' |')
