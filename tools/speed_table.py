#!/usr/bin/env python3
"""Runs the benchmarks the speed table needs, once, and prints the table against its goals.

Every figure comes from one run of the benchmark program: ratios to memcpy or memset are the
counters the benchmarks measure against their limit in the same run, ratios between two
benchmarks divide their times, and handler calls are their time per call. The peers (pixman,
SDL2) are measured in the same run where the programme was built with them. Prints where it ran
(processor, row-loop table, caches, load) and two Markdown tables: the colour-buffer writers at
three sizes beside the peers doing the same work, then the other goals. Exits 0 whether or not
the goals are met, and 1 with --strict when a figure of the project is missing (a benchmark
renamed, missing or failed); a peer the programme was built without shows as not built.
"""

import argparse
import json
import re
import subprocess
import sys

import chart

NAME = re.compile(r"^[A-Za-z0-9_/]+$")


class Results:
    """The runs of one JSON report, found by the name they were registered with."""

    def __init__(self, report):
        self.runs = {}
        medians = any(b.get("aggregate_name") == "median" for b in report["benchmarks"])
        for run in report["benchmarks"]:
            if medians and run.get("aggregate_name") != "median":
                continue
            if not medians and run.get("run_type", "iteration") != "iteration":
                continue
            self.runs[run.get("run_name", run["name"])] = run

    def find(self, name):
        """The run registered as name; arguments google-benchmark appended are ignored."""
        registered = re.compile(re.escape(name) + r"(/-?[0-9]+)*")
        for run_name, run in self.runs.items():
            if registered.fullmatch(run_name):
                if run.get("error_occurred"):
                    raise LookupError(f"{name}: {run.get('error_message', 'failed')}")
                return run
        raise LookupError(f"{name}: not in the report")

    def counter(self, name, counter):
        run = self.find(name)
        if counter not in run:
            raise LookupError(f"{name}: no counter {counter}")
        return float(run[counter])

    def nanoseconds(self, name):
        run = self.find(name)
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
        return float(run["real_time"]) * scale


class Figure:
    """One measured figure of a row: what it reads, how it is shown, and its goal, if any."""

    def __init__(self, label, needed, value, meets=None, show=None):
        self.label = label
        self.needed = needed
        self.value = value
        # None: shown beside the figures that carry the goal, not judged.
        self.meets = meets
        self.show = show or (lambda v: f"{v:.2f}")

    def text(self, value):
        return f"{self.label} {self.show(value)}".strip()


def at_least(goal):
    return lambda v: v >= goal


def counter(label, name, counter_name, meets):
    return Figure(label, [name], lambda r: r.counter(name, counter_name), meets)


def faster(label, name, reference, meets):
    """How fast name runs as a fraction of reference: reference's time over its own."""
    return Figure(label, [name, reference],
                  lambda r: r.nanoseconds(reference) / r.nanoseconds(name), meets)


def slower(label, name, reference, meets):
    """name's time as a fraction of reference's."""
    return Figure(label, [name, reference],
                  lambda r: r.nanoseconds(name) / r.nanoseconds(reference), meets)


def against_memcpy(writers, meets):
    """Opaque and half-transparent ratio to memcpy of each writer at the window's size."""
    return [counter(f"{label} {source}".strip(), f"{prefix}/{source}/1920x1080", "x_memcpy",
                    meets)
            for label, prefix in writers for source in ("opaque", "half")]


class Row:
    def __init__(self, work, goal, figures):
        self.work = work
        self.goal = goal
        self.figures = figures

    def names(self):
        for item in self.figures:
            yield from item.needed


SIZES = ("256x256", "1920x1080", "4096x4096")
SIZE_NAMES = ("256²", "1920×1080", "4096²")

# The peers, a column each: the prefix of their benchmarks, and the writers whose work they do.
PEERS = (
    ("pixman OVER", "peer_pixman_over", ("write_rgb32",)),
    ("pixman OVER, a1 mask", "peer_pixman_over_a1", ("write_rgb32_masked/window",)),
    ("SDL2 colour key", "peer_sdl2_color_key", ("write_index8",)),
)

