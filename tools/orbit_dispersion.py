#!/usr/bin/env python3
"""Flights from dispersed orbits to a stop: writes scenario files for
`dovrane-sim` from randomly drawn orbits and landing sites, flies them in
parallel and tabulates how they ended.

Orbits: inclination 28.5 .. 57 deg, any node and phase, periapsis altitude
250 .. 400 km, apoapsis up to --max-ecc-km above it (half the orbits
circular), the vessel tail first in the burn attitude as in the shipped
flights. Sites: every runway direction of data/host whose base latitude the
orbit's ground track reaches (base latitude at most the inclination plus
--lat-margin). Each flight is drawn from the seed and its own number only, so
the same seed writes the same scenarios, and a run with a larger --count
repeats the smaller one first.

    python3 tools/orbit_dispersion.py --count 400 --out /tmp/disp
    python3 tools/orbit_dispersion.py --out /tmp/disp --fly-only --module OTHER/Modules/Plugin/Dovrane.so
    python3 tools/orbit_dispersion.py --out /tmp/disp --late-burn-sweep 0,20,50,100,200

writes OUT/scn/flight-NNNN.scn, OUT/results.csv (one row a flight) and prints
the outcome table and the burn start distance against the outcome. Outcomes:
`stopped` (on the runway), `off_runway` (stopped beside it), `crashed`,
`other` (time limit, diverged, never burnt).

--late-burn-sweep DELAYS measures how deep inside eiDistance a burn may
start: it takes up to --sweep-flights flights of OUT/results.csv whose burn
started at eiDistance and that stopped, and flies each again with the pilot
releasing the autopilot (U) 30 s before that burn start and engaging it again
DELAY seconds after it. A sequence that fires as soon as it is engaged in the
burn attitude with the entry point inside eiDistance (the sequence as it was
before the burn window) then starts the burn deeper inside by about
7 km per second of delay. Scenarios go to OUT/sweep, rows to OUT/sweep.csv.
"""

