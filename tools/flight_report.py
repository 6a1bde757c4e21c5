#!/usr/bin/python3
"""Flight report of a dovrane-sim run.

Reads the CSV log of a run (dovrane-sim --log FILE.csv) and the run facts
written beside it (FILE.run.json: the selected runway, its heading-alignment
cones, the entry profile the autopilot loaded, the phase timeline and the
summary) and writes DIR/index.html, one self-contained page with every
figure embedded, and each figure as a PNG beside it.

    /usr/bin/python3 tools/flight_report.py FLIGHT.csv DIR

Exit status 0 when the report was written, 2 for a log or run facts that
cannot be read or a report that cannot be written (`PATH[:LINE]: reason`;
no report folder is left behind), 1 when plotting failed, 3 interrupted
(SIGINT, SIGTERM, SIGHUP: the temporary folder is removed; one left by a
run killed outright is removed by the next run of the same DIR). The log
is read up to 64 MiB, the run facts up to 8 MiB; a number that is not
finite or beyond 1e12 in size, a value of the wrong JSON type, nesting
deeper than 20 or a field of more than 128 KiB is refused.
"""

import base64
import csv
import html
import io
import json
import math
import os
import shutil
import signal
import sys
import tempfile

EARTH_RADIUS = 6371010.0  # m, the simulated host's sphere (its runway figures use it too)

# The autopilot's approach geometry (final approach, flare and rollout).
OUTER_GLIDESLOPE_DEG = 18.742
OUTER_AIM_BEFORE_THRESHOLD = 2000.0  # m
INNER_GLIDESLOPE_DEG = 1.5
INNER_AIM_PAST_THRESHOLD = 764.0  # m
PREFLARE_ALTITUDE = 579.0  # m
FLARE_ALTITUDE = 30.0  # m
ENTRY_INTERFACE_ALTITUDE = 122000.0  # m

REQUIRED_COLUMNS = [
    "time", "altitude", "latitude_deg", "longitude_deg", "airspeed", "mach", "dynamic_pressure", "bank_deg",
    "aoa_deg", "load_g", "ground_contact", "main_level", "retro_level", "aoaCommand", "bankCommand", "pitchMode",
    "status", "bankSign", "distance_to_threshold", "distance_to_go", "phase",
]
TEXT_COLUMNS = {"status", "phase"}

# One colour per flight phase, the same in every figure (the keys are the
# phase names of the log's phase column).
PHASES = [
    ("predict", "waiting for the pass", "#b0b0b0"),
    ("orient", "orienting for the burn", "#7f7f7f"),
    ("wait", "waiting for the burn", "#c5b0d5"),
    ("burn_due", "burn due", "#ff9896"),
    ("burn", "burning", "#d62728"),
    ("burn_done", "burn complete", "#e377c2"),
    ("pitch_up", "pitch-up", "#9467bd"),
    ("coast", "coasting to EI", "#8fb3de"),
    ("ei_hold", "EI attitude hold", "#17becf"),
    ("entry", "entry", "#ff7f0e"),
    ("taem", "TAEM", "#2ca02c"),
    ("hac_align", "HAC acquisition", "#98df8a"),
    ("hac_coast", "coasting to the HAC", "#bcbd22"),
    ("hac", "HAC turn", "#8c564b"),
    ("final", "final", "#1f77b4"),
    ("preflare", "preflare", "#6baed6"),
    ("flare", "flare", "#e6550d"),
    ("rollout", "rollout", "#393b79"),
    ("stopped", "stopped", "#000000"),
]
PHASE_COLOUR = {k: c for k, _, c in PHASES}
PHASE_NAME = {k: n for k, n, _ in PHASES}
UNKNOWN_PHASE_COLOUR = "#dddddd"

# The summary's names in words, with their units (the names are those of --summary).
SUMMARY_ROWS = [
    ("result", "outcome", ""),
    ("expected", "expected outcome", ""),
    ("expectation_met", "as expected (1 yes)", ""),
    ("sim_time", "flight time", "s"),
    ("touchdown_time", "touchdown time", "s"),
    ("touchdown_along", "touchdown past the threshold", "m"),
    ("touchdown_across", "touchdown off the centreline (+ right)", "m"),
    ("touchdown_sink", "sink rate at touchdown", "m/s"),
    ("touchdown_speed", "touchdown ground speed", "m/s"),
    ("touchdown_hard", "hard touchdown (1 yes)", ""),
    ("touchdown_gear_down", "gear down at touchdown (1 yes)", ""),
    ("runway_length", "runway length", "m"),
    ("stop_along", "stop point past the threshold", "m"),
    ("stop_across", "stop point off the centreline (+ right)", "m"),
    ("on_runway", "on the runway (1 yes)", ""),
    ("max_load", "peak load factor", "g"),
    ("max_dynamic_pressure", "peak dynamic pressure", "Pa"),
    ("propellant_used", "propellant used", "kg"),
    ("burn_end_time", "burn end", "s"),
    ("ei_time", "entry interface crossed", "s"),
    ("ei_latitude", "EI latitude", "deg"),
    ("ei_longitude", "EI longitude", "deg"),
    ("ei_aoa", "angle of attack at EI", "deg"),
    ("ei_bank", "bank at EI", "deg"),
    ("ei_predicted_latitude", "predicted EI latitude", "deg"),
    ("ei_predicted_longitude", "predicted EI longitude", "deg"),
    ("ei_predicted_error", "EI prediction error", "m"),
    ("status", "last status", ""),
]

FIGURES = [
    ("ground-track.png", "Ground track"),
    ("altitude-range.png", "Altitude against distance to go"),
    ("speed-loads.png", "Airspeed, Mach, dynamic pressure and load factor"),
    ("attitude.png", "Angle of attack and bank against their commands"),
    ("terminal-area.png", "Terminal area from above"),
    ("approach.png", "Approach in profile"),
    ("runway.png", "Runway from above"),
    ("phases.png", "Phase timeline"),
]


class BadInput(Exception):
    """A log or run facts file that cannot be read; the text names the file and the fault."""