# Every colour-buffer writer, the masked ones through the mask of the whole window (whose rows
# take the unmasked loops) and through the strips (whose rows take the masked ones).
WRITERS = (
    ("32-bit plain", "write_rgb32"),
    ("32-bit hatched", "write_rgb32_hatched"),
    ("32-bit masked", "write_rgb32_masked/window"),
    ("32-bit masked hatched", "write_rgb32_masked_hatched/window"),
    ("indexed plain", "write_index8"),
    ("indexed hatched", "write_index8_hatched"),
    ("indexed masked", "write_index8_masked/window"),
    ("indexed masked hatched", "write_index8_masked_hatched/window"),
    ("32-bit masked, strips", "write_rgb32_masked/strips"),
    ("32-bit masked hatched, strips", "write_rgb32_masked_hatched/strips"),
    ("indexed masked, strips", "write_index8_masked/strips"),
    ("indexed masked hatched, strips", "write_index8_masked_hatched/strips"),
)
SOURCES = ("opaque", "half")
WRITER_GOAL = {"1920x1080": 0.85, "4096x4096": 0.7}


def writer_names():
    for prefix in [prefix for _, prefix in WRITERS] + [prefix for _, prefix, _ in PEERS]:
        for source in SOURCES:
            for size in SIZES:
                yield f"{prefix}/{source}/{size}"


def writer_lines(results):
    """The writers' table (x memcpy at each size beside the peers doing the same work), and why
    each figure of the project that could not be read is missing."""
    head = (["Work", "Source"] + [f"{size}" for size in SIZE_NAMES] +
            [f"{name} ({' / '.join(SIZE_NAMES)})" for name, _, _ in PEERS] + ["Met"])
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    missing = []
    built = {prefix: any(run.startswith(prefix + "/") for run in results.runs)
             for _, prefix, _ in PEERS}
    for work, prefix in WRITERS:
        for source in SOURCES:
            own = {}
            for size in SIZES:
                try:
                    own[size] = results.counter(f"{prefix}/{source}/{size}", "x_memcpy")
                except LookupError as fault:
                    missing.append(str(fault))
            cells = [f"{own[size]:.2f}" if size in own else "—" for size in SIZES]
            met = all(own.get(size, 0.0) >= floor for size, floor in WRITER_GOAL.items())
            for _, peer, works in PEERS:
                if prefix not in works:
                    cells.append("")
                    continue
                if not built[peer]:
                    cells.append("not built")
                    continue
                figures = []
                for size in SIZES:
                    try:
                        value = results.counter(f"{peer}/{source}/{size}", "x_memcpy")
                    except LookupError:
                        figures.append("—")
                        continue
                    figures.append(f"{value:.2f}")
                    met = met and own.get(size, 0.0) > value
                cells.append(" / ".join(figures))
            verdict = "not measured" if len(own) < len(SIZES) else "yes" if met else "no"
            lines.append("| " + " | ".join([work, source] + cells + [verdict]) + " |")
    goal = (f"Goal: at least {WRITER_GOAL['1920x1080']} × memcpy at 1920×1080 and "
            f"{WRITER_GOAL['4096x4096']} at 4096², and ahead of each peer's same work at each "
            "size; masked writers draw through the mask of the whole window, and of the window "
            "cut by a slit every 200 columns (strips).")
    return lines + ["", goal], missing


def writer_bars(results, size="1920x1080"):
    """Each writer's ratio to memcpy at one size, and each peer's beside the writer whose work
    it does, for the chart: (label, value, low, high), the range being the value itself."""
    bars = []
    for work, prefix in WRITERS:
        for source in SOURCES:
            names = [(f"{work}, {source}", prefix)]
            names += [(f"  {peer_name}, {source}", peer) for peer_name, peer, works in PEERS
                      if prefix in works]
            for label, name in names:
                try:
                    value = results.counter(f"{name}/{source}/{size}", "x_memcpy")
                except LookupError:
                    continue
                bars.append((label, value, value, value))
    return bars


