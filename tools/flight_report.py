#!/usr/bin/python3
"""Flight report of a dovrane-sim run.

Reads the CSV log of a run (dovrane-sim --log FILE.csv) and the run facts
written beside it (FILE.run.json: the selected runway, its heading-alignment
cones, the entry profile the autopilot loaded, the phase timeline and the
summary) and writes DIR/index.html, one self-contained page with every
figure embedded, and each figure as a PNG beside it.

    /usr/bin/python3 tools/flight_report.py FLIGHT.csv DIR
    /usr/bin/python3 tools/flight_report.py --compare A.csv B.csv DIR   (two flights side by side)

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
import io
import json
import math
import os
import shutil
import signal
import sys

from report_input import (FIELD_CHARS_MAX, LIMITS, VALUE_MAX, checked_number, markup, past_limit, plain_figures,
                          remove_stale_folders, shown, staging_name, stop_on_signal)

EARTH_RADIUS = 6371010.0  # m, the simulated host's sphere (its runway figures use it too)

# The host's entry interface, 122 km up (the summary's ei_* figures are taken there).
ENTRY_INTERFACE_ALTITUDE = 122000.0  # m

REQUIRED_COLUMNS = [
    "time", "altitude", "latitude_deg", "longitude_deg", "airspeed", "mach", "dynamic_pressure", "bank_deg",
    "aoa_deg", "load_g", "ground_contact", "main_level", "retro_level", "aoaCommand", "bankCommand", "pitchMode",
    "status", "bankSign", "distance_to_threshold", "distance_to_go", "phase",
]
TEXT_COLUMNS = {"status", "phase"}
# The targets final approach flew and the flight director's errors, logged since the approach figure and the
# replay draw them; a log without them (an older dovrane-sim's) is still read, and its approach figure says what
# it cannot draw.
TARGET_COLUMNS = ["glideslopeFlown", "glideslopeAimFlown", "speedbrakeSchedule", "flightPathCommand",
                  "vertical_speed", "speedbrakeLevel", "directorX", "directorY", "directorRoll"]

# One colour per flight phase, the same in every figure and legend (the keys
# are the phase names of the log's phase column); phases that follow one
# another differ in hue or in lightness at a glance.
PHASES = [
    ("predict", "waiting for the pass", "#d9d9d9"),
    ("orient", "orienting for the burn", "#525252"),
    ("wait", "waiting for the burn", "#c5b0d5"),
    ("burn_due", "burn due", "#ff9896"),
    ("burn", "burning", "#d62728"),
    ("burn_done", "burn complete", "#f7b6d2"),
    ("pitch_up", "pitch-up", "#9467bd"),
    ("coast", "coasting to EI", "#9ecae1"),
    ("ei_hold", "EI attitude hold", "#17becf"),
    ("entry", "entry", "#ff7f0e"),
    ("taem", "TAEM", "#2ca02c"),
    ("hac_align", "HAC acquisition", "#a1d99b"),
    ("hac_coast", "coasting to the HAC", "#bcbd22"),
    ("hac", "HAC turn", "#8c564b"),
    ("final", "final", "#1f77b4"),
    ("preflare", "preflare", "#e377c2"),
    ("flare", "flare", "#f2b701"),
    ("rollout", "rollout", "#393b79"),
    ("stopped", "stopped", "#000000"),
]
PHASE_COLOUR = {k: c for k, _, c in PHASES}
PHASE_NAME = {k: n for k, n, _ in PHASES}
UNKNOWN_PHASE_COLOUR = "#dddddd"

# The summary's names in words, each with the unit it is shown in and the
# factor from the summary's SI value to that unit (the names are those of
# --summary; "yes/no" flags are 1 or 0 there, text rows are words).
TEXT, FLAG = "text", "yes/no"
SUMMARY_ROWS = [
    ("result", "outcome", TEXT, None),
    ("expected", "expected outcome", TEXT, None),
    ("expectation_met", "as expected", FLAG, None),
    ("sim_time", "flight time", "s", 1.0),
    ("touchdown_time", "touchdown time", "s", 1.0),
    ("touchdown_along", "touchdown past the threshold", "m", 1.0),
    ("touchdown_across", "touchdown off the centreline", "m (+ right)", 1.0),
    ("touchdown_sink", "sink rate at touchdown", "m/s", 1.0),
    ("touchdown_speed", "touchdown ground speed", "m/s", 1.0),
    ("touchdown_speed", "touchdown ground speed", "kt", 3600.0 / 1852.0),
    ("touchdown_hard", "hard touchdown (sink above 3 m/s)", FLAG, None),
    ("touchdown_gear_down", "gear down and locked at touchdown", FLAG, None),
    ("runway_length", "runway length", "m", 1.0),
    ("stop_along", "stop point past the threshold", "m", 1.0),
    ("stop_across", "stop point off the centreline", "m (+ right)", 1.0),
    ("on_runway", "touchdown and stop on the runway", FLAG, None),
    ("max_load", "peak load factor (the whole flight)", "g", 1.0),
    ("loads.in_flight", "peak load in flight, before touchdown (the manoeuvres)", "g", 1.0),
    ("loads.ground", "peak load at touchdown and after (the gear's impact, the rollout)", "g", 1.0),
    ("max_dynamic_pressure", "peak dynamic pressure", "kPa", 0.001),
    ("propellant_used", "propellant used", "kg", 1.0),
    ("burn_start_time", "de-orbit burn begins", "s", 1.0),
    ("burn_end_time", "de-orbit burn ends", "s", 1.0),
    ("burn_start_predicted_distance", "predicted EI point to the runway, as the burn sequence went on", "km", 0.001),
    ("burn_start_cross_range", "cross-range as the burn began", "km", 0.001),
    ("ei_time", "entry interface crossed", "s", 1.0),
    ("ei_latitude", "EI latitude", "deg (+ north)", 1.0),
    ("ei_longitude", "EI longitude", "deg (+ east)", 1.0),
    ("ei_speed", "airspeed at EI", "m/s", 1.0),
    ("ei_fpa", "flight-path angle at EI", "deg (+ climbing)", 1.0),
    ("ei_aoa", "angle of attack at EI", "deg", 1.0),
    ("ei_bank", "bank at EI", "deg (+ left wing down)", 1.0),
    ("ei_predicted_latitude", "predicted EI latitude", "deg (+ north)", 1.0),
    ("ei_predicted_longitude", "predicted EI longitude", "deg (+ east)", 1.0),
    ("ei_predicted_error", "EI prediction error", "m", 1.0),
    ("hac_start_time", "HAC turn begins", "s", 1.0),
    ("hac_side", "cone flown", "A right of final, B left", None),
    ("hac_start_circle_distance", "off the cone's circle as the turn began", "m (+ outside)", 1.0),
    ("runway_headwind", "headwind at touchdown, 10 m up", "m/s (+ from ahead)", 1.0),
    ("runway_crosswind", "crosswind at touchdown, 10 m up", "m/s (+ from the right)", 1.0),
    ("crash_cause", "crash cause", TEXT, None),
    ("status", "last status line", TEXT, None),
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
JSON_DEPTH_MAX = 20  # the run facts nest 3 deep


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
            for name in TARGET_COLUMNS:
                columns.setdefault(name, [])
                if name in header and name not in REQUIRED_COLUMNS:
                    index.append((name, header.index(name)))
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
    for name in TARGET_COLUMNS:
        if len(columns[name]) != rows:
            columns[name] = [math.nan] * rows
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
         "events": [EVENT], "roll_reversals": "i?", "roll_reversal_times": ["n?"],
         "loads": ("loads?",), "mjd": "n?", "warnings": ["s"]}
LOADS = {"in_flight": "n?", "in_flight_time": "n?", "ground": "n?", "ground_time": "n?"}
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
    elif isinstance(kind, tuple) and kind == ("loads?",):
        if v is not None:
            check_value(v, LOADS, where)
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

MS_TO_KT = 3600.0 / 1852.0  # knots per m/s (the nautical mile is 1852 m)
AIR_FOR_MACH = 10.0  # Pa of dynamic pressure below which the Mach number is not drawn
SPEED_LOG_SCALE_ABOVE = 2000.0  # m/s: a flight this fast has its speeds drawn on a logarithmic scale
SPEED_LOG_FLOOR = 10.0  # m/s, the lowest speed drawn on it
LOCAL_MAP_RANGE = 400000.0  # m from the threshold within which a whole flight is drawn on a local map
REGIONAL_MAP_SPAN = 120.0  # deg of longitude within which the ground track is drawn on a regional map
NEAR_SITE_RANGE = 100000.0  # m from the threshold of the ground track's panel near the site, beside a wider map
TERMINAL_RANGE = 160000.0  # m from the threshold of the terminal-area figure
CONE_TOLERANCE = 0.05  # share of the cone's radius within which a point counts as on its circle
RIBBON = (0.955, 1.0)  # axes fraction of the phase ribbon on figures against time


def phase_runs(log):
    """(phase, first row, last row) runs of the phase column."""
    runs = []
    phases = log["phase"]
    start = 0
    for i in range(1, len(phases) + 1):
        if i == len(phases) or phases[i] != phases[start]:
            runs.append((phase_key(phases[start]), start, i - 1))
            start = i
    return runs


def phase_key(phase):
    return phase if phase in PHASE_COLOUR else ""


def phase_colour(phase):
    return PHASE_COLOUR.get(phase, UNKNOWN_PHASE_COLOUR)


def phase_ribbon(ax, log, t0=None, t1=None):
    """The phases as a full-colour ribbon along the top of a plot against time, with a thin line where each begins."""
    import matplotlib.transforms as mtransforms
    times = log["time"]
    trans = mtransforms.blended_transform_factory(ax.transData, ax.transAxes)
    headroom(ax)
    for phase, a, b in phase_runs(log):
        begin, end = times[a], times[b + 1] if b + 1 < len(times) else times[b]
        if t0 is not None:
            if end < t0 or begin > t1:
                continue
            begin, end = max(begin, t0), min(end, t1)
        ax.add_patch(_rectangle((begin, RIBBON[0]), end - begin, RIBBON[1] - RIBBON[0], trans, phase_colour(phase)))
        if a > 0:
            ax.axvline(begin, color="#bbbbbb", lw=0.6, zorder=0)


def headroom(ax):
    """Room above the lines for the phase ribbon."""
    lo, hi = ax.get_ylim()
    ax.set_ylim(lo, hi + (hi - lo) * (1.0 - RIBBON[0]) * 1.6)


def _rectangle(xy, w, h, transform, colour):
    from matplotlib.patches import Rectangle
    return Rectangle(xy, w, h, transform=transform, facecolor=colour, edgecolor="none", clip_on=False, zorder=3)


def phase_legend_handles(phases_seen):
    """Full-colour swatches, as the lines and ribbons are drawn, in the order of the flight."""
    from matplotlib.patches import Patch
    return [Patch(facecolor=PHASE_COLOUR[k], edgecolor="#444444", lw=0.5, label=PHASE_NAME[k])
            for k, _, _ in PHASES if k in phases_seen]


def coloured_track(ax, xs, ys, phases, lw=1.8, gaps=(), break_jumps=None, zorder=2):
    """A line coloured by phase. Two neighbouring points are joined in the colour of the first, but not across
    `gaps` (positions k where points k-1 and k are not one flown path) nor where x jumps by more than
    `break_jumps` (a track crossing the date line). Returns the phases drawn."""
    gaps = set(gaps)
    seen = []
    n = len(xs)

    def joined(k):
        return k not in gaps and not (break_jumps is not None and abs(xs[k] - xs[k - 1]) > break_jumps)

    start = 0
    for k in range(1, n + 1):
        if k < n and joined(k) and phase_key(phases[k]) == phase_key(phases[start]):
            continue
        # A run ends: it reaches on to the next point where the path goes on in another phase.
        end = k if k < n and joined(k) else k - 1
        phase = phase_key(phases[start])
        ax.plot(xs[start:end + 1], ys[start:end + 1], color=phase_colour(phase), lw=lw, solid_capstyle="round",
                zorder=zorder, marker="." if end == start else None)
        if phase and phase not in seen:
            seen.append(phase)
        start = k
    return seen


def finite(v):
    return v is not None and isinstance(v, (int, float)) and math.isfinite(v)


def first_row_of(log, key):
    """The first log row of a phase, or None."""
    return next((i for i, p in enumerate(log["phase"]) if p == key), None)


def phase_marks(log, keys):
    """(row, key) of the first row of each phase named, where the flight has it: marks that sit on the track."""
    out = []
    for key in keys:
        row = first_row_of(log, key)
        if row is not None:
            out.append((row, key))
    return out


def meaning_changes(log, rows):
    """Positions k in `rows` where the distance to go jumps by more than the vessel could fly between the two rows
    (the autopilot counts it from then on to another point: the other cone's centre, or the threshold on final)."""
    out = []
    for k in range(1, len(rows)):
        a, b = rows[k - 1], rows[k]
        dt = log["time"][b] - log["time"][a]
        speed = max(log["airspeed"][a], log["airspeed"][b], 0.0)
        flown = 2.0 * speed * dt + 200.0  # m, with room for the wind and the turn of the cone's bearing
        if abs(log["distance_to_go"][b] - log["distance_to_go"][a]) > flown:
            out.append(k)
    return out


def km(v):
    return v / 1000.0


def map_kind(log, facts):
    """'local', 'regional' or 'world': the smallest map that holds the whole flight."""
    site = facts.get("site")
    d = [v for v in log["distance_to_threshold"] if math.isfinite(v)]
    if site and d and max(d) < LOCAL_MAP_RANGE:
        return "local"
    lon = [v for v in unwrapped(log["longitude_deg"]) if math.isfinite(v)]
    lat = [v for v in log["latitude_deg"] if math.isfinite(v)]
    if lon and max(lon) - min(lon) < REGIONAL_MAP_SPAN and max(lat) - min(lat) < REGIONAL_MAP_SPAN / 2:
        return "regional"
    return "world"


def unwrapped(lons):
    """Longitudes made continuous across the date line (NaN stays in its place)."""
    out, last = [], None
    for v in lons:
        if math.isfinite(v) and last is not None:
            while v - last > 180.0:
                v -= 360.0
            while v - last < -180.0:
                v += 360.0
        out.append(v)
        if math.isfinite(v):
            last = v
    return out


def burn_rows(log):
    return [m > 0 or r > 0 for m, r in zip(log["main_level"], log["retro_level"])]


def fig_ground_track(plt, log, facts):
    from matplotlib.legend_handler import HandlerTuple
    s = facts["summary"]
    site = facts.get("site")
    kind = map_kind(log, facts)
    # On a map of the Earth the phases near the site lie under its star: a panel of their own shows them.
    near_rows = [i for i, d in enumerate(log["distance_to_threshold"]) if math.isfinite(d) and d < NEAR_SITE_RANGE] \
        if site and kind != "local" else []
    if near_rows:
        fig, (ax, near) = plt.subplots(1, 2, figsize=(13, 6.8), gridspec_kw={"width_ratios": [2.5, 1]})
    else:
        fig, ax = plt.subplots(figsize=(13, 6.4))
        near = None
    lat = log["latitude_deg"]
    if kind == "local":
        pts = [east_north(site["threshold"], a, o) for a, o in zip(lat, log["longitude_deg"])]
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        to_xy = lambda la, lo: east_north(site["threshold"], la, lo)  # noqa: E731
        jumps = None
    else:
        xs = unwrapped(log["longitude_deg"]) if kind == "regional" else log["longitude_deg"]
        ys = lat

        def to_xy(la, lo):
            if kind == "regional":
                while lo - xs[0] > 180.0:
                    lo -= 360.0
                while lo - xs[0] < -180.0:
                    lo += 360.0
            return lo, la
        jumps = 180.0 if kind == "world" else None
    # The burn arc: where the engines fired (a black band under the track, which is red while "burning").
    burning = burn_rows(log)
    handles = []
    if any(burning):
        bx = [x if b else math.nan for x, b in zip(xs, burning)]
        by = [y if b else math.nan for y, b in zip(ys, burning)]
        halo = ax.plot(bx, by, color="k", lw=7, solid_capstyle="butt", zorder=1)[0]
        core = ax.plot([], [], color=PHASE_COLOUR["burn"], lw=1.6)[0]
        handles.append(((halo, core), "de-orbit burn arc (engines firing)"))
    seen = coloured_track(ax, xs, ys, log["phase"], lw=1.8, break_jumps=jumps)
    replay_xy(ax, range(len(xs)), xs, ys)
    if site:
        x, y = to_xy(site["threshold"][0], site["threshold"][1])
        handles.append((ax.plot(x, y, marker="*", ms=16, color="gold", mec="k", ls="none", zorder=5)[0],
                        f"{site['base']} {site['runway']} threshold"))
        if kind == "local":
            ex, ey = to_xy(site["far_end"][0], site["far_end"][1])
            handles.append((ax.plot([x, ex], [y, ey], color="k", lw=4, solid_capstyle="butt")[0],
                            f"runway {site['runway']} ({site['length']:.0f} m)"))
    if finite(s.get("ei_predicted_longitude")):
        x, y = to_xy(s["ei_predicted_latitude"], s["ei_predicted_longitude"])
        handles.append((ax.plot(x, y, marker="x", ms=11, mew=2.5, color="#6a3d9a", ls="none", zorder=5)[0],
                        "predicted EI point"))
    if finite(s.get("ei_longitude")):
        x, y = to_xy(s["ei_latitude"], s["ei_longitude"])
        handles.append((ax.plot(x, y, marker="o", ms=9, mfc="none", mew=2, color="k", ls="none", zorder=5)[0],
                        "real EI point (122 km)"))
    handles.append((ax.plot(xs[0], ys[0], marker="o", ms=7, color="k", ls="none", zorder=5)[0], "start"))
    ax.grid(True, color="#cccccc", lw=0.6)
    ax.set_facecolor("#f4f8fb")
    if kind == "local":
        ax.set_aspect("equal", adjustable="datalim")
        ax.set_xlabel("east of the threshold (km)")
        ax.set_ylabel("north of the threshold (km)")
        ax.set_title(f"Ground track near {site['base']}, coloured by flight phase (the whole flight: "
                     f"{max(v for v in log['distance_to_threshold'] if math.isfinite(v)) / 1000:.0f} km at most "
                     "from the threshold)")
    else:
        if kind == "world":
            ax.set_xlim(-180, 180)
            ax.set_ylim(-90, 90)
            ax.set_xticks(range(-180, 181, 30))
            ax.set_yticks(range(-90, 91, 30))
            ax.set_aspect("equal")
        else:
            mid = sum(v for v in ys if math.isfinite(v)) / max(1, sum(1 for v in ys if math.isfinite(v)))
            ax.set_aspect(1.0 / max(0.2, math.cos(math.radians(mid))), adjustable="datalim")
        ax.set_xlabel("longitude (deg, + east)")
        ax.set_ylabel("latitude (deg, + north)")
        ax.set_title("Ground track over the Earth, coloured by flight phase")
    if near is not None:
        pts = [east_north(site["threshold"], lat[i], log["longitude_deg"][i]) for i in near_rows]
        seen += [p for p in coloured_track(near, [p[0] for p in pts], [p[1] for p in pts],
                                           [log["phase"][i] for i in near_rows], lw=1.8,
                                           gaps=[k for k in range(1, len(near_rows))
                                                 if near_rows[k] != near_rows[k - 1] + 1]) if p not in seen]
        replay_xy(near, near_rows, [p[0] for p in pts], [p[1] for p in pts])
        ex, ey = east_north(site["threshold"], site["far_end"][0], site["far_end"][1])
        near.plot([0, ex], [0, ey], color="k", lw=3, solid_capstyle="butt")
        near.plot(0, 0, marker="*", ms=9, mfc="none", mec="k", ls="none", zorder=5)
        near.set_aspect("equal", adjustable="datalim")
        near.grid(True, color="#cccccc", lw=0.6)
        near.set_facecolor("#f4f8fb")
        near.set_xlabel("east of the threshold (km)")
        near.set_ylabel("north of the threshold (km)")
        near.set_title(f"within {NEAR_SITE_RANGE / 1000:.0f} km of the threshold", fontsize=10)
        near.text(0.02, 0.02, "the approach and the runway:\nfigures of their own below", transform=near.transAxes,
                  fontsize=8, color="#555555")
    hs = [h for h, _ in handles] + phase_legend_handles(seen)
    labels = [t for _, t in handles] + [PHASE_NAME[k] for k, _, _ in PHASES if k in seen]
    if near is not None:
        fig.legend(hs, labels, handler_map={tuple: HandlerTuple(ndivide=1)}, loc="lower center", ncol=6,
                   fontsize=8, frameon=False)
        fig.tight_layout(rect=(0, 0.025 * math.ceil(len(hs) / 6) + 0.01, 1, 1))
        return fig
    ax.legend(hs, labels, handler_map={tuple: HandlerTuple(ndivide=1)}, loc="upper left",
              bbox_to_anchor=(1.01, 1.0), fontsize=8, title="marks and flight phases", title_fontsize=8)
    fig.tight_layout()
    return fig


FINAL_PHASES = ("final", "preflare", "flare", "rollout", "stopped")  # the distance to go counts to the threshold


def fig_altitude_range(plt, log, facts):
    rows = [i for i, (a, d) in enumerate(zip(log["altitude"], log["distance_to_go"]))
            if a < ENTRY_INTERFACE_ALTITUDE + 8000 and math.isfinite(d)]
    profile = [p for p in facts["profile"] if all(finite(v) for v in p)]
    far = max([km(log["distance_to_go"][i]) for i in rows] + [1.0])
    # The panels fit the flight: the whole of it, and a closer look at its end where it is long.
    above = any(a >= ENTRY_INTERFACE_ALTITUDE for a in log["altitude"])
    panels = [(far * 1.03, "the whole flight below the entry interface" if above else "the whole flight")]
    if far > 400.0:
        panels.append((250.0, "last 250 km: TAEM to the runway"))
    elif far > 60.0:
        panels.append((30.0, "last 30 km: the HAC and final"))
    fig, axes = plt.subplots(1, len(panels), figsize=(13, 6.2), squeeze=False,
                             gridspec_kw={"width_ratios": [3, 2][:len(panels)]})
    marks = [(r, k) for r, k in phase_marks(log, [k for k, _, _ in PHASES]) if r in set(rows)]
    seen = set()
    for ax, (limit, title) in zip(axes[0], panels):
        sel = [i for i in rows if km(log["distance_to_go"][i]) <= limit]
        gaps = meaning_changes(log, sel)
        xs = [km(log["distance_to_go"][i]) for i in sel]
        ys = [km(log["altitude"][i]) for i in sel]
        seen |= set(coloured_track(ax, xs, ys, [log["phase"][i] for i in sel], lw=2.2, gaps=gaps))
        replay_xy(ax, sel, xs, ys)
        handles = []
        top = max(ys + [1.0])
        near = [p for p in profile if km(p[2]) <= limit and km(p[0]) <= top * 1.1]
        if near:
            handles += ax.plot([km(p[2]) for p in near], [km(p[0]) for p in near], color="k", lw=1, ls="--",
                               marker="o", ms=3.5, label="entry profile rows (as the autopilot loaded them)")
        for r, key in marks:
            if km(log["distance_to_go"][r]) <= limit:
                ax.plot(km(log["distance_to_go"][r]), km(log["altitude"][r]), marker="D", ms=7,
                        color=PHASE_COLOUR[key], mec="k", ls="none", zorder=4)
        if marks:
            handles += ax.plot([], [], marker="D", ms=7, color="w", mec="k", ls="none",
                               label="a phase begins (its colour)")
        for k in gaps:
            to = "the threshold" if log["phase"][sel[k]] in FINAL_PHASES else "the other cone's centre"
            # To the left of the point, toward the panel's inside: distances to go fall to the right.
            ax.annotate(f"counted to {to}\nfrom here", (xs[k], ys[k]), textcoords="offset points", xytext=(-12, 12),
                        ha="right", fontsize=7.5, color="#444444",
                        arrowprops={"arrowstyle": "-", "color": "#888888", "lw": 0.7})
        if gaps:
            handles += ax.plot([], [], color="#888888", lw=0.7,
                               label="not joined where the distance to go changes its meaning")
        ax.set_xlim(limit, 0)
        ax.set_ylim(0, top * 1.1)
        # The axis names the one distance its panel counts, or both where the panel holds both.
        on_final = {log["phase"][i] in FINAL_PHASES for i in sel}
        ax.set_xlabel("distance to the threshold (km)" if on_final == {True} else
                      "distance to go: to the active HAC centre (km)" if on_final == {False} else
                      "distance to go (km): to the active HAC centre, on final to the threshold")
        ax.set_ylabel("altitude (km)")
        ax.set_title(title)
        ax.grid(True, color="#dddddd")
        # Upper right: the descent begins at the upper left and ends at the lower right.
        ax.legend(handles=handles, loc="upper right", fontsize=8)
    fig.suptitle("Altitude against distance to go, as flown, with the entry profile and where each phase begins")
    fig.legend(handles=phase_legend_handles(seen), loc="lower center", ncol=8, fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    return fig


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
    # From orbital speed to the rollout: on a linear scale everything after TAEM lies in the bottom pixels.
    wide = max(log["airspeed"]) > SPEED_LOG_SCALE_ABOVE
    speed = [v if not wide or v >= SPEED_LOG_FLOOR else math.nan for v in log["airspeed"]]
    l1 = ax.plot(t, speed, color="#1f77b4", lw=1.6, label="airspeed (m/s)")
    ax.set_ylabel("airspeed (m/s" + (", logarithmic)" if wide else ")"))
    if wide:
        ax.set_yscale("log")
    ax2 = ax.twinx()
    # Mach only where there is air to carry sound: in the vacuum of orbit the host's figure means nothing.
    mach = [m if q >= AIR_FOR_MACH and (not wide or v >= SPEED_LOG_FLOOR) else math.nan
            for m, q, v in zip(log["mach"], log["dynamic_pressure"], log["airspeed"])]
    l2 = ax2.plot(t, mach, color="#ff7f0e", lw=1.2, ls="--",
                  label=f"Mach number (right scale; where the dynamic pressure is {AIR_FOR_MACH:.0f} Pa or more)")
    ax2.set_ylabel("Mach number" + (" (logarithmic)" if wide else ""))
    if wide:
        ax2.set_yscale("log")
    headroom(ax2)
    # Legends low on the left, where a descent leaves no line.
    ax.legend(handles=l1 + l2, loc="lower left", fontsize=8)
    ax.set_title("Airspeed and Mach, dynamic pressure and load factor against time (top ribbon: flight phases)",
                 pad=12)
    axes[1].plot(t, [q / 1000.0 for q in log["dynamic_pressure"]], color="#2ca02c", lw=1.6, label="dynamic pressure")
    axes[1].set_ylabel("dynamic pressure (kPa)")
    axes[2].plot(t, log["load_g"], color="#d62728", lw=1.4, label="load factor (non-gravitational, log rows)")
    # The two peaks of the run facts, measured every host step: a touchdown's lasts hundredths of a second,
    # between log rows.
    loads = facts.get("loads") or {}
    for key, when, text, marker in (("in_flight", "in_flight_time", "peak in flight", "v"),
                                    ("ground", "ground_time", "peak at touchdown and after", "^")):
        if finite(loads.get(key)) and finite(loads.get(when)):
            axes[2].plot(loads[when], loads[key], marker=marker, ms=9, color="k", mfc="#ffcc00", ls="none",
                         zorder=5, label=f"{text}: {loads[key]:.2f} g at {loads[when]:.2f} s")
    axes[2].set_ylabel("load factor (g)")
    axes[2].set_xlabel("simulation time (s)")
    for a in axes:
        phase_ribbon(a, log)
        replay_time(a)
        a.grid(True, color="#dddddd")
    axes[1].legend(loc="lower left", fontsize=8)
    axes[2].legend(loc="upper left", bbox_to_anchor=(0.0, 0.93), fontsize=8)
    fig.legend(handles=phase_legend_handles({phase_key(p) for p in log["phase"]}), loc="lower center", ncol=7,
               fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0.05, 1, 1))
    return fig


def fig_attitude(plt, log, facts):
    from matplotlib.patches import Patch
    t0, t1 = atmospheric_window(log, facts)
    idx = [i for i, t in enumerate(log["time"]) if t0 <= t <= t1]
    t = [log["time"][i] for i in idx]
    fig, axes = plt.subplots(2, 1, figsize=(11, 8), sharex=True)
    ax = axes[0]
    handles = ax.plot(t, [log["aoa_deg"][i] for i in idx], color="#1f77b4", lw=1.5, label="angle of attack")
    # The autopilot commands an angle of attack, or (on the glideslopes) a flight-path angle in its place.
    aoa_cmd = [math.degrees(log["aoaCommand"][i]) if log["pitchMode"][i] == 0 else math.nan for i in idx]
    if any(math.isfinite(v) for v in aoa_cmd):
        handles += ax.plot(t, aoa_cmd, color="k", lw=1.1, ls="--", label="angle-of-attack command")
    fpa_hold = [log["pitchMode"][i] == 1 for i in idx]
    if any(fpa_hold):
        ax.fill_between(t, 0, 1, where=fpa_hold, transform=ax.get_xaxis_transform(), facecolor="none",
                        edgecolor="#d4d4d4", hatch="//", lw=0, zorder=0)
        handles.append(Patch(facecolor="none", edgecolor="#d4d4d4", hatch="//",
                             label="autopilot flies a flight-path angle (no angle-of-attack command)"))
    ax.set_ylabel("angle of attack (deg)")
    ax.set_title("Angle of attack and bank against the autopilot's commands (top ribbon: flight phases)", pad=12)
    signals = list(handles)
    ax = axes[1]
    # The host's bank is + left wing down; the autopilot's command + right wing down.
    handles = ax.plot(t, [-log["bank_deg"][i] for i in idx], color="#d62728", lw=1.5, label="bank")
    handles += ax.plot(t, [math.degrees(log["bankCommand"][i]) for i in idx], color="k", lw=1.1, ls="--",
                       label="bank command")
    for k, t_rev in enumerate(facts.get("roll_reversal_times", [])):
        line = ax.axvline(t_rev, color="#6a3d9a", lw=1.4, ls=":")
        if k == 0:
            line.set_label("roll reversal")
            handles.append(line)
    ax.set_ylabel("bank (deg, + right wing down)")
    ax.set_xlabel("simulation time (s)")
    signals += handles
    for a in axes:
        phase_ribbon(a, log, t0, t1)
        replay_time(a)
        a.grid(True, color="#dddddd")
        a.set_xlim(t0, t1)
    # The legends under the figure, over neither the lines nor the ribbon: the signals, then the phases.
    fig.legend(handles=signals, loc="lower center", bbox_to_anchor=(0.5, 0.055), ncol=3, fontsize=8, frameon=False)
    fig.legend(handles=phase_legend_handles({phase_key(log["phase"][i]) for i in idx}), loc="lower center", ncol=7,
               fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0.14, 1, 1))
    return fig