# What the tool reads at most. A log row is some 300 bytes, so 64 MiB is
# about 220 000 rows: a day-long flight logged every 0.4 s. Only the
# columns the figures use are kept, as floats, so memory stays some 40
# bytes a value whatever else the rows hold.
LOG_BYTES_MAX = 64 << 20
FACTS_BYTES_MAX = 8 << 20
FIELD_CHARS_MAX = 128 << 10  # characters of one CSV field or JSON text
# Magnitude of any number a flight writes: distances reach 4e7 m, masses
# 1e6 kg, times 1e5 s; beyond this a value is damage, and would overflow
# the figures' arithmetic.
VALUE_MAX = 1e12
JSON_DEPTH_MAX = 20  # the run facts nest 3 deep


def checked_number(text):
    """A field's number: NaN where empty or "nan" (what the host writes for a
    value it does not know); None when it is no number, infinite or beyond VALUE_MAX."""
    if text == "":
        return math.nan
    try:
        v = float(text)
    except ValueError:
        return None
    if math.isnan(v):
        return v if text.lower().lstrip("+-") == "nan" else None
    return v if abs(v) <= VALUE_MAX else None


def shown(text):
    """A file's text as a message quotes it: at most 32 characters."""
    text = "".join(c if c.isprintable() else "?" for c in text[:32])
    return repr(text + ("..." if len(text) >= 32 else ""))


def open_bounded(path, limit, what):
    """The opened file (text, UTF-8) of a regular file of at most `limit` bytes."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        raise BadInput(f"{path}: no such {what}")
    except OSError as e:
        raise BadInput(f"{path}: cannot be read ({e.strerror})")
    if os.path.isdir(path):
        raise BadInput(f"{path}: is a folder, not a {what}")
    if not os.path.isfile(path):
        raise BadInput(f"{path}: not a regular file, not a {what}")
    if st.st_size > limit:
        raise BadInput(f"{path}: larger than {limit} bytes (a longer --log-interval makes fewer rows)")
    try:
        return open(path, "r", encoding="utf-8", newline="")
    except OSError as e:
        raise BadInput(f"{path}: cannot be read ({e.strerror})")


def read_log(path):
    """The log's columns as lists (numbers as floats, NaN where empty), checked."""
    csv.field_size_limit(FIELD_CHARS_MAX)
    columns = {name: [] for name in REQUIRED_COLUMNS}
    rows = 0
    with open_bounded(path, LOG_BYTES_MAX, "flight log") as f:
        with open(path, "rb") as raw:
            lines = ends = 0
            for piece in iter(lambda: raw.read(1 << 20), b""):
                lines += piece.count(b"\n")
                ends = piece[-1:]
        if lines == 0 and ends == 0:
            raise BadInput(f"{path}: the flight log is empty")
        if ends != b"\n":
            raise BadInput(f"{path}:{lines + 1}: the log ends in the middle of a line (cut off while it was written?)")
        try:
            reader = csv.reader(f)
            header = next(reader, None)
            if header is None:
                raise BadInput(f"{path}: the flight log is empty")
            missing = [c for c in REQUIRED_COLUMNS if c not in header]
            if missing:
                raise BadInput(f"{path}:1: the log has no column {', '.join(repr(c) for c in missing)}"
                               " (written by an older dovrane-sim, or not a dovrane-sim log)")
            index = [(name, header.index(name)) for name in REQUIRED_COLUMNS]
            for row in reader:
                n = reader.line_num
                if len(row) != len(header):
                    raise BadInput(f"{path}:{n}: {len(row)} fields where the header has {len(header)}")
                for name, i in index:
                    value = row[i]
                    if name in TEXT_COLUMNS:
                        columns[name].append(value)
                        continue
                    v = checked_number(value)
                    if v is None:
                        raise BadInput(f"{path}:{n}: column '{name}' holds {shown(value)}, not a number a flight "
                                       f"logs (finite, within {VALUE_MAX:g})")
                    columns[name].append(v)
                rows += 1
        except csv.Error as e:
            raise BadInput(f"{path}:{reader.line_num}: {e} (a field of at most {FIELD_CHARS_MAX} characters)")
        except UnicodeDecodeError as e:
            raise BadInput(f"{path}: not UTF-8 text ({e.reason})")
        except OSError as e:
            raise BadInput(f"{path}: cannot be read ({e.strerror})")
    if rows == 0:
        raise BadInput(f"{path}: the log has a header but no rows")
    # The first row is written before the step that names the phase.
    phases = columns["phase"]
    first = next((p for p in phases if p), "")
    for i, p in enumerate(phases):
        if p:
            break
        phases[i] = first
    return columns


def facts_path(log_path):
    if log_path.endswith(".csv"):
        return log_path[: -len(".csv")] + ".run.json"
    return log_path + ".run.json"


# The run facts as dovrane-sim writes them: for each key the kind of value
# ("n" a finite number, "n?" one or null, "s" text, "i" a whole number, a
# list [KIND] of any length, a tuple of KINDs of that length, a dict of keys).
POINT = ("n", "n")
SITE = {"base": "s", "runway": "s", "length": "n", "threshold": POINT, "far_end": POINT, "hac_a": POINT,
        "hac_b": POINT, "hac_radius": "n", "hac_side": "i"}
EVENT = {"time": "n", "key": "s", "label": "s", "altitude": "n?", "airspeed": "n?", "to_threshold": "n?",
         "latitude": "n", "longitude": "n", "status": "s"}
FACTS = {"scenario": "s", "start": "s?", "step": "n?", "time_limit": "n?", "runway_half_width": "n?",
         "wall_time": "n?", "site": ("site?",), "profile": [("n?", "n?", "n?")], "summary": "summary",
         "events": [EVENT], "roll_reversals": "i?", "roll_reversal_times": ["n?"]}
FACTS_REQUIRED = ("scenario", "summary", "events", "profile")


