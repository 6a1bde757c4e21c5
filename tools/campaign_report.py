#!/usr/bin/python3
"""Report page of a dispersion campaign: DIR/report.html with its figures.

    /usr/bin/python3 tools/campaign_report.py DIR

Reads DIR/results.csv (and DIR/summary.txt, written by dovrane-sim) and draws
the touchdown footprint on the runway outline, histograms of the sink rate
and the touchdown point, the entry-interface points, and the outcomes per
bin of every dispersed value. dovrane-sim runs it after a campaign and after
a merge; it needs matplotlib (Debian's python3-matplotlib).

Exit status 0 when the page was written, 2 for a results.csv that cannot be
read or a page that cannot be written (`PATH[:LINE]: reason`): larger than
256 MiB, a field of more than 128 KiB, a row of another number of fields
than the header, a number that is not finite or beyond 1e12 in size (the
host writes an unknown value as "nan", which is taken). The page and its
figures are made in a temporary folder inside DIR and moved into place; a
run stopped by a signal removes it, and one killed outright leaves one that
the next run removes. 3 when interrupted.
"""
import csv
import math
import os
import shutil
import signal
import sys

from report_input import (FIELD_CHARS_MAX, LIMITS, VALUE_MAX, markup, past_limit, plain_figures, remove_stale_folders,
                          shown, staging_name, stop_on_signal)

import matplotlib

matplotlib.use("Agg")
plain_figures(matplotlib)
import matplotlib.pyplot as plt  # noqa: E402

RUNWAY_HALF_WIDTH = 45.7  # m, the simulated host's default
HARD_SINK = 3.0  # m/s, the world's hard-touchdown limit
BINS = 5  # equal-count bins of a dispersed value
OUTCOMES = [  # (result, colour, label)
    ("stopped", "#2a9d3a", "stopped on the runway"),
    ("stopped_off_runway", "#e0a000", "stopped off the runway"),
    ("crashed", "#c0392b", "crashed"),
    ("other", "#7f8c8d", "other (timeout, hung, died, ...)"),
]


RESULTS_BYTES_MAX = 256 << 20  # 100 000 rows of some 1 KiB, as dovrane-sim reads them back
# The columns the figures read, and those that hold words.
REQUIRED = ["case", "family", "index", "result", "runway_length", "touchdown_along", "touchdown_across",
            "touchdown_sink", "ei_latitude", "ei_longitude"]
TEXT = {"family", "result", "expected", "crash_cause", "status", "case_digest", "row_digest", "energy"}
STAGING = ".report.tmp-"


class BadInput(Exception):
    """A results file that cannot be read; the text names the file, the line and the fault."""


def read_results(path):
    """The header and the rows (dicts) of results.csv, every field checked."""
    if not os.path.isfile(path):
        raise BadInput(f"{path}: no results file" if not os.path.lexists(path) else f"{path}: not a regular file")
    if os.path.getsize(path) > RESULTS_BYTES_MAX:
        raise BadInput(f"{path}: larger than {RESULTS_BYTES_MAX} bytes")
    csv.field_size_limit(FIELD_CHARS_MAX)
    rows = []
    try:
        with open(path, newline="", encoding="utf-8") as f:
            reader = csv.reader(f)
            header = next(reader, None)
            if not header:
                raise BadInput(f"{path}:1: no header: an empty file")
            missing = [c for c in REQUIRED if c not in header]
            if missing:
                raise BadInput(f"{path}:1: the header has no column {', '.join(repr(c) for c in missing)}")
            for fields in reader:
                n = reader.line_num
                if len(fields) != len(header):
                    raise BadInput(f"{path}:{n}: {len(fields)} fields, the header has {len(header)}")
                # A text a spreadsheet would take as a formula is written after an apostrophe (sim/README.md).
                fields = [v[1:] if v[:1] == "'" and v[1:2] in ("=", "+", "-", "@", "\t", "'") else v for v in fields]
                for name, value in zip(header, fields):
                    if name in TEXT or value == "":
                        continue
                    try:
                        v = float(value)
                    except ValueError:
                        continue  # a word: a site, j2 on or off
                    if math.isnan(v) and value.lower().lstrip("+-") != "nan" or math.isinf(v) or abs(v) > VALUE_MAX:
                        raise BadInput(f"{path}:{n}: column '{name}' holds {shown(value)}, not a number a flight "
                                       f"writes (finite, within {VALUE_MAX:g})")
                rows.append(dict(zip(header, fields)))
    except csv.Error as e:
        raise BadInput(f"{path}:{reader.line_num}: {e} (a field of at most {FIELD_CHARS_MAX} characters)")
    except UnicodeDecodeError as e:
        raise BadInput(f"{path}: not UTF-8 text ({e.reason})")
    return header, rows


def number(text):
    try:
        v = float(text)
    except ValueError:
        return math.nan
    return v


def outcome(row):
    r = row["result"]
    return r if r in ("stopped", "stopped_off_runway", "crashed") else "other"


