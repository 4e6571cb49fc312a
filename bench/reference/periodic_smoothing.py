"""An independent numpy reading of the engine's smoothing, for speed comparison.

Written from the documented algorithms of the LQX reader, the periodic mesh,
the smoothing, the curvature field transfer and the cut to the centred cell,
vectorised the way a numpy program would be (whole-array operations, Python
loops only where a step is inherently sequential and small). It is not the
engine: it shares no code with it and is used only to time the same work on
the same files and to see that both readings agree on the report.

    /usr/bin/python3 bench/reference/periodic_smoothing.py FILE [STRUCTURE]

prints one JSON object: the wall and CPU time of the smoothing
(elapsed_seconds, cpu_seconds) and the main report values. Run it with
OPENBLAS_NUM_THREADS=1: the small matrix products gain nothing from threads.
"""
import json
import math
import sys
import time

import numpy as np

EPS = np.finfo(float).eps
FRACTIONAL_DECIMALS = 7
TARGET_WORKING_FACES = 3000
SAFETY_STEP_LIMIT = 1000
LOCAL_ERROR_FRACTION = 0.8
LOCAL_REGION_FRACTIONS = (0.8, 1.0)
MAX_WORKING_FACES = 400000
RELAXATION_STEPS = (1.0, 0.5, 0.25, 0.125)
MIN_RELATIVE_CURVATURE_IMPROVEMENT = 0.005
MAX_FACETING_MEAN_INCREASE_PER_STEP = 0.01
MAX_FACETING_MEAN_INCREASE_PER_LEVEL = 0.02
MIN_FACETING_RMS_REDUCTION = 0.005
MIN_FACETING_NORMAL_JUMP_REDUCTION = 0.005
OUTPUT_FRACTIONAL_DECIMALS = 5
CLIP_TOLERANCE = 64 * EPS
MERGE_TOLERANCE = 1.5e-5


# ---------------------------------------------------------------- reading

def cell_matrix(lengths, angles):
    a, b, c = lengths
    al, be, ga = np.radians(angles)
    v2 = 1 + 2 * math.cos(al) * math.cos(be) * math.cos(ga) - math.cos(al) ** 2 - math.cos(be) ** 2 - math.cos(ga) ** 2
    v2 = max(v2, 0.0)
    return np.array([
        [a, 0.0, 0.0],
        [b * math.cos(ga), b * math.sin(ga), 0.0],
        [c * math.cos(be), c * (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga),
         c * math.sqrt(v2) / math.sin(ga)],
    ])


def read_lqx(path):
    """The surfaces of a well-formed file: (name, lengths, angles, rings)."""
    with open(path, encoding="utf-8-sig") as f:
        lines = [line.strip() for line in f.read().splitlines()]
    surfaces = []
    cursor = 0
    while cursor < len(lines):
        line = lines[cursor]
        cursor += 1
        if not line or line.startswith("#"):
            continue
        if "3D surface" in line:
            surfaces.append({"name": line.split(":")[0], "lengths": None, "angles": None, "rings": []})
            continue
        record = surfaces[-1]
        if record["lengths"] is None:
            record["lengths"] = [float(t) for t in line.split()]
            continue
        if record["angles"] is None:
            record["angles"] = [float(t) for t in line.split()]
            continue
        count = int(line.split()[1])
        points = []
        while len(points) < count:
            vertex = lines[cursor]
            cursor += 1
            if vertex and not vertex.startswith("#"):
                points.append([float(t) for t in vertex.split()])
        record["rings"].append(np.array(points, dtype=float))
    return surfaces


def triangulate_rings(rings):
    """Fractional vertices, unoriented fan triangles and their regions."""
    sizes = np.array([len(r) for r in rings])
    points = np.concatenate(rings) + 0.0  # -0 becomes +0
    ring_of_point = np.repeat(np.arange(len(rings)), sizes)
    _, first, inverse = np.unique(points, axis=0, return_index=True, return_inverse=True)
    inverse = inverse.reshape(-1)
    # Numbering: first-seen points of ring 1, its centre, ring 2, ...
    order = np.argsort(first, kind="stable")
    rank = np.empty(len(first), dtype=np.int64)
    rank[order] = np.arange(len(first))
    unique_index = rank + ring_of_point[first]
    point_vertex = unique_index[inverse]
    new_per_ring = np.bincount(ring_of_point[first], minlength=len(rings))
    centre_index = np.cumsum(new_per_ring) + np.arange(len(rings))
    centres = np.add.reduceat(points, np.concatenate(([0], np.cumsum(sizes)[:-1])), axis=0) / sizes[:, None]
    vertices = np.empty((len(first) + len(rings), 3))
    vertices[unique_index] = points[first]
    vertices[centre_index] = centres
    starts = np.concatenate(([0], np.cumsum(sizes)[:-1]))
    slot = np.arange(len(points))
    next_slot = slot + 1
    last = starts + sizes - 1
    next_slot[last] = starts
    a, b = point_vertex, point_vertex[next_slot]
    centre = centre_index[ring_of_point]
    periodic_facets = np.stack([a, centre, b], axis=1)
    return vertices, periodic_facets, ring_of_point