def check_value(v, kind, where):
    """Raises BadInput naming `where` (a path into the facts) when `v` is not of `kind`."""
    def bad(what):
        raise BadInput(f"{where}: {what}")
    if isinstance(kind, str) and kind.endswith("?"):
        if v is None:
            return
        kind = kind[:-1]
    if kind == "n" or kind == "i":
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            bad(f"{type(v).__name__} where a number belongs")
        if kind == "i" and not isinstance(v, int):
            bad("not a whole number")
        if not math.isfinite(v) or abs(v) > VALUE_MAX:
            bad(f"{v!r}: not a number a flight writes (finite, within {VALUE_MAX:g})")
    elif kind == "s":
        if not isinstance(v, str):
            bad(f"{type(v).__name__} where a text belongs")
        if len(v) > FIELD_CHARS_MAX:
            bad(f"a text of {len(v)} characters, more than {FIELD_CHARS_MAX}")
    elif kind == "summary":
        if not isinstance(v, dict):
            bad(f"{type(v).__name__} where the summary's names and values belong")
        for name, value in v.items():
            check_value(value, "n?" if not isinstance(value, str) else "s", f"{where}.{name}")
    elif isinstance(kind, tuple) and kind == ("site?",):
        if v is not None:
            check_value(v, SITE, where)
    elif isinstance(kind, tuple):
        if not isinstance(v, list) or len(v) != len(kind):
            bad(f"not a list of {len(kind)}")
        for i, (x, k) in enumerate(zip(v, kind)):
            check_value(x, k, f"{where}[{i}]")
    elif isinstance(kind, list):
        if not isinstance(v, list):
            bad(f"{type(v).__name__} where a list belongs")
        for i, x in enumerate(v):
            check_value(x, kind[0], f"{where}[{i}]")
    elif isinstance(kind, dict):
        if not isinstance(v, dict):
            bad(f"{type(v).__name__} where an object belongs")
        for key, k in kind.items():
            if key not in v:
                bad(f"no '{key}'")
            check_value(v[key], k, f"{where}.{key}")


def read_facts(path):
    if not os.path.lexists(path):
        raise BadInput(f"{path}: no run facts beside the log (dovrane-sim --log writes them with the log)")
    with open_bounded(path, FACTS_BYTES_MAX, "run facts file") as f:
        try:
            text = f.read()
        except UnicodeDecodeError as e:
            raise BadInput(f"{path}: not UTF-8 text ({e.reason})")

    def constant(name):  # NaN, Infinity: JSON has neither, and the host writes null
        line = text.count("\n", 0, max(text.find(name), 0)) + 1
        raise BadInput(f"{path}:{line}: {name} is no JSON number (the host writes an unknown value as null)")

    depth = deepest = 0
    quoted = escaped = False
    for ch in text:  # the nesting outside texts, before the parser's recursion meets it
        if quoted:
            quoted, escaped = (escaped or ch != '"'), (not escaped and ch == "\\")
        elif ch == '"':
            quoted = True
        elif ch in "[{":
            depth += 1
            deepest = max(deepest, depth)
        elif ch in "]}":
            depth -= 1
    if deepest > JSON_DEPTH_MAX:
        raise BadInput(f"{path}: nested {deepest} deep, more than the run facts' {JSON_DEPTH_MAX}")
    try:
        facts = json.loads(text, parse_constant=constant)
    except json.JSONDecodeError as e:
        raise BadInput(f"{path}:{e.lineno}: the run facts are not valid JSON ({e.msg})")
    except RecursionError:
        raise BadInput(f"{path}: nested too deep for run facts")
    if not isinstance(facts, dict):
        raise BadInput(f"{path}:1: the run facts are a {type(facts).__name__}, not an object")
    for key in FACTS_REQUIRED:
        if key not in facts:
            raise BadInput(f"{path}: the run facts have no '{key}'")
    for key, kind in FACTS.items():
        if key in facts:
            check_value(facts[key], kind, f"{path}: {key}")
    return facts


# ---- Geometry (great circles on the host's sphere) -------------------------

def unit(lat, lon):
    return (math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat))


def bearing_and_angle(lat1, lon1, lat2, lon2):
    d = lon2 - lon1
    y = math.sin(d) * math.cos(lat2)
    x = math.cos(lat1) * math.sin(lat2) - math.sin(lat1) * math.cos(lat2) * math.cos(d)
    a, b = unit(lat1, lon1), unit(lat2, lon2)
    cross = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
    dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    return math.atan2(y, x), math.atan2(math.sqrt(sum(c * c for c in cross)), dot)


def runway_coordinates(site, lat_deg, lon_deg):
    """Along (m, toward the far end) and across (m, + right) of a point from the threshold."""
    t = [math.radians(v) for v in site["threshold"]]
    e = [math.radians(v) for v in site["far_end"]]
    rb, _ = bearing_and_angle(t[0], t[1], e[0], e[1])
    pb, pa = bearing_and_angle(t[0], t[1], math.radians(lat_deg), math.radians(lon_deg))
    d = pa * EARTH_RADIUS
    return d * math.cos(pb - rb), d * math.sin(pb - rb)


def east_north(origin, lat_deg, lon_deg):
    """East and north (km) of a point from an origin (lat, lon in degrees), on the tangent plane."""
    b, a = bearing_and_angle(math.radians(origin[0]), math.radians(origin[1]), math.radians(lat_deg),
                             math.radians(lon_deg))
    d = a * EARTH_RADIUS / 1000.0
    return d * math.sin(b), d * math.cos(b)


# ---- Figures ----------------------------------------------------------------

def phase_runs(log):
    """(phase, first row, last row) runs of the phase column."""
    runs = []
    phases = log["phase"]
    start = 0
    for i in range(1, len(phases) + 1):
        if i == len(phases) or phases[i] != phases[start]:
            runs.append((phases[start], start, i - 1))
            start = i
    return runs


def phase_bands(ax, log, t0=None, t1=None):
    times = log["time"]
    for phase, a, b in phase_runs(log):
        begin, end = times[a], times[b + 1] if b + 1 < len(times) else times[b]
        if t0 is not None:
            if end < t0 or begin > t1:
                continue
            begin, end = max(begin, t0), min(end, t1)
        ax.axvspan(begin, end, color=PHASE_COLOUR.get(phase, UNKNOWN_PHASE_COLOUR), alpha=0.18, lw=0)


def phase_legend_handles(phases_seen):
    from matplotlib.patches import Patch
    return [Patch(color=PHASE_COLOUR[k], alpha=0.5, label=PHASE_NAME[k]) for k, _, _ in PHASES if k in phases_seen]