import argparse
import concurrent.futures
import csv
import math
import os
import random
import re
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name, latitude (deg), runway directions (from data/host/Config/Earth.cfg and
# the base files: two directions a runway).
SITES = [
    ("Edwards", 34.9054, 4),
    ("Kennedy", 28.6150, 2),
    ("WhiteSands", 32.9430, 4),
    ("Zaragoza", 41.6662, 2),
    ("Moron", 37.1749, 2),
    ("Istres", 43.5227, 2),
    ("BenGuerir", 32.1305, 2),
]

MJD = 60676.5  # 2025-01-01 12:00 UTC, as the shipped flights

TRANSCRIPT = re.compile(r"^\[\s*([-0-9.]+)\] (.*)$")
ORIENTING = re.compile(r"^Orienting, Dist\s+(\S+)M Cross\s+(\S+)km")


def draw_flight(seed, number, args):
    rng = random.Random(f"{seed}-{number}")
    inclination = rng.uniform(28.5, 57.0)
    node = rng.uniform(0.0, 360.0)
    argument = rng.uniform(0.0, 360.0)
    anomaly = rng.uniform(0.0, 360.0)
    periapsis = rng.uniform(250.0, 400.0)
    apoapsis = periapsis
    if rng.random() < 0.5:
        apoapsis = min(400.0, periapsis + rng.uniform(0.0, args.max_ecc_km))
    reachable = [(name, n) for name, lat, n in SITES if lat <= inclination + args.lat_margin]
    directions = [(name, k) for name, n in reachable for k in range(n)]
    base, runway = rng.choice(directions)
    return {
        "flight": number,
        "inclination": inclination,
        "node": node,
        "argument": argument,
        "anomaly": anomaly,
        "periapsis_km": periapsis,
        "apoapsis_km": apoapsis,
        "base": base,
        "runway": runway,
    }


def scenario_text(f, args):
    lines = [
        f"# Dispersed orbit {f['flight']} (tools/orbit_dispersion.py)",
        f"host {os.path.join(REPO, 'data', 'host')}",
        f"vessel {os.path.join(REPO, 'data', 'vessels', 'shuttle.cfg')}",
        f"mjd {MJD}",
        "step 0.02",
        f"time_limit {args.time_limit}",
        "camera internal",
    ]
    if args.j2:
        lines.append("j2 on")
    lines += [
        "start orbit periapsis {:.3f}km apoapsis {:.3f}km inclination {:.4f} node {:.4f} "
        "argument {:.4f} anomaly {:.4f} yaw 180 bank 180 pitch 15".format(
            f["periapsis_km"], f["apoapsis_km"], f["inclination"], f["node"], f["argument"], f["anomaly"]),
        "expect stopped",
        'at 0    command "Dovrane"',
        f'at 0    choose panel IDC_BASE_LIST "{f["base"]}"',
        f"at 0    choose panel IDC_RUNWAY_LIST {f['runway']}",
    ]
    return "\n".join(lines) + "\n"


def outcome_of(summary):
    result = summary.get("result", "")
    if result == "stopped":
        return "stopped"
    if result == "stopped_off_runway":
        return "off_runway"
    if result == "crashed":
        return "crashed"
    return "other"


def fly(path, sim, module):
    command = [sim, path, "--summary"] + (["--module", module] if module else [])
    run = subprocess.run(command, capture_output=True, text=True)
    summary = {}
    burn_start = None
    orienting = (float("nan"), float("nan"))
    past_ldg = 0
    for line in run.stdout.splitlines():
        m = TRANSCRIPT.match(line)
        if m:
            text = m.group(2)
            o = ORIENTING.match(text)
            if o and burn_start is None:
                orienting = (float(o.group(1)), float(o.group(2)))
            if burn_start is None and (text.startswith("Burning,") or text.startswith("Burn Now,")):
                burn_start = (float(m.group(1)), orienting[0], orienting[1])
            if "Past Ldg" in text:
                past_ldg += 1
            continue
        if "=" in line:
            name, value = line.split("=", 1)
            summary[name] = value
    row = {
        "outcome": outcome_of(summary),
        "result": summary.get("result", f"exit {run.returncode}"),
        "burn_start_time": burn_start[0] if burn_start else "",
        "burn_start_distance_mm": burn_start[1] if burn_start else "",
        "burn_start_cross_km": burn_start[2] if burn_start else "",
        "burn_end_time": summary.get("burn_end_time", ""),
        "propellant_used": summary.get("propellant_used", ""),
        "ei_aoa": summary.get("ei_aoa", ""),
        "ei_predicted_error": summary.get("ei_predicted_error", ""),
        "stop_along": summary.get("stop_along", ""),
        "stop_across": summary.get("stop_across", ""),
        "sim_time": summary.get("sim_time", ""),
        "past_ldg_texts": past_ldg,
    }
    return row


def print_tables(rows, edges):
    outcomes = ["stopped", "off_runway", "crashed", "other"]
    n = len(rows)
    print(f"flights: {n}")
    print("| outcome | flights | share |")
    print("|---|---:|---:|")
    for o in outcomes:
        k = sum(1 for r in rows if r["outcome"] == o)
        print(f"| {o} | {k} | {100.0 * k / n if n else 0.0:.1f} % |")
    print()
    print("burn start distance (Mm, as the status line shows it) against the outcome:")
    print("| burn start | flights | " + " | ".join(outcomes) + " |")
    print("|---|---:|" + "---:|" * len(outcomes))
    bins = [(edges[i], edges[i + 1]) for i in range(len(edges) - 1)]
    for lo, hi in bins:
        sel = [r for r in rows if r["burn_start_distance_mm"] != "" and lo <= float(r["burn_start_distance_mm"]) < hi]
        if not sel:
            continue
        counts = [sum(1 for r in sel if r["outcome"] == o) for o in outcomes]
        print(f"| {lo:.2f} .. {hi:.2f} | {len(sel)} | " + " | ".join(str(c) for c in counts) + " |")
    none = [r for r in rows if r["burn_start_distance_mm"] == ""]
    if none:
        counts = [sum(1 for r in none if r["outcome"] == o) for o in outcomes]
        print(f"| no burn | {len(none)} | " + " | ".join(str(c) for c in counts) + " |")


def fly_all(flights, args, extra_keys):
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(fly, f["path"], args.sim, args.module): f for f in flights}
        done = 0
        for fut in concurrent.futures.as_completed(futures):
            f = futures[fut]
            row = {"flight": f["flight"], "scenario": os.path.basename(f["path"])}
            for key in extra_keys:
                if key in f:
                    row[key] = f"{f[key]:.3f}" if isinstance(f[key], float) else f[key]
            row.update(fut.result())
            rows.append(row)
            done += 1
            if sys.stderr.isatty():
                print(f"\r{done}/{len(flights)}", end="", file=sys.stderr, flush=True)
    if sys.stderr.isatty():
        print(file=sys.stderr)
    return rows