# The unit each dispersed value has in results.csv (angles in degrees, the rest
# in SI), with what its sign means where it has one; the bins show lengths of
# 10 km and more in km, and the winds also in knots, as a pilot reads them.
UNITS = {  # name: (unit in results.csv, what the value means beyond its unit)
    "periapsis": ("m", ""), "apoapsis": ("m", ""), "sma": ("m", ""), "altitude": ("m", ""), "range": ("m", ""),
    "speed": ("m/s", ""), "wind_speed": ("m/s", "at 10 km"), "crosswind": ("m/s", "+ from the right"),
    "inclination": ("deg", ""), "node": ("deg", ""), "argument": ("deg", ""), "anomaly": ("deg", ""),
    "yaw": ("deg", ""), "pitch": ("deg", ""), "bank": ("deg", ""), "latitude": ("deg", "+ north"),
    "longitude": ("deg", "+ east"), "heading": ("deg", ""), "fpa": ("deg", "+ climbing"), "aoa": ("deg", ""),
    "azimuth": ("deg", "from the back-course, + clockwise"), "bearing": ("deg", "from north"),
    "heading_offset": ("deg", "from the great circle to the threshold"),
    "wind_from": ("deg", "where the wind comes from"), "engage_time": ("s", ""), "step": ("s", "host step"),
    "mjd": ("days", ""), "dry_mass": ("kg", ""), "propellant": ("kg", ""),
}
KM_FROM = 10000.0  # m: lengths this long or longer are shown in km
KNOTS_PER_MS = 3600.0 / 1852.0
MAX_VALUES_BINNED = 6  # a value drawn from at most this many numbers gets a bin per number
SITES_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data", "host", "Config",
                          "Earth.cfg")


def unit_of(name):
    return UNITS.get(name, ("", ""))[0]


def note_of(name):
    return UNITS.get(name, ("", ""))[1]


def equal_count_bins(pairs, count):
    """Equal-count bins of (value, row) pairs sorted by value; the rows of one value stay in one bin."""
    bins, begin = [], 0
    for b in range(count):
        if begin >= len(pairs):
            break
        end = len(pairs) if b + 1 == count else max(begin + 1, len(pairs) * (b + 1) // count)
        while end < len(pairs) and pairs[end][0] == pairs[end - 1][0]:
            end += 1
        bins.append((pairs[begin][0], pairs[end - 1][0], [r for _, r in pairs[begin:end]]))
        begin = end
    return bins


def value_bins(pairs):
    """The bins of a numeric value as the statistics make them: one per number when drawn from a few, otherwise
    equal-count bins that never straddle zero (a signed value shows each side apart)."""
    pairs = sorted(pairs, key=lambda p: p[0])
    distinct = sorted({v for v, _ in pairs})
    if len(distinct) <= MAX_VALUES_BINNED:
        return [(v, v, [r for x, r in pairs if x == v]) for v in distinct]
    negatives = sum(1 for v, _ in pairs if v < 0)
    if negatives in (0, len(pairs)):
        return equal_count_bins(pairs, BINS)
    below = min(BINS - 1, max(1, int(math.floor(BINS * negatives / len(pairs) + 0.5))))
    return equal_count_bins(pairs[:negatives], below) + equal_count_bins(pairs[negatives:], BINS - below)


def bin_label(name, lo, hi, span, lines=False):
    """A bin's range in the value's unit, rounded to what tells the bins apart."""
    unit = unit_of(name)
    scale = 1.0
    if unit == "m" and max(abs(lo), abs(hi)) >= KM_FROM:
        unit, scale = "km", 0.001
    step = span * scale / 20.0
    decimals = min(4, max(0, math.ceil(-math.log10(step)))) if step > 0 else 2

    def rng(s):
        return f"{lo * s:.{decimals}f}" if lo == hi else f"{lo * s:.{decimals}f}..{hi * s:.{decimals}f}"
    text = rng(scale) + (f" {unit}" if unit and unit != "deg" else "°" if unit == "deg" else "")
    if name in ("crosswind", "wind_speed"):
        text += ("\n" if lines else " ") + f"({rng(KNOTS_PER_MS)} kt)"
    return text


# ---- The page an engineer reads: who flew what, outcomes per family, each runway to its own length --------------

FAMILY_COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22",
                  "#7f7f7f", "#393b79", "#aec7e8", "#ffbb78", "#98df8a", "#c5b0d5", "#c49c94", "#f7b6d2",
                  "#9edae5", "#dbdb8d", "#637939", "#843c39"]  # no red: red marks a flight not as expected
ELLIPSE_SIGMAS = 2.0  # the dispersion ellipses hold some 86 % of a normal spread of points
FOOTPRINT_COLUMNS = 3  # runway panels side by side
ZOOM_MIN_ACROSS = 10.0  # m either side of the centreline that the zoomed frame shows at least
COUNT_STEP = 2.0  # km of distance to go gained between two energy points: counted to another point from there
PAST_THRESHOLD_NEAR = 1.0  # km to go within which a distance that grows again is past the threshold


def families_of(rows):
    out = []
    for r in rows:
        if r["family"] not in out:
            out.append(r["family"])
    return out


def verdict(row):
    """'expected' for a flight that ended as its family expects (a ground family's time limit too), otherwise its
    outcome: what the page colours a flight by."""
    return "expected" if row.get("expectation_met") == "1" else outcome(row)


