#!/usr/bin/python3
"""The engine's smoothing against the numpy reading, sample by sample.

usage: /usr/bin/python3 bench/reference/compare_speed.py build/tools/vugra3d-engine [SAMPLES_DIR] [RUNS]

Per structure of every sample file: the engine tool's elapsed_seconds of
`smooth` on one thread and on the default thread count (best of RUNS, default
5), the numpy reading's CPU time of one run, their ratios, and the report
values on which the two disagree (none expected but the output size of a cut
that the engine snaps onto the cell faces before clipping).
"""
import glob
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
COMPARED = ("input_faces", "input_periodic_vertices", "subdivisions", "accepted_steps", "stop_reason",
            "local_refinement_attempted", "local_refinement_accepted", "local_refinement_skip_reason",
            "working_periodic_vertices", "working_faces", "output_vertices", "output_faces",
            "internal_unmatched_periodic_edges", "unmatched_periodic_edges")


def engine(tool, path, structure, threads, runs):
    best, info = None, None
    for _ in range(runs):
        command = [tool] + (["--threads", str(threads)] if threads else []) + [
            "smooth", path, "--structure", str(structure), "--json"]
        result = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
        best = result["elapsed_seconds"] if best is None else min(best, result["elapsed_seconds"])
        info = result["smoothing_info"]
    return best, info


def reference(path, structure):
    environment = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    output = subprocess.run([sys.executable, os.path.join(HERE, "periodic_smoothing.py"), path, str(structure)],
                            check=True, capture_output=True, text=True, env=environment).stdout
    return json.loads(output)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    samples = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "..", "samples")
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    print(f"{'structure':<20} {'engine 1 thr':>12} {'engine all':>11} {'numpy cpu':>10} {'ratio 1':>8} {'ratio all':>9}")
    for path in sorted(glob.glob(os.path.join(samples, "*.lqx"))):
        structure = 1
        while True:
            try:
                one, info = engine(tool, path, structure, 1, runs)
            except subprocess.CalledProcessError:
                break
            every, _ = engine(tool, path, structure, 0, runs)
            ref = reference(path, structure)
            name = f"{os.path.basename(path)[:-4]}/{structure}"
            cpu = ref["cpu_seconds"]
            print(f"{name:<20} {one:12.4f} {every:11.4f} {cpu:10.3f} {cpu / one:8.1f} {cpu / every:9.1f}")
            differing = [k for k in COMPARED if info.get(k) != ref["smoothing_info"].get(k)]
            if differing:
                print("    differ: " + ", ".join(f"{k} {info.get(k)} / {ref['smoothing_info'].get(k)}" for k in differing))
            structure += 1


if __name__ == "__main__":
    main()
