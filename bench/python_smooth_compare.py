#!/usr/bin/python3
"""Time of `smooth` called from Python against the engine tool on the same file.

usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_smooth_compare.py \
           build/tools/vugra3d-engine samples/large_gyroid.lqx [repeats]

Shown, each the best of the repeats (runs of the two alternate):
- wall time of the smoothing call: the engine tool's own elapsed_seconds, and
  time.perf_counter around TPS.smooth_no_pce / TPS.smooth(progress) in Python;
- CPU time, which a loaded machine disturbs far less: the Python process's CPU
  time (all threads) in the smoothing call, against the engine tool's whole
  process (reading, smoothing and output; an upper bound of its smoothing).
Both use the engine's default thread count (VGR_THREADS, else all hardware
threads).
"""
import json
import os
import subprocess
import sys
import time

import vgr_v2


def python_run(path, with_progress):
    surface = vgr_v2.Parser(path).surfaces[0]
    values = []
    wall, cpu = time.perf_counter(), time.process_time()
    if with_progress:
        surface.smooth(values.append)
    else:
        surface.smooth_no_pce()
    return time.perf_counter() - wall, time.process_time() - cpu


def tool_run(tool, path):
    process = subprocess.Popen([tool, "smooth", path, "--json"], stdout=subprocess.PIPE, text=True)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"{tool} failed on {path}")
    return json.loads(output.splitlines()[0])["elapsed_seconds"], usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tool, path = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    runs = {"tool": [], "python": [], "progress": []}
    for _ in range(repeats):
        runs["tool"].append(tool_run(tool, path))
        runs["python"].append(python_run(path, False))
        runs["progress"].append(python_run(path, True))
    best = {name: (min(r[0] for r in values), min(r[1] for r in values)) for name, values in runs.items()}
    print(f"{path} (best of {repeats})")
    print(f"  wall: engine tool {best['tool'][0]:.3f} s, Python smooth_no_pce {best['python'][0]:.3f} s, "
          f"Python smooth(progress) {best['progress'][0]:.3f} s")
    print(f"  CPU:  engine tool whole process {best['tool'][1]:.3f} s, Python smooth_no_pce {best['python'][1]:.3f} s, "
          f"Python smooth(progress) {best['progress'][1]:.3f} s")


if __name__ == "__main__":
    main()