def campaign_facts(folder, rows):
    """(name, value) lines of the page's heading: the campaign, its seed, the build and the date flown."""
    facts = {}
    try:
        with open(os.path.join(folder, "campaign.txt"), encoding="utf-8", errors="replace") as f:
            for line in f.read(1 << 20).splitlines():
                if "=" in line:
                    key, value = line.split("=", 1)
                    facts[key] = value
    except OSError:
        pass
    results = os.path.join(folder, "results.csv")
    import datetime
    flown = datetime.datetime.fromtimestamp(os.path.getmtime(results), datetime.timezone.utc)
    lines = [("campaign", facts.get("campaign", "(no campaign.txt beside results.csv)")),
             ("seed", facts.get("seed", "?")), ("flights", f"{len(rows)}" + (
                 f" of shard {facts['shard']}" if facts.get("shard", "1/1") != "1/1" else "")),
             ("case digest", facts.get("digest", "?")), ("build", build_name()),
             ("flown", flown.strftime("%Y-%m-%d %H:%M UTC") + " (results.csv written)")]
    return lines


def build_name():
    """The commit of the repository the tool belongs to (the build that ran it), or 'unknown'."""
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    import subprocess
    try:
        run = subprocess.run(["git", "-C", repo, "describe", "--always", "--dirty"], capture_output=True, text=True,
                             timeout=10)
    except (OSError, subprocess.SubprocessError):
        return "unknown (no git)"
    return run.stdout.strip() if run.returncode == 0 and run.stdout.strip() else "unknown (not a git checkout)"


def outcome_table(rows):
    """Outcomes per family as an HTML table: what the family expects, how many flights ended so, and how the
    others ended."""
    out = ['<table class="outcomes"><tr><th>family</th><th>flights</th><th>expects</th><th>as expected</th>'
           "<th>not as expected</th></tr>"]
    for family in families_of(rows) + ["all"]:
        members = [r for r in rows if family == "all" or r["family"] == family]
        expected = sum(1 for r in members if verdict(r) == "expected")
        failing = ", ".join(f"{n} {label}" for n, label in (
            (sum(1 for r in members if verdict(r) == key), label[len("not as expected: "):])
            for key, _, label in VERDICTS[1:]) if n)
        cls = ' class="all"' if family == "all" else ""
        out.append(f"<tr{cls}><td>{markup(family)}</td><td class='num'>{len(members)}</td>"
                   f"<td>{markup(', '.join(sorted({r.get('expected', '') for r in members})))}</td>"
                   f"<td class='num' data-family='{markup(family)}' data-expected='{expected}'>{expected} "
                   f"({100.0 * expected / max(1, len(members)):.1f} %)</td><td>{markup(failing) or '-'}</td></tr>")
    out.append("</table>")
    return "\n".join(out)


def percentile(values, p):
    """Percentile (0..100) of the finite values by linear interpolation, as the statistics take it; NaN when none."""
    v = sorted(x for x in values if math.isfinite(x))
    if not v:
        return math.nan
    pos = p / 100.0 * (len(v) - 1)
    lo = int(pos)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (pos - lo) * (v[hi] - v[lo])


def limits_table(header, rows):
    """Each family's peaks against the vessel's limits (p50 and max of the flights' peaks in the air, the limit,
    the flights past it); '' for results from a build that did not count them, or a vessel without limits."""
    names = [n for n, _, _, _ in LIMITS if f"peak_{n}" in header and f"limit_{n}" in header]
    if not names:
        return ""
    out = ['<table class="limits"><tr><th>family</th><th>quantity</th><th>peak p50</th><th>peak max</th>'
           "<th>limit</th><th>unit</th><th>flights past</th></tr>"]
    any_limit = False

    def cell(v):  # three figures or so, as the statistics print them
        return f"{v * factor:.{0 if abs(v * factor) >= 100 else 2}f}" if math.isfinite(v) else "-"
    for family in families_of(rows) + ["all"]:
        members = [r for r in rows if family == "all" or r["family"] == family]
        for name, label, unit, factor in LIMITS:
            if name not in names:
                continue
            peaks = [number(r[f"peak_{name}"]) for r in members]
            limits = [number(r[f"limit_{name}"]) for r in members]
            past = sum(1 for peak, limit in zip(peaks, limits) if past_limit(peak, limit))
            limit = max((v for v in limits if math.isfinite(v)), default=0.0)
            any_limit = any_limit or limit > 0
            cls = ["all"] if family == "all" else []
            cls += ["past"] if past else []
            attr = f' class="{" ".join(cls)}"' if cls else ""

            out.append(f"<tr{attr} data-family='{markup(family)}' data-limit='{name}' data-past='{past}'>"
                       f"<td>{markup(family)}</td><td>{markup(label)}</td><td class='num'>{cell(percentile(peaks, 50))}"
                       f"</td><td class='num'>{cell(percentile(peaks, 100))}</td>"
                       f"<td class='num'>{cell(limit) if limit > 0 else 'none'}</td><td>{markup(unit)}</td>"
                       f"<td class='num'>{past} of {len(members)}</td></tr>")
    out.append("</table>")
    return "\n".join(out) if any_limit else ""


