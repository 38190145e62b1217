#!/usr/bin/env python3
"""What clip regions cost the command-line host, shape by shape.

Writes clip files of the shapes users have (scribbles, scattered squares and triangles, a page
of text as ink rectangles, coastlines, glyphs with holes, grids, character boxes) and the
hostile ones (stars whose every edge crosses, nested squares, circles), then draws a
2000 x 2000 picture through each three times: with --clip-budget 0, the drawing alone, and
with the default budget, the measure and the drawing (or the refusal). Prints one table row a
shape: processor seconds of the run, least and most of the three runs.

Usage: bench/clip_regions.py BUILD_FOLDER WORK_FOLDER   (a release build; pin it with taskset)
"""
import math
import os
import random
import resource
import subprocess
import sys


def outline(points):
    return " ".join(f"{x:.2f},{y:.2f}" for x, y in points)


def region(contours):
    return "\n\n".join(outline(c) for c in contours) + "\n"


def square(x, y, side):
    return [(x, y), (x + side, y), (x + side, y + side), (x, y + side)]


def circle(n, cx=1000, cy=1000, r=900, step=1):
    return [(cx + r * math.cos(2 * math.pi * (i * step % n) / n),
             cy + r * math.sin(2 * math.pi * (i * step % n) / n)) for i in range(n)]


def scribble(n, rng):
    x, y, points = 1000.0, 1000.0, []
    for _ in range(n):
        x = min(1990, max(10, x + rng.uniform(-25, 25)))
        y = min(1990, max(10, y + rng.uniform(-25, 25)))
        points.append((x, y))
    return [points]


def coastline(n, rng):
    # A circle roughened by midpoint displacement: detail at every scale.
    points = circle(8, r=800)
    while len(points) < n:
        rough = []
        scale = 600.0 / math.sqrt(len(points))
        for i, (x, y) in enumerate(points):
            nx, ny = points[(i + 1) % len(points)]
            rough += [(x, y), ((x + nx) / 2 + rng.uniform(-scale, scale),
                               (y + ny) / 2 + rng.uniform(-scale, scale))]
        points = rough
    return [points[:n]]


def text_page(rng):
    # 50 lines of 9 pixel rows, each row runs of ink 1 pixel high: 153,000 corners.
    contours = []
    for line in range(50):
        for row in range(9):
            y = 40 + line * 38 + row
            x = 20
            while x < 1960:
                length = rng.randint(2, 14)
                contours.append([(x, y), (x + length, y), (x + length, y + 1), (x, y + 1)])
                x += length + rng.randint(2, 16)
    return contours


def glyphs(rng):
    # Rings like O and D: an outline of 100 corners around a hole of 100.
    contours = []
    for i in range(31):
        cx, cy = 100 + (i % 8) * 240, 150 + (i // 8) * 400
        contours.append(circle(100, cx, cy, 100))
        contours.append(circle(100, cx, cy, 55))
    return contours


def shapes():
    rng = random.Random(23)
    return [
        ("self-crossing scribble, 6,000 corners", scribble(6000, rng)),
        ("self-crossing scribble, 8,000 corners", scribble(8000, rng)),
        ("6,000 random squares", [square(rng.uniform(0, 1960), rng.uniform(0, 1960),
                                         rng.uniform(10, 40)) for _ in range(6000)]),
        ("12,000 random squares", [square(rng.uniform(0, 1960), rng.uniform(0, 1960),
                                          rng.uniform(10, 40)) for _ in range(12000)]),
        ("20,000 random squares", [square(rng.uniform(0, 1960), rng.uniform(0, 1960),
                                          rng.uniform(10, 40)) for _ in range(20000)]),
        ("5,000 overlapping triangles",
         [[(x, y), (x + rng.uniform(-60, 60), y + rng.uniform(-60, 60)),
           (x + rng.uniform(-60, 60), y + rng.uniform(-60, 60))]
          for x, y in ((rng.uniform(60, 1940), rng.uniform(60, 1940)) for _ in range(5000))]),
        ("1,000 identical squares", [square(500, 500, 1000) for _ in range(1000)]),
        ("page of text, 1-pixel ink rows", text_page(rng)),
        ("coastline, 2,000 corners", coastline(2000, rng)),
        ("coastline, 13,000 corners", coastline(13000, rng)),
        ("glyphs with holes, 6,200 corners", glyphs(rng)),
        ("1,024 grid squares", [square(20 + (i % 32) * 61, 20 + (i // 32) * 61, 50)
                                for i in range(1024)]),
        ("2,032 character boxes", [square(20 + (i % 127) * 15, 40 + (i // 127) * 110, 12)
                                   for i in range(2032)]),
        ("star, 463 corners", [circle(463, step=231)]),
        ("star, 601 corners", [circle(601, step=300)]),
        ("200 nested squares", [square(4 * i, 4 * i, 2000 - 8 * i) for i in range(200)]),
        ("circle, 6,000 corners", [circle(6000)]),
        ("outline, 20,000 corners", [circle(20000)]),
    ]


def processor_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run(command, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return used, run.returncode


def main():
    build, work = sys.argv[1], sys.argv[2]
    host = os.path.join(build, "image_filter_host")
    os.makedirs(work, exist_ok=True)
    picture = os.path.join(work, "picture.png")
    subprocess.run([host, "--size", "2000x2000", "-q", "-o", picture], check=True)
    out = os.path.join(work, "out.png")
    plain = [processor_seconds([host, picture, "-q", "-o", out])[0] for _ in range(3)]
    print(f"plain run, no clip: {min(plain):.2f}-{max(plain):.2f} s")
    print("| shape | corners | drawing alone (s) | with the default budget (s) | |")
    print("|---|---|---|---|---|")
    for name, contours in shapes():
        path = os.path.join(work, "clip.txt")
        with open(path, "w") as file:
            file.write(region(contours))
        corners = sum(len(c) for c in contours)
        base = [host, picture, "--use-mask", "on", "--clip-file", path, "-q", "-o", out]
        alone = [processor_seconds(base + ["--clip-budget", "0"])[0] for _ in range(3)]
        budgeted = [processor_seconds(base) for _ in range(3)]
        verdict = "refused" if any(status != 0 for _, status in budgeted) else "drawn"
        seconds = [used for used, _ in budgeted]
        print(f"| {name} | {corners} | {min(alone):.2f}-{max(alone):.2f} | "
              f"{min(seconds):.2f}-{max(seconds):.2f} | {verdict} |", flush=True)


if __name__ == "__main__":
    main()