def coloured_track(ax, xs, ys, phases, lw=1.8, break_jumps=None):
    """A line coloured by phase (one segment per run), optionally broken at jumps (longitude wrap)."""
    seen = []
    n = len(xs)
    i = 0
    while i < n:
        j = i
        while j + 1 < n and phases[j + 1] == phases[i]:
            j += 1
        seg_x = xs[i:j + 2]
        seg_y = ys[i:j + 2]
        colour = PHASE_COLOUR.get(phases[i], UNKNOWN_PHASE_COLOUR)
        # Break the segment where it jumps (a track crossing the date line).
        part_x, part_y = [seg_x[0]], [seg_y[0]]
        for k in range(1, len(seg_x)):
            if break_jumps is not None and abs(seg_x[k] - seg_x[k - 1]) > break_jumps:
                ax.plot(part_x, part_y, color=colour, lw=lw, solid_capstyle="butt")
                part_x, part_y = [], []
            part_x.append(seg_x[k])
            part_y.append(seg_y[k])
        ax.plot(part_x, part_y, color=colour, lw=lw, solid_capstyle="butt")
        if phases[i] in PHASE_COLOUR and phases[i] not in seen:
            seen.append(phases[i])
        i = j + 1
    return seen


def finite(v):
    return v is not None and isinstance(v, (int, float)) and math.isfinite(v)


def fig_ground_track(plt, log, facts):
    fig, ax = plt.subplots(figsize=(13, 6))
    lon, lat = log["longitude_deg"], log["latitude_deg"]
    seen = coloured_track(ax, lon, lat, log["phase"], lw=1.6, break_jumps=180.0)
    burn_x = [x if (m > 0 or r > 0) else math.nan for x, m, r in zip(lon, log["main_level"], log["retro_level"])]
    burn_y = [y if (m > 0 or r > 0) else math.nan for y, m, r in zip(lat, log["main_level"], log["retro_level"])]
    handles = []
    if any(math.isfinite(x) for x in burn_x):
        handles += ax.plot(burn_x, burn_y, color="#d62728", lw=5, alpha=0.6, label="de-orbit burn arc")
    s = facts["summary"]
    site = facts.get("site")
    if site:
        handles += ax.plot(site["threshold"][1], site["threshold"][0], marker="*", ms=16, color="gold", mec="k",
                           ls="none", label=f"{site['base']} {site['runway']}")
    if finite(s.get("ei_predicted_longitude")):
        handles += ax.plot(s["ei_predicted_longitude"], s["ei_predicted_latitude"], marker="x", ms=11, mew=2.5,
                           color="#9467bd", ls="none", label="predicted EI point")
    if finite(s.get("ei_longitude")):
        handles += ax.plot(s["ei_longitude"], s["ei_latitude"], marker="o", ms=8, mfc="none", mew=2,
                           color="#17becf", ls="none", label="real EI point")
    ax.plot(lon[0], lat[0], marker="o", ms=7, color="k")
    ax.annotate("start", (lon[0], lat[0]), textcoords="offset points", xytext=(6, 6))
    ax.set_xlim(-180, 180)
    ax.set_ylim(-90, 90)
    ax.set_xticks(range(-180, 181, 30))
    ax.set_yticks(range(-90, 91, 30))
    ax.set_aspect("equal")
    ax.grid(True, color="#cccccc", lw=0.6)
    ax.set_facecolor("#f4f8fb")
    ax.set_xlabel("longitude (deg, + east)")
    ax.set_ylabel("latitude (deg, + north)")
    ax.set_title("Ground track over the Earth, coloured by flight phase")
    ax.legend(handles=handles + phase_legend_handles(seen), loc="upper left", bbox_to_anchor=(1.01, 1.0),
              fontsize=8, title="marks and flight phases", title_fontsize=8)
    fig.tight_layout()
    return fig