def cone_geometry(site, origin):
    """The flown cone's centre, its tangent point on the extended centreline (km, east/north of `origin`), the turn's
    sense (+1 clockwise, HAC A) and the runway's direction as a unit vector."""
    side = 1 if site["hac_side"] > 0 else -1
    cx, cy = east_north(origin, *(site["hac_a"] if side > 0 else site["hac_b"]))
    ex, ey = east_north(origin, site["far_end"][0], site["far_end"][1])
    length = math.hypot(ex, ey) or 1.0
    ux, uy = ex / length, ey / length
    along = cx * ux + cy * uy
    return (cx, cy), (along * ux, along * uy), side, (ux, uy)


def turn_to_go(centre, tangent, side, x, y):
    """Degrees the turn around the cone still had to go from (x, y) to where final leaves the cone."""
    a_p = math.degrees(math.atan2(y - centre[1], x - centre[0]))
    a_t = math.degrees(math.atan2(tangent[1] - centre[1], tangent[0] - centre[0]))
    # Clockwise (A) the position angle falls as the turn goes on, anticlockwise (B) it rises.
    return (a_p - a_t) % 360.0 if side > 0 else (a_t - a_p) % 360.0


def fig_terminal_area(plt, log, facts):
    site = facts.get("site")
    fig, (ax, zoom) = plt.subplots(1, 2, figsize=(15, 7.6), gridspec_kw={"width_ratios": [1, 1]})
    if not site:
        ax.text(0.5, 0.5, "no runway was selected", ha="center", transform=ax.transAxes)
        zoom.axis("off")
        return fig
    origin = site["threshold"]
    radius = km(site["hac_radius"])
    rows = [i for i, d in enumerate(log["distance_to_threshold"]) if math.isfinite(d) and d < TERMINAL_RANGE
            and log["altitude"][i] < 40000.0]
    pts = {i: east_north(origin, log["latitude_deg"][i], log["longitude_deg"][i]) for i in rows}
    centre, tangent, side, (ux, uy) = cone_geometry(site, origin)
    ex, ey = east_north(origin, site["far_end"][0], site["far_end"][1])
    marks = []
    for key, marker, text in (("taem", "s", "TAEM begins"), ("hac_align", "o", "HAC acquisition begins"),
                              ("hac", "^", "HAC turn begins"), ("final", "v", "final begins")):
        r = first_row_of(log, key)
        if r is not None and r in pts:
            marks.append((r, key, marker, text))
    seen = set()
    for panel in (ax, zoom):
        replay_xy(panel, rows, [pts[i][0] for i in rows], [pts[i][1] for i in rows])
        seen |= set(coloured_track(panel, [pts[i][0] for i in rows], [pts[i][1] for i in rows],
                                   [log["phase"][i] for i in rows], lw=2 if panel is ax else 2.4))
        handles = []
        for name, key, colour in (("HAC A (right of final)", "hac_a", "#8c564b"),
                                  ("HAC B (left of final)", "hac_b", "#17becf")):
            cx, cy = east_north(origin, site[key][0], site[key][1])
            active = (site["hac_side"] > 0) == (key == "hac_a")
            turned = any(p == "hac" for p in log["phase"])
            if panel is zoom and not active:
                continue
            circle = plt.Circle((cx, cy), radius, fill=False, color=colour, lw=2.2 if active else 1.2,
                                ls="-" if active else "--",
                                label=f"{name}, {radius:.2f} km radius"
                                      + (" (flown)" if active and turned else " (the side selected)" if active else ""))
            panel.add_patch(circle)
            handles.append(circle)
            panel.plot(cx, cy, marker="+", ms=10, color=colour)
        handles += panel.plot([0, ex], [0, ey], color="k", lw=5, solid_capstyle="butt",
                              label=f"runway {site['runway']} ({site['length']:.0f} m)")
        back = 25.0
        handles += panel.plot([0, -ux * back], [0, -uy * back], color="#777777", lw=0.9, ls=(0, (6, 4)),
                              label="extended centreline (the final course)")
        for r, key, marker, text in marks:
            x, y = pts[r]
            handles += panel.plot(x, y, marker=marker, ms=10, color=PHASE_COLOUR[key], mec="k", ls="none", zorder=5,
                                  label=f"{text} ({km(log['altitude'][r]):.1f} km up)")
        panel.set_aspect("equal", adjustable="datalim")
        panel.set_xlabel("east of the threshold (km)")
        panel.set_ylabel("north of the threshold (km)")
        panel.grid(True, color="#dddddd")
        if panel is ax:
            panel.legend(handles=handles + phase_legend_handles(seen), loc="best", fontsize=7.5)
    ax.set_title(f"Terminal area from above: {site['base']} {site['runway']}, both cones", fontsize=11)
    # The zoom: the flown cone, the turn around it and where final began.
    turn = [i for i in rows if log["phase"][i] == "hac"]
    if turn:
        zoom.plot([pts[i][0] for i in turn], [pts[i][1] for i in turn], color=PHASE_COLOUR["hac"], lw=5, alpha=1,
                  solid_capstyle="round", zorder=3, label="the turn flown on the cone (HAC turn)")
        zoom.legend(loc="upper left", fontsize=8)
    zoom.plot(*tangent, marker="o", ms=7, mfc="w", mec="k", ls="none", zorder=5)
    zoom.annotate("final leaves the cone here", tangent, textcoords="offset points", xytext=(8, -14), fontsize=8)
    r_final = first_row_of(log, "final")
    notes = []
    if r_final is not None and r_final in pts:
        x, y = pts[r_final]
        off = math.hypot(x - centre[0], y - centre[1]) - radius
        if off <= CONE_TOLERANCE * radius:
            to_go = turn_to_go(centre, tangent, side, x, y)
            text = f"final began with {to_go:.0f}° of the turn still to go"
        else:
            text = f"final began {off:.1f} km outside the cone's circle"
        notes.append(text)
        zoom.annotate(text.replace(" with ", ":\n").replace(" began ", " began\n"), (x, y),
                      textcoords="offset points", xytext=(14, 8), fontsize=9, color="#1f4e79",
                      arrowprops={"arrowstyle": "->", "color": "#1f4e79"})
        on_final = [i for i in rows if i >= r_final and log["phase"][i] in ("final", "preflare", "flare")]
        if on_final:
            closest = min(on_final, key=lambda i: math.hypot(pts[i][0] - centre[0], pts[i][1] - centre[1]))
            d = math.hypot(pts[closest][0] - centre[0], pts[closest][1] - centre[1])
            if d < (1.0 - CONE_TOLERANCE) * radius:
                zoom.plot([centre[0], pts[closest][0]], [centre[1], pts[closest][1]], color="#a00000", lw=1, ls=":")
                zoom.annotate(f"final cuts inside the cone:\n{d:.2f} km from its centre\n(radius {radius:.2f} km)",
                              pts[closest], textcoords="offset points", xytext=(-150, -60), fontsize=8.5,
                              color="#a00000", arrowprops={"arrowstyle": "->", "color": "#a00000", "lw": 0.8})
                notes.append(f"final came within {d:.2f} km of the cone's centre")
    r_hac = first_row_of(log, "hac")
    if r_hac is not None and r_hac in pts:
        turned = [i for i in rows if log["phase"][i] == "hac"]
        if turned:
            a0 = turn_to_go(centre, tangent, side, *pts[turned[0]])
            a1 = turn_to_go(centre, tangent, side, *pts[turned[-1]])
            notes.append(f"turn flown on the cone: {(a0 - a1) % 360.0:.0f}°")
    # Frame: the cone, the tangent point, the threshold and the track near them.
    span = [centre[0] - radius, centre[0] + radius, centre[1] - radius, centre[1] + radius]
    for x, y in [tangent, (0.0, 0.0), (ex, ey)] + [pts[i] for i in rows if log["phase"][i] in (
            "hac_coast", "hac", "final", "preflare", "flare", "rollout")]:
        span = [min(span[0], x), max(span[1], x), min(span[2], y), max(span[3], y)]
    pad = 0.08 * max(span[1] - span[0], span[3] - span[2])
    zoom.set_xlim(span[0] - pad, span[1] + pad)
    zoom.set_ylim(span[2] - pad, span[3] + pad)
    zoom.set_title("Zoom on the flown cone and final", fontsize=11)
    if notes:
        zoom.text(0.98, 0.02, "\n".join(notes), transform=zoom.transAxes, ha="right", va="bottom", fontsize=9,
                  bbox={"facecolor": "w", "edgecolor": "#888888", "alpha": 0.9})
    fig.tight_layout()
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


