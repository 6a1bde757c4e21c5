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
import html
import math
import os
import shutil
import signal
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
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
FIELD_CHARS_MAX = 128 << 10
VALUE_MAX = 1e12  # magnitude of any number a flight writes (distances reach 4e7 m)
# The columns the figures read, and those that hold words.
REQUIRED = ["case", "family", "index", "result", "runway_length", "touchdown_along", "touchdown_across",
            "touchdown_sink", "ei_latitude", "ei_longitude"]
TEXT = {"family", "result", "expected", "crash_cause", "status"}
STAGING = ".report.tmp-"


class BadInput(Exception):
    """A results file that cannot be read; the text names the file, the line and the fault."""


def shown(text):
    """A file's text as a message quotes it: at most 32 characters."""
    cut = "".join(c if c.isprintable() else "?" for c in text[:32])
    return repr(cut + ("..." if len(text) > 32 else ""))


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


def remove_stale(folder):
    """Temporary folders of runs killed outright (.report.tmp-PID-*, PID gone)."""
    for entry in os.listdir(folder):
        pid = entry[len(STAGING):].split("-", 1)[0] if entry.startswith(STAGING) else ""
        if pid.isdigit():
            try:
                os.kill(int(pid), 0)
            except ProcessLookupError:
                shutil.rmtree(os.path.join(folder, entry), ignore_errors=True)
            except OSError:
                pass


def stop_on_signal(signum, frame):
    raise KeyboardInterrupt


def number(text):
    try:
        v = float(text)
    except ValueError:
        return math.nan
    return v


def outcome(row):
    r = row["result"]
    return r if r in ("stopped", "stopped_off_runway", "crashed") else "other"


def footprint(rows, path):
    fig, ax = plt.subplots(figsize=(9, 3.6))
    lengths = sorted(number(r["runway_length"]) for r in rows if math.isfinite(number(r["runway_length"])))
    length = lengths[len(lengths) // 2] if lengths else 4600.0
    ax.add_patch(plt.Rectangle((0, -RUNWAY_HALF_WIDTH), length, 2 * RUNWAY_HALF_WIDTH, fill=False, lw=1.2,
                               ec="black", label="runway (median length)"))
    ax.axhline(0, color="black", lw=0.4, ls=":")
    shown = outside = 0
    for key, colour, label in OUTCOMES:
        xs, ys = [], []
        for r in rows:
            a, c = number(r["touchdown_along"]), number(r["touchdown_across"])
            if outcome(r) != key or not (math.isfinite(a) and math.isfinite(c)):
                continue
            if -1000 <= a <= length + 500 and abs(c) <= 200:
                xs.append(a)
                ys.append(c)
                shown += 1
            else:
                outside += 1
        if xs:
            ax.scatter(xs, ys, s=9, color=colour, label=label)
    ax.set_xlim(-1000, length + 500)
    ax.set_ylim(-200, 200)
    ax.set_xlabel("along the centreline from the threshold (m)")
    ax.set_ylabel("across, + right (m)")
    ax.set_title(f"Touchdown footprint ({shown} shown, {outside} outside the frame)")
    ax.legend(fontsize=7, loc="upper right")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def histograms(rows, path):
    fig, (a1, a2) = plt.subplots(1, 2, figsize=(9, 3.4))
    sink = [number(r["touchdown_sink"]) for r in rows]
    sink = [v for v in sink if math.isfinite(v) and v < 20]
    along = [number(r["touchdown_along"]) for r in rows]
    along = [v for v in along if math.isfinite(v) and -1000 <= v <= 3000]
    if sink:
        a1.hist(sink, bins=30, color="#34678c")
    a1.axvline(HARD_SINK, color="#c0392b", ls="--", lw=1, label="hard (3 m/s)")
    a1.set_xlabel("sink rate at touchdown (m/s, below 20)")
    a1.set_ylabel("flights")
    a1.legend(fontsize=7)
    if along:
        a2.hist(along, bins=30, color="#34678c")
    a2.axvline(0, color="black", lw=0.8)
    a2.set_xlabel("touchdown point past the threshold (m)")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def entry_points(rows, path):
    fig, ax = plt.subplots(figsize=(9, 4.2))
    any_point = False
    for key, colour, label in OUTCOMES:
        pts = [(number(r["ei_longitude"]), number(r["ei_latitude"])) for r in rows if outcome(r) == key]
        pts = [p for p in pts if math.isfinite(p[0]) and math.isfinite(p[1])]
        if pts:
            any_point = True
            ax.scatter([p[0] for p in pts], [p[1] for p in pts], s=9, color=colour, label=label)
    ax.set_xlabel("longitude (deg)")
    ax.set_ylabel("latitude (deg)")
    ax.set_title("Entry-interface points (122 km, going down)" + ("" if any_point else ": none crossed"))
    if any_point:
        ax.legend(fontsize=7)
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
    fig, axes = plt.subplots(lines, cols, figsize=(10, 2.4 * lines), squeeze=False)
    for i, (family, name) in enumerate(panels):
        ax = axes[i // cols][i % cols]
        drawn = [r for r in rows if r["family"] == family and r[name] != ""]
        values = [number(r[name]) for r in drawn]
        if drawn and all(math.isfinite(v) for v in values):
            order = sorted(range(len(drawn)), key=lambda k: values[k])
            bins = []
            for b in range(BINS):
                members = [drawn[k] for k in order[len(order) * b // BINS:len(order) * (b + 1) // BINS]]
                if members:
                    lo, hi = number(members[0][name]), number(members[-1][name])
                    bins.append((f"{lo:.4g}..\n{hi:.4g}", members))
        else:
            words = sorted({r[name] for r in drawn})
            bins = [(w, [r for r in drawn if r[name] == w]) for w in words]
        bottom = [0.0] * len(bins)
        for key, colour, _ in OUTCOMES:
            share = [sum(1 for r in m if outcome(r) == key) / len(m) for _, m in bins]
            ax.bar(range(len(bins)), share, bottom=bottom, color=colour, width=0.8)
            bottom = [b + s for b, s in zip(bottom, share)]
        ax.set_xticks(range(len(bins)))
        ax.set_xticklabels([label for label, _ in bins], fontsize=5, rotation=0 if len(bins) <= 5 else 60)
        ax.set_ylim(0, 1)
        ax.set_title(f"{family}: {name}", fontsize=8)
        ax.tick_params(axis="y", labelsize=6)
    for j in range(n, lines * cols):
        axes[j // cols][j % cols].axis("off")
    fig.suptitle("Outcomes per bin of each dispersed value (green: stopped on the runway)", fontsize=9)
    fig.tight_layout(rect=(0, 0, 1, 0.98))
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
            "<style>body{font-family:sans-serif;max-width:1000px;margin:auto}pre{font-size:12px}</style></head><body>",
            f"<h1>Dispersion campaign: {len(rows)} flights</h1>", f"<pre>{html.escape(summary)}</pre>"]
    page += [f"<p><img src='{name}' alt='{name}'></p>" for name in images]
    page.append("<h2>First failing cases</h2><p>Each flies alone: <code>dovrane-sim failures/NAME.scn --summary</code></p><ul>")
    page += [f"<li><a href='failures/{html.escape(n)}'>{html.escape(n)}</a></li>" for n in failures]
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
    staging = None
    try:
        remove_stale(folder)
        staging = tempfile.mkdtemp(prefix=f"{STAGING}{os.getpid()}-", dir=folder)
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
        if staging:
            shutil.rmtree(staging, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