# ---------------------------------------------------------------- periodic mesh

class Periodic:
    def __init__(self, masters, faces, shifts, cell, regions=None):
        self.masters = masters
        self.faces = faces
        self.shifts = shifts  # F x 3 x 3
        self.cell = cell
        self.inverse = np.linalg.inv(cell)
        self.regions = regions

    def copy(self):
        return Periodic(self.masters.copy(), self.faces.copy(), self.shifts.copy(), self.cell,
                        None if self.regions is None else self.regions.copy())


def canonical_fractional(fractional):
    w = np.mod(np.round(fractional, FRACTIONAL_DECIMALS + 2), 1.0)
    w = np.round(w, FRACTIONAL_DECIMALS + 2)
    w[(w <= 1e-7) | (1.0 - w <= 1e-7 + 1e-5)] = 0.0
    keys = np.round(w, FRACTIONAL_DECIMALS) + 0.0
    masters, index = np.unique(keys, axis=0, return_inverse=True)
    index = index.reshape(-1)
    shifts = np.rint(fractional - masters[index]).astype(np.int64)
    return masters, index, shifts


def periodic_from_points(fractional, point_faces, cell, regions=None):
    masters, index, shifts = canonical_fractional(fractional)
    return Periodic(masters, index[point_faces], shifts[point_faces], cell, regions)


def from_mesh(vertices, faces, cell):
    return periodic_from_points(vertices @ np.linalg.inv(cell), faces, cell)


def edge_descriptors(faces, shifts):
    k0 = np.array([0, 1, 2])
    k1 = np.array([1, 2, 0])
    first = faces[:, k0].reshape(-1)
    second = faces[:, k1].reshape(-1)
    delta = (shifts[:, k1, :] - shifts[:, k0, :]).reshape(-1, 3)
    forward = first < second
    same = first == second
    if same.any():
        nonzero = delta[same] != 0
        has = nonzero.any(axis=1)
        lead = delta[same][np.arange(nonzero.shape[0]), np.argmax(nonzero, axis=1)]
        forward[same] = ~has | (lead < 0)
    sign = np.where(forward, 1, -1)[:, None]
    return np.concatenate([np.minimum(first, second)[:, None], np.maximum(first, second)[:, None], sign * delta],
                          axis=1)