def flown_glideslopes(log):
    """The glideslopes final approach flew, in the order flown, from the logged targets: for each a dict of its
    name ('outer', 'inner'), angle (deg below the horizontal), the rows flown on it, and its aim point (m before the
    threshold, negative past it) at the first and the last of them. Empty for a log without the targets."""
    out = []
    for i, (phase, angle, aim) in enumerate(zip(log["phase"], log["glideslopeFlown"], log["glideslopeAimFlown"])):
        if phase not in ("final", "preflare") or not (math.isfinite(angle) and angle > 0 and math.isfinite(aim)):
            continue
        if not out or abs(out[-1]["angle"] - math.degrees(angle)) > 1e-9:
            if len(out) == 2:
                break  # never more than the outer and the inner
            out.append({"name": "outer" if not out else "inner", "angle": math.degrees(angle), "rows": [],
                        "aims": []})
        out[-1]["rows"].append(i)
        out[-1]["aims"].append(-aim)
    for g in out:
        g["first_aim"], g["last_aim"] = g["aims"][0], g["aims"][-1]
    return out


def threshold_words(along):
    """A point along the centreline in words: past the threshold, or short of it."""
    return f"{along:.0f} m past the threshold" if along >= 0 else f"{-along:.0f} m short of the threshold"


def aim_words(before):
    if abs(before) < 0.5:
        return "at the threshold"
    return f"{before:.0f} m before the threshold" if before > 0 else f"{-before:.0f} m past the threshold"