def fig_altitude_range(plt, log, facts):
    fig, axes = plt.subplots(1, 2, figsize=(13, 6), gridspec_kw={"width_ratios": [3, 2]})
    rows = [i for i, (a, d) in enumerate(zip(log["altitude"], log["distance_to_go"]))
            if a < ENTRY_INTERFACE_ALTITUDE + 8000 and math.isfinite(d)]
    profile = [p for p in facts["profile"] if all(finite(v) for v in p)]
    events = []
    for e in facts["events"]:
        if e["key"] in PHASE_COLOUR and finite(e.get("altitude")) and e["altitude"] < ENTRY_INTERFACE_ALTITUDE + 8000:
            d = log["distance_to_go"][nearest_row(log, e["time"])]
            if math.isfinite(d):
                events.append((d / 1000.0, e["altitude"] / 1000.0, e["key"]))
    seen = set()
    far = max([log["distance_to_go"][i] / 1000.0 for i in rows] + [p[2] / 1000.0 for p in profile] + [1.0])
    for ax, limit, title in ((axes[0], far * 1.02, "whole entry"), (axes[1], 250.0, "last 250 km: TAEM to the runway")):
        sel = [i for i in rows if log["distance_to_go"][i] / 1000.0 <= limit]
        seen |= set(coloured_track(ax, [log["distance_to_go"][i] / 1000.0 for i in sel],
                                   [log["altitude"][i] / 1000.0 for i in sel], [log["phase"][i] for i in sel], lw=2.2))
        handles = []
        near = [p for p in profile if p[2] / 1000.0 <= limit]
        if near:
            handles += ax.plot([p[2] / 1000.0 for p in near], [p[0] / 1000.0 for p in near], color="k", lw=1,
                               ls="--", marker="o", ms=3.5, label="entry profile rows (as the autopilot loaded them)")
        for x, y, key in events:
            if x <= limit:
                ax.plot(x, y, marker="D", ms=7, color=PHASE_COLOUR[key], mec="k", ls="none")
        handles += ax.plot([], [], marker="D", ms=7, color="w", mec="k", ls="none", label="a phase begins")
        top = max([log["altitude"][i] / 1000.0 for i in sel] + [p[0] / 1000.0 for p in near] + [1.0])
        ax.set_xlim(limit, 0)
        ax.set_ylim(0, top * 1.05)
        ax.set_xlabel("distance to go (km): to the active HAC centre, on final to the threshold")
        ax.set_ylabel("altitude (km)")
        ax.set_title(title)
        ax.grid(True, color="#dddddd")
        ax.legend(handles=handles, loc="upper left", fontsize=8)
    fig.suptitle("Altitude against distance to go, with the entry profile and the phase changes")
    fig.legend(handles=phase_legend_handles(seen), loc="lower center", ncol=8, fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    return fig


def nearest_row(log, t):
    times = log["time"]
    best = 0
    for i, v in enumerate(times):
        if abs(v - t) < abs(times[best] - t):
            best = i
    return best


def atmospheric_window(log, facts):
    """Times of the flight in the air (from the entry interface on), or the whole flight."""
    times = log["time"]
    ei = facts["summary"].get("ei_time")
    start = ei - 60.0 if finite(ei) else None
    if start is None:
        low = [t for t, a in zip(times, log["altitude"]) if a < ENTRY_INTERFACE_ALTITUDE]
        start = low[0] if low else times[0]
    return max(start, times[0]), times[-1]


def fig_speed_loads(plt, log, facts):
    fig, axes = plt.subplots(3, 1, figsize=(11, 9), sharex=True)
    t = log["time"]
    ax = axes[0]
    phase_bands(ax, log)
    l1 = ax.plot(t, log["airspeed"], color="#1f77b4", lw=1.6, label="airspeed")
    ax.set_ylabel("airspeed (m/s)")
    ax2 = ax.twinx()
    l2 = ax2.plot(t, log["mach"], color="#ff7f0e", lw=1.2, ls="--", label="Mach")
    ax2.set_ylabel("Mach number")
    ax.legend(handles=l1 + l2, loc="upper right", fontsize=8)
    ax.set_title("Airspeed and Mach, dynamic pressure and load factor against time (bands: flight phases)")
    ax = axes[1]
    phase_bands(ax, log)
    ax.plot(t, [q / 1000.0 for q in log["dynamic_pressure"]], color="#2ca02c", lw=1.6, label="dynamic pressure")
    ax.set_ylabel("dynamic pressure (kPa)")
    ax.legend(loc="upper right", fontsize=8)
    ax = axes[2]
    phase_bands(ax, log)
    ax.plot(t, log["load_g"], color="#d62728", lw=1.4, label="load factor")
    ax.set_ylabel("load factor (g)")
    ax.set_xlabel("simulation time (s)")
    ax.legend(loc="upper right", fontsize=8)
    for a in axes:
        a.grid(True, color="#dddddd")
    fig.legend(handles=phase_legend_handles(set(log["phase"])), loc="lower center", ncol=7, fontsize=8,
               frameon=False)
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    return fig


def fig_attitude(plt, log, facts):
    t0, t1 = atmospheric_window(log, facts)
    idx = [i for i, t in enumerate(log["time"]) if t0 <= t <= t1]
    t = [log["time"][i] for i in idx]
    fig, axes = plt.subplots(2, 1, figsize=(11, 8), sharex=True)
    ax = axes[0]
    phase_bands(ax, log, t0, t1)
    ax.plot(t, [log["aoa_deg"][i] for i in idx], color="#1f77b4", lw=1.5, label="angle of attack")
    # The angle-of-attack command is flown in pitch mode 0 only (mode 1 holds a flight-path angle).
    ax.plot(t, [math.degrees(log["aoaCommand"][i]) if log["pitchMode"][i] == 0 else math.nan for i in idx],
            color="k", lw=1.1, ls="--", label="angle-of-attack command (pitch mode 0)")
    ax.set_ylabel("angle of attack (deg)")
    ax.set_title("Angle of attack and bank against the autopilot's commands")
    ax.legend(loc="upper right", fontsize=8)
    ax = axes[1]
    phase_bands(ax, log, t0, t1)
    # The host's bank is + left wing down; the autopilot's command + right wing down.
    ax.plot(t, [-log["bank_deg"][i] for i in idx], color="#d62728", lw=1.5, label="bank (+ right wing down)")
    ax.plot(t, [math.degrees(log["bankCommand"][i]) for i in idx], color="k", lw=1.1, ls="--",
            label="bank command")
    for k, t_rev in enumerate(facts.get("roll_reversal_times", [])):
        ax.axvline(t_rev, color="#9467bd", lw=1.4, ls=":", label="roll reversal" if k == 0 else None)
    ax.set_ylabel("bank (deg, + right wing down)")
    ax.set_xlabel("simulation time (s)")
    ax.legend(loc="upper right", fontsize=8)
    for a in axes:
        a.grid(True, color="#dddddd")
        a.set_xlim(t0, t1)
    fig.legend(handles=phase_legend_handles({log["phase"][i] for i in idx}), loc="lower center", ncol=7,
               fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0.06, 1, 1))
    return fig


def fig_terminal_area(plt, log, facts):
    site = facts.get("site")
    fig, ax = plt.subplots(figsize=(10, 9))
    if not site:
        ax.text(0.5, 0.5, "no runway was selected", ha="center", transform=ax.transAxes)
        return fig
    origin = site["threshold"]
    radius = site["hac_radius"] / 1000.0
    rows = [i for i, d in enumerate(log["distance_to_threshold"]) if math.isfinite(d) and d < 160000.0
            and log["altitude"][i] < 40000.0]
    pts = [east_north(origin, log["latitude_deg"][i], log["longitude_deg"][i]) for i in rows]
    seen = coloured_track(ax, [p[0] for p in pts], [p[1] for p in pts], [log["phase"][i] for i in rows], lw=2)
    handles = []
    for name, key, colour in (("HAC A (right of final)", "hac_a", "#8c564b"), ("HAC B (left of final)", "hac_b",
                                                                              "#17becf")):
        cx, cy = east_north(origin, site[key][0], site[key][1])
        active = (site["hac_side"] > 0) == (key == "hac_a")
        circle = plt.Circle((cx, cy), radius, fill=False, color=colour, lw=2.2 if active else 1.2,
                            ls="-" if active else "--",
                            label=f"{name}, {radius:.2f} km radius{' (flown)' if active else ''}")
        ax.add_patch(circle)
        handles.append(circle)
        ax.plot(cx, cy, marker="+", ms=10, color=colour)
    ex, ey = east_north(origin, site["far_end"][0], site["far_end"][1])
    handles += ax.plot([0, ex], [0, ey], color="k", lw=5, solid_capstyle="butt",
                       label=f"runway {site['runway']} ({site['length']:.0f} m)")
    for key, marker, text in (("taem", "s", "TAEM entry"), ("hac", "^", "HAC entry"), ("final", "v", "final")):
        e = next((e for e in facts["events"] if e["key"] == key), None)
        if e and finite(e.get("latitude")):
            x, y = east_north(origin, e["latitude"], e["longitude"])
            handles += ax.plot(x, y, marker=marker, ms=10, color=PHASE_COLOUR[key], mec="k", ls="none",
                               label=f"{text} ({e['altitude'] / 1000:.1f} km up)")
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_xlabel("east of the threshold (km)")
    ax.set_ylabel("north of the threshold (km)")
    ax.set_title(f"Terminal area from above: {site['base']} {site['runway']} and its heading-alignment cones")
    ax.grid(True, color="#dddddd")
    ax.legend(handles=handles + phase_legend_handles(seen), loc="best", fontsize=8)
    return fig