def write_rows(path, rows, fields):
    with open(path, "w", newline="") as out:
        w = csv.DictWriter(out, fieldnames=fields, extrasaction="ignore")
        w.writeheader()
        for r in rows:
            w.writerow(r)


def late_burn_sweep(args):
    with open(os.path.join(args.out, args.results)) as f:
        base = [r for r in csv.DictReader(f)
                if r["outcome"] == "stopped" and r["burn_start_distance_mm"] in ("8.06", "8.07")]
    base = base[: args.sweep_flights]
    delays = [float(x) for x in args.late_burn_sweep.split(",")]
    sweep_dir = os.path.join(args.out, "sweep")
    os.makedirs(sweep_dir, exist_ok=True)
    flights = []
    for r in base:
        with open(os.path.join(args.out, "scn", r["scenario"])) as f:
            text = f.read()
        start = float(r["burn_start_time"])
        for delay in delays:
            path = os.path.join(sweep_dir, f"flight-{int(r['flight']):04d}-d{delay:05.0f}.scn")
            with open(path, "w") as out:
                out.write(text)
                out.write(f"at {start - 30.0:.2f} press U\n")
                out.write(f"at {start + delay:.2f} press U\n")
            flights.append({"flight": int(r["flight"]), "path": path, "delay": delay})
    rows = fly_all(flights, args, ["delay"])
    rows.sort(key=lambda r: (r["flight"], float(r["delay"])))
    fields = ["flight", "scenario", "delay", "outcome", "result", "burn_start_time", "burn_start_distance_mm",
              "burn_start_cross_km", "burn_end_time", "propellant_used", "ei_aoa", "stop_along", "sim_time"]
    write_rows(os.path.join(args.out, "sweep.csv"), rows, fields)
    print_sweep(rows)