GLIDESLOPE_STYLE = {"outer": ("#1f77b4", "--"), "inner": ("#17becf", "-.")}


def draw_glideslopes(ax, slopes, log, site, x_far):
    """Each glideslope flown as the line through its last aim point, out a little beyond where the vessel began to
    fly it (at most x_far, m before the threshold), with its aim point; where the aim moved while it was flown, the
    aim it started from too. Returns the legend handles."""
    h = []
    for g in slopes:
        colour, style = GLIDESLOPE_STYLE[g["name"]]
        slope = math.tan(math.radians(g["angle"]))
        aim = g["last_aim"]
        first = g["rows"][0]
        began = -runway_coordinates(site, log["latitude_deg"][first], log["longitude_deg"][first])[0]
        x_far = min(x_far, aim + 1.25 * (began - aim) + 300.0)
        xs = [aim + (x_far - aim) * k / 100.0 for k in range(101)]
        moved = abs(g["first_aim"] - aim) > 20.0
        what = f"{g['name']} glideslope flown, {g['angle']:.1f}° to its aim point {aim_words(aim)}"
        h += ax.plot([x / 1000 for x in xs], [slope * (x - aim) for x in xs], color=colour, ls=style, lw=1.3,
                     label=what + (" (where it ended)" if moved else ""))
        h += ax.plot(aim / 1000, 0, marker="^", ms=10, color=colour, mec="k", ls="none", zorder=5,
                     gid=f"{g['name']}-aim", label=f"{g['name']} aim point flown" + (
                         f" (moved from {aim_words(g['first_aim'])})" if moved else ""))
        if moved:
            ax.plot(g["first_aim"] / 1000, 0, marker="^", ms=8, mfc="w", mec=colour, ls="none", zorder=5)
    return h


def fig_approach(plt, log, facts):
    site = facts.get("site")
    s = facts["summary"]
    fig = plt.figure(figsize=(13, 11))
    grid = fig.add_gridspec(2, 2, width_ratios=[3, 2], height_ratios=[3, 2])
    axes = [fig.add_subplot(grid[0, 0]), fig.add_subplot(grid[0, 1])]
    below = [fig.add_subplot(grid[1, 0]), fig.add_subplot(grid[1, 1])]
    if not site:
        axes[0].text(0.5, 0.5, "no runway was selected", ha="center", transform=axes[0].transAxes)
        return fig
    final = next((e for e in facts["events"] if e["key"] == "final"), None)
    start = 20000.0
    if final and finite(final.get("to_threshold")):
        start = max(6000.0, final["to_threshold"] * 1.1)
    t_final = final["time"] if final else log["time"][0]
    slopes = flown_glideslopes(log)
    touchdown = s.get("touchdown_along") if finite(s.get("touchdown_along")) else None
    stop = s.get("stop_along") if finite(s.get("stop_along")) else None
    # Every point the figure marks lies inside its frame: a landing short moves the near edge out.
    nearest = max([4000.0] + [-v + 300.0 for v in (touchdown, stop) if v is not None])
    seen = set()
    for ax, before, top, title in ((axes[0], max(start, nearest), None, "from final on"),
                                   (axes[1], nearest, 700.0, f"last {nearest / 1000:.0f} km: preflare, flare, "
                                                              "touchdown")):
        rows = [r for r in approach_rows(log, site, before) if log["time"][r[0]] >= t_final - 1.0]
        replay_xy(ax, [r[0] for r in rows], [r[1] / 1000.0 for r in rows], [r[2] for r in rows])
        seen |= set(coloured_track(ax, [r[1] / 1000.0 for r in rows], [r[2] for r in rows],
                                   [log["phase"][r[0]] for r in rows], lw=2.4))
        h = draw_glideslopes(ax, slopes, log, site, before * 1.05)
        for key, text in (("preflare", "preflare"), ("flare", "flare")):
            e = next((e for e in facts["events"] if e["key"] == key), None)
            if e and finite(e.get("latitude")):
                along, _ = runway_coordinates(site, e["latitude"], e["longitude"])
                h += ax.plot(-along / 1000, e["altitude"], marker="o", ms=8, color=PHASE_COLOUR[key], mec="k",
                             ls="none", zorder=6, label=f"{text} begins, {e['altitude']:.0f} m up")
        if touchdown is not None:
            h += ax.plot(-touchdown / 1000, 0, marker="X", ms=12, color="#d62728", mec="k", ls="none", zorder=6,
                         gid="touchdown", label=f"touchdown, {threshold_words(touchdown)}")
        ymax = top or max([r[2] for r in rows] + [1000]) * 1.05
        ax.add_patch(plt.Rectangle((0, -0.025 * ymax), -site["length"] / 1000, 0.02 * ymax, color="k", zorder=1))
        ax.set_xlim(before / 1000, -site["length"] / 1000 * (0.45 if top else 0.2))
        ax.set_ylim(-0.04 * ymax, ymax)
        ax.set_xlabel("distance before the threshold (km; the runway is the black bar)")
        ax.set_ylabel("altitude (m)")
        ax.set_title(title)
        ax.grid(True, color="#dddddd")
        if ax is axes[0]:
            marks = h
    if not slopes:
        axes[0].text(0.5, 0.45, "this log holds no glideslope targets (a flight that never flew final, or a log\n"
                     "of a dovrane-sim older than the logged targets): none is drawn", ha="center",
                     transform=axes[0].transAxes, fontsize=9, color="#a00000")
    if not final:
        axes[0].text(0.5, 0.6, "this flight did not reach final approach", ha="center", transform=axes[0].transAxes,
                     fontsize=12, color="#a00000")
    draw_final_targets(below, log, site, t_final, max(start, nearest))
    fig.suptitle(f"Approach in profile to {site['base']} {site['runway']}: the glideslopes and aim points the "
                 "autopilot flew (from its log)")
    # One legend under the figures, over no data: the marks of the profiles, then the phases.
    fig.legend(handles=marks + phase_legend_handles(seen), loc="lower center", ncol=3, fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0.018 * math.ceil((len(marks) + len(seen)) / 3) + 0.01, 1, 1))
    return fig