def approach_rows(log, site, max_before):
    """Rows of the approach: along-track distance before the threshold (m) and altitude (m)."""
    out = []
    for i, d in enumerate(log["distance_to_threshold"]):
        if math.isfinite(d) and d < max_before * 1.5:
            along, _ = runway_coordinates(site, log["latitude_deg"][i], log["longitude_deg"][i])
            if -along <= max_before:
                out.append((i, -along, log["altitude"][i]))
    return out


def fig_approach(plt, log, facts):
    site = facts.get("site")
    s = facts["summary"]
    fig, axes = plt.subplots(1, 2, figsize=(13, 6), gridspec_kw={"width_ratios": [3, 2]})
    if not site:
        axes[0].text(0.5, 0.5, "no runway was selected", ha="center", transform=axes[0].transAxes)
        return fig
    final = next((e for e in facts["events"] if e["key"] == "final"), None)
    start = 20000.0
    if final and finite(final.get("to_threshold")):
        start = max(6000.0, final["to_threshold"] * 1.1)
    t_final = final["time"] if final else log["time"][0]
    for ax, before, top, title in ((axes[0], start, None, "from final on"),
                                   (axes[1], 4000.0, 700.0, "last 4 km: preflare, flare, touchdown")):
        rows = [r for r in approach_rows(log, site, before) if log["time"][r[0]] >= t_final - 1.0]
        seen = coloured_track(ax, [r[1] / 1000.0 for r in rows], [r[2] for r in rows], [log["phase"][r[0]] for r in rows],
                              lw=2.4)
        xs = [before * k / 200.0 for k in range(-40, 201)]
        outer = [math.tan(math.radians(OUTER_GLIDESLOPE_DEG)) * (x - OUTER_AIM_BEFORE_THRESHOLD) for x in xs]
        inner = [math.tan(math.radians(INNER_GLIDESLOPE_DEG)) * (x + INNER_AIM_PAST_THRESHOLD) for x in xs]
        h = []
        h += ax.plot([x / 1000 for x in xs], [v if v >= 0 else math.nan for v in outer], color="#1f77b4", ls="--",
                     lw=1.2, label=f"outer glideslope {OUTER_GLIDESLOPE_DEG}°")
        h += ax.plot([x / 1000 for x in xs], [v if v >= 0 else math.nan for v in inner], color="#6baed6", ls="-.",
                     lw=1.2, label=f"inner glideslope {INNER_GLIDESLOPE_DEG}°")
        h += ax.plot(OUTER_AIM_BEFORE_THRESHOLD / 1000, 0, marker="^", ms=10, color="#1f77b4", ls="none",
                     label=f"outer aim point, {OUTER_AIM_BEFORE_THRESHOLD:.0f} m before the threshold")
        h += ax.plot(-INNER_AIM_PAST_THRESHOLD / 1000, 0, marker="^", ms=10, color="#6baed6", ls="none",
                     label=f"inner aim point, {INNER_AIM_PAST_THRESHOLD:.0f} m past the threshold")
        ax.axhline(PREFLARE_ALTITUDE, color="#6baed6", lw=0.8, ls=":")
        ax.axhline(FLARE_ALTITUDE, color="#e6550d", lw=0.8, ls=":")
        for key, text in (("preflare", "preflare"), ("flare", "flare")):
            e = next((e for e in facts["events"] if e["key"] == key), None)
            if e and finite(e.get("latitude")):
                along, _ = runway_coordinates(site, e["latitude"], e["longitude"])
                h += ax.plot(-along / 1000, e["altitude"], marker="o", ms=8, color=PHASE_COLOUR[key], mec="k",
                             ls="none", label=f"{text} begins, {e['altitude']:.0f} m")
        if finite(s.get("touchdown_along")):
            h += ax.plot(-s["touchdown_along"] / 1000, 0, marker="X", ms=12, color="#d62728", mec="k", ls="none",
                         label=f"touchdown, {s['touchdown_along']:.0f} m past the threshold")
        ymax = top or max([r[2] for r in rows] + [1000]) * 1.05
        ax.add_patch(plt.Rectangle((0, -0.025 * ymax), -site["length"] / 1000, 0.02 * ymax, color="k", zorder=1))
        ax.set_xlim(before / 1000, -site["length"] / 1000 * (0.45 if top else 0.2))
        ax.set_ylim(-0.04 * ymax, ymax)
        ax.set_xlabel("distance before the threshold (km; the runway is the black bar)")
        ax.set_ylabel("altitude (m)")
        ax.set_title(title)
        ax.grid(True, color="#dddddd")
        if top:
            ax.legend(handles=h + phase_legend_handles(seen), loc="upper right", fontsize=7)
    if not final:
        axes[0].text(0.5, 0.6, "this flight did not reach final approach", ha="center", transform=axes[0].transAxes,
                     fontsize=12, color="#a00000")
    fig.suptitle(f"Approach in profile to {site['base']} {site['runway']}: glideslopes and their aim points")
    fig.tight_layout()
    return fig