def machine_lines(context):
    """Where the figures were measured: processor, row-loop table, caches and load."""
    def size(amount):
        return f"{amount // 1048576} MiB" if amount >= 1048576 else f"{amount // 1024} KiB"

    caches = []
    for cache in context.get("caches", []):
        kind = {"Data": "d", "Instruction": "i"}.get(cache.get("type"), "")
        shared = cache.get("num_sharing", 1)
        caches.append(f"L{cache.get('level')}{kind} {size(cache.get('size', 0))}" +
                      (f" shared by {shared}" if shared > 1 else ""))
    load = context.get("load_avg")
    return [
        f"Processor: {context.get('processor', 'unknown')} "
        f"({context.get('num_cpus', '?')} cores; {context.get('processor_features', '?')}).",
        f"Row loops: {context.get('row_loops', 'as the processor chose')}.",
        f"Caches: {', '.join(caches) if caches else 'unknown'}.",
        f"Run of {context.get('date', 'an unknown date')}, load average "
        f"{', '.join(f'{v:.1f}' for v in load) if load else '?'}.",
    ]


def rows():
    table = [
        Row("32-bit masked, star 20 % visible, against memcpy of the window", "≥ 4.0 × memcpy",
            against_memcpy([("", "write_rgb32_masked/star_20")], at_least(4.0))),
    ]

    # 20 and 5 % show how the cost follows the visible part; the goal is on 1 %.
    visible = [slower(f"{kind} {percent} %", f"{writer}/star_{percent}/opaque/1920x1080",
                      f"{writer}/window/opaque/1920x1080",
                      (lambda v: v <= 0.03) if percent == 1 else None)
               for kind, writer in (("32-bit", "write_rgb32_masked"),
                                    ("indexed", "write_index8_masked"))
               for percent in (20, 5, 1)]
    table.append(Row("masked image, 20 / 5 / 1 % of the window visible, time against 100 %",
                     "1 %: ≤ 0.03", visible))

    table.append(Row(
        "forwarding, half transparent, into a downstream that copies each run, against the "
        "colour-buffer path", "32-bit ≥ 0.6, indexed ≥ 0.25",
        [faster(kind, f"{forward}/copying/half/1920x1080", f"{write}/half/1920x1080",
                at_least(goal))
         for kind, forward, write, goal in (
             ("32-bit", "forward_rgb32_runs", "write_rgb32", 0.6),
             ("32-bit hatched", "forward_rgb32_runs_hatched", "write_rgb32_hatched", 0.6),
             ("indexed", "forward_index8_runs", "write_index8", 0.25))]))

    table.append(Row(
        "stand-in framebuffer renderer storing forwarded runs (half transparent), against the "
        "plug-in's own writer", "≥ 0.7",
        [faster(kind, f"framebuffer_store/{pixels}/half/1920x1080", f"{write}/half/1920x1080",
                at_least(0.7))
         for kind, pixels, write in (("32-bit", "rgb32", "write_rgb32"),
                                     ("indexed", "index8", "write_index8"))]))

    # Against SDL2's 16 x 16 colour-key blit of the same run; a programme built without SDL2
    # is held to the blit as it was once measured beside the writers: 162 ns opaque, 132 half.
    def under_blit(kind, handler, source):
        name = f"{handler}/{source}/16x16"
        blit = f"peer_sdl2_color_key/{source}/16x16"
        earlier = 162.0 if source == "opaque" else 132.0

        def value(results):
            try:
                limit = results.nanoseconds(blit)
            except LookupError:
                limit = earlier
            return results.nanoseconds(name), limit

        return Figure(f"{kind} {source}", [name, blit], value, lambda v: v[0] < v[1],
                      show=lambda v: f"{v[0]:.0f} ns (blit {v[1]:.0f})")

    table.append(Row(
        "16 × 16 image, whole handler call, against SDL2's 16 × 16 colour-key blit",
        "under the blit of the same run",
        [under_blit(kind, handler, source)
         for kind, handler in (("32-bit", "draw_rgb32_buffered/plain"),
                               ("hatched", "draw_rgb32_buffered/hatched"),
                               ("masked", "draw_rgb32_buffered/masked"),
                               ("indexed", "draw_index8_buffered/plain"))
         for source in SOURCES]))

    small = []
    for kind, handler in (("32-bit", "draw_rgb32_buffered/plain"),
                          ("masked", "draw_rgb32_buffered/masked"),
                          ("indexed forwarded", "draw_index8_forwarded/plain")):
        name = f"{handler}/opaque/1x1"
        small.append(Figure(
            kind, [name],
            (lambda n: lambda r: (r.nanoseconds(n), r.counter(n, "allocations"),
                                  r.counter(n, "retains")))(name),
            lambda v: v[1] == 0,
            show=lambda v: f"{v[0]:.0f} ns, {v[1]:g} allocations, {v[2]:g} retains"))
    table.append(Row("1 × 1 image, whole handler call (a retain is one lock and unlock)",
                     "no allocation; no lock beyond the counted handles", small))

    table.append(Row("mask build, star with a hole", "≥ 0.4 × memset",
                     [counter("", "BM_mask_build_star_with_hole", "x_memset", at_least(0.4))]))

    name = "draw_rgb32_buffered/clip_change/opaque/1x1"
    table.append(Row(
        "clip region that is one axis-aligned rectangle or the whole window, another on "
        "every 1 × 1 call", "no mask built; a change under 1 µs",
        [Figure("", [name], lambda r: (r.counter(name, "mask_builds"), r.nanoseconds(name)),
                lambda v: v[0] == 0 and v[1] < 1000,
                show=lambda v: f"{v[0]:g} masks built, {v[1]:.0f} ns a call")]))
    return table