def draw_final_targets(axes, log, site, t_final, before):
    """Airspeed against the speed brake's schedule, and the flight path against its command, on final."""
    rows = [r for r in approach_rows(log, site, before) if log["time"][r[0]] >= t_final - 1.0
            and log["phase"][r[0]] in ("final", "preflare", "flare")]
    x = [r[1] / 1000.0 for r in rows]
    ax = axes[0]
    h = ax.plot(x, [log["airspeed"][i] for i, _, _ in rows], color="#1f77b4", lw=1.6, label="airspeed")
    h += ax.plot(x, [log["speedbrakeSchedule"][i] for i, _, _ in rows], color="k", lw=1.1, ls="--",
                 label="speed-brake schedule (opens above it; counted to the far end from the preflare on)")
    ax.set_ylabel("airspeed (m/s)")
    brake = ax.twinx()
    h += brake.plot(x, [log["speedbrakeLevel"][i] for i, _, _ in rows], color="#ff7f0e", lw=1.0,
                    label="speed brake (right scale, 0-2)")
    brake.set_ylim(0, 2.2)
    brake.set_ylabel("speed brake level")
    ax.legend(handles=h, loc="lower left", fontsize=7.5)
    ax.set_title("Airspeed and the speed-brake schedule flown", fontsize=10)
    ax = axes[1]
    flown = [math.degrees(math.asin(max(-1.0, min(1.0, log["vertical_speed"][i] / log["airspeed"][i]))))
             if log["airspeed"][i] > 1.0 else math.nan for i, _, _ in rows]
    ax.plot(x, flown, color="#2ca02c", lw=1.6, label="flight-path angle (vertical speed / airspeed)")
    ax.plot(x, [math.degrees(log["flightPathCommand"][i]) for i, _, _ in rows], color="k", lw=1.1, ls="--",
            label="flight-path command")
    ax.set_ylabel("flight-path angle (deg, + climbing)")
    ax.legend(loc="lower left", fontsize=7.5)
    ax.set_title("Flight path against its command", fontsize=10)
    for a in axes:
        a.set_xlabel("distance before the threshold (km)")
        a.grid(True, color="#dddddd")
        if x:
            a.set_xlim(max(x) * 1.02, min(min(x), 0.0) - 0.2)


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
    slopes = [g for g in flown_glideslopes(log) if g["name"] == "inner"]
    if slopes:
        aim = -slopes[0]["last_aim"]
        handles += ax.plot([aim] * 2, [-half, half], color=GLIDESLOPE_STYLE["inner"][0], lw=2.5,
                           label=f"inner aim point flown, {threshold_words(aim)}")
    td = s.get("touchdown_time")
    rows = [i for i, t in enumerate(log["time"]) if finite(td) and t >= td - 3.0]
    pts = [runway_coordinates(site, log["latitude_deg"][i], log["longitude_deg"][i]) for i in rows]
    replay_xy(ax, rows, [p[0] for p in pts], [p[1] for p in pts])
    if pts:
        handles += ax.plot([p[0] for p in pts], [p[1] for p in pts], color="#393b79", lw=1.8, marker=".", ms=4,
                           label="track from 3 s before touchdown (log rows)")
    marks = []
    if finite(s.get("touchdown_along")):
        a, c = s["touchdown_along"], s["touchdown_across"]
        marks.append((a, c))
        handles += ax.plot(a, c, marker="X", ms=13, color="#d62728", mec="k", ls="none", gid="touchdown",
                           label=f"touchdown: {threshold_words(a)}, {c:+.1f} m across" + (
                               f", {s['touchdown_speed'] * MS_TO_KT:.0f} kt, sink {s['touchdown_sink']:.2f} m/s"
                               if finite(s.get("touchdown_speed")) and finite(s.get("touchdown_sink")) else ""))
    if finite(s.get("stop_along")):
        a, c = s["stop_along"], s["stop_across"]
        marks.append((a, c))
        handles += ax.plot(a, c, marker="s", ms=11, color="k", mec="w", ls="none", gid="stop",
                           label=f"stop: {threshold_words(a)}, {c:+.1f} m across")
    if not finite(s.get("touchdown_along")):
        ax.text(length / 2, -1.6 * half, "no touchdown in this flight", ha="center", fontsize=12, color="#a00000")
    # The frame holds the runway and every point it marks, whatever their distance from it.
    xs = [0.0, length] + [p[0] for p in pts] + [a for a, _ in marks]
    ys = [-half, half] + [p[1] for p in pts] + [c for _, c in marks]
    pad_x = 0.04 * (max(xs) - min(xs))
    reach = max(abs(v) for v in ys) * 1.3
    ax.set_xlim(min(xs) - pad_x, max(xs) + pad_x)
    ax.set_ylim(max(reach, half * 2.6), -max(reach, half * 2.6))  # seen from above: + right is down
    for y, text in ((-1.9 * half, "left of the centreline"), (1.9 * half, "right of the centreline")):
        ax.text(length * 0.99, y, text, ha="right", va="center", fontsize=8, color="#555555")
    ax.set_xlabel("along the centreline from the threshold (m, toward the far end; negative: short of it)")
    ax.set_ylabel("across (m, + right); scale stretched")
    off = [a for a, c in marks if a < 0 or a > length or abs(c) > half]
    ax.set_title(f"Runway {site['base']} {site['runway']} from above: touchdown, rollout and stop"
                 + (" (off the runway: the frame widened to hold it)" if off else ""))
    ax.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, -0.2), ncol=3, fontsize=8)
    fig.tight_layout()
    return fig


def fig_phases(plt, log, facts):
    times = log["time"]
    # A long flight's late phases last minutes of its hours: they get a row of their own, from TAEM (or the
    # entry interface) on.
    late = next((times[r] for r in (first_row_of(log, "taem"), first_row_of(log, "entry")) if r is not None), None)
    zoomed = late is not None and (times[-1] - late) < 0.4 * (times[-1] - times[0])
    fig, axes = plt.subplots(2 if zoomed else 1, 1, figsize=(11, 5.6 if zoomed else 3.4), squeeze=False)
    windows = [(times[0], times[-1], "the whole flight")]
    if zoomed:
        windows.append((late, times[-1], f"from {times[-1] - late:.0f} s before the end on"))
    for ax, (t0, t1, title) in zip(axes[:, 0], windows):
        for phase, a, b in phase_runs(log):
            begin, end = times[a], times[b + 1] if b + 1 < len(times) else times[b]
            if end < t0 or begin > t1:
                continue
            begin, end = max(begin, t0), min(end, t1)
            ax.barh(0, end - begin, left=begin, color=phase_colour(phase), height=0.6, edgecolor="w", lw=0.5)
            # The phase's name on its bar where the bar is wide enough to hold it.
            if phase and (end - begin) > 0.1 * (t1 - t0):
                light = phase in ("predict", "wait", "coast", "hac_align", "hac_coast", "burn_done", "burn_due", "flare")
                ax.text((begin + end) / 2, 0, PHASE_NAME[phase], ha="center", va="center", fontsize=7.5,
                        color="k" if light else "w")
        marks = [e for e in facts["events"] if e["key"] in ("ei", "gear", "touchdown") and t0 <= e["time"] <= t1]
        for e in marks:
            ax.axvline(e["time"], color="k", lw=1, ls=":")
            text = {"ei": "entry interface", "gear": "gear down", "touchdown": "touchdown"}[e["key"]]
            # Along its own line, just left of it: marks seconds apart keep each name by its line. The late
            # marks are named on the row of the late phases only, where they lie apart.
            if zoomed and t0 == times[0] and e["time"] >= late:
                continue
            ax.text(e["time"], 1.45, f"{text} {e['time']:.0f} s", rotation=90, fontsize=7, va="top", ha="right")
        ax.set_yticks([])
        ax.set_ylim(-0.5, 1.5)
        ax.set_xlim(t0, t1)
        replay_time(ax)
        ax.set_title(title, fontsize=9, loc="left")
    axes[-1, 0].set_xlabel("simulation time (s)")
    fig.suptitle("Flight phases against time (dotted: entry interface, gear down, touchdown)", fontsize=12)
    fig.legend(handles=phase_legend_handles({phase_key(p) for p in log["phase"]}), loc="lower center", ncol=7,
               fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0.16 if zoomed else 0.22, 1, 1))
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


# ---- The track in 3-D (KML) ----------------------------------------------------

def kml_colour(hex_rgb):
    """'#rrggbb' as KML's opaque aabbggrr."""
    r, g, b = hex_rgb[1:3], hex_rgb[3:5], hex_rgb[5:7]
    return f"ff{b}{g}{r}"