def fig_runway(plt, log, facts):
    site = facts.get("site")
    s = facts["summary"]
    fig, ax = plt.subplots(figsize=(12, 4.8))
    if not site:
        ax.text(0.5, 0.5, "no runway was selected", ha="center", transform=ax.transAxes)
        return fig
    length = site["length"]
    half = facts.get("runway_half_width", 45.7)
    from matplotlib.patches import Rectangle
    handles = [ax.add_patch(Rectangle((0, -half), length, 2 * half, facecolor="#d9d9d9", edgecolor="k", lw=1.5,
                                      label=f"runway {site['runway']}: {length:.0f} m × {2 * half:.1f} m"))]
    handles += ax.plot([0, length], [0, 0], color="#555555", lw=1.2, ls=(0, (8, 6)), label="centreline")
    for y, text in ((-1.9 * half, "left of the centreline"), (1.9 * half, "right of the centreline")):
        ax.text(length * 0.99, y, text, ha="right", va="center", fontsize=8, color="#555555")
    handles += ax.plot([INNER_AIM_PAST_THRESHOLD] * 2, [-half, half], color="#6baed6", lw=2.5,
                       label=f"aim point, {INNER_AIM_PAST_THRESHOLD:.0f} m past the threshold")
    td = s.get("touchdown_time")
    rows = [i for i, (t, g) in enumerate(zip(log["time"], log["ground_contact"]))
            if finite(td) and t >= td - 3.0]
    pts = [runway_coordinates(site, log["latitude_deg"][i], log["longitude_deg"][i]) for i in rows]
    if pts:
        handles += ax.plot([p[0] for p in pts], [p[1] for p in pts], color="#393b79", lw=1.8, marker=".", ms=5,
                           label="track from 3 s before touchdown (log rows)")
    if finite(s.get("touchdown_along")):
        handles += ax.plot(s["touchdown_along"], s["touchdown_across"], marker="X", ms=13, color="#d62728", mec="k",
                           ls="none", label=f"touchdown: {s['touchdown_along']:.1f} m past, "
                                            f"{s['touchdown_across']:+.1f} m across")
    if finite(s.get("stop_along")):
        handles += ax.plot(s["stop_along"], s["stop_across"], marker="s", ms=11, color="k", mec="w", ls="none",
                           label=f"stop: {s['stop_along']:.1f} m past, {s['stop_across']:+.1f} m across")
    if not finite(s.get("touchdown_along")):
        ax.text(length / 2, -1.6 * half, "no touchdown in this flight", ha="center", fontsize=12, color="#a00000")
    ax.set_xlim(-0.04 * length, length * 1.04)
    ax.set_ylim(half * 2.6, -half * 2.6)  # seen from above: + right of the direction of travel is down
    ax.set_xlabel("along the centreline from the threshold (m, toward the far end)")
    ax.set_ylabel("across (m, + right); scale stretched")
    ax.set_title(f"Runway {site['base']} {site['runway']} from above: touchdown, rollout and stop")
    ax.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, -0.2), ncol=3, fontsize=8)
    fig.tight_layout()
    return fig


def fig_phases(plt, log, facts):
    fig, ax = plt.subplots(figsize=(11, 2.8))
    times = log["time"]
    for phase, a, b in phase_runs(log):
        end = times[b + 1] if b + 1 < len(times) else times[b]
        ax.barh(0, end - times[a], left=times[a], color=PHASE_COLOUR.get(phase, UNKNOWN_PHASE_COLOUR), height=0.6)
    marks = [e for e in facts["events"] if e["key"] in ("ei", "gear", "touchdown")]
    for k, e in enumerate(marks):
        ax.axvline(e["time"], color="k", lw=1, ls=":")
        text = {"ei": "entry interface", "gear": "gear down", "touchdown": "touchdown"}[e["key"]]
        ax.annotate(f"{text} {e['time']:.0f} s ", (e["time"], 0.45 + 0.17 * k), fontsize=8, va="center", ha="right")
    ax.set_yticks([])
    ax.set_ylim(-0.5, 1.0)
    ax.set_xlabel("simulation time (s)")
    ax.set_title("Flight phases against time (dotted: entry interface, gear down, touchdown)")
    fig.legend(handles=phase_legend_handles(set(log["phase"])), loc="lower center", ncol=7, fontsize=8,
               frameon=False)
    fig.tight_layout(rect=(0, 0.2, 1, 1))
    return fig


PLOTTERS = {
    "ground-track.png": fig_ground_track,
    "altitude-range.png": fig_altitude_range,
    "speed-loads.png": fig_speed_loads,
    "attitude.png": fig_attitude,
    "terminal-area.png": fig_terminal_area,
    "approach.png": fig_approach,
    "runway.png": fig_runway,
    "phases.png": fig_phases,
}


# ---- The page ---------------------------------------------------------------

def format_value(v):
    if isinstance(v, str):
        return v
    if v is None or (isinstance(v, float) and not math.isfinite(v)):
        return "n/a"
    if float(v).is_integer() and abs(v) < 1e9:
        return f"{int(v)}"
    return f"{v:.2f}" if abs(v) >= 1 else f"{v:.4g}"


def summary_table(facts):
    s = facts["summary"]
    known = {name for name, _, _ in SUMMARY_ROWS}
    rows = [(n, label, unit) for n, label, unit in SUMMARY_ROWS if n in s]
    rows += [(n, n, "") for n in s if n not in known]  # figures added later, shown by name
    out = ['<table class="summary"><tr><th>quantity</th><th>value</th><th>unit</th></tr>']
    for name, label, unit in rows:
        v = s[name]
        raw = "" if v is None else (v if isinstance(v, str) else repr(v))
        out.append(f'<tr><td>{html.escape(label)}</td><td class="num" data-name="{html.escape(name)}" '
                   f'data-value="{html.escape(str(raw))}">{html.escape(format_value(v))}</td>'
                   f"<td>{html.escape(unit)}</td></tr>")
    wall = facts.get("wall_time")
    if finite(wall) and wall > 0:
        out.append(f'<tr><td>wall time</td><td class="num">{wall:.2f}</td><td>s</td></tr>')
        if finite(s.get("sim_time")):
            out.append(f'<tr><td>speed-up over real time</td><td class="num">{s["sim_time"] / wall:.0f}</td>'
                       "<td>×</td></tr>")
    out.append(f'<tr><td>roll reversals in entry</td><td class="num">{facts.get("roll_reversals", 0)}</td>'
               "<td></td></tr>")
    out.append("</table>")
    return "\n".join(out)


def timeline_table(facts):
    out = ['<table class="timeline"><tr><th>time (s)</th><th>phase</th><th>altitude (km)</th>'
           "<th>airspeed (m/s)</th><th>to threshold (km)</th><th>status text</th></tr>"]
    for e in facts["events"]:
        colour = PHASE_COLOUR.get(e["key"], "#ffffff")
        dist = e.get("to_threshold")
        out.append(
            f'<tr><td class="num">{e["time"]:.2f}</td>'
            f'<td><span class="swatch" style="background:{colour}"></span>{html.escape(e["label"])}</td>'
            f'<td class="num">{e["altitude"] / 1000:.2f}</td><td class="num">{e["airspeed"]:.1f}</td>'
            f'<td class="num">{(dist / 1000) if finite(dist) else math.nan:.1f}</td>'
            f"<td><code>{html.escape(e.get('status', ''))}</code></td></tr>")
    out.append("</table>")
    return "\n".join(out)