def topology(mesh):
    d = edge_descriptors(mesh.faces, mesh.shifts)
    order = np.lexsort((np.arange(len(d)), d[:, 4], d[:, 3], d[:, 2], d[:, 1], d[:, 0]))
    sd = d[order]
    new = np.ones(len(sd), dtype=bool)
    new[1:] = (sd[1:] != sd[:-1]).any(axis=1)
    edge_of_sorted = np.cumsum(new) - 1
    starts = np.flatnonzero(new)
    ids = np.empty(len(d), dtype=np.int64)
    ids[order] = edge_of_sorted
    counts = np.diff(np.append(starts, len(sd)))
    manifold = np.flatnonzero(counts == 2)
    adjacency = np.stack([order[starts[manifold]] // 3, order[starts[manifold] + 1] // 3], axis=1)
    return {
        "descriptors": sd[starts],
        "face_edge_ids": ids.reshape(-1, 3),
        "counts": counts,
        "first": order[starts],
        "manifold": manifold,
        "adjacency": adjacency,
    }


def refine(mesh, marked=None):
    topo = topology(mesh)
    E = len(topo["descriptors"])
    split = np.zeros(E, dtype=bool)
    if marked is None:
        split[:] = True
        marked_count = len(mesh.faces)
    else:
        if len(marked) == 0:
            return 0, 0
        split[topo["face_edge_ids"][marked].reshape(-1)] = True
        marked_count = len(marked)
    split_ids = np.flatnonzero(split)
    new_master = np.full(E, -1, dtype=np.int64)
    new_master[split_ids] = len(mesh.masters) + np.arange(len(split_ids))
    desc = topo["descriptors"][split_ids]
    mids = 0.5 * (mesh.masters[desc[:, 0]] + mesh.masters[desc[:, 1]] + desc[:, 2:])
    masters = np.concatenate([mesh.masters, mids])
    F = len(mesh.faces)
    fe = topo["face_edge_ids"]
    # Corner 0..2: a, b, c; 3..5: midpoints of ab, bc, ca.
    cm = np.empty((F, 6), dtype=np.int64)
    cs = np.empty((F, 6, 3), dtype=np.int64)
    cm[:, :3] = mesh.faces
    cs[:, :3] = mesh.shifts
    frac = mesh.masters[mesh.faces] + mesh.shifts
    mask = np.zeros(F, dtype=np.int64)
    for s, (k0, k1) in enumerate(((0, 1), (1, 2), (2, 0))):
        target = new_master[fe[:, s]]
        has = target >= 0
        mask |= has.astype(np.int64) << s
        t = np.where(has, target, 0)
        cm[:, 3 + s] = t
        cs[:, 3 + s] = np.rint(0.5 * (frac[:, k0] + frac[:, k1]) - masters[t]).astype(np.int64)
    pos = (masters[cm] + cs) @ mesh.cell

    def dist(x, y):
        return np.linalg.norm(pos[:, x] - pos[:, y], axis=1)

    A, B, C, M0, M1, M2 = range(6)
    children = np.full((F, 4, 3), -1, dtype=np.int64)
    count = np.zeros(F, dtype=np.int64)

    def put(sel, triples):
        children[sel, :len(triples)] = np.array(triples)
        count[sel] = len(triples)

    put(mask == 0, [(A, B, C)])
    put(mask == 1, [(A, M0, C), (M0, B, C)])
    put(mask == 2, [(A, B, M1), (A, M1, C)])
    put(mask == 4, [(A, B, M2), (B, C, M2)])
    first_option = dist(A, M1) <= dist(M0, C)
    put((mask == 3) & first_option, [(M0, B, M1), (A, M0, M1), (A, M1, C)])
    put((mask == 3) & ~first_option, [(M0, B, M1), (A, M0, C), (M0, M1, C)])
    first_option = dist(M0, C) <= dist(B, M2)
    put((mask == 5) & first_option, [(M2, A, M0), (M0, B, C), (M0, C, M2)])
    put((mask == 5) & ~first_option, [(M2, A, M0), (M0, B, M2), (B, C, M2)])
    first_option = dist(A, M1) <= dist(B, M2)
    put((mask == 6) & first_option, [(M1, C, M2), (A, B, M1), (A, M1, M2)])
    put((mask == 6) & ~first_option, [(M1, C, M2), (A, B, M2), (B, M1, M2)])
    put(mask == 7, [(A, M0, M2), (M0, B, M1), (M2, M1, C), (M0, M1, M2)])
    valid = children[:, :, 0] >= 0
    parent = np.repeat(np.arange(F), count)
    local = children[valid]  # rows in parent order, children in order
    mesh.faces = np.take_along_axis(cm[parent], local, axis=1)
    mesh.shifts = np.take_along_axis(cs[parent], local[:, :, None], axis=1)
    mesh.masters = masters
    if mesh.regions is not None:
        mesh.regions = mesh.regions[parent]
    return marked_count, len(split_ids)


# ---------------------------------------------------------------- measure

def measure(mesh, topo, positions):
    F = len(mesh.faces)
    M = len(positions)
    p = (positions[mesh.faces] + mesh.shifts) @ mesh.cell  # F x 3 x 3
    e1 = p[:, 1] - p[:, 0]
    e2 = p[:, 2] - p[:, 0]
    n = np.cross(e1, e2)
    a2 = np.sqrt(np.einsum("ij,ij->i", n, n))
    area = a2 / 2
    divisor = np.where(a2 > EPS, a2, np.inf)
    lap = np.zeros((M, 3))
    wsum = np.zeros(M)
    flat_faces = []
    flat_vec = []
    for k, (a, b) in enumerate(((1, 2), (2, 0), (0, 1))):
        u = p[:, a] - p[:, k]
        v = p[:, b] - p[:, k]
        w = np.einsum("ij,ij->i", u, v) / divisor
        edge = w[:, None] * (p[:, b] - p[:, a])
        ma, mb = mesh.faces[:, a], mesh.faces[:, b]
        flat_faces += [ma, mb]
        flat_vec += [edge, -edge]
        wsum += np.bincount(ma, np.abs(w), M) + np.bincount(mb, np.abs(w), M)
    idx = np.concatenate(flat_faces)
    vec = np.concatenate(flat_vec)
    for c in range(3):
        lap[:, c] = np.bincount(idx, vec[:, c], M)
    varea = np.bincount(mesh.faces.reshape(-1), np.repeat(a2 / 6, 3), M)
    valid = varea > EPS
    curv = np.zeros(M)
    curv[valid] = np.linalg.norm(lap[valid], axis=1) / (4 * varea[valid])
    S = varea[valid].sum()
    if S > EPS:
        mean = (varea[valid] * curv[valid]).sum() / S
        rms = math.sqrt((varea[valid] * curv[valid] ** 2).sum() / S)
    else:
        mean = rms = 0.0
    unit = np.where((a2 > EPS)[:, None], n / np.where(a2 > EPS, a2, 1.0)[:, None], 0.0)
    adj = topo["adjacency"]
    jump_rms = 0.0
    normal_error = np.zeros(F)
    if len(adj):
        dots = np.clip(np.einsum("ij,ij->i", unit[adj[:, 0]], unit[adj[:, 1]]), -1, 1)
        jump = 1 - np.abs(dots)
        occ = topo["first"][topo["manifold"]]
        f, s = occ // 3, occ % 3
        q0 = p[f, s]
        q1 = p[f, (s + 1) % 3]
        length = np.linalg.norm(q1 - q0, axis=1)
        L = length.sum()
        if L > EPS:
            jump_rms = math.sqrt(2 * (length * jump).sum() / L)
        jsum = np.bincount(adj.reshape(-1), np.repeat(jump, 2), F)
        jcount = np.bincount(adj.reshape(-1), None, F)
        normal_error = area * np.where(jcount > 0, jsum / np.maximum(jcount, 1), 0.0)
    curvature_error = area * (curv[mesh.faces] ** 2).mean(axis=1)
    score = np.zeros(F)
    total = curvature_error.sum()
    if total > EPS:
        score += curvature_error / total
    total = normal_error.sum()
    if total > EPS:
        score += normal_error / total
    return {"laplacian": lap, "weight_sum": wsum, "vertex_area": varea, "vertex_curvature": curv,
            "mean": mean, "rms": rms, "jump": jump_rms, "face_score": score}


def select_error_faces(score, fraction):
    s = np.where(np.isfinite(score), score, 0.0)
    total = s.sum()
    if total <= EPS:
        return np.zeros(0, dtype=np.int64)
    descending = -np.sort(-s)
    running = np.cumsum(descending)
    reached = np.flatnonzero(running >= fraction * total)
    cut = reached[0] if len(reached) else len(s) - 1
    cutoff = descending[cut]
    return np.flatnonzero(s >= cutoff - 64 * EPS * max(1.0, abs(cutoff)))


def smoothing_weights(marked, mesh):
    M = len(mesh.masters)
    ring = np.full(M, 3, dtype=np.int8)
    ring[mesh.faces[marked].reshape(-1)] = 0
    for level in (1, 2):
        touching = (ring[mesh.faces] < level).any(axis=1)
        around = np.zeros(M, dtype=bool)
        around[mesh.faces[touching].reshape(-1)] = True
        ring[around & (ring == 3)] = level
    return np.array([1.0, 0.5, 0.25, 0.0])[ring]


def relative(a, b):
    return (a - b) / max(abs(a), EPS)


def optimize_level(mesh, steps_before, allow_relief, counters):
    topo = topology(mesh)
    current = measure(mesh, topo, mesh.masters)
    initial_mean, initial_rms, initial_jump = current["mean"], current["rms"], current["jump"]
    rms_limit = initial_rms + 64 * EPS * max(1.0, abs(initial_rms))
    accepted = mean_steps = relief_steps = evaluations = marked_at_stop = 0
    rejected = None
    r = k = 0
    stop = ""
    while accepted < SAFETY_STEP_LIMIT:
        taken = False
        some_movable = False
        for ri in range(r, len(LOCAL_REGION_FRACTIONS)):
            marked = select_error_faces(current["face_score"], LOCAL_REGION_FRACTIONS[ri])
            marked_at_stop = len(marked)
            if len(marked) == 0:
                continue
            weights = smoothing_weights(marked, mesh)
            movable = np.flatnonzero((weights > 0) & (current["weight_sum"] > EPS))
            if len(movable) == 0:
                continue
            some_movable = True
            step = (current["laplacian"][movable] / current["weight_sum"][movable, None]) @ mesh.inverse
            for ki in range(k, len(RELAXATION_STEPS)):
                positions = mesh.masters.copy()
                positions[movable] += RELAXATION_STEPS[ki] * weights[movable, None] * step
                candidate = measure(mesh, topo, positions)
                evaluations += 1
                cur, cand = current["mean"], candidate["mean"]
                improved = cand < cur - 64 * EPS * max(1.0, abs(cur))
                if improved and candidate["rms"] <= rms_limit:
                    if relative(cur, cand) <= MIN_RELATIVE_CURVATURE_IMPROVEMENT:
                        rejected = cand
                        stop = "curvature_converged"
                        break
                    take, reduces = True, True
                elif allow_relief and mean_steps == 0:
                    take = (-relative(cur, cand) <= MAX_FACETING_MEAN_INCREASE_PER_STEP
                            and -relative(initial_mean, cand) <= MAX_FACETING_MEAN_INCREASE_PER_LEVEL
                            and relative(current["rms"], candidate["rms"]) >= MIN_FACETING_RMS_REDUCTION
                            and relative(current["jump"], candidate["jump"]) >= MIN_FACETING_NORMAL_JUMP_REDUCTION)
                    reduces = False
                else:
                    take = False
                if not take:
                    rejected = cand
                    continue
                mesh.masters = positions
                current = candidate
                accepted += 1
                mean_steps += reduces
                relief_steps += not reduces
                r, k = ri, ki
                taken = True
                break
            if stop or taken:
                break
        if stop:
            break
        if not taken:
            stop = ("faceting_relief_converged" if relief_steps else
                    "local_curvature_not_improved" if some_movable else "no_movable_vertices")
            break
    if not stop:
        stop = "safety_limit"
    counters["evaluations"] += evaluations
    return {"faces": len(mesh.faces), "periodic_vertices": len(mesh.masters), "accepted_steps": accepted,
            "mean_reduction_steps": mean_steps, "faceting_relief_steps": relief_steps,
            "candidate_evaluations": evaluations, "initial_absolute_mean_curvature": initial_mean,
            "final_absolute_mean_curvature": current["mean"], "initial_rms_curvature": initial_rms,
            "final_rms_curvature": current["rms"], "initial_normal_jump_rms": initial_jump,
            "final_normal_jump_rms": current["jump"], "rejected_absolute_mean_curvature": rejected,
            "marked_faces_at_stop": marked_at_stop, "stop_reason": stop}, current, topo


# ---------------------------------------------------------------- cut to the centred cell

def clip_axis(vertices, faces, axis, bound, keep_greater):
    if len(faces) == 0:
        return vertices, faces
    x = vertices[:, axis]
    inside = x >= bound - CLIP_TOLERANCE if keep_greater else x <= bound + CLIP_TOLERANCE
    on_bound = np.abs(x - bound) <= CLIP_TOLERANCE
    fin = inside[faces]
    count = fin.sum(axis=1)
    whole = faces[count == 3]
    cut = faces[(count > 0) & (count < 3)]
    cin = inside[cut]
    n = len(cut)
    # Crossing points: a corner within tolerance of the plane, else one new
    # vertex per unordered edge.
    seq = np.full((n, 6), -1, dtype=np.int64)
    pairs = []
    for step, (pk, ck) in enumerate(((2, 0), (0, 1), (1, 2))):
        prev, cur = cut[:, pk], cut[:, ck]
        differ = cin[:, pk] != cin[:, ck]
        pairs.append((prev, cur, differ))
    lo = np.concatenate([np.minimum(p, c)[d] for p, c, d in pairs])
    hi = np.concatenate([np.maximum(p, c)[d] for p, c, d in pairs])
    first_i = np.concatenate([p[d] for p, c, d in pairs])
    first_j = np.concatenate([c[d] for p, c, d in pairs])
    keys = lo * (len(vertices) + 1) + hi
    ukeys, ufirst, uinv = np.unique(keys, return_index=True, return_inverse=True)
    ei, ej = first_i[ufirst], first_j[ufirst]
    s = (bound - x[ei]) / (x[ej] - x[ei])
    new_points = vertices[ei] + s[:, None] * (vertices[ej] - vertices[ei])
    new_points[:, axis] = bound
    crossing = np.where(on_bound[ei], ei, np.where(on_bound[ej], ej, len(vertices) + np.arange(len(ukeys))))
    # Only the new points actually used are appended.
    used = crossing >= len(vertices)
    renumber = np.cumsum(used) - 1 + len(vertices)
    crossing = np.where(used, renumber, crossing)
    cross_of = crossing[uinv]
    offset = 0
    for step, (prev, cur, differ) in enumerate(pairs):
        m = int(differ.sum())
        col = np.full(n, -1, dtype=np.int64)
        col[differ] = cross_of[offset:offset + m]
        offset += m
        seq[:, 2 * step] = col
        seq[:, 2 * step + 1] = np.where(cin[:, step], cur, -1)
    # Compact each row, drop consecutive repeats and a closing repeat, fan.
    seq = np.take_along_axis(seq, np.argsort(seq < 0, axis=1, kind="stable"), axis=1)
    repeat = np.zeros_like(seq, dtype=bool)
    repeat[:, 1:] = (seq[:, 1:] == seq[:, :-1]) & (seq[:, 1:] >= 0)
    seq = np.where(repeat, -1, seq)
    seq = np.take_along_axis(seq, np.argsort(seq < 0, axis=1, kind="stable"), axis=1)
    length = (seq >= 0).sum(axis=1)
    rows = np.arange(n)
    closing = (length > 1) & (seq[rows, 0] == seq[rows, np.maximum(length - 1, 0)])
    length = length - closing
    fans = []
    for t in range(1, seq.shape[1] - 1):
        has = length >= t + 2
        fans.append(np.where(has[:, None], np.stack([seq[:, 0], seq[:, t], seq[:, t + 1]], axis=1), -1))
    pieces = np.stack(fans, axis=1).reshape(-1, 3)
    pieces = pieces[pieces[:, 0] >= 0]
    vertices = np.concatenate([vertices, new_points[used]])
    return vertices, np.concatenate([whole, pieces])


def clean_fractional(vertices, faces, cell):
    if len(faces) == 0:
        return np.zeros((0, 3)), np.zeros((0, 3), dtype=np.int64)
    v = np.round(vertices, OUTPUT_FRACTIONAL_DECIMALS)
    boundary = np.abs(np.abs(v) - 0.5) <= MERGE_TOLERANCE
    v = np.where(boundary, np.copysign(0.5, v), v)
    canon = np.where(boundary, 0.5, v)
    bidx = np.flatnonzero(boundary.any(axis=1))
    if len(bidx):
        # Seam matching: exact equal canonical points share the first as
        # representative; near ones are matched through the bins in order.
        cp = canon[bidx]
        ucp, ufirst, uinv = np.unique(cp, axis=0, return_index=True, return_inverse=True)
        uinv = uinv.reshape(-1)
        order = np.argsort(ufirst, kind="stable")
        bins = {}
        rep_of_unique = np.empty(len(ucp), dtype=np.int64)
        cells = np.floor(ucp / MERGE_TOLERANCE).astype(np.int64)
        offsets = [(i, j, k) for i in (-1, 0, 1) for j in (-1, 0, 1) for k in (-1, 0, 1)]
        for u in order:
            c = cells[u]
            found = -1
            for o in offsets:
                for cand in bins.get((c[0] + o[0], c[1] + o[1], c[2] + o[2]), ()):
                    if (np.abs(ucp[cand] - ucp[u]) <= MERGE_TOLERANCE).all():
                        found = cand
                        break
                if found >= 0:
                    break
            if found < 0:
                bins.setdefault((c[0], c[1], c[2]), []).append(u)
                found = u
            rep_of_unique[u] = found
        rep = ucp[rep_of_unique[uinv]]
        vb = v[bidx]
        v[bidx] = np.where(boundary[bidx], vb, rep)
    uv, inv = np.unique(v + 0.0, axis=0, return_inverse=True)
    f = inv.reshape(-1)[faces]
    f = f[(f[:, 0] != f[:, 1]) & (f[:, 1] != f[:, 2]) & (f[:, 0] != f[:, 2])]
    if len(f) == 0:
        return np.zeros((0, 3)), np.zeros((0, 3), dtype=np.int64)
    p = uv[f] @ cell
    a2 = np.linalg.norm(np.cross(p[:, 1] - p[:, 0], p[:, 2] - p[:, 0]), axis=1)
    scale = max(1.0, np.linalg.svd(cell, compute_uv=False)[0])
    f = f[a2 > 256 * EPS * scale ** 2]
    _, keep = np.unique(np.sort(f, axis=1), axis=0, return_index=True)
    f = f[np.sort(keep)]
    used, f = np.unique(f, return_inverse=True)
    return uv[used], f.reshape(-1, 3)


def deduplicate_images(vertices, faces):
    if len(faces) == 0:
        return vertices, faces
    masters, index, shifts = canonical_fractional(vertices)
    m = index[faces]
    s = shifts[faces]
    key = np.concatenate([m[:, :, None], s], axis=2)  # F x 3 x 4
    # Sort the three corners per face by (master, shift) with a stable
    # lexicographic sort over the packed rows.
    flat = key.reshape(-1, 4)
    ranks = np.lexsort((flat[:, 3], flat[:, 2], flat[:, 1], flat[:, 0], np.repeat(np.arange(len(faces)), 3)))
    ordered = flat[ranks].reshape(-1, 3, 4)
    ordered[:, :, 1:] -= ordered[:, :1, 1:]
    _, keep = np.unique(ordered.reshape(len(faces), 12), axis=0, return_index=True)
    f = faces[np.sort(keep)]
    used, f = np.unique(f, return_inverse=True)
    return vertices[used], f.reshape(-1, 3)


def orient_faces(faces):
    """Consistent winding by a breadth-first sweep from the first face of each piece."""
    F = len(faces)
    if F == 0:
        return faces
    a = faces[:, [0, 1, 2]].reshape(-1)
    b = faces[:, [1, 2, 0]].reshape(-1)
    lo, hi = np.minimum(a, b), np.maximum(a, b)
    forward = a < b
    key = lo * (faces.max() + 1) + hi
    order = np.argsort(key, kind="stable")
    sk = key[order]
    new = np.ones(len(sk), dtype=bool)
    new[1:] = sk[1:] != sk[:-1]
    starts = np.flatnonzero(new)
    counts = np.diff(np.append(starts, len(sk)))
    two = starts[counts == 2]
    s0, s1 = order[two], order[two + 1]
    f0, f1 = s0 // 3, s1 // 3
    differ = (forward[s0] == forward[s1]).astype(np.int8)
    src = np.concatenate([f0, f1])
    dst = np.concatenate([f1, f0])
    flag = np.concatenate([differ, differ])
    o = np.argsort(src, kind="stable")
    src, dst, flag = src[o], dst[o], flag[o]
    row_start = np.searchsorted(src, np.arange(F + 1))
    flip = np.zeros(F, dtype=np.int8)
    visited = np.zeros(F, dtype=bool)
    for root in range(F):
        if visited[root]:
            continue
        visited[root] = True
        frontier = np.array([root])
        while len(frontier):
            lo_, hi_ = row_start[frontier], row_start[frontier + 1]
            lens = hi_ - lo_
            idx = np.repeat(lo_ - np.cumsum(lens) + lens, lens) + np.arange(lens.sum())
            from_face = np.repeat(frontier, lens)
            nb = dst[idx]
            fresh = ~visited[nb]
            nb, from_face, fl = nb[fresh], from_face[fresh], flag[idx][fresh]
            nb, first = np.unique(nb, return_index=True)
            flip[nb] = flip[from_face[first]] ^ fl[first]
            visited[nb] = True
            frontier = nb
    out = faces.copy()
    flipped = flip.astype(bool)
    out[flipped, 1], out[flipped, 2] = faces[flipped, 2], faces[flipped, 1]
    return out


def to_cell_mesh(mesh):
    frac = mesh.masters[mesh.faces] + mesh.shifts  # F x 3 x 3
    lo = np.ceil(-0.5 - frac.max(axis=1) - CLIP_TOLERANCE).astype(np.int64)
    hi = np.floor(0.5 - frac.min(axis=1) + CLIP_TOLERANCE).astype(np.int64)
    n = np.maximum(hi - lo + 1, 0)
    total = n.prod(axis=1)
    face = np.repeat(np.arange(len(frac)), total)
    local = np.arange(total.sum()) - np.repeat(np.cumsum(total) - total, total)
    nf = n[face]
    t = np.stack([local // (nf[:, 1] * nf[:, 2]), (local // nf[:, 2]) % nf[:, 1], local % nf[:, 2]], axis=1) + lo[face]
    corner_m = mesh.faces[face].reshape(-1)
    corner_s = (mesh.shifts[face] + t[:, None, :]).reshape(-1, 3)
    pairs = np.concatenate([corner_m[:, None], corner_s], axis=1)
    _, first, inv = np.unique(pairs, axis=0, return_index=True, return_inverse=True)
    rank = np.empty(len(first), dtype=np.int64)
    rank[np.argsort(first, kind="stable")] = np.arange(len(first))
    vid = rank[inv.reshape(-1)]
    vertices = np.empty((len(first), 3))
    vertices[vid] = mesh.masters[corner_m] + corner_s
    faces = vid.reshape(-1, 3)
    if len(faces) == 0:
        return np.zeros((0, 3)), faces
    for axis in range(3):
        vertices, faces = clip_axis(vertices, faces, axis, -0.5, True)
        vertices, faces = clip_axis(vertices, faces, axis, 0.5, False)
    vertices, faces = clean_fractional(vertices, faces, mesh.cell)
    vertices, faces = deduplicate_images(vertices, faces)
    faces = orient_faces(faces)
    return vertices @ mesh.cell, faces


# ---------------------------------------------------------------- field transfer

def map_field(mesh, values, vertices):
    if len(vertices) == 0:
        return np.zeros(0)
    top = np.nextafter(1.0, 0.0)
    q = np.clip(np.mod(vertices @ mesh.inverse, 1.0), 0.0, top)
    m = np.clip(np.mod(mesh.masters, 1.0), 0.0, top)
    k = min(4, len(m))
    # k nearest masters on the periodic unit cube through a uniform grid:
    # candidates from the 27 cells around the query; a query whose k-th
    # distance exceeds one cell width is searched again against all masters.
    g = max(1, int(round((len(m) / 2.0) ** (1 / 3))))
    cell_of = np.minimum((m * g).astype(np.int64), g - 1)
    cid = (cell_of[:, 0] * g + cell_of[:, 1]) * g + cell_of[:, 2]
    order = np.argsort(cid, kind="stable")
    starts = np.searchsorted(cid[order], np.arange(g ** 3 + 1))
    qcell = np.minimum((q * g).astype(np.int64), g - 1)
    width = int(np.diff(starts).max())
    cand = []
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            for dz in (-1, 0, 1):
                c = (qcell + np.array([dx, dy, dz])) % g
                ci = (c[:, 0] * g + c[:, 1]) * g + c[:, 2]
                s, e = starts[ci], starts[ci + 1]
                j = s[:, None] + np.arange(width)[None, :]
                cand.append(np.where(j < e[:, None], order[np.minimum(j, len(order) - 1)], -1))
    cand = np.concatenate(cand, axis=1)
    if g < 3:
        cand = np.tile(np.arange(len(m)), (len(q), 1))

    def periodic_d2(qi, ci):
        d = q[qi, None, :] - m[ci]
        d -= np.rint(d)
        return np.einsum("ijk,ijk->ij", d, d)

    rows = np.arange(len(q))
    valid = cand >= 0
    d2 = np.where(valid, periodic_d2(rows, np.maximum(cand, 0)), np.inf)
    nearest = np.argsort(d2, axis=1, kind="stable")[:, :k]
    nb = np.take_along_axis(cand, nearest, axis=1)
    kth = np.take_along_axis(d2, nearest[:, -1:], axis=1)[:, 0]
    redo = np.flatnonzero(~(kth <= (1.0 / g) ** 2)) if g >= 3 else np.zeros(0, dtype=np.int64)
    if len(redo):
        all_c = np.tile(np.arange(len(m)), (len(redo), 1))
        d2r = periodic_d2(redo, all_c)
        nb[redo] = np.argsort(d2r, axis=1, kind="stable")[:, :k]
    d = q[:, None, :] - m[nb]
    d -= np.rint(d)
    cart = d @ mesh.cell
    w = 1.0 / np.maximum(np.einsum("ijk,ijk->ij", cart, cart), 1e-24)
    return (w * values[nb]).sum(axis=1) / w.sum(axis=1)


def winding_consistent(faces):
    a = faces[:, [0, 1, 2]].reshape(-1)
    b = faces[:, [1, 2, 0]].reshape(-1)
    directed = a * (faces.max() + 1) + b
    return len(np.unique(directed)) == len(directed)


# ---------------------------------------------------------------- smoothing

def automatic_subdivision_count(F):
    count = 0
    if F <= 0:
        return 0
    while F < TARGET_WORKING_FACES:
        F *= 4
        count += 1
    return count


def smooth(surface):
    cell, vertices, facets, regions = surface["triangulated"]
    working = periodic_from_points(vertices, facets, cell, regions)
    input_faces, input_masters = len(working.faces), len(working.masters)
    uniform = automatic_subdivision_count(input_faces)
    for _ in range(uniform):
        refine(working)
    counters = {"evaluations": 0}
    level0, measure0, topo0 = optimize_level(working, 0, True, counters)
    level0["level"], level0["accepted"] = 0, True
    levels = [level0]
    final_measure, final_topo = measure0, topo0
    subdivisions = uniform
    skip = None
    attempted = accepted_refinement = False
    marked = select_error_faces(measure0["face_score"], LOCAL_ERROR_FRACTION)
    if len(marked) == 0:
        skip = "no_error_region"
    else:
        refined = working.copy()
        refine(refined, marked)
        if len(refined.faces) > MAX_WORKING_FACES:
            skip = "face_limit"
        else:
            attempted = True
            allow = level0["mean_reduction_steps"] == 0 and (
                level0["faceting_relief_steps"] > 0 or level0["stop_reason"] == "local_curvature_not_improved")
            level1, measure1, topo1 = optimize_level(refined, level0["accepted_steps"], allow, counters)
            level1["level"], level1["accepted"] = 1, level1["accepted_steps"] > 0
            levels.append(level1)
            if level1["accepted_steps"] == 0:
                skip = "no_local_improvement_after_refinement"
            else:
                accepted_refinement = True
                working, final_measure, final_topo = refined, measure1, topo1
                subdivisions += 1
    out_vertices, out_faces = to_cell_mesh(working)
    field = map_field(working, final_measure["vertex_curvature"], out_vertices)
    if len(out_faces) and not winding_consistent(out_faces):
        out_faces = orient_faces(out_faces)
    internal_unmatched = int((final_topo["counts"] != 2).sum())
    if len(out_faces):
        read_back = topology(from_mesh(out_vertices, out_faces, cell))
        unmatched = int((read_back["counts"] != 2).sum())
    else:
        unmatched = 0
    last = [lv for lv in levels if lv["accepted"]][-1]
    return {
        "input_faces": input_faces,
        "input_periodic_vertices": input_masters,
        "subdivisions": subdivisions,
        "accepted_steps": sum(lv["accepted_steps"] for lv in levels if lv["accepted"]),
        "final_absolute_mean_curvature": last["final_absolute_mean_curvature"],
        "stop_reason": last["stop_reason"],
        "local_refinement_attempted": attempted,
        "local_refinement_accepted": accepted_refinement,
        "local_refinement_skip_reason": skip,
        "working_periodic_vertices": len(working.masters),
        "working_faces": len(working.faces),
        "output_vertices": len(out_vertices),
        "output_faces": len(out_faces),
        "internal_unmatched_periodic_edges": internal_unmatched,
        "unmatched_periodic_edges": unmatched,
        "candidate_evaluations": counters["evaluations"],
        "mean_curvature_field": float(field.mean()) if len(field) else None,
    }


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    structure = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    surface = read_lqx(sys.argv[1])[structure - 1]
    # Reading and the ring fans are not part of the timed smoothing.
    surface["triangulated"] = (cell_matrix(surface["lengths"], surface["angles"]),
                               *triangulate_rings(surface["rings"]))
    start, cpu = time.perf_counter(), time.process_time()
    info = smooth(surface)
    elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
    print(json.dumps({"elapsed_seconds": elapsed, "cpu_seconds": cpu, "smoothing_info": info}))


if __name__ == "__main__":
    main()