def table_lines(results, table):
    """The table's lines, and why each figure that could not be read is missing."""
    lines = ["| Work | Measured | Goal | Met |", "|---|---|---|---|"]
    missing = []
    for row in table:
        shown, verdicts = [], []
        for item in row.figures:
            try:
                value = item.value(results)
            except (LookupError, ZeroDivisionError) as fault:
                shown.append(f"{item.label} —".strip())
                missing.append(str(fault))
                verdicts.append(None)
                continue
            shown.append(item.text(value))
            if item.meets is not None:
                verdicts.append(bool(item.meets(value)))
        met = "not measured" if None in verdicts else "yes" if all(verdicts) else "no"
        lines.append(f"| {row.work} | {'; '.join(shown)} | {row.goal} | {met} |")
    return lines, missing


def run_benchmarks(program, names, repetitions, min_time):
    for name in names:
        if not NAME.match(name):
            raise ValueError(f"benchmark name {name!r} would need escaping in the filter")
    pattern = "^(" + "|".join(sorted(set(names))) + ")(/|$)"
    command = [program, f"--benchmark_filter={pattern}", "--benchmark_format=json"]
    if repetitions > 1:
        command += [f"--benchmark_repetitions={repetitions}",
                    "--benchmark_report_aggregates_only=true"]
    if min_time is not None:
        command.append(f"--benchmark_min_time={min_time}")
    finished = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True)
    return json.loads(finished.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default="build/release/bench/image_filter_bench",
                        help="the benchmark program (default: the release build's)")
    parser.add_argument("--json", help="read this JSON report instead of running the program")
    parser.add_argument("--save", help="also write the JSON report of the run to this file")
    parser.add_argument("--repetitions", type=int, default=1,
                        help="repeat each benchmark and take medians (default: run once)")
    parser.add_argument("--min-time", help="google-benchmark's minimum time per benchmark")
    parser.add_argument("--strict", action="store_true",
                        help="exit 1 when a row has no figure")
    parser.add_argument("--chart",
                        help="also write the writers at 1920x1080 (x memcpy) as an SVG chart")
    arguments = parser.parse_args()

    table = rows()
    if arguments.json:
        with open(arguments.json, encoding="utf-8") as file:
            report = json.load(file)
    else:
        names = list(writer_names()) + [name for row in table for name in row.names()]
        report = run_benchmarks(arguments.bench, names, arguments.repetitions,
                                arguments.min_time)
        if arguments.save:
            with open(arguments.save, "w", encoding="utf-8") as file:
                json.dump(report, file, indent=1)

    results = Results(report)
    writers, missing = writer_lines(results)
    lines, more_missing = table_lines(results, table)
    print("\n".join(machine_lines(report.get("context", {}))) + "\n")
    print("\n".join(writers) + "\n")
    print("\n".join(lines))
    if arguments.chart:
        with open(arguments.chart, "w", encoding="utf-8") as file:
            file.write(chart.bar_chart("Colour-buffer writers at 1920×1080, × memcpy (peers "
                                       "doing the same work in grey)", writer_bars(results),
                                       "×", own=lambda label: not label.startswith(" ")))
    for fault in dict.fromkeys(missing + more_missing):
        print(f"not measured: {fault}", file=sys.stderr)
    return 1 if arguments.strict and (missing or more_missing) else 0


if __name__ == "__main__":
    sys.exit(main())
