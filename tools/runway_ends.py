#!/usr/bin/env python3
"""Writes the host's landing-site files from runway-end coordinates, in two
layouts: data/host, Config/Earth.cfg (the BEGIN_SURFBASE block listing each
base) and one Config/<base>.cfg per base with its RUNWAY blocks; and
data/stock-host, laid out as a stock install of the current host lays its
bases out: Config/Earth.cfg with one "DIR Earth\Base" entry and one
Config/Earth/Base/<base>.cfg per base of the STOCK_BASES, each with its Name,
its Location and its RUNWAY objects in the object list.

Each runway end becomes the figures "END1 a b c": a metres south of the base
position, b unused (0), c metres east. They are the exact inverse of the
autopilot's reader, which computes

    lat = lat0 - a k
    lon = lon0 + c k / cos((lat + lat0) / 2)

with k = 1.570670673262843e-7 rad per metre, so the reader gives back the
coordinates below to the millimetre the figures are written with.

In the object list of a stock base file "END1 x y z" is the end's place as
the host puts it: x metres south, y up (0), z metres east of the base's
Location, on the host's Earth of radius R = 6 371 010 m:

    lat = lat0 - x / R
    lon = lon0 + z / (R cos lat0)

and the figures are its exact inverse, so both layouts give back the same
runway ends.

    python3 tools/runway_ends.py            # write data/host and data/stock-host
    python3 tools/runway_ends.py --check    # compare the files with the table
"""

import math
import os
import sys

K = 1.570670673262843e-7  # rad of arc per metre of surface distance
HOST_RADIUS = 6371010.0  # m, the host's Earth, on which it places a base's objects
RAD = 3.14159265358979 / 180.0  # the autopilot's degree

# Base name, base position (longitude, latitude, deg), runways as
# (name, END1 latitude, END1 longitude, END2 latitude, END2 longitude), deg.
# END1 is the end the first label names (its threshold lands toward END2).
# Coordinates and their sources: data/host/README.md. The ends of Kennedy
# 15/33, Edwards 04R/22L, Zaragoza, Moron and Istres are OurAirports
# runways.csv le_/he_latitude_deg and le_/he_longitude_deg, to 1e-5 deg.
# The order of the bases is the order of the list; Kennedy must stay second
# (the default base).
BASES = [
    ("Edwards", -117.88370, 34.90540, [
        ("04R/22L concrete", 34.89460, -117.90500, 34.91630, -117.86200),
        ("17/35 lakebed", 34.97821, -117.80715, 34.91179, -117.79286),
    ]),
    ("Kennedy", -80.69450, 28.61500, [
        ("15/33", 28.63280, -80.70610, 28.59700, -80.68270),
    ]),
    ("WhiteSands", -106.41900, 32.94300, [
        ("17/35 Northrup Strip", 32.96325, -106.42325, 32.92275, -106.41475),
        ("05/23", 32.93678, -106.42876, 32.96321, -106.39123),
    ]),
    ("Zaragoza", -1.04150, 41.66620, [
        ("12R/30L", 41.68020, -1.08237, 41.66350, -1.04371),
    ]),
    ("Moron", -5.61590, 37.17490, [
        ("02/20", 37.15960, -5.62289, 37.19010, -5.60915),
    ]),
    ("Istres", 4.92380, 43.52270, [
        ("15/33", 43.53780, 4.91330, 43.50780, 4.93462),
    ]),
    ("BenGuerir", -7.87580, 32.13050, [
        ("18/36", 32.14939, -7.87580, 32.11161, -7.87580),
    ]),
]


def figures(base_lat_deg, base_lon_deg, lat_deg, lon_deg):
    """(a, c) in metres for one end, the inverse of the reader."""
    lat0, lon0 = base_lat_deg * RAD, base_lon_deg * RAD
    lat, lon = lat_deg * RAD, lon_deg * RAD
    a = (lat0 - lat) / K
    c = (lon - lon0) * math.cos((lat + lat0) / 2.0) / K
    return a, c


def reader_end(base_lat_deg, base_lon_deg, a, c):
    """What the autopilot computes from the figures, in degrees."""
    lat0, lon0 = base_lat_deg * RAD, base_lon_deg * RAD
    lat = lat0 - a * K
    lon = lon0 + c * K / math.cos((lat + lat0) / 2.0)
    return lat / RAD, lon / RAD


# The bases of the stock layout, by file name in the order the autopilot
# lists a folder's bases (sorted by file name): Kennedy stays second.
STOCK_BASES = ["Edwards", "Kennedy", "Moron", "WhiteSands", "Zaragoza"]