def write_kml(log, facts, path):
    """The flight as KML for a globe viewer: a line per phase run in the phase's colour, at its altitude (absolute:
    metres above the host's 6 371 010 m sphere, which a viewer takes for sea level), split where the track crosses
    the antimeridian; the same track timed (gx:Track, from the scenario's date), which the viewer's time slider
    plays; the runway's outline, the threshold, the touchdown and the stop."""
    esc = markup
    name = os.path.basename(facts.get("scenario", ""))
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2">', "<Document>",
           f"<name>Dovrane flight: {esc(name)}</name>",
           "<description>The track of the log, one line per flight phase, and the same track in time for the "
           "viewer's time slider; altitude above the simulated host's sphere of 6 371 010 m.</description>"]
    for key, _, colour in PHASES:
        out.append(f'<Style id="phase-{key}"><LineStyle><color>{kml_colour(colour)}</color><width>3</width>'
                   f"</LineStyle></Style>")
    out.append(f'<Style id="phase-unknown"><LineStyle><color>{kml_colour(UNKNOWN_PHASE_COLOUR)}</color>'
               "<width>3</width></LineStyle></Style>")
    out += ['<Style id="vessel"><IconStyle><scale>1.2</scale></IconStyle><LineStyle><color>ffffffff</color>'
            "<width>1.5</width></LineStyle></Style>",
            '<Style id="runway"><LineStyle><color>ff000000</color><width>2</width></LineStyle><PolyStyle>'
            "<color>b0808080</color></PolyStyle></Style>",
            f'<Style id="touchdown"><IconStyle><color>{kml_colour("#d62728")}</color><scale>1.1</scale></IconStyle>'
            "</Style>",
            '<Style id="stop"><IconStyle><color>ff000000</color><scale>1.1</scale></IconStyle></Style>']
    site = facts.get("site")
    s = facts["summary"]
    epoch = kml_epoch(facts)
    if site:
        out.append(f"<Placemark><name>{esc(site['base'])} {esc(site['runway'])} threshold</name><Point>"
                   f"<coordinates>{site['threshold'][1]:.7f},{site['threshold'][0]:.7f},0</coordinates>"
                   "</Point></Placemark>")
        half = facts.get("runway_half_width") or 45.7
        corners = [runway_point(site, a, c) for a, c in ((0, -half), (site["length"], -half), (site["length"], half),
                                                         (0, half), (0, -half))]
        out.append(f"<Placemark><name>runway {esc(site['runway'])}, {site['length']:.0f} m</name>"
                   "<styleUrl>#runway</styleUrl><Polygon><altitudeMode>clampToGround</altitudeMode><outerBoundaryIs>"
                   "<LinearRing><coordinates>" + " ".join(f"{lon:.7f},{lat:.7f},0" for lat, lon in corners)
                   + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>")
        for key, when, text in (("touchdown", "touchdown_time", "touchdown"), ("stop", "sim_time", "stop")):
            a, c = s.get(f"{key}_along"), s.get(f"{key}_across")
            if finite(a) and finite(c):
                lat, lon = runway_point(site, a, c)
                stamp = f"<TimeStamp><when>{kml_time(epoch, s[when])}</when></TimeStamp>" if finite(
                    s.get(when)) else ""
                out.append(f"<Placemark><name>{text}, {esc(threshold_words(a))}, {c:+.1f} m across</name>{stamp}"
                           f"<styleUrl>#{key}</styleUrl><Point><coordinates>{lon:.7f},{lat:.7f},0</coordinates>"
                           "</Point></Placemark>")
    lat, lon, alt, t = log["latitude_deg"], log["longitude_deg"], log["altitude"], log["time"]
    good = [i for i in range(len(t)) if math.isfinite(lat[i]) and math.isfinite(lon[i]) and math.isfinite(alt[i])]
    out.append("<Folder><name>flight phases</name>")
    for phase, a, b in phase_runs(log):
        # Each line reaches on to the first point of the next, so that the track has no gaps.
        end = min(b + 1, len(t) - 1)
        points = [i for i in range(a, end + 1) if math.isfinite(lat[i]) and math.isfinite(lon[i])
                  and math.isfinite(alt[i])]
        for k, piece in enumerate(antimeridian_pieces(points, lon)):
            coordinates = " ".join(f"{lon[i]:.7f},{lat[i]:.7f},{alt[i]:.2f}" for i in piece)
            out.append(f"<Placemark><name>{esc(PHASE_NAME.get(phase, 'before the first phase'))}, "
                       f"{t[a]:.0f} s{' (on)' if k else ''}</name><styleUrl>#phase-{phase or 'unknown'}</styleUrl>"
                       f"<LineString><altitudeMode>absolute</altitudeMode><coordinates>{coordinates}</coordinates>"
                       "</LineString></Placemark>")
    out.append("</Folder>")
    out.append("<Placemark><name>the flight in time (play it with the time slider)</name><styleUrl>#vessel"
               "</styleUrl><gx:MultiTrack><altitudeMode>absolute</altitudeMode><gx:interpolate>1</gx:interpolate>")
    for piece in antimeridian_pieces(good, lon):
        out.append("<gx:Track>" + "".join(f"<when>{kml_time(epoch, t[i])}</when>" for i in piece)
                   + "".join(f"<gx:coord>{lon[i]:.7f} {lat[i]:.7f} {alt[i]:.2f}</gx:coord>" for i in piece)
                   + "</gx:Track>")
    out += ["</gx:MultiTrack></Placemark>", "</Document>", "</kml>"]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


MJD_EPOCH = (1858, 11, 17)  # the modified Julian date's day zero, 0 h UTC


def kml_epoch(facts):
    """The UTC date and time at simulation time zero: the scenario's date (the run facts' mjd), else 2000-01-01
    12:00 UTC, the host's default."""
    import datetime
    mjd = facts.get("mjd") if finite(facts.get("mjd")) else 51544.5
    return datetime.datetime(*MJD_EPOCH, tzinfo=datetime.timezone.utc) + datetime.timedelta(days=mjd)


def kml_time(epoch, seconds):
    import datetime
    return (epoch + datetime.timedelta(seconds=seconds)).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


def antimeridian_pieces(rows, lon):
    """The rows split where consecutive longitudes jump by more than half a turn: a viewer would join them the long
    way round the globe."""
    pieces = []
    for i in rows:
        if pieces and abs(lon[i] - lon[pieces[-1][-1]]) <= 180.0:
            pieces[-1].append(i)
        else:
            pieces.append([i])
    return pieces


def runway_point(site, along, across):
    """Latitude and longitude (deg) of a point `along` the centreline from the threshold and `across` it (+ right),
    on the host's sphere."""
    t = [math.radians(v) for v in site["threshold"]]
    e = [math.radians(v) for v in site["far_end"]]
    bearing, _ = bearing_and_angle(t[0], t[1], e[0], e[1])
    bearing += math.atan2(across, along)
    d = math.hypot(along, across) / EARTH_RADIUS
    lat = math.asin(math.sin(t[0]) * math.cos(d) + math.cos(t[0]) * math.sin(d) * math.cos(bearing))
    lon = t[1] + math.atan2(math.sin(bearing) * math.sin(d) * math.cos(t[0]), math.cos(d) - math.sin(t[0]) * math.sin(lat))
    return math.degrees(lat), (math.degrees(lon) + 540.0) % 360.0 - 180.0


# ---- The replay: one time cursor through the figures ------------------------------

REPLAY_ROWS_MAX = 6000  # log rows the page's cursor steps through at most (a longer log is thinned evenly)
FD_PIXELS_PER_UNIT = 35.0  # the flight director's pixels per unit of error, as the autopilot draws it


def replay_time(ax):
    """Marks an axes whose x is the simulation time: the cursor is a vertical line on it."""
    ax.dovrane_replay = ("time", None)


def replay_xy(ax, rows, xs, ys):
    """Marks an axes on which log row rows[k] is drawn at (xs[k], ys[k]): the cursor is a dot there."""
    ax.dovrane_replay = ("xy", {r: (x, y) for r, x, y in zip(rows, xs, ys) if math.isfinite(x) and math.isfinite(y)})


def replay_rows(log):
    n = len(log["time"])
    if n <= REPLAY_ROWS_MAX:
        return list(range(n))
    step = (n - 1) / (REPLAY_ROWS_MAX - 1)
    return sorted({round(k * step) for k in range(REPLAY_ROWS_MAX)})


def replay_axes(fig, rows):
    """Where each marked axes of a drawn figure lies in its image (percent of its width and height, from the top
    left), its limits and scales, and for a figure of positions each replayed row's point (null where the figure
    does not draw it)."""
    out = []
    for ax in fig.axes:
        mark = getattr(ax, "dovrane_replay", None)
        if mark is None:
            continue
        box = ax.get_position()
        entry = {"box": [round(100 * box.x0, 3), round(100 * (1 - box.y1), 3), round(100 * box.width, 3),
                         round(100 * box.height, 3)],
                 "x": list(ax.get_xlim()), "y": list(ax.get_ylim()),
                 "xlog": ax.get_xscale() == "log", "ylog": ax.get_yscale() == "log", "kind": mark[0]}
        if mark[0] == "xy":
            entry["points"] = [[round(v, 6) for v in mark[1][r]] if r in mark[1] else None for r in rows]
        out.append(entry)
    return out


def replay_data(log, rows, figures):
    def col(name, digits):
        return [round(log[name][r], digits) if math.isfinite(log[name][r]) else None for r in rows]
    return {"time": col("time", 3), "altitude": col("altitude", 1), "airspeed": col("airspeed", 1),
            "status": [log["status"][r] for r in rows], "phase": [PHASE_NAME.get(log["phase"][r], "") for r in rows],
            "fd": [list(v) for v in zip(col("directorX", 4), col("directorY", 4), col("directorRoll", 4))],
            "fdPixels": FD_PIXELS_PER_UNIT, "figures": figures}


REPLAY_HTML = """<h2 id="replay">Replay</h2>
<div class="replay"><div class="replay-controls"><button id="replay-play" type="button">play</button>
<input id="replay-cursor" type="range" min="0" max="0" value="0" aria-label="time of the replay">
<span id="replay-time" class="num"></span></div>
<div class="replay-view"><svg id="replay-fd" viewBox="-120 -90 240 180" width="160" height="120"
 aria-label="flight director"><rect x="-120" y="-90" width="240" height="180" fill="#0b1a2a"/>
<line x1="-12" y1="0" x2="12" y2="0" stroke="#666"/><line x1="0" y1="-12" x2="0" y2="12" stroke="#666"/>
<g id="replay-fd-symbol" stroke="#3cdc3c" stroke-width="2" fill="none"><circle r="10"/>
<line x1="-20" y1="0" x2="-10" y2="0"/><line x1="10" y1="0" x2="20" y2="0"/><line x1="0" y1="-10" x2="0" y2="-20"/>
</g></svg><div><div class="replay-status" id="replay-status"></div><div id="replay-state"></div>
<p class="note">Left: the flight director as the autopilot draws it over the cockpit view (35 pixels for 5 deg
of error, the view's centre crossed); above: the status line, at the cursor's time. The cursor moves through every
figure below: a red line on those against time, a red ring on those of positions. ← and → step it, space plays.</p></div></div></div>"""

REPLAY_STYLE = (".replay{position:sticky;top:0;background:#fff;z-index:10;border-bottom:1px solid #ccc;"
                "padding:4px 0}.replay-controls{display:flex;gap:1em;align-items:center}#replay-cursor{flex:1}"
                ".replay-view{display:flex;gap:1em;margin-top:4px}#replay-fd{flex:none}.replay-status{font-family:monospace;"
                "background:#f0f0f0;border:1px solid #999;padding:2px 6px;min-width:28em}.note{font-size:0.8em;"
                "color:#555}.replay-wrap{position:relative;display:inline-block;max-width:100%}"
                ".replay-wrap img{display:block}.replay-line{position:absolute;width:0;border-left:2px solid #e00;"
                "pointer-events:none}.replay-dot{position:absolute;width:10px;height:10px;margin:-6px 0 0 -6px;"
                "border:2px solid #e00;border-radius:50%;background:rgba(255,255,255,0.6);pointer-events:none}")

# Plain script, no library: the figures are matplotlib's images, and the cursor only places a line or a dot on
# each by its axes' limits; a charting library would draw every figure a second time.
REPLAY_SCRIPT = """<script>
(function () {
  var data = JSON.parse(document.getElementById("replay-data").textContent);
  var n = data.time.length, cursor = document.getElementById("replay-cursor"), marks = [];
  cursor.max = String(n - 1);
  function frac(v, lim, log) {
    if (log) { v = Math.log(v); lim = [Math.log(lim[0]), Math.log(lim[1])]; }
    return (v - lim[0]) / (lim[1] - lim[0]);
  }
  document.querySelectorAll("img[data-figure]").forEach(function (img) {
    var axes = data.figures[img.getAttribute("data-figure")] || [];
    if (!axes.length) return;
    var wrap = document.createElement("div");
    wrap.className = "replay-wrap";
    img.parentNode.insertBefore(wrap, img);
    wrap.appendChild(img);
    axes.forEach(function (ax) {
      var el = document.createElement("div");
      el.className = ax.kind === "time" ? "replay-line" : "replay-dot";
      if (ax.kind === "time") { el.style.top = ax.box[1] + "%"; el.style.height = ax.box[3] + "%"; }
      wrap.appendChild(el);
      marks.push({el: el, ax: ax});
    });
  });
  function place(k) {
    marks.forEach(function (m) {
      var ax = m.ax, fx, fy;
      if (ax.kind === "time") { fx = frac(data.time[k], ax.x, ax.xlog); fy = 0.5; }
      else if (ax.points[k]) { fx = frac(ax.points[k][0], ax.x, ax.xlog); fy = frac(ax.points[k][1], ax.y, ax.ylog); }
      else { fx = -1; }
      var shown = fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1;
      m.el.style.display = shown ? "block" : "none";
      m.el.style.left = (ax.box[0] + fx * ax.box[2]) + "%";
      if (ax.kind !== "time") m.el.style.top = (ax.box[1] + (1 - fy) * ax.box[3]) + "%";
    });
  }
  function show(k) {
    k = Math.max(0, Math.min(n - 1, k | 0));
    cursor.value = String(k);
    document.getElementById("replay-time").textContent = data.time[k].toFixed(1) + " s";
    document.getElementById("replay-status").textContent = data.status[k] || "(no status line)";
    document.getElementById("replay-state").textContent = (data.phase[k] || "before the first phase") + ", " +
      (data.altitude[k] === null ? "?" : data.altitude[k].toFixed(0)) + " m up, " +
      (data.airspeed[k] === null ? "?" : data.airspeed[k].toFixed(1)) + " m/s";
    var fd = data.fd[k], x = (fd[0] || 0) * data.fdPixels, y = (fd[1] || 0) * data.fdPixels;
    var roll = (fd[2] || 0) * 180 / Math.PI;
    document.getElementById("replay-fd-symbol").setAttribute("transform",
      "translate(" + Math.max(-110, Math.min(110, x)) + " " + Math.max(-80, Math.min(80, y)) + ") rotate(" + roll + ")");
    place(k);
  }
  var timer = null;
  function play() {
    if (timer) { clearInterval(timer); timer = null; document.getElementById("replay-play").textContent = "play"; return; }
    if (+cursor.value >= n - 1) show(0);
    document.getElementById("replay-play").textContent = "pause";
    timer = setInterval(function () {
      var k = +cursor.value + Math.max(1, Math.round(n / 600));
      show(k);
      if (k >= n - 1) play();
    }, 50);
  }
  cursor.addEventListener("input", function () { show(+cursor.value); });
  document.getElementById("replay-play").addEventListener("click", play);
  document.addEventListener("keydown", function (e) {
    if (e.key === "ArrowRight") { show(+cursor.value + 1); e.preventDefault(); }
    else if (e.key === "ArrowLeft") { show(+cursor.value - 1); e.preventDefault(); }
    else if (e.key === " ") { play(); e.preventDefault(); }
  });
  window.dovraneReplay = {show: show, rows: n};
  show(0);
})();
</script>"""


def replay_json(data):
    """The replay's data as the text of a script element: no '</' can end it early."""
    return json.dumps(data, separators=(",", ":"), allow_nan=False).replace("</", "<\\/")


# ---- The page ---------------------------------------------------------------

def format_value(v):
    if isinstance(v, str):
        return v
    if v is None or (isinstance(v, float) and not math.isfinite(v)):
        return "n/a"
    if float(v).is_integer() and abs(v) < 1e9:
        return f"{int(v)}"
    return f"{v:.2f}" if abs(v) >= 1 else f"{v:.4g}"


def shown_value(name, unit, factor, v):
    """A summary value as the table shows it, in the row's unit."""
    if v is None or isinstance(v, str) or not math.isfinite(v):
        return format_value(v)
    if unit == FLAG:
        return "yes" if v == 1 else "no"
    if name == "hac_side":
        return "A" if v > 0 else "B"
    return format_value(v * factor)


def unmeasured(v):
    return v is None or (isinstance(v, float) and not math.isfinite(v))


def summary_table(facts):
    s = dict(facts["summary"])
    # The peak load split at the touchdown, from the run facts beside the summary.
    for key, value in (facts.get("loads") or {}).items():
        s["loads." + key] = value
    known = {row[0] for row in SUMMARY_ROWS}
    rows = [row for row in SUMMARY_ROWS if row[0] in s and not unmeasured(s[row[0]])]
    # Figures added to the summary later are shown by name, in the summary's own units.
    rows += [(n, n.replace("_", " "), "", 1.0) for n in s if n not in known and not unmeasured(s[n])
             and not n.startswith("loads.") and n not in LIMIT_KEYS]
    missing = [label for name, label, _, _ in SUMMARY_ROWS if name in s and unmeasured(s[name])]
    named = set()
    out = ['<table class="summary"><tr><th>quantity</th><th>value</th><th>unit</th></tr>']
    for name, label, unit, factor in rows:
        v = s[name]
        raw = "" if v is None else (v if isinstance(v, str) else repr(v))
        # The summary's own value stays on its first row, for scripts and tests.
        data = "" if name in named else f' data-name="{markup(name)}" data-value="{markup(str(raw))}"'
        named.add(name)
        out.append(f'<tr><td>{markup(label)}</td><td class="num"{data}>'
                   f"{markup(shown_value(name, unit, factor, v))}</td><td>{markup(unit)}</td></tr>")
    wall = facts.get("wall_time")
    if finite(wall) and wall > 0:
        out.append(f'<tr><td>wall time</td><td class="num">{wall:.2f}</td><td>s</td></tr>')
        if finite(s.get("sim_time")):
            out.append(f'<tr><td>speed-up over real time</td><td class="num">{s["sim_time"] / wall:.0f}</td>'
                       "<td>× real time</td></tr>")
    out.append(f'<tr><td>roll reversals in entry</td><td class="num">{facts.get("roll_reversals", 0)}</td>'
               "<td>count</td></tr>")
    out.append("</table>")
    if missing:
        out.append(f'<p class="missing">Not measured in this flight: {markup("; ".join(missing))}.</p>')
    return "\n".join(out)


# The summary's lines the limits table shows (and the summary table leaves to it).
LIMIT_KEYS = {f"{p}{name}{q}" for name, _, _, _ in LIMITS
              for p, q in (("peak_", ""), ("peak_", "_time"), ("peak_", "_phase"), ("limit_", ""))} | {
    "limits_mode", "limits_exceeded"}


def limits_table(facts):
    """Each airframe limit against its peak in this flight, when and in which phase; '' for run facts from a
    build that did not count them."""
    s = facts["summary"]
    if not any(f"peak_{name}" in s for name, _, _, _ in LIMITS):
        return ""
    exceeded = s.get("limits_exceeded")
    mode = s.get("limits_mode", "?")
    out = []
    if isinstance(exceeded, str) and exceeded not in ("", "none"):
        judged = "the flight is not as expected" if mode == "enforce" else "recorded only (limits warn)"
        out.append(f'<p class="past" data-limits-exceeded="{markup(exceeded)}">PAST THE VESSEL\'S LIMITS: '
                   f'{markup(exceeded.replace("+", ", ").replace("_", " "))} ({markup(judged)}).</p>')
    else:
        out.append(f'<p data-limits-exceeded="none">Within every limit the vessel has (limits {markup(mode)}).</p>')
    out.append('<table class="limits"><tr><th>quantity</th><th>peak</th><th>when (s)</th><th>phase</th>'
               "<th>limit</th><th>unit</th><th>verdict</th></tr>")
    for name, label, unit, factor in LIMITS:
        peak, limit = s.get(f"peak_{name}"), s.get(f"limit_{name}")
        measured = not unmeasured(peak) and not isinstance(peak, str)
        has_limit = finite(limit) and limit > 0
        if past_limit(peak, limit):
            verdict, cls = "PAST", ' class="past"'
        elif not measured:
            verdict, cls = "not measured", ""
        else:
            verdict, cls = ("within" if has_limit else "no limit"), ""
        when = s.get(f"peak_{name}_time")
        out.append(
            f'<tr{cls} data-limit="{markup(name)}"><td>{markup(label)}</td>'
            f'<td class="num">{format_value(peak * factor) if measured else "n/a"}</td>'
            f'<td class="num">{format_value(when) if measured and finite(when) else "n/a"}</td>'
            f'<td>{markup(str(s.get(f"peak_{name}_phase", ""))) if measured else ""}</td>'
            f'<td class="num">{format_value(limit * factor) if has_limit else "none"}</td>'
            f"<td>{markup(unit)}</td><td>{verdict}</td></tr>")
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
            f'<td><span class="swatch" style="background:{colour}"></span>{markup(e["label"])}</td>'
            f'<td class="num">{e["altitude"] / 1000:.2f}</td><td class="num">{e["airspeed"]:.1f}</td>'
            f'<td class="num">{(dist / 1000) if finite(dist) else math.nan:.1f}</td>'
            f"<td><code>{markup(e.get('status', ''))}</code></td></tr>")
    out.append("</table>")
    return "\n".join(out)


