#!/usr/bin/python3
"""Writes large LQX files for memory and time measurements of reading.

usage: bench/large_ring_file.py KIND N OUTPUT

KIND
  triangles  an N x N grid of squares on the plane z = 0.5 of a cubic cell,
             each square cut into two triangle rings: 2 N^2 rings, 8 N^2
             ring lines (N = 1118 gives 10 M lines, about 170 MB)
  squares    the same grid with one square ring per cell: N^2 rings
  one_ring   one ring of N vertices around the cell's z = 0.5 plane
The grid rings form a closed periodic sheet (a torus) of one component.
"""
import sys


def grid(n, triangles, out):
    def point(i, j):
        return f"{i / n:.4f} {j / n:.4f} 0.5\n"

    out.write("grid: 3D surface: plane\n10 10 10\n90 90 90\n")
    for i in range(n):
        row = []
        for j in range(n):
            a, b, c, d = point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)
            if triangles:
                row.append("RING 3\n" + a + b + c + "RING 3\n" + a + c + d)
            else:
                row.append("RING 4\n" + a + b + c + d)
        out.write("".join(row))


def one_ring(n, out):
    import math

    out.write("ring: 3D surface: one ring\n10 10 10\n90 90 90\n")
    out.write(f"RING {n}\n")
    chunk = []
    for k in range(n):
        t = 2.0 * math.pi * k / n
        chunk.append(f"{0.5 + 0.4 * math.cos(t):.9f} {0.5 + 0.4 * math.sin(t):.9f} 0.5\n")
        if len(chunk) == 65536:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("triangles", "squares", "one_ring"):
        sys.exit(__doc__)
    kind, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(path, "w", encoding="ascii") as out:
        if kind == "one_ring":
            one_ring(n, out)
        else:
            grid(n, kind == "triangles", out)


if __name__ == "__main__":
    main()
