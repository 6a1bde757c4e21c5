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

from report_input import (FIELD_CHARS_MAX, VALUE_MAX, markup, plain_figures, remove_stale_folders, shown, staging_name,
                          stop_on_signal)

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
TEXT = {"family", "result", "expected", "crash_cause", "status", "case_digest", "row_digest"}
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


def outcome_key():
    """The colour of each outcome, as the bars and points have it."""
    from matplotlib.patches import Patch
    return [Patch(facecolor=c, edgecolor="#444444", lw=0.5, label=label) for _, c, label in OUTCOMES]


def footprint(rows, path):
    fig, ax = plt.subplots(figsize=(10, 4.2))
    lengths = sorted(number(r["runway_length"]) for r in rows if math.isfinite(number(r["runway_length"])))
    length = lengths[len(lengths) // 2] if lengths else 4600.0
    x0, x1, y0, y1 = -1000.0, length + 500.0, -200.0, 200.0
    handles = [ax.add_patch(plt.Rectangle((0, -RUNWAY_HALF_WIDTH), length, 2 * RUNWAY_HALF_WIDTH, fill=False,
                                          lw=1.2, ec="black",
                                          label=f"runway ({length:.0f} m, the median; {2 * RUNWAY_HALF_WIDTH:.1f} m wide)"))]
    ax.axhline(0, color="black", lw=0.4, ls=":")
    shown = outside = 0
    for key, colour, label in OUTCOMES:
        xs, ys, out, none = [], [], 0, 0
        for r in rows:
            if outcome(r) != key:
                continue
            a, c = number(r["touchdown_along"]), number(r["touchdown_across"])
            if not (math.isfinite(a) and math.isfinite(c)):
                none += 1
            elif x0 <= a <= x1 and y0 <= c <= y1:
                xs.append(a)
                ys.append(c)
            else:
                out += 1
        total = len(xs) + out + none
        if total == 0:
            continue
        shown += len(xs)
        outside += out
        extra = [f"{out} outside the frame"] if out else []
        extra += [f"{none} without a touchdown"] if none else []
        text = f"{label}: {total}" + (f" ({', '.join(extra)})" if extra else "")
        handles.append(ax.scatter(xs, ys, s=12, color=colour, label=text, marker="x" if key == "crashed" else "o"))
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)
    # The across scale is stretched against the along scale, to show the spread across the runway.
    bbox = ax.get_window_extent()
    stretch = ((y1 - y0) and (bbox.height / (y1 - y0))) / (bbox.width / (x1 - x0))
    ax.set_xlabel("touchdown point along the centreline from the threshold (m)")
    ax.set_ylabel(f"across, + right (m)\nscale stretched {stretch:.0f}×")
    ax.set_title(f"Touchdown footprint: {shown} flights in the frame, {outside} outside it")
    ax.legend(handles=handles, fontsize=7, loc="upper right")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def histograms(rows, path):
    fig, (a1, a2) = plt.subplots(1, 2, figsize=(10, 3.6))
    sink = [number(r["touchdown_sink"]) for r in rows]
    sink = [v for v in sink if math.isfinite(v) and v < 20]
    along = [number(r["touchdown_along"]) for r in rows]
    along = [v for v in along if math.isfinite(v) and -1000 <= v <= 3000]
    if sink:
        a1.hist(sink, bins=30, color="#34678c")
    a1.axvline(HARD_SINK, color="#c0392b", ls="--", lw=1, label=f"hard touchdown ({HARD_SINK:.0f} m/s)")
    a1.set_xlabel("sink rate at touchdown (m/s; those below 20 m/s)")
    a1.set_ylabel("flights")
    a1.legend(fontsize=7)
    if along:
        a2.hist(along, bins=30, color="#34678c")
    a2.axvline(0, color="black", lw=0.8, label="threshold")
    a2.set_xlabel("touchdown point past the threshold (m; -1 to 3 km)")
    a2.set_ylabel("flights")
    a2.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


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
        for base, (lat, lon) in sorted(used.items()):
            ax.plot(lon, lat, marker="*", ms=12, color="gold", mec="k", ls="none")
            ax.annotate(base, (lon, lat), textcoords="offset points", xytext=(5, 4), fontsize=7)
        if used:
            ax.plot([], [], marker="*", ms=12, color="gold", mec="k", ls="none",
                    label="landing site (thin line: to its EI point)")
        ax.set_aspect("equal", adjustable="datalim")
        ax.grid(True, color="#dddddd")
        ax.set_xlabel("longitude (deg, + east)")
        ax.set_ylabel("latitude (deg, + north)")
        crossed = sum(1 for r in group if math.isfinite(number(r["ei_latitude"])))
        ax.set_title(f"{title}\n({crossed} of {len(group)} flights crossed 122 km going down)", fontsize=9)
        ax.legend(fontsize=7, loc="best")
    fig.suptitle("Entry-interface points (122 km, going down) and the sites flown to", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def parameter_bins(rows, columns, path):
    # Each family's own dispersions: a value shared by name spans other ranges in another family.
    families = []
    for r in rows:
        if r["family"] not in families:
            families.append(r["family"])
    panels = [(f, c) for f in families for c in columns
              if any(r["family"] == f and r[c] != "" for r in rows)]
    if not panels:
        return False
    n = len(panels)
    cols = 3
    lines = (n + cols - 1) // cols
    fig, axes = plt.subplots(lines, cols, figsize=(12, 2.9 * lines + 0.6), squeeze=False)
    for i, (family, name) in enumerate(panels):
        ax = axes[i // cols][i % cols]
        drawn = [r for r in rows if r["family"] == family and r[name] != ""]
        values = [number(r[name]) for r in drawn]
        if drawn and all(math.isfinite(v) for v in values):
            span = max(values) - min(values)
            bins = [(bin_label(name, lo, hi, span, lines=True).replace("..", "..\n", 1), [drawn[k] for k in members])
                    for lo, hi, members in value_bins(list(zip(values, range(len(drawn)))))]
        else:
            words = sorted({r[name] for r in drawn})
            bins = [(w, [r for r in drawn if r[name] == w]) for w in words]
        bottom = [0.0] * len(bins)
        for key, colour, _ in OUTCOMES:
            share = [sum(1 for r in m if outcome(r) == key) / len(m) for _, m in bins]
            ax.bar(range(len(bins)), share, bottom=bottom, color=colour, width=0.8)
            bottom = [b + s for b, s in zip(bottom, share)]
        for k, (_, m) in enumerate(bins):
            ax.text(k, 1.02, f"{len(m)}", ha="center", va="bottom", fontsize=6.5, color="#444444")
        ax.set_xticks(range(len(bins)))
        many = len(bins) > 6
        ax.set_xticklabels([label for label, _ in bins], fontsize=6 if many else 7, rotation=60 if many else 0,
                           ha="right" if many else "center")
        ax.set_ylim(0, 1.12)
        ax.set_yticks([0, 0.5, 1])
        ax.set_yticklabels(["0", "50%", "100%"], fontsize=7)
        ax.set_title(f"{family}: {name}" + (f" ({note_of(name)})" if note_of(name) else ""), fontsize=8.5)
    for j in range(n, lines * cols):
        axes[j // cols][j % cols].axis("off")
    fig.suptitle("Share of each outcome per bin of each dispersed value (number on top: flights in the bin)",
                 fontsize=10)
    fig.legend(handles=outcome_key(), loc="upper center", ncol=4, fontsize=8, frameon=False,
               bbox_to_anchor=(0.5, 1 - 0.35 / (2.9 * lines + 0.6)))
    fig.tight_layout(rect=(0, 0, 1, 1 - 0.7 / (2.9 * lines + 0.6)))
    fig.savefig(path, dpi=90)
    plt.close(fig)
    return True


def draw(folder, staging):
    """The page and its figures into `staging`; the names made."""
    header, rows = read_results(os.path.join(folder, "results.csv"))
    columns = header[header.index("index") + 1:header.index("result")]
    footprint(rows, os.path.join(staging, "report-footprint.png"))
    histograms(rows, os.path.join(staging, "report-touchdown.png"))
    entry_points(rows, os.path.join(staging, "report-ei.png"))
    has_bins = parameter_bins(rows, columns, os.path.join(staging, "report-bins.png"))
    summary = ""
    summary_path = os.path.join(folder, "summary.txt")
    if os.path.exists(summary_path):
        with open(summary_path, encoding="utf-8", errors="replace") as f:
            summary = f.read(RESULTS_BYTES_MAX)
    failures = sorted(os.listdir(os.path.join(folder, "failures"))) if os.path.isdir(
        os.path.join(folder, "failures")) else []
    images = ["report-footprint.png", "report-touchdown.png", "report-ei.png"] + (["report-bins.png"] if has_bins else [])
    page = ["<!DOCTYPE html>", "<html><head><meta charset='utf-8'><title>Dovrane campaign</title>",
            "<style>body{font-family:sans-serif;max-width:1000px;margin:auto}pre{font-size:12px;white-space:pre-wrap}</style></head><body>",
            f"<h1>Dispersion campaign: {len(rows)} flights</h1>", f"<pre>{markup(summary)}</pre>"]
    page += [f"<p><img src='{name}' alt='{name}'></p>" for name in images]
    page.append("<h2>First failing cases</h2><p>Each flies alone: <code>dovrane-sim failures/NAME.scn --summary</code></p><ul>")
    page += [f"<li><a href='failures/{markup(n)}'>{markup(n)}</a></li>" for n in failures]
    page.append("</ul></body></html>")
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