PAGE_STYLE = (
    "body{font-family:DejaVu Sans,Helvetica,Arial,sans-serif;margin:2em auto;max-width:1150px;"
    "color:#222}h1{font-size:1.6em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;font-size:0.9em}td,th{border:1px solid #ccc;padding:3px 8px;"
    "text-align:left}td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "img{max-width:100%;border:1px solid #eee}.swatch{display:inline-block;width:0.9em;height:0.9em;"
    "margin-right:0.4em;vertical-align:middle;border:1px solid #888}dl{display:grid;"
    "grid-template-columns:max-content auto;gap:2px 1em}dt{font-weight:bold}"
    ".warning{background:#fff3cd;border:1px solid #e0a000;padding:4px 8px}"
    "p.past{background:#f8d7da;border:1px solid #c0392b;padding:4px 8px;font-weight:bold}"
    "tr.past td{background:#f8d7da;font-weight:bold;color:#8b1a10}" + REPLAY_STYLE)


def page_head(title):
    """A page's head and its heading: the same style for every page the tool writes."""
    return "\n".join(["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
                      f"<title>{markup(title)}</title>", f"<style>{PAGE_STYLE}</style></head><body>",
                      f"<h1>{markup(title)}</h1>"])


def write_page(folder, facts, images, replay):
    s = facts["summary"]
    site = facts.get("site")
    scenario = os.path.basename(facts["scenario"])
    where = f"{site['base']}, runway {site['runway']}, {site['length']:.0f} m" if site else "no runway selected"
    outcome = f"{s.get('result', '?')} after {format_value(s.get('sim_time'))} s " \
              f"({'as expected' if s.get('expectation_met') == 1 else 'NOT as expected'}: {s.get('expected', '?')})"
    cause = s.get("crash_cause")
    if isinstance(cause, str) and cause not in ("", "none"):
        outcome += f"; crash cause: {cause.replace('_', ' ')}"
    parts = [
        page_head(f"Flight report: {scenario}"),
        "<dl>",
        f"<dt>scenario</dt><dd>{markup(facts['scenario'])}</dd>",
        f"<dt>start</dt><dd>{markup(facts.get('start', ''))}</dd>",
        f"<dt>host step</dt><dd>{format_value(facts.get('step'))} s</dd>",
        f"<dt>site</dt><dd>{markup(where)}</dd>",
        f"<dt>outcome</dt><dd>{markup(outcome)}</dd>",
        "</dl>",
    ] + [f'<p class="warning">Warning: {markup(w)}</p>' for w in facts.get("warnings", [])] + [
        REPLAY_HTML,
        "<h2>Summary</h2>", summary_table(facts),
    ]
    limits = limits_table(facts)
    if limits:
        parts += ['<h2 id="limits">Limits of the vessel</h2>', limits]
    parts += ["<h2>Status timeline</h2>", timeline_table(facts)]
    for name, title in FIGURES:
        parts.append(f'<h2 id="{name[:-4]}">{markup(title)}</h2>')
        parts.append(f'<img src="data:image/png;base64,{images[name]}" alt="{markup(title)}" '
                     f'data-figure="{name}">')
        parts.append(f'<p><a href="{name}">{name}</a></p>')
    parts.append('<p>Data: <a href="flight.csv">flight.csv</a> (the log), '
                 '<a href="flight.run.json">flight.run.json</a> (run facts), '
                 '<a href="flight.kml">flight.kml</a> (the track in 3-D, for a globe viewer). '
                 'Made by tools/flight_report.py.</p>')
    parts.append(f'<script type="application/json" id="replay-data">{replay_json(replay)}</script>')
    parts.append(REPLAY_SCRIPT)
    parts.append("</body></html>")
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")


def pyplot():
    """matplotlib's pyplot, drawing to files only, in the report's fonts."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        plain_figures(matplotlib)
        import matplotlib.pyplot as plt
    except ImportError:
        raise BadInput("matplotlib is missing: the report is plotted by Debian's python3-matplotlib "
                       "(apt-get install python3-matplotlib, or make deps)")
    plt.rcParams.update({"font.size": 10, "axes.titlesize": 12, "axes.labelsize": 10, "figure.dpi": 100})
    return plt


def write_folder(out_dir, fill):
    """out_dir made whole by fill(staging) in a temporary folder beside it and moved into place in one rename
    (an earlier folder of the same name goes); nothing is left of it when fill fails or is stopped."""
    out_dir = os.path.normpath(out_dir)
    parent = os.path.dirname(os.path.abspath(out_dir))
    os.makedirs(parent, exist_ok=True)
    base = os.path.basename(out_dir)
    remove_stale_folders(parent, (f".{base}.tmp-", f".{base}.old-"))
    staging = staging_name(parent, f".{base}.tmp-")
    old = None
    try:
        os.mkdir(staging, 0o700)
        fill(staging)
        os.chmod(staging, 0o755)
        # Into place in one rename; an earlier report of the same name goes.
        if os.path.lexists(out_dir):
            old = staging_name(parent, f".{base}.old-")
            os.mkdir(old, 0o700)
            os.rename(out_dir, os.path.join(old, "report"))
        os.rename(staging, out_dir)
    except BaseException:
        # Stopped between the two renames: the earlier report goes back in place.
        if old and not os.path.lexists(out_dir) and os.path.lexists(os.path.join(old, "report")):
            os.rename(os.path.join(old, "report"), out_dir)
        shutil.rmtree(staging, ignore_errors=True)
        if old:
            shutil.rmtree(old, ignore_errors=True)
        raise
    if old:
        shutil.rmtree(old, ignore_errors=True)
    return os.path.join(out_dir, "index.html")


def build_report(log_path, out_dir):
    log = read_log(log_path)
    fpath = facts_path(log_path)
    facts = read_facts(fpath)
    plt = pyplot()

    def fill(staging):
        images, cursors = {}, {}
        rows = replay_rows(log)
        for name, _ in FIGURES:
            fig = PLOTTERS[name](plt, log, facts)
            path = os.path.join(staging, name)
            fig.savefig(path, dpi=100)
            cursors[name] = replay_axes(fig, rows)  # after the save: the axes where the image has them
            plt.close(fig)
            with open(path, "rb") as f:
                images[name] = base64.b64encode(f.read()).decode("ascii")
        write_kml(log, facts, os.path.join(staging, "flight.kml"))
        shutil.copyfile(log_path, os.path.join(staging, "flight.csv"))
        shutil.copyfile(fpath, os.path.join(staging, "flight.run.json"))
        write_page(staging, facts, images, replay_data(log, rows, cursors))
    return write_folder(out_dir, fill)


# ---- Two flights side by side --------------------------------------------------

COMPARE_STYLES = (("#1f77b4", "-"), ("#d62728", "--"))  # flight A, flight B
COMPARE_FIGURES = [
    ("compare-approach.png", "Approach in profile, both flights"),
    ("compare-states.png", "Airspeed, angle of attack and bank against time from touchdown"),
    ("compare-runway.png", "Runway from above, both flights"),
]
COMPARE_ROWS = ["result", "expectation_met", "sim_time", "touchdown_along", "touchdown_across", "touchdown_sink",
                "touchdown_speed", "stop_along", "stop_across", "max_load", "max_dynamic_pressure", "hac_side"]


def flight_name(facts, label):
    return f"{label}: {os.path.basename(facts.get('scenario', '?'))}"


def touchdown_time(log, facts):
    """The touchdown's time, or the log's end for a flight without one."""
    t = facts["summary"].get("touchdown_time")
    return t if finite(t) else log["time"][-1]


def fig_compare_approach(plt, flights):
    fig, axes = plt.subplots(1, 2, figsize=(13, 5.8), gridspec_kw={"width_ratios": [3, 2]})
    site = flights[0][1].get("site")
    if not site:
        axes[0].text(0.5, 0.5, "flight A selected no runway", ha="center", transform=axes[0].transAxes)
        return fig
    far = 6000.0
    for _, facts, _ in flights:
        final = next((e for e in facts["events"] if e["key"] == "final"), None)
        if final and finite(final.get("to_threshold")):
            far = max(far, final["to_threshold"] * 1.1)
    points = []
    for ax, before, top in ((axes[0], far, None), (axes[1], 4000.0, 700.0)):
        ymax = top or 1000.0
        for (log, facts, label), (colour, style) in zip(flights, COMPARE_STYLES):
            own = facts.get("site") or site
            final = next((e for e in facts["events"] if e["key"] == "final"), None)
            t0 = final["time"] - 1.0 if final else log["time"][0]
            rows = [r for r in approach_rows(log, own, before) if log["time"][r[0]] >= t0]
            ax.plot([r[1] / 1000 for r in rows], [r[2] for r in rows], color=colour, ls=style, lw=2,
                    gid=f"flight-{label}", label=flight_name(facts, label))
            if not top:
                ymax = max([ymax] + [r[2] * 1.05 for r in rows])
            for g in flown_glideslopes(log):
                ax.plot(g["last_aim"] / 1000, 0, marker="^", ms=9, color=colour, mec="k", ls="none",
                        label=f"{label}: {g['name']} aim point flown, {aim_words(g['last_aim'])}")
            td = facts["summary"].get("touchdown_along")
            if finite(td):
                ax.plot(-td / 1000, 0, marker="X", ms=11, color=colour, mec="k", ls="none",
                        label=f"{label}: touchdown, {threshold_words(td)}")
                points.append(-td)
        near = min([-site["length"] * (0.45 if top else 0.2)] + [p - 300.0 for p in points])
        ax.add_patch(plt.Rectangle((0, -0.025 * ymax), -site["length"] / 1000, 0.02 * ymax, color="k", zorder=1))
        ax.set_xlim(max(before, max(points + [0.0]) + 300.0) / 1000, near / 1000)
        ax.set_ylim(-0.04 * ymax, ymax)
        ax.set_xlabel("distance before the threshold (km; the runway is the black bar)")
        ax.set_ylabel("altitude (m)")
        ax.grid(True, color="#dddddd")
    axes[0].set_title("from final on")
    axes[1].set_title("last 4 km")
    handles, labels = axes[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=2, fontsize=8, frameon=False)
    fig.suptitle(f"Approach in profile to {site['base']} {site['runway']}: A solid, B dashed")
    fig.tight_layout(rect=(0, 0.018 * math.ceil(len(labels) / 2) + 0.02, 1, 1))
    return fig


def fig_compare_states(plt, flights):
    fig, axes = plt.subplots(3, 1, figsize=(11, 9), sharex=True)
    span = 0.0
    for (log, facts, label), (colour, style) in zip(flights, COMPARE_STYLES):
        t_end = touchdown_time(log, facts)
        t0, _ = atmospheric_window(log, facts)
        idx = [i for i, t in enumerate(log["time"]) if t >= t0]
        x = [log["time"][i] - t_end for i in idx]
        span = max(span, -min(x + [0.0]))
        name = flight_name(facts, label)
        axes[0].plot(x, [log["airspeed"][i] for i in idx], color=colour, ls=style, lw=1.5, gid=f"flight-{label}",
                     label=name)
        axes[1].plot(x, [log["aoa_deg"][i] for i in idx], color=colour, ls=style, lw=1.5, label=f"{label}: flown")
        axes[1].plot(x, [math.degrees(log["aoaCommand"][i]) if log["pitchMode"][i] == 0 else math.nan for i in idx],
                     color=colour, ls=":", lw=1.0, label=f"{label}: command (while it holds one)")
        axes[2].plot(x, [-log["bank_deg"][i] for i in idx], color=colour, ls=style, lw=1.5, label=f"{label}: flown")
        axes[2].plot(x, [math.degrees(log["bankCommand"][i]) for i in idx], color=colour, ls=":", lw=1.0,
                     label=f"{label}: command")
    axes[0].set_ylabel("airspeed (m/s)")
    if any(max(log["airspeed"]) > SPEED_LOG_SCALE_ABOVE for log, _, _ in flights):
        axes[0].set_yscale("log")
        axes[0].set_ylabel("airspeed (m/s, logarithmic)")
    axes[1].set_ylabel("angle of attack (deg)")
    axes[2].set_ylabel("bank (deg, + right wing down)")
    axes[2].set_xlabel("time from touchdown (s, negative before it; from the log's end for a flight without one)")
    for ax in axes:
        ax.grid(True, color="#dddddd")
        ax.axvline(0, color="k", lw=0.8)
        ax.legend(loc="upper left", fontsize=7.5)
    fig.suptitle("Flight A solid, flight B dashed; dotted: the autopilot's commands")
    fig.tight_layout()
    return fig


def fig_compare_runway(plt, flights):
    from matplotlib.patches import Rectangle
    fig, ax = plt.subplots(figsize=(12, 4.8))
    site = flights[0][1].get("site")
    if not site:
        ax.text(0.5, 0.5, "flight A selected no runway", ha="center", transform=ax.transAxes)
        return fig
    length, half = site["length"], flights[0][1].get("runway_half_width", 45.7)
    ax.add_patch(Rectangle((0, -half), length, 2 * half, facecolor="#d9d9d9", edgecolor="k", lw=1.5))
    ax.plot([0, length], [0, 0], color="#555555", lw=1.0, ls=(0, (8, 6)))
    xs, ys = [0.0, length], [-half, half]
    for (log, facts, label), (colour, style) in zip(flights, COMPARE_STYLES):
        s = facts["summary"]
        own = facts.get("site") or site
        td = s.get("touchdown_time")
        rows = [i for i, t in enumerate(log["time"]) if finite(td) and t >= td - 3.0]
        pts = [runway_coordinates(own, log["latitude_deg"][i], log["longitude_deg"][i]) for i in rows]
        if pts:
            ax.plot([p[0] for p in pts], [p[1] for p in pts], color=colour, ls=style, lw=1.6, gid=f"flight-{label}",
                    label=f"{flight_name(facts, label)}: track from 3 s before touchdown")
        for key, marker, what in (("touchdown", "X", "touchdown"), ("stop", "s", "stop")):
            a, c = s.get(f"{key}_along"), s.get(f"{key}_across")
            if finite(a) and finite(c):
                ax.plot(a, c, marker=marker, ms=11, color=colour, mec="k", ls="none",
                        label=f"{label}: {what} {threshold_words(a)}, {c:+.1f} m across")
                xs.append(a)
                ys.append(c)
    pad = 0.04 * (max(xs) - min(xs))
    reach = max(max(abs(v) for v in ys) * 1.3, half * 2.6)
    ax.set_xlim(min(xs) - pad, max(xs) + pad)
    ax.set_ylim(reach, -reach)
    ax.set_xlabel("along the centreline from A's threshold (m; negative: short of it)")
    ax.set_ylabel("across (m, + right); scale stretched")
    ax.set_title(f"Runway {site['base']} {site['runway']} from above: A solid, B dashed")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.2), ncol=2, fontsize=8)
    fig.tight_layout()
    return fig


COMPARE_PLOTTERS = {"compare-approach.png": fig_compare_approach, "compare-states.png": fig_compare_states,
                    "compare-runway.png": fig_compare_runway}


def compare_table(flights):
    labels = {row[0]: (row[1], row[2], row[3]) for row in reversed(SUMMARY_ROWS)}
    out = ['<table class="summary"><tr><th>quantity</th>'
           + "".join(f"<th>{markup(flight_name(f, label))}</th>" for _, f, label in flights)
           + "<th>B - A</th><th>unit</th></tr>"]
    for name in COMPARE_ROWS:
        label, unit, factor = labels.get(name, (name, "", 1.0))
        values = [f["summary"].get(name) for _, f, _ in flights]
        cells = [shown_value(name, unit, factor, v) if v is not None else "n/a" for v in values]
        numbers = [v for v in values if finite(v)]
        diff = format_value((values[1] - values[0]) * factor) if len(numbers) == 2 and unit not in (TEXT, FLAG) \
            and name != "hac_side" else ""
        out.append(f"<tr><td>{markup(label)}</td>" + "".join(f'<td class="num">{markup(c)}</td>'
                                                                  for c in cells)
                   + f'<td class="num">{markup(diff)}</td><td>{markup(unit)}</td></tr>')
    out.append("</table>")
    return "\n".join(out)


def build_comparison(log_a, log_b, out_dir):
    """DIR/index.html with the two flights side by side, written whole or not at all."""
    flights = []
    for path, label in ((log_a, "A"), (log_b, "B")):
        flights.append((read_log(path), read_facts(facts_path(path)), label))
    plt = pyplot()
    parts = [page_head("Two flights: " + " and ".join(os.path.basename(f.get("scenario", "?")) for _, f, _ in flights)),
             "<dl>"]
    for (log, facts, label), path in zip(flights, (log_a, log_b)):
        parts.append(f"<dt>{label}</dt><dd>{markup(facts['scenario'])} (log {markup(path)})</dd>")
    parts += ["</dl>", "<h2>Summary side by side</h2>", compare_table(flights)]
    images = {}

    def draw(staging):
        for name, title in COMPARE_FIGURES:
            fig = COMPARE_PLOTTERS[name](plt, flights)
            path = os.path.join(staging, name)
            fig.savefig(path, dpi=100)
            plt.close(fig)
            with open(path, "rb") as f:
                images[name] = base64.b64encode(f.read()).decode("ascii")
            parts.append(f'<h2 id="{name[:-4]}">{markup(title)}</h2>')
            parts.append(f'<img src="data:image/png;base64,{images[name]}" alt="{markup(title)}">')
        parts.append("<p>Made by tools/flight_report.py --compare.</p></body></html>")
        with open(os.path.join(staging, "index.html"), "w", encoding="utf-8") as f:
            f.write("\n".join(parts) + "\n")
    return write_folder(out_dir, draw)


def build_kml(log_path, kml_path):
    """The track alone as KML (no matplotlib needed), written whole or not at all."""
    log = read_log(log_path)
    facts = read_facts(facts_path(log_path))
    folder = os.path.dirname(os.path.abspath(kml_path))
    staging = staging_name(folder, "." + os.path.basename(kml_path) + ".tmp-")
    try:
        os.close(os.open(staging, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))
        write_kml(log, facts, staging)
        os.chmod(staging, 0o644)
        os.replace(staging, kml_path)
    except BaseException:
        if os.path.exists(staging):
            os.remove(staging)
        raise
    return kml_path


def main(argv):
    args = [a for a in argv[1:] if a != "--quiet"]
    quiet = len(args) != len(argv) - 1
    kml = bool(args) and args[0] == "--kml"
    compare = bool(args) and args[0] == "--compare"
    if kml or compare:
        args = args[1:]
    if len(args) != (3 if compare else 2) or args[0] in ("-h", "--help"):
        print("usage: flight_report.py [--quiet] FLIGHT.csv DIR\n"
              "       flight_report.py [--quiet] --kml FLIGHT.csv FILE.kml\n"
              "       flight_report.py [--quiet] --compare A.csv B.csv DIR\n"
              "  writes DIR/index.html and its figures (and the track as DIR/flight.kml), or the track alone as\n"
              "  KML, from a dovrane-sim log and its run facts (FLIGHT.run.json); with --compare, a page of two\n"
              "  flights side by side (approach, speed, angle of attack, bank, runway)", file=sys.stderr)
        return 0 if args and args[0] in ("-h", "--help") else 2
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    try:
        index = build_kml(args[0], args[1]) if kml else build_comparison(*args) if compare else \
            build_report(args[0], args[1])
    except KeyboardInterrupt:
        print("flight_report: interrupted: no report written", file=sys.stderr)
        return 3
    except BadInput as e:
        print(f"flight_report: {e}", file=sys.stderr)
        return 2
    except OSError as e:  # a full disk, a read-only folder: nothing half-written is left
        print(f"flight_report: {e.filename or args[-1]}: cannot write ({e.strerror})", file=sys.stderr)
        return 2
    except Exception as e:  # a plotting fault: no half-written report is left
        print(f"flight_report: the report could not be made: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    if not quiet:
        print(f"{'kml' if kml else 'comparison' if compare else 'report'}: {index}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
