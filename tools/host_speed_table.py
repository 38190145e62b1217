#!/usr/bin/env python3
"""Times the command-line host against the tools a user would pick instead, on the same inputs.

Writes an RGBA sprite sheet and its palette version at each size (image_filter_sprite_sheets),
then runs every job --runs times, pinned to the same cores with taskset, under /usr/bin/time
for the wall time and the peak resident memory. Prints where it ran (processor, cores, load) and
a Markdown table of medians with their range; checks that every peer's picture holds the
host's pixels, through vips, when vips is installed. A peer that is not installed, or fails,
shows as such. --chart FILE writes the table's wall times as an SVG bar chart.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import chart


def processor():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def timed(command, cores):
    """Wall seconds (timed here: /usr/bin/time counts hundredths) and peak resident MiB of one
    run, or None and the last line of its complaint when it fails."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        run = ["/usr/bin/time", "-o", report.name, "-f", "%M", "taskset", "-c", cores] + command
        start = time.perf_counter()
        result = subprocess.run(run, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
        wall = time.perf_counter() - start
        if result.returncode != 0:
            return None, result.stderr.decode(errors="replace").strip().splitlines()[-1:]
        peak_kb = report.read().split()[-1]
        return (wall, int(peak_kb) / 1024), []


def same_pixels(a, b, folder):
    """Whether two pictures hold the same colours, as vips reads them; None without vips."""
    if shutil.which("vips") is None:
        return None
    vips = lambda *words: subprocess.run(["vips", *words], check=True, capture_output=True,
                                         text=True).stdout.strip()
    bands = []
    for index, path in enumerate((a, b)):
        # The colour bands alone: a peer may keep an opaque alpha band.
        bands.append(os.path.join(folder, f"compare{index}.v"))
        vips("extract_band", path, bands[-1], "0", "--n", "3")
    difference = os.path.join(folder, "difference.v")
    vips("subtract", bands[0], bands[1], difference)
    vips("abs", difference, os.path.join(folder, "distance.v"))
    return float(vips("max", os.path.join(folder, "distance.v"))) == 0


def jobs(host, sheet, palette, folder):
    """(name, command, output, reference output) for one size; None commands are not installed."""
    out = lambda name: os.path.join(folder, name + ".png")
    vips = shutil.which("vips")
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
    grey = ["--background", "64 64 64"]
    return [
        ("this host, RGBA onto a canvas", [host, sheet, "-q", "-o", out("host")], out("host"), None),
        ("this host, the sheet three times over, `--stats`",
         [host, sheet, sheet, "--at", "3,5", sheet, "--at", "-7,2", "--stats", "-q", "-o",
          out("memory")], None, None),
        ("this host, decoding only (--size 1x1)",
         [host, sheet, "--size", "1x1", "-q", "-o", out("decode")], None, None),
        ("`vips flatten`", vips and [vips, "flatten", sheet, out("vips")] + grey, out("vips"),
         out("host")),
        ("`vips composite2`",
         vips and [vips, "composite2", out("grey"), sheet, out("composite"), "over"],
         out("composite"), out("host")),
        ("ImageMagick `convert -flatten`",
         convert and [convert, sheet, "-background", "#404040", "-flatten", "-alpha", "off",
                      out("magick")],
         out("magick"), out("host")),
        ("this host, palette input, `--color mapped`",
         [host, palette, "--color", "mapped", "-q", "-o", out("mapped")], out("mapped"), None),
        ("`vips flatten`, palette input", vips and [vips, "flatten", palette, out("vips_palette")]
         + grey, out("vips_palette"), None),
    ]


def measure(args, side, folder):
    sheet = os.path.join(folder, f"sheet{side}.png")
    palette = os.path.join(folder, f"palette{side}.png")
    subprocess.run([args.sheets, str(side), sheet, palette], check=True)
    if shutil.which("vips"):
        # The canvas colour as a picture of its own, for composite2's base.
        subprocess.run(["vips", "black", os.path.join(folder, "black.v"), str(side), str(side),
                        "--bands", "3"], check=True)
        subprocess.run(["vips", "linear", os.path.join(folder, "black.v"),
                        os.path.join(folder, "grey.png"), "1", "64", "--uchar"], check=True)
    rows = []
    for name, command, output, reference in jobs(args.host, sheet, palette, folder):
        if command is None:
            rows.append((name, None, "not installed"))
            continue
        runs = []
        failure = []
        for _ in range(args.runs):
            figures, failure = timed(command, args.cores)
            if figures is None:
                break
            runs.append(figures)
        if len(runs) < args.runs:
            rows.append((name, None, "failed: " + " ".join(failure)))
            continue
        size = os.path.getsize(output) / 1e6 if output else None
        check = same_pixels(output, reference, folder) if reference else None
        rows.append((name, (runs, size, check), ""))
    return rows


def table(side, rows):
    lines = [f"| {side} × {side} job | wall s, median [range] | peak RSS MiB | output MB | "
             "pixels as the host's |", "|---|---|---|---|---|"]
    for name, figures, note in rows:
        if figures is None:
            lines.append(f"| {name} | {note} | | | |")
            continue
        runs, size, check = figures
        walls = [wall for wall, _ in runs]
        peak = max(rss for _, rss in runs)
        check_text = {None: "—", True: "yes", False: "**no**"}[check]
        size_text = f"{size:.2f}" if size is not None else "—"
        lines.append(f"| {name} | {statistics.median(walls):.3f} [{min(walls):.3f}–"
                     f"{max(walls):.3f}] | {peak:.0f} | {size_text} | {check_text} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", required=True)
    parser.add_argument("--sheets", required=True, help="the image_filter_sprite_sheets program")
    parser.add_argument("--cores", default="0,1", help="taskset's core list (default 0,1)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", default="8000,2000")
    parser.add_argument("--chart", help="write the wall times as an SVG chart to this file")
    args = parser.parse_args()
    load = os.getloadavg()
    print(f"Processor: {processor()}; pinned to cores {args.cores} (taskset); {args.runs} runs "
          f"each; load {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} at the start.\n")
    panels = []
    with tempfile.TemporaryDirectory(prefix="host_speed_") as folder:
        for side in (int(text) for text in args.sizes.split(",")):
            rows = measure(args, side, folder)
            print(table(side, rows) + "\n")
            bars = []
            for name, figures, _ in rows:
                if figures is not None:
                    walls = [wall for wall, _ in figures[0]]
                    bars.append((name.replace("`", ""), statistics.median(walls), min(walls),
                                 max(walls)))
            panels.append((f"{side} × {side}", bars))
    if args.chart:
        with open(args.chart, "w", encoding="utf-8") as out:
            out.write(chart.bar_panels(f"Wall time, seconds ({processor()}, cores {args.cores}, "
                                       f"median and range of {args.runs} runs)", panels, "s"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