def ellipse(points, sigmas):
    """(centre, width, height, angle in degrees) of the covariance ellipse of (x, y) points, or None for fewer
    than three."""
    if len(points) < 3:
        return None
    n = len(points)
    mx, my = sum(p[0] for p in points) / n, sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points) / (n - 1)
    syy = sum((p[1] - my) ** 2 for p in points) / (n - 1)
    sxy = sum((p[0] - mx) * (p[1] - my) for p in points) / (n - 1)
    mean, diff = (sxx + syy) / 2.0, math.hypot((sxx - syy) / 2.0, sxy)
    big, small = mean + diff, max(mean - diff, 0.0)
    angle = math.degrees(0.5 * math.atan2(2.0 * sxy, sxx - syy))
    return (mx, my), 2.0 * sigmas * math.sqrt(big), 2.0 * sigmas * math.sqrt(small), angle


def runway_points(rows, key):
    """(row, along, across) of the flights with a finite point of that key ('touchdown' or 'stop')."""
    out = []
    for r in rows:
        a, c = number(r.get(f"{key}_along", "")), number(r.get(f"{key}_across", ""))
        if math.isfinite(a) and math.isfinite(c):
            out.append((r, a, c))
    return out


def draw_runway_panel(ax, rows, colours, length, title, zoom):
    """One runway to its own length with the touchdown (circle) and stop (square) of each flight, coloured by
    family, drawn hollow and marked when the flight was not as expected; the frame holds every point. Zoomed, the
    frame holds the points and the threshold only, and each family's dispersion ellipses are drawn."""
    from matplotlib.patches import Ellipse
    ax.add_patch(plt.Rectangle((0, -RUNWAY_HALF_WIDTH), length, 2 * RUNWAY_HALF_WIDTH, facecolor="#e8e8e8",
                               edgecolor="black", lw=1.0, zorder=0))
    ax.axhline(0, color="#888888", lw=0.5, ls=":", zorder=0)
    xs, ys = ([0.0], [0.0]) if zoom else ([0.0, length], [-RUNWAY_HALF_WIDTH, RUNWAY_HALF_WIDTH])
    for key, marker in (("touchdown", "o"), ("stop", "s")):
        for family in colours:
            pts = [(r, a, c) for r, a, c in runway_points(rows, key) if r["family"] == family]
            good = [(a, c) for r, a, c in pts if verdict(r) == "expected"]
            bad = [(a, c) for r, a, c in pts if verdict(r) != "expected"]
            if good:
                ax.scatter([p[0] for p in good], [p[1] for p in good], s=14, marker=marker, color=colours[family],
                           edgecolors="none", zorder=3)
            if bad:
                ax.scatter([p[0] for p in bad], [p[1] for p in bad], s=40, marker=marker, facecolors="none",
                           edgecolors="#c0392b", linewidths=1.4, zorder=4)
            xs += [a for _, a, _ in pts]
            ys += [c for _, _, c in pts]
            shape = ellipse([(a, c) for _, a, c in pts], ELLIPSE_SIGMAS) if zoom else None
            if shape:
                centre, w, h, angle = shape
                ax.add_patch(Ellipse(centre, w, h, angle=angle, fill=False, color=colours[family], lw=1.1,
                                     ls="-" if key == "touchdown" else "--", zorder=2))
    pad = 0.04 * (max(xs) - min(xs))
    reach = max(max(abs(v) for v in ys) * 1.25, ZOOM_MIN_ACROSS if zoom else RUNWAY_HALF_WIDTH * 2.2)
    ax.set_xlim(min(xs) - pad, max(xs) + pad)
    ax.set_ylim(reach, -reach)  # seen from above: + right of the landing direction is down
    ax.set_title(title, fontsize=8.5)
    ax.tick_params(labelsize=7)
    ax.grid(True, color="#eeeeee", lw=0.5)


