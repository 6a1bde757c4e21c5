"""What the two report tools share in reading dovrane-sim's files: the limits
of a number and a field, the quoting of a file's text in a message, a
number check, and the clean-up of a killed run's temporary folders."""

import html
import math
import os
import re
import secrets
import shutil

FIELD_CHARS_MAX = 128 << 10  # characters of one CSV field or JSON text
# Magnitude of any number a flight writes: distances reach 4e7 m, masses
# 1e6 kg, times 1e5 s; beyond this a value is damage, and would overflow
# the figures' arithmetic.
VALUE_MAX = 1e12


def shown(text):
    """A file's text as a message quotes it: at most 32 characters."""
    cut = "".join(c if c.isprintable() else "?" for c in text[:32])
    return repr(cut + ("..." if len(text) > 32 else ""))


# Characters that XML 1.0 (KML) and HTML refuse in text: the C0 and C1
# controls other than tab, line feed and carriage return, lone surrogates,
# and the two non-characters U+FFFE and U+FFFF.
_NOT_IN_MARKUP = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f\ud800-\udfff\ufffe\uffff]")


def markup(text):
    """A text as it goes into HTML or KML: escaped, with each character that
    markup refuses (a control character of a scenario or base name) shown as
    U+FFFD, so that the page or the track file stays valid."""
    return html.escape(_NOT_IN_MARKUP.sub("\ufffd", str(text)))


def plain_figures(matplotlib):
    """Texts drawn in the figures are plain text: a name holding $...$ (a
    base, a family) is drawn as written, not read as mathtext (which fails
    on most such names and takes the page with it)."""
    matplotlib.rcParams["text.parse_math"] = False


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


def remove_stale_folders(parent, prefixes):
    """The folders named PREFIX + PID + "-..." in `parent` whose process is no
    longer running (a run killed outright) are removed."""
    for entry in os.listdir(parent):
        for prefix in prefixes:
            pid = entry[len(prefix):].split("-", 1)[0] if entry.startswith(prefix) else ""
            if not pid.isdigit():
                continue
            try:
                os.kill(int(pid), 0)
            except ProcessLookupError:
                shutil.rmtree(os.path.join(parent, entry), ignore_errors=True)
            except OSError:
                pass  # running, another user's


def staging_name(parent, prefix):
    """The path of a temporary folder not yet made: PREFIX + PID + "-" + a
    random tail. The caller names it before it makes it (os.mkdir inside its
    try), so that a signal arriving just after the folder appears still finds
    the name its clean-up removes; tempfile.mkdtemp returns the name only
    once the folder exists, and a SIGTERM in between left it behind."""
    return os.path.join(parent, f"{prefix}{os.getpid()}-{secrets.token_hex(6)}")


def stop_on_signal(signum, frame):
    """SIGTERM and SIGHUP end a tool as Ctrl-C does: its temporary folder is removed on the way out."""
    raise KeyboardInterrupt


# The vessel's airframe limits as the summary and results.csv name them
# (peak_NAME, limit_NAME; a limit of 0 is none), each with the unit the pages
# show it in and the factor from the summary's SI value to that unit: the
# gear's speed in knots of equivalent airspeed, as the limit is set.
LIMITS = [  # (name, label, unit, factor)
    ("dynamic_pressure", "dynamic pressure", "kPa", 0.001),
    ("normal_load", "normal load factor", "g", 1.0),
    ("gear_speed", "speed with the gear out", "KEAS", 3600.0 / 1852.0),
    ("heating", "stagnation-point heating", "kW/m²", 0.001),
]


def past_limit(peak, limit):
    """True when a measured peak passed a limit the vessel has (the world's own test)."""
    return limit is not None and math.isfinite(limit) and limit > 0 and peak is not None and math.isfinite(peak) \
        and peak > limit