def write_page(folder, facts, images):
    s = facts["summary"]
    site = facts.get("site")
    scenario = os.path.basename(facts["scenario"])
    where = f"{site['base']}, runway {site['runway']}, {site['length']:.0f} m" if site else "no runway selected"
    outcome = f"{s.get('result', '?')} after {format_value(s.get('sim_time'))} s " \
              f"({'as expected' if s.get('expectation_met') == 1 else 'NOT as expected'}: {s.get('expected', '?')})"
    parts = [
        "<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
        f"<title>Flight report: {html.escape(scenario)}</title>",
        "<style>body{font-family:DejaVu Sans,Helvetica,Arial,sans-serif;margin:2em auto;max-width:1150px;"
        "color:#222}h1{font-size:1.6em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
        "table{border-collapse:collapse;font-size:0.9em}td,th{border:1px solid #ccc;padding:3px 8px;"
        "text-align:left}td.num{text-align:right;font-variant-numeric:tabular-nums}"
        "img{max-width:100%;border:1px solid #eee}.swatch{display:inline-block;width:0.9em;height:0.9em;"
        "margin-right:0.4em;vertical-align:middle;border:1px solid #888}dl{display:grid;"
        "grid-template-columns:max-content auto;gap:2px 1em}dt{font-weight:bold}</style></head><body>",
        f"<h1>Flight report: {html.escape(scenario)}</h1>",
        "<dl>",
        f"<dt>scenario</dt><dd>{html.escape(facts['scenario'])}</dd>",
        f"<dt>start</dt><dd>{html.escape(facts.get('start', ''))}</dd>",
        f"<dt>host step</dt><dd>{format_value(facts.get('step'))} s</dd>",
        f"<dt>site</dt><dd>{html.escape(where)}</dd>",
        f"<dt>outcome</dt><dd>{html.escape(outcome)}</dd>",
        "</dl>",
        "<h2>Summary</h2>", summary_table(facts),
        "<h2>Status timeline</h2>", timeline_table(facts),
    ]
    for name, title in FIGURES:
        parts.append(f'<h2 id="{name[:-4]}">{html.escape(title)}</h2>')
        parts.append(f'<img src="data:image/png;base64,{images[name]}" alt="{html.escape(title)}">')
        parts.append(f'<p><a href="{name}">{name}</a></p>')
    parts.append('<p>Data: <a href="flight.csv">flight.csv</a> (the log), '
                 '<a href="flight.run.json">flight.run.json</a> (run facts). Made by tools/flight_report.py.</p>')
    parts.append("</body></html>")
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")


def remove_stale_folders(parent, name):
    """The folders a report of `name` left in `parent` when its process was
    killed (.NAME.tmp-PID-*, .NAME.old-PID-*, PID no longer running) are removed."""
    for entry in os.listdir(parent):
        for kind in (".tmp-", ".old-"):
            prefix = f".{name}{kind}"
            pid = entry[len(prefix):].split("-", 1)[0] if entry.startswith(prefix) else ""
            if not pid.isdigit():
                continue
            try:
                os.kill(int(pid), 0)
            except ProcessLookupError:
                shutil.rmtree(os.path.join(parent, entry), ignore_errors=True)
            except OSError:
                pass  # running, another user's


def stop_on_signal(signum, frame):
    """SIGTERM and SIGHUP end the tool as Ctrl-C does: its temporary folder is removed on the way out."""
    raise KeyboardInterrupt


def build_report(log_path, out_dir):
    log = read_log(log_path)
    fpath = facts_path(log_path)
    facts = read_facts(fpath)
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        raise BadInput("matplotlib is missing: the report is plotted by Debian's python3-matplotlib "
                       "(apt-get install python3-matplotlib, or make deps)")
    plt.rcParams.update({"font.size": 10, "axes.titlesize": 12, "axes.labelsize": 10, "figure.dpi": 100})
    out_dir = os.path.normpath(out_dir)
    parent = os.path.dirname(os.path.abspath(out_dir))
    os.makedirs(parent, exist_ok=True)
    remove_stale_folders(parent, os.path.basename(out_dir))
    staging = tempfile.mkdtemp(prefix=f".{os.path.basename(out_dir)}.tmp-{os.getpid()}-", dir=parent)
    try:
        images = {}
        for name, _ in FIGURES:
            fig = PLOTTERS[name](plt, log, facts)
            path = os.path.join(staging, name)
            fig.savefig(path, dpi=100)
            plt.close(fig)
            with open(path, "rb") as f:
                images[name] = base64.b64encode(f.read()).decode("ascii")
        shutil.copyfile(log_path, os.path.join(staging, "flight.csv"))
        shutil.copyfile(fpath, os.path.join(staging, "flight.run.json"))
        write_page(staging, facts, images)
        os.chmod(staging, 0o755)
        # Into place in one rename; an earlier report of the same name goes.
        old = None
        if os.path.lexists(out_dir):
            old = tempfile.mkdtemp(prefix=f".{os.path.basename(out_dir)}.old-{os.getpid()}-", dir=parent)
            os.rename(out_dir, os.path.join(old, "report"))
        os.rename(staging, out_dir)
        if old:
            shutil.rmtree(old, ignore_errors=True)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    return os.path.join(out_dir, "index.html")


def main(argv):
    args = [a for a in argv[1:] if a != "--quiet"]
    quiet = len(args) != len(argv) - 1
    if len(args) != 2 or args[0] in ("-h", "--help"):
        print("usage: flight_report.py [--quiet] FLIGHT.csv DIR\n"
              "  writes DIR/index.html and its figures from a dovrane-sim log and its run facts "
              "(FLIGHT.run.json)", file=sys.stderr)
        return 0 if args and args[0] in ("-h", "--help") else 2
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    try:
        index = build_report(args[0], args[1])
    except KeyboardInterrupt:
        print("flight_report: interrupted: no report written", file=sys.stderr)
        return 3
    except BadInput as e:
        print(f"flight_report: {e}", file=sys.stderr)
        return 2
    except OSError as e:  # a full disk, a read-only folder: nothing half-written is left
        print(f"flight_report: {e.filename or args[1]}: cannot write ({e.strerror})", file=sys.stderr)
        return 2
    except Exception as e:  # a plotting fault: no half-written report is left
        print(f"flight_report: the report could not be made: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    if not quiet:
        print(f"report: {index}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