def runway_footprints(rows, path):
    """All touchdowns and stops on one runway frame with each family's dispersion ellipses, then every runway
    flown to its own length."""
    from matplotlib.lines import Line2D
    colours = {f: FAMILY_COLOURS[i % len(FAMILY_COLOURS)] for i, f in enumerate(families_of(rows))}
    sites = sorted({r.get("site", "") for r in rows if runway_points([r], "touchdown") or runway_points([r], "stop")})
    panels = len(sites)
    lines = 1 + (panels + FOOTPRINT_COLUMNS - 1) // FOOTPRINT_COLUMNS
    fig = plt.figure(figsize=(11, 2.8 + 1.9 * (lines - 1) + 0.9))
    grid = fig.add_gridspec(lines, FOOTPRINT_COLUMNS, height_ratios=[1.6] + [1.0] * (lines - 1))
    lengths = [number(r["runway_length"]) for r in rows if math.isfinite(number(r["runway_length"]))]
    longest = max(lengths) if lengths else 4600.0
    top = fig.add_subplot(grid[0, :])
    draw_runway_panel(top, rows, colours, longest, f"every runway, along from its threshold, zoomed on the points; "
                      f"ellipses: {ELLIPSE_SIGMAS:.0f} σ of each family's touchdowns (solid) and stops (dashed)",
                      True)
    top.set_xlabel("along the centreline from the threshold (m)", fontsize=8)
    top.set_ylabel("across, + right (m)", fontsize=8)
    for k, site in enumerate(sites):
        ax = fig.add_subplot(grid[1 + k // FOOTPRINT_COLUMNS, k % FOOTPRINT_COLUMNS])
        on = [r for r in rows if r.get("site", "") == site]
        site_lengths = sorted(number(r["runway_length"]) for r in on if math.isfinite(number(r["runway_length"])))
        length = site_lengths[len(site_lengths) // 2] if site_lengths else longest
        lost = sum(1 for r in on if verdict(r) != "expected")
        draw_runway_panel(ax, on, colours, length, f"{str(site or 'no site')}: {length:.0f} m, {len(on)} flights"
                          + (f", {lost} lost" if lost else ""), False)
    landed = {r["family"] for r in rows if runway_points([r], "touchdown") or runway_points([r], "stop")}
    handles = [Line2D([], [], marker="o", ls="none", color=c, label=str(f)) for f, c in colours.items()
               if f in landed]
    handles += [Line2D([], [], marker="o", ls="none", color="#555555", label="touchdown"),
                Line2D([], [], marker="s", ls="none", color="#555555", label="stop"),
                Line2D([], [], marker="o", ls="none", mfc="none", mec="#c0392b", mew=1.4,
                       label="not as expected (hollow, red; 'lost' in the titles)")]
    fig.legend(handles=handles, loc="lower center", ncol=min(8, len(handles)), fontsize=7.5, frameon=False)
    shown = sum(1 for r in rows if runway_points([r], "touchdown"))
    fig.suptitle(f"Touchdown and stop points of {shown} flights that touched down (of {len(rows)}), coloured by "
                 "family; across scale stretched", fontsize=10)
    fig.tight_layout(rect=(0, 0.9 / (2.8 + 1.9 * (lines - 1) + 0.9), 1, 1))
    fig.savefig(path, dpi=90)
    plt.close(fig)


def touchdown_histograms(rows, path):
    """Sink rate and touchdown point of every flight that touched down, in whole flights, over the range they
    span (the text says how many lie beyond a sink rate of 20 m/s)."""
    from matplotlib.ticker import MaxNLocator
    fig, (a1, a2) = plt.subplots(1, 2, figsize=(11, 3.6))
    sinks = [v for v in (number(r["touchdown_sink"]) for r in rows) if math.isfinite(v)]
    shown_sinks = [v for v in sinks if v < 20.0]
    along = [v for v in (number(r["touchdown_along"]) for r in rows) if math.isfinite(v)]
    if shown_sinks:
        a1.hist(shown_sinks, bins=30, color="#34678c")
    a1.axvline(HARD_SINK, color="#c0392b", ls="--", lw=1, label=f"hard touchdown ({HARD_SINK:.0f} m/s)")
    beyond = len(sinks) - len(shown_sinks)
    a1.set_xlabel("sink rate at touchdown (m/s)" + (f"; {beyond} beyond 20 m/s not drawn" if beyond else ""))
    if along:
        a2.hist(along, bins=30, color="#34678c")
    a2.axvline(0, color="black", lw=0.8, label="threshold")
    a2.set_xlabel("touchdown point past the threshold (m; negative: short of it)")
    for ax in (a1, a2):
        ax.set_ylabel("flights")
        ax.yaxis.set_major_locator(MaxNLocator(integer=True))
        ax.legend(fontsize=7)
    fig.suptitle(f"{len(sinks)} touchdowns of {len(rows)} flights", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def binomial_tail(n, k, p):
    """The chance of k or more of n flights failing, each with chance p."""
    return sum(math.comb(n, j) * p ** j * (1.0 - p) ** (n - j) for j in range(k, n + 1))


def bins_that_differ(rows, panels):
    """The (family, value, bins) panels where some bin has more flights not as expected than its family's rate
    would give it by chance (below BIN_CHANCE): the others tell nothing the outcome table does not. A bin of five
    with one loss in a family that loses one in ten is chance; three of twenty in one that loses one in a
    hundred is not."""
    kept = []
    for family, name, bins in panels:
        members = [r for r in rows if r["family"] == family]
        rate = sum(1 for r in members if verdict(r) != "expected") / max(1, len(members))
        for _, m in bins:
            lost = sum(1 for r in m if verdict(r) != "expected")
            if lost > rate * len(m) and binomial_tail(len(m), lost, rate) < BIN_CHANCE:
                kept.append((family, name, bins))
                break
    return kept


BIN_CHANCE = 0.05  # a bin's losses less likely than this by chance, at its family's rate, draw its value


def base_positions():
    """Base name -> (latitude, longitude) in degrees, from the planet file of the repository's host folder."""
    sites = {}
    try:
        with open(SITES_FILE, encoding="utf-8") as f:
            inside = False
            for line in f:
                line = line.split(";")[0].strip()
                if line == "BEGIN_SURFBASE":
                    inside = True
                elif line == "END_SURFBASE":
                    inside = False
                elif inside and ":" in line:
                    name, where = line.split(":", 1)
                    lon, lat = (float(v) for v in where.split()[:2])
                    sites[name.strip()] = (lat, lon)
    except (OSError, ValueError):
        pass
    return sites


def entry_points(rows, path):
    # Flights from orbit reach the entry interface where their burn put them; flights that start at it (or are
    # placed near it) only show where they were set down: two panels.
    groups = [("from orbit: where the de-orbit burn put them",
               [r for r in rows if math.isfinite(number(r.get("burn_start_time", "")))]),
              ("started in the air (the EI family: at the entry interface)",
               [r for r in rows if not math.isfinite(number(r.get("burn_start_time", "")))])]
    groups = [(t, g) for t, g in groups if any(math.isfinite(number(r["ei_latitude"])) for r in g)]
    sites = base_positions()
    fig, axes = plt.subplots(1, max(1, len(groups)), figsize=(11, 4.4), squeeze=False)
    if not groups:
        axes[0][0].set_title("Entry-interface points (122 km, going down): none crossed")
    for ax, (title, group) in zip(axes[0], groups):
        used = {}
        for key, colour, label in OUTCOMES:
            pts = [(number(r["ei_longitude"]), number(r["ei_latitude"]), r.get("site", "").split("/")[0])
                   for r in group if outcome(r) == key]
            pts = [p for p in pts if math.isfinite(p[0]) and math.isfinite(p[1])]
            for lon, lat, base in pts:
                if base in sites:
                    used[base] = sites[base]
                    # No line across the whole map where the way to the site crosses the date line.
                    if abs(lon - sites[base][1]) <= 180.0:
                        ax.plot([lon, sites[base][1]], [lat, sites[base][0]], color=colour, lw=0.5, alpha=0.35)
            if pts:
                ax.scatter([p[0] for p in pts], [p[1] for p in pts], s=12, color=colour,
                           label=f"{label}: {len(pts)}")
        # Sites near one another (Istres and Zaragoza) take their names above and below in turn.
        for k, (base, (lat, lon)) in enumerate(sorted(used.items(), key=lambda item: item[1][1])):
            ax.plot(lon, lat, marker="*", ms=12, color="gold", mec="k", ls="none")
            ax.annotate(str(base), (lon, lat), textcoords="offset points", xytext=(6, 6 if k % 2 == 0 else -12),
                        fontsize=7, bbox={"facecolor": "w", "edgecolor": "none", "alpha": 0.7, "pad": 0.5})
        if used:
            ax.plot([], [], marker="*", ms=12, color="gold", mec="k", ls="none",
                    label="landing site (thin line: to its EI point)")
        ax.set_aspect("equal", adjustable="datalim")
        ax.grid(True, color="#dddddd")
        ax.set_xlabel("longitude (deg, + east)")
        ax.set_ylabel("latitude (deg, + north)")
        crossed = sum(1 for r in group if math.isfinite(number(r["ei_latitude"])))
        below = len(group) - crossed
        ax.set_title(f"{title}\n{crossed} flights crossed 122 km going down" + (
            f" ({below} others of this panel started below it)" if below else ""), fontsize=9)
        ax.legend(fontsize=7, loc="best")
    fig.suptitle("Entry-interface points (122 km, going down) and the sites flown to", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


VERDICTS = [("expected", "#2a9d3a", "as expected")] + [(k, c, f"not as expected: {label}") for k, c, label in OUTCOMES
                                                        if k != "stopped"] + [
    ("stopped", "#7fb3d5", "not as expected: stopped on the runway, after a hard touchdown or where another end "
                "was expected")]


def energy_trace(row):
    """A flight's energy trace (results.csv's energy: "TOGO ALTITUDE AIRSPEED" points in m, m, m/s joined by ';')
    as lists of km, km, m/s; a point that is not three finite numbers of a flight's size is left out."""
    to_go, altitude, speed = [], [], []
    last, past = None, False  # km to go of the point before; whether the threshold has been passed
    for point in row.get("energy", "").split(";"):
        try:
            values = [float(v) for v in point.split()]
        except ValueError:
            continue
        if len(values) == 3 and all(math.isfinite(v) and abs(v) <= VALUE_MAX for v in values):
            km = values[0] / 1000.0
            # The line broken where the autopilot starts counting to another point (the threshold on final).
            if last is not None and km > last + COUNT_STEP:
                for series in (to_go, altitude, speed):
                    series.append(math.nan)
            # Counted to the threshold, the distance grows again once past it: drawn below zero.
            past = past or (last is not None and last < PAST_THRESHOLD_NEAR and km > last)
            last = km
            to_go.append(-km if past else km)
            altitude.append(values[1] / 1000.0)
            speed.append(values[2])
    return to_go, altitude, speed


def energy_profiles(rows, path):
    """Altitude and airspeed against distance to go of every flight, a row of two panels per family, the flights
    that did not end as expected drawn last in red. False (no figure) when no flight has a trace."""
    families = [f for f in families_of(rows) if any(energy_trace(r)[0] for r in rows if r["family"] == f)]
    if not families:
        return False
    colours = {f: FAMILY_COLOURS[i % len(FAMILY_COLOURS)] for i, f in enumerate(families_of(rows))}
    fig, axes = plt.subplots(len(families), 2, figsize=(11, 2.7 * len(families) + 0.6), squeeze=False)
    for (ax_h, ax_v), family in zip(axes, families):
        group = [r for r in rows if r["family"] == family]
        lost = [r for r in group if verdict(r) != "expected"]
        for r in [r for r in group if verdict(r) == "expected"] + lost:
            x, h, v = energy_trace(r)
            style = dict(color="#c0392b", lw=1.1, alpha=0.9, zorder=3) if r in lost else dict(
                color=colours[family], lw=0.7, alpha=0.45, zorder=2)
            ax_h.plot(x, h, **style)
            ax_v.plot(x, v, **style)
        title = f"{family}: {len(group)} flights" + (f", {len(lost)} not as expected (red)" if lost else "")
        for ax, label in ((ax_h, "altitude (km)"), (ax_v, "airspeed (m/s)")):
            ax.set_title(title, fontsize=9)
            ax.set_ylabel(label)
            ax.set_xlabel("distance to go (km: to the cone's centre until final, then to the threshold; "
                          "past it below 0)", fontsize=8)
            ax.invert_xaxis()  # the flight goes from left to right, to the runway at 0
            ax.grid(alpha=0.3)
    fig.suptitle("Energy: altitude and airspeed against distance to go, from the entry interface (or the start) "
                 "to touchdown", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)
    return True


def bin_panels(rows, columns):
    """(family, value, [(label, rows)]) for each family's own dispersions: a value shared by name spans other
    ranges in another family."""
    panels = []
    for family in families_of(rows):
        for name in columns:
            drawn = [r for r in rows if r["family"] == family and r[name] != ""]
            if not drawn:
                continue
            values = [number(r[name]) for r in drawn]
            if all(math.isfinite(v) for v in values):
                span = max(values) - min(values)
                bins = [(bin_label(name, lo, hi, span, lines=True).replace("..", "..\n", 1),
                         [drawn[k] for k in members])
                        for lo, hi, members in value_bins(list(zip(values, range(len(drawn)))))]
            else:
                bins = [(w, [r for r in drawn if r[name] == w]) for w in sorted({r[name] for r in drawn})]
            panels.append((family, name, bins))
    return panels


def parameter_bins(rows, columns, path):
    """The share of each verdict per bin of the dispersed values where a bin differs from its family; False when
    none does (no figure)."""
    from matplotlib.patches import Patch
    panels = bins_that_differ(rows, bin_panels(rows, columns))
    if not panels:
        return False
    n = len(panels)
    cols = 3
    lines = (n + cols - 1) // cols
    height = 2.6 * lines + 0.8
    fig, axes = plt.subplots(lines, cols, figsize=(11, height), squeeze=False)
    for i, (family, name, bins) in enumerate(panels):
        ax = axes[i // cols][i % cols]
        bottom = [0.0] * len(bins)
        for key, colour, _ in VERDICTS:
            share = [sum(1 for r in m if verdict(r) == key) / len(m) for _, m in bins]
            ax.bar(range(len(bins)), share, bottom=bottom, color=colour, width=0.8)
            bottom = [b + s for b, s in zip(bottom, share)]
        members = [r for r in rows if r["family"] == family]
        family_share = sum(1 for r in members if verdict(r) == "expected") / max(1, len(members))
        ax.axhline(family_share, color="k", lw=0.8, ls="--")
        for k, (_, m) in enumerate(bins):
            ax.text(k, 1.02, f"{len(m)}", ha="center", va="bottom", fontsize=6.5, color="#444444")
        ax.set_xticks(range(len(bins)))
        many = len(bins) > 6
        ax.set_xticklabels([str(label) for label, _ in bins], fontsize=6 if many else 7, rotation=60 if many else 0,
                           ha="right" if many else "center")
        ax.set_ylim(0, 1.12)
        ax.set_yticks([0, 0.5, 1])
        ax.set_yticklabels(["0", "50%", "100%"], fontsize=7)
        ax.set_title(str(f"{family}: {name}" + (f" ({note_of(name)})" if note_of(name) else "")), fontsize=8.5)
    for j in range(n, lines * cols):
        axes[j // cols][j % cols].axis("off")
    fig.suptitle(f"Outcomes per bin of the dispersed values where a bin loses more flights than its family's rate "
                 f"gives by chance (p < {BIN_CHANCE:g})\ndashed: the family's share as expected; number on top: "
                 "flights in the bin", fontsize=9.5)
    key = [Patch(facecolor=c, edgecolor="#444444", lw=0.5, label=label) for _, c, label in VERDICTS]
    fig.legend(handles=key, loc="lower center", ncol=2, fontsize=7.5, frameon=False)
    fig.tight_layout(rect=(0, 0.75 / height, 1, 1 - 0.5 / height))
    fig.savefig(path, dpi=90)
    plt.close(fig)
    return True


FIGURE_CAPTIONS = {
    "report-footprint.png": "Where each flight touched down and stopped: first every runway on one frame, measured "
                            "from its threshold, with each family's dispersion ellipses; then each runway flown, "
                            "drawn to its own length. A hollow red mark is a flight that did not end as expected.",
    "report-touchdown.png": "Sink rate and touchdown point of every flight that touched down.",
    "report-ei.png": "Where the flights crossed the entry interface, 122 km up going down, and the site each flew to.",
    "report-energy.png": "The energy of every flight, per family: altitude and airspeed against the distance to go "
                         "as the autopilot counts it (the line steps where it starts counting to the threshold on "
                         "final), 64 points from the entry interface or the start to touchdown; the altitude above the "
                         "host's sphere (a runway lies at its field's elevation); a flight that did not end as "
                         "expected in red.",
    "report-bins.png": "The dispersed values with a bin that loses more flights than chance would at its "
                       "family's rate: a bar per bin, its share of each outcome; the dashed line is the family's "
                       "share as expected.",
}
PAGE_STYLE = ("body{font-family:DejaVu Sans,Helvetica,Arial,sans-serif;max-width:1000px;margin:2em auto;color:#222}"
              "h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.8em;border-bottom:1px solid #ccc}"
              "table{border-collapse:collapse;font-size:0.9em}td,th{border:1px solid #ccc;padding:3px 8px;"
              "text-align:left}td.num{text-align:right;font-variant-numeric:tabular-nums}tr.all td{font-weight:bold}"
              "tr.past td{background:#f8d7da;color:#8b1a10}"
              "dl{display:grid;grid-template-columns:max-content auto;gap:2px 1em}dt{font-weight:bold}"
              "figure{margin:1em 0}img{max-width:100%}figcaption{font-size:0.9em;color:#444}"
              "pre{font-size:12px;white-space:pre-wrap}")


def draw(folder, staging):
    """The page and its figures into `staging`; the names made."""
    header, rows = read_results(os.path.join(folder, "results.csv"))
    columns = header[header.index("index") + 1:header.index("result")]
    runway_footprints(rows, os.path.join(staging, "report-footprint.png"))
    touchdown_histograms(rows, os.path.join(staging, "report-touchdown.png"))
    entry_points(rows, os.path.join(staging, "report-ei.png"))
    has_energy = energy_profiles(rows, os.path.join(staging, "report-energy.png"))
    has_bins = parameter_bins(rows, columns, os.path.join(staging, "report-bins.png"))
    summary = ""
    summary_path = os.path.join(folder, "summary.txt")
    if os.path.exists(summary_path):
        with open(summary_path, encoding="utf-8", errors="replace") as f:
            summary = f.read(RESULTS_BYTES_MAX)
    failed = os.path.join(folder, "failures")
    failures = sorted(n for n in os.listdir(failed) if n.endswith(".scn")) if os.path.isdir(failed) else []
    images = (["report-footprint.png", "report-touchdown.png", "report-ei.png"] +
              (["report-energy.png"] if has_energy else []) + (["report-bins.png"] if has_bins else []))
    facts = campaign_facts(folder, rows)
    name = os.path.basename(dict(facts)["campaign"])
    page = ["<!DOCTYPE html>", "<html lang='en'><head><meta charset='utf-8'>",
            f"<title>Dovrane campaign {markup(name)}, seed {markup(dict(facts)['seed'])}</title>",
            f"<style>{PAGE_STYLE}</style></head><body>",
            f"<h1>Dispersion campaign {markup(name)}: {len(rows)} flights</h1>", "<dl>"]
    page += [f"<dt>{markup(k)}</dt><dd>{markup(v)}</dd>" for k, v in facts]
    page += ["</dl>", "<h2>Outcomes per family</h2>", outcome_table(rows)]
    limits = limits_table(header, rows)
    if limits:
        mode = sorted({r.get("limits_mode", "") for r in rows} - {""})
        page += ["<h2 id='limits'>Limits of the vessel</h2>",
                 f"<p>Peaks in the air against the vessel's limits (limits {markup(', '.join(mode) or '?')}); a row "
                 "with flights past its limit is marked.</p>", limits]
    if not has_bins:
        page.append(f"<p>No bin of any dispersed value loses more flights than its family's rate gives by chance "
                    f"(p &lt; {BIN_CHANCE:g}): no outcomes-per-bin figure.</p>")
    page.append("<h2>Figures</h2>")
    page += [f"<figure><img src='{n}' alt='{n}'><figcaption>{markup(FIGURE_CAPTIONS[n])}</figcaption></figure>"
             for n in images]
    page.append("<h2>Failing cases</h2>")
    if failures:
        page.append("<p>Each flies alone: <code>dovrane-sim failures/NAME.scn --report DIR</code>; the first few "
                    "of each family were flown so by the campaign, their flight report beside the file.</p><ul>")
        for n in failures:
            report = os.path.join(n[:-len(".scn")], "index.html")
            link = (f" &middot; <a href='failures/{markup(report)}'>flight report</a>"
                    if os.path.isfile(os.path.join(failed, report)) else "")
            page.append(f"<li><a href='failures/{markup(n)}'>{markup(n)}</a>{link}</li>")
        page.append("</ul>")
    else:
        page.append("<p>None: every flight ended as its family expects.</p>")
    page += ["<h2>The statistics as dovrane-sim printed them</h2>",
             f"<details><summary>summary.txt</summary><pre>{markup(summary)}</pre></details>", "</body></html>"]
    with open(os.path.join(staging, "report.html"), "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")
    return images + ["report.html"]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    staging = staging_name(folder, STAGING)
    try:
        remove_stale_folders(folder, (STAGING,))
        os.mkdir(staging, 0o700)
        made = draw(folder, staging)
        # The page last, so that it never names a figure not yet in place.
        for name in sorted(made, key=lambda n: n == "report.html"):
            os.replace(os.path.join(staging, name), os.path.join(folder, name))
        if "report-bins.png" not in made and os.path.exists(os.path.join(folder, "report-bins.png")):
            os.remove(os.path.join(folder, "report-bins.png"))
    except BadInput as e:
        print(f"campaign_report: {e}", file=sys.stderr)
        return 2
    except OSError as e:
        print(f"campaign_report: {e.filename or folder}: cannot write ({e.strerror})", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("campaign_report: interrupted: no page written", file=sys.stderr)
        return 3
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