def print_sweep(rows):
    outcomes = ["stopped", "off_runway", "crashed", "other"]
    print(f"late-burn sweep: {len(rows)} flights")
    print("| burn start inside eiDistance (km) | flights | " + " | ".join(outcomes) +
          " | burn (s), median / max | propellant (kg), median / max | angle of attack at EI (deg), max |")
    print("|---|---:|" + "---:|" * (len(outcomes) + 3))
    edges = [0, 10, 30, 60, 100, 150, 200, 300, 400, 600, 800, 1000, 1500, 2000, 3000, 4000, 6000, 9000]
    for lo, hi in zip(edges, edges[1:]):
        sel = []
        for r in rows:
            if r["burn_start_distance_mm"] == "":
                continue
            depth = 8060.0 - 1000.0 * float(r["burn_start_distance_mm"])  # km, 8.06 shown at eiDistance
            if lo <= depth < hi:
                sel.append(r)
        if not sel:
            continue
        counts = [sum(1 for r in sel if r["outcome"] == o) for o in outcomes]
        burns = sorted(float(r["burn_end_time"]) - float(r["burn_start_time"]) for r in sel
                       if r["burn_end_time"] not in ("", "nan"))
        fuel = sorted(float(r["propellant_used"]) for r in sel if r["propellant_used"] not in ("", "nan"))
        aoa = [float(r["ei_aoa"]) for r in sel if r["ei_aoa"] not in ("", "nan")]

        def med(v):
            return v[len(v) // 2] if v else float("nan")

        print(f"| {lo} .. {hi} | {len(sel)} | " + " | ".join(str(c) for c in counts) +
              f" | {med(burns):.0f} / {max(burns) if burns else float('nan'):.0f}"
              f" | {med(fuel):.0f} / {max(fuel) if fuel else float('nan'):.0f}"
              f" | {max(aoa) if aoa else float('nan'):.1f} |")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--count", type=int, default=300, help="flights to write (default 300)")
    p.add_argument("--seed", default="dovrane", help="seed of the draw (default dovrane)")
    p.add_argument("--out", required=True, help="folder for the scenarios and results.csv")
    p.add_argument("--sim", default=os.path.join(REPO, "build", "release", "sim", "dovrane-sim"),
                   help="the simulator (default build/release/sim/dovrane-sim)")
    p.add_argument("--module", default="",
                   help="the autopilot module to fly (default: the one the simulator was built with)")
    p.add_argument("--jobs", type=int, default=6, help="flights flown at once (default 6)")
    p.add_argument("--time-limit", type=float, default=86400.0, help="s of simulation time a flight (default 86400, the most a scenario takes: the site passes under the orbital plane twice a day)")
    p.add_argument("--max-ecc-km", type=float, default=40.0, help="largest apoapsis above periapsis, km (default 40)")
    p.add_argument("--lat-margin", type=float, default=3.0,
                   help="sites up to this many degrees beyond the inclination (default 3)")
    p.add_argument("--j2", action="store_true", help="fly with J2 on in the world")
    p.add_argument("--fly-only", action="store_true", help="fly the scenarios already in OUT/scn")
    p.add_argument("--bins", default="0,2,4,6,7,7.5,7.8,7.9,7.95,8.0,8.03,8.05,8.06,8.07,20",
                   help="burn start distance bin edges, Mm")
    p.add_argument("--results", default="results.csv", help="name of the results file in OUT")
    p.add_argument("--late-burn-sweep", default="", metavar="DELAYS",
                   help="comma-separated engage delays, s, after the normal burn start (see above)")
    p.add_argument("--sweep-flights", type=int, default=36, help="flights of the sweep (default 36)")
    args = p.parse_args()
    if args.late_burn_sweep:
        late_burn_sweep(args)
        return

    scn_dir = os.path.join(args.out, "scn")
    os.makedirs(scn_dir, exist_ok=True)
    flights = []
    if args.fly_only:
        for name in sorted(os.listdir(scn_dir)):
            if name.endswith(".scn"):
                flights.append({"flight": int(name[7:11]), "path": os.path.join(scn_dir, name)})
    else:
        for number in range(args.count):
            f = draw_flight(args.seed, number, args)
            f["path"] = os.path.join(scn_dir, f"flight-{number:04d}.scn")
            with open(f["path"], "w") as out:
                out.write(scenario_text(f, args))
            flights.append(f)

    rows = fly_all(flights, args, ["inclination", "node", "periapsis_km", "apoapsis_km", "base", "runway"])
    rows.sort(key=lambda r: r["flight"])
    fields = ["flight", "scenario", "inclination", "node", "periapsis_km", "apoapsis_km", "base", "runway",
              "outcome", "result", "burn_start_time", "burn_start_distance_mm", "burn_start_cross_km",
              "burn_end_time", "propellant_used", "ei_aoa", "ei_predicted_error", "stop_along", "stop_across",
              "sim_time", "past_ldg_texts"]
    write_rows(os.path.join(args.out, args.results), rows, fields)
    print_tables(rows, [float(x) for x in args.bins.split(",")])


if __name__ == "__main__":
    main()