def host_figures(base_lat_deg, base_lon_deg, lat_deg, lon_deg):
    """(x, z) in metres for one end, the inverse of the host's placement."""
    lat0, lon0 = base_lat_deg * RAD, base_lon_deg * RAD
    x = (lat0 - lat_deg * RAD) * HOST_RADIUS
    z = (lon_deg * RAD - lon0) * HOST_RADIUS * math.cos(lat0)
    return x, z


def host_end(base_lat_deg, base_lon_deg, x, z):
    """Where the host (and the autopilot) puts an object-list end, in degrees."""
    lat0, lon0 = base_lat_deg * RAD, base_lon_deg * RAD
    return (lat0 - x / HOST_RADIUS) / RAD, (lon0 + z / (HOST_RADIUS * math.cos(lat0))) / RAD


def runway_block(lat0, lon0, runway, to_figures, indent):
    """The lines of one RUNWAY block, its ends' figures by to_figures."""
    title, lat1, lon1, lat2, lon2 = runway
    south1, east1 = to_figures(lat0, lon0, lat1, lon1)
    south2, east2 = to_figures(lat0, lon0, lat2, lon2)
    return ["; runway " + title,
            "RUNWAY",
            indent + "END1 %.3f 0 %.3f" % (south1, east1),
            indent + "END2 %.3f 0 %.3f" % (south2, east2),
            "END"]


def stock_base_file_text(name, lon0, lat0, runways):
    lines = ["BASE-V2.0",
             "; %s: runway ends from the base location; from tools/runway_ends.py" % name,
             "; END1/END2 x y z: x m south, y m up, z m east of the location, as the host places them",
             "Name = " + name,
             "Location = %.5f %.5f" % (lon0, lat0),
             "BEGIN_OBJECTLIST"]
    for runway in runways:
        lines += runway_block(lat0, lon0, runway, host_figures, "  ")
    lines += ["END_OBJECTLIST"]
    return "\n".join(lines) + "\n"


STOCK_PLANET_TEXT = ("; Earth's landing sites: every base file of the folder Config\\Earth\\Base\n"
                     "BEGIN_SURFBASE\n"
                     "DIR Earth\\Base\n"
                     "END_SURFBASE\n")


def base_file_text(name, lon0, lat0, runways):
    lines = ["; %s: runway ends from the base position %.5f E %.5f N" % (name, lon0, lat0),
             "; a = m south, b unused, c = m east; from tools/runway_ends.py"]
    for runway in runways:
        lines += runway_block(lat0, lon0, runway, figures, "")
    return "\n".join(lines) + "\n"


def planet_file_text():
    lines = ["; Earth's landing sites: name: longitude latitude (deg)",
             "BEGIN_SURFBASE"]
    lines += ["%s: %.5f %.5f" % (name, lon0, lat0) for name, lon0, lat0, _ in BASES]
    lines += ["END_SURFBASE"]
    return "\n".join(lines) + "\n"


def write_or_check(path, text, check):
    """False when checking and the file differs from the text."""
    if check:
        if not os.path.exists(path):
            print("missing: " + path)
            return False
        with open(path) as f:
            if f.read() != text:
                print("differs: " + path)
                return False
        return True
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)
    return True


def main():
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    root = os.path.join(data, "host", "Config")
    stock = os.path.join(data, "stock-host", "Config")
    check = "--check" in sys.argv[1:]
    worst = 0.0
    files = [(os.path.join(root, "Earth.cfg"), planet_file_text()),
             (os.path.join(stock, "Earth.cfg"), STOCK_PLANET_TEXT)]
    for name, lon0, lat0, runways in BASES:
        files.append((os.path.join(root, name + ".cfg"), base_file_text(name, lon0, lat0, runways)))
        if name in STOCK_BASES:
            files.append((os.path.join(stock, "Earth", "Base", name + ".cfg"),
                          stock_base_file_text(name, lon0, lat0, runways)))
        # Read the rounded figures back as the autopilot does, in both layouts.
        for _, lat1, lon1, lat2, lon2 in runways:
            for lat, lon in ((lat1, lon1), (lat2, lon2)):
                a, c = figures(lat0, lon0, lat, lon)
                x, z = host_figures(lat0, lon0, lat, lon)
                for rlat, rlon in (reader_end(lat0, lon0, round(a, 3), round(c, 3)),
                                   host_end(lat0, lon0, round(x, 3), round(z, 3))):
                    worst = max(worst, abs(rlat - lat), abs(rlon - lon))
    for path, text in files:
        if not write_or_check(path, text, check):
            return 1
    print("largest difference between a read-back end and the table: %.2e deg" % worst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
