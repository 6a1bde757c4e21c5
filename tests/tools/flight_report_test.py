#!/usr/bin/python3
"""The flight report of a short shipped flight, and the report tool's answer to bad logs.

usage: flight_report_test.py DOVRANE_SIM   (run by ctest with the system's python3)
"""

import csv
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from stopped_tool import check_stopped_and_stale, load_tool, stopped_just_after

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(REPO, "tools", "flight_report.py")
SCENARIO = os.path.join(REPO, "scenarios", "final-to-stop.scn")
FIGURES = ["ground-track.png", "altitude-range.png", "speed-loads.png", "attitude.png", "terminal-area.png",
           "approach.png", "runway.png", "phases.png"]
KML = "{http://www.opengis.net/kml/2.2}"
GX = "{http://www.google.com/kml/ext/2.2}"
POINTS = ["touchdown_along", "touchdown_across", "stop_along", "stop_across"]
SIM = None


def scenario_variant(folder, name, old, new):
    """The shipped final-to-stop with `old` replaced by `new`, written into `folder` (its data paths absolute)."""
    with open(SCENARIO, encoding="utf-8") as f:
        text = f.read().replace("../data", os.path.join(REPO, "data"))
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))
    return path


def shown_values(index_html):
    """The summary values the page shows, by name, at full precision."""
    with open(index_html, encoding="utf-8") as f:
        page = f.read()
    return page, {m.group(1): m.group(2) for m in re.finditer(r'data-name="([^"]+)" data-value="([^"]*)"', page)}


class FlightReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="flight-report-test-")
        cls.report = os.path.join(cls.work, "report")
        run = subprocess.run([SIM, SCENARIO, "--summary", "--quiet", "--report", cls.report],
                             capture_output=True, text=True, timeout=240)
        cls.run_result = run
        cls.summary = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
        with open(os.path.join(cls.report, "flight.csv"), encoding="utf-8") as f:
            cls.log_rows = sum(1 for _ in f) - 1

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    @staticmethod
    def fly(*args):
        """dovrane-sim run quietly with these arguments."""
        return subprocess.run([SIM, *args, "--quiet"], capture_output=True, text=True, timeout=240)


    # Hunts: a figure missing or not embedded, a page that reaches the
    # network, touchdown or stop points in the report that are not the
    # summary's (a sign, an axis or a unit lost between the host and the tool).
    def test_report_of_a_flight_shows_every_figure_and_the_summary_points(self):
        run = self.run_result
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(f"report: {self.report}/index.html", run.stdout)
        self.assertEqual(self.summary.get("result"), "stopped")
        for name in FIGURES:
            path = os.path.join(self.report, name)
            with open(path, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", name)
        page, shown = shown_values(os.path.join(self.report, "index.html"))
        self.assertEqual(page.count('src="data:image/png;base64,'), len(FIGURES))
        self.assertNotRegex(page, r'(src|href)="(https?:)?//')
        for name in POINTS:
            self.assertAlmostEqual(float(shown[name]), float(self.summary[name]), delta=1e-6 * max(
                1.0, abs(float(self.summary[name]))), msg=name)
        # No staging folder is left beside the report.
        self.assertEqual(sorted(os.listdir(self.work)), ["report"])

    # Hunts: an approach figure that draws the glideslope from copied
    # constants, not the one the autopilot flew: in a 15 m/s headwind the
    # outer aim point comes 1 950 m nearer the threshold than in still air.
    def test_approach_figure_draws_the_aim_points_the_log_holds(self):
        folder = tempfile.mkdtemp(dir=self.work)
        # A headwind of 15 m/s down runway 15 (the air moves toward 330 deg).
        scenario = scenario_variant(folder, "headwind.scn", "expect stopped", "wind 0 -7.5 12.99\nexpect stopped")
        log_path = os.path.join(folder, "flight.csv")
        run = self.fly(scenario, "--log", log_path)
        self.assertEqual(run.returncode, 0, run.stderr)
        tool = load_tool(TOOL)
        log, facts = tool.read_log(log_path), tool.read_facts(tool.facts_path(log_path))
        plt = tool.pyplot()
        fig = tool.fig_approach(plt, log, facts)
        # Each glideslope's rows by the angle logged with them (the phase column names the step before).
        flown = [i for i, p in enumerate(log["phase"]) if p in ("final", "preflare")]
        outer = log["glideslopeFlown"][flown[0]]
        for name, rows in (("outer", [i for i in flown if log["glideslopeFlown"][i] == outer]),
                           ("inner", [i for i in flown if log["glideslopeFlown"][i] != outer])):
            with self.subTest(name):
                last = rows[-1]
                before = -log["glideslopeAimFlown"][last]
                drawn = [line for ax in fig.axes for line in ax.get_lines() if line.get_gid() == f"{name}-aim"]
                self.assertEqual(len(drawn), 2)  # in both profiles
                for line in drawn:
                    self.assertAlmostEqual(line.get_xdata()[0] * 1000.0, before, delta=1.0)
                slope = next(line for line in fig.axes[0].get_lines()
                             if line.get_label().startswith(f"{name} glideslope flown"))
                x, y = slope.get_xdata(), slope.get_ydata()
                angle = math.degrees(math.atan2(y[-1] - y[0], (x[-1] - x[0]) * 1000.0))
                self.assertAlmostEqual(angle, math.degrees(log["glideslopeFlown"][last]), delta=0.01)
        self.assertLess(-log["glideslopeAimFlown"][flown[0]], 100.0)
        plt.close(fig)
        shutil.rmtree(folder)

    # Hunts: a runway or approach figure whose fixed frame loses a touchdown
    # or a stop it lists (a landing 834 m short and 142 m to the left), and a
    # landing short told as a negative distance "past" the threshold.
    def test_figures_frame_every_point_they_list(self):
        tool = load_tool(TOOL)
        log_path = os.path.join(self.report, "flight.csv")
        log, facts = tool.read_log(log_path), tool.read_facts(tool.facts_path(log_path))
        plt = tool.pyplot()
        cases = [("on the runway", dict(facts["summary"])),
                 ("short and left", dict(facts["summary"], touchdown_along=-834.0, touchdown_across=-142.0,
                                         stop_along=-310.0, stop_across=-151.0)),
                 ("past the far end", dict(facts["summary"], stop_along=facts["site"]["length"] + 900.0,
                                           stop_across=60.0))]
        for name, summary in cases:
            for figure in (tool.fig_runway, tool.fig_approach):
                with self.subTest(name, figure=figure.__name__):
                    fig = figure(plt, log, dict(facts, summary=summary))
                    points = [(ax, line) for ax in fig.axes for line in ax.get_lines()
                              if line.get_gid() in ("touchdown", "stop")]
                    self.assertTrue(points)
                    for ax, line in points:
                        x, y = line.get_xdata()[0], line.get_ydata()[0]
                        (x0, x1), (y0, y1) = sorted(ax.get_xlim()), sorted(ax.get_ylim())
                        self.assertTrue(x0 < x < x1 and y0 <= y <= y1, f"{line.get_label()} outside {ax.get_title()}")
                        if summary["touchdown_along"] < 0 and line.get_gid() == "touchdown":
                            self.assertIn("short of the threshold", line.get_label())
                            self.assertNotIn("-", line.get_label().split(",")[0])
                    plt.close(fig)

    # Hunts: a peak load that mixes the gear's impact into the flight's
    # manoeuvres (final-to-stop: 2.01 g 0.03 s after touchdown, 1.44 g in the
    # air), a split at the wrong instant, or a split the page does not show.
    def test_peak_load_is_split_at_the_touchdown(self):
        with open(os.path.join(self.report, "flight.run.json"), encoding="utf-8") as f:
            loads = json.load(f)["loads"]
        touchdown, peak = float(self.summary["touchdown_time"]), float(self.summary["max_load"])
        self.assertLess(loads["in_flight_time"], touchdown)
        self.assertGreaterEqual(loads["ground_time"], touchdown)
        self.assertLess(loads["ground_time"], touchdown + 1.0)  # the gear's impact, not the rollout
        self.assertAlmostEqual(max(loads["in_flight"], loads["ground"]), peak, delta=1e-8)
        self.assertLess(loads["in_flight"], loads["ground"] - 0.3)
        _, shown = shown_values(os.path.join(self.report, "index.html"))
        self.assertAlmostEqual(float(shown["loads.in_flight"]), loads["in_flight"], delta=1e-8)
        self.assertAlmostEqual(float(shown["loads.ground"]), loads["ground"], delta=1e-8)

    # Hunts: a comparison that draws one flight twice, or loses one from a
    # figure, and a summary side by side whose columns are not the two flights'.
    def test_comparison_draws_both_flights_in_every_figure(self):
        folder = tempfile.mkdtemp(dir=self.work)
        other = os.path.join(folder, "hac.csv")
        run = self.fly(os.path.join(REPO, "scenarios", "hac-to-stop.scn"), "--summary", "--log", other)
        self.assertEqual(run.returncode, 0, run.stderr)
        hac = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
        mine = os.path.join(self.report, "flight.csv")
        out = os.path.join(folder, "compare")
        run = subprocess.run([sys.executable, TOOL, "--compare", mine, other, out], capture_output=True, text=True,
                             timeout=240)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(out, "index.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertEqual(page.count('src="data:image/png;base64,'), 3)
        for name, summary in (("final-to-stop.scn", self.summary), ("hac-to-stop.scn", hac)):
            self.assertIn(name, page)
            self.assertIn(f">{float(summary['touchdown_along']):.2f}<", page)
        tool = load_tool(TOOL)
        plt = tool.pyplot()
        flights = [(tool.read_log(p), tool.read_facts(tool.facts_path(p)), label)
                   for p, label in ((mine, "A"), (other, "B"))]
        for name, plot in tool.COMPARE_PLOTTERS.items():
            with self.subTest(name):
                fig = plot(plt, flights)
                lines = {line.get_gid(): line for ax in fig.axes for line in ax.get_lines()
                         if (line.get_gid() or "").startswith("flight-")}
                self.assertEqual(sorted(lines), ["flight-A", "flight-B"])
                self.assertNotEqual(list(lines["flight-A"].get_ydata()), list(lines["flight-B"].get_ydata()))
                plt.close(fig)
        shutil.rmtree(folder)

    # Hunts: a warning the pilot saw only on stderr (a host step outside the
    # envelope) missing from the report of that flight, or shown on one
    # flown within it.
    def test_step_outside_the_envelope_is_told_on_the_page(self):
        folder = tempfile.mkdtemp(dir=self.work)
        scenario = scenario_variant(folder, "long-step.scn", "step 0.02", "step 0.5")
        report = os.path.join(folder, "report")
        run = self.fly(scenario, "--report", report)
        self.assertIn("outside the flight envelope", run.stderr)
        for page, warned in ((os.path.join(report, "index.html"), True),
                             (os.path.join(self.report, "index.html"), False)):
            with open(page, encoding="utf-8") as f:
                self.assertEqual('<p class="warning">Warning: step 0.5 s is outside the flight envelope' in f.read(),
                                 warned, page)
        shutil.rmtree(folder)

    # Hunts: a limits table that is not the summary's (a unit lost, a peak at
    # its limit marked past, a vessel without a limit judged against 0, a
    # flight past a limit not marked), a page that fails on run facts from a
    # build that did not count the limits, and the run's own page without it.
    def test_limits_table_sets_each_peak_against_its_limit(self):
        page, _ = shown_values(os.path.join(self.report, "index.html"))
        self.assertIn('<h2 id="limits">Limits of the vessel</h2>', page)
        self.assertIn(f'data-limits-exceeded="{self.summary["limits_exceeded"]}"', page)
        tool = load_tool(TOOL)
        facts = {"summary": {
            "peak_dynamic_pressure": 17955.0, "peak_dynamic_pressure_time": 412.5,
            "peak_dynamic_pressure_phase": "entry", "limit_dynamic_pressure": 17955.0,
            "peak_normal_load": 2.75, "peak_normal_load_time": 1300.0, "peak_normal_load_phase": "taem",
            "limit_normal_load": 2.5,
            "peak_gear_speed": float("nan"), "peak_gear_speed_time": float("nan"), "peak_gear_speed_phase": "none",
            "limit_gear_speed": 160.5066667,
            "peak_heating": 4.0e5, "peak_heating_time": 300.0, "peak_heating_phase": "entry", "limit_heating": 0,
            "limits_mode": "warn", "limits_exceeded": "overstress"}}
        table = tool.limits_table(facts)
        self.assertIn('<p class="past" data-limits-exceeded="overstress">', table)
        self.assertIn("recorded only (limits warn)", table)
        rows = {m.group(2): (m.group(1), re.findall(r"<td[^>]*>([^<]*)</td>", m.group(3)))
                for m in re.finditer(r'<tr( class="past")? data-limit="([a-z_]+)">(.*?)</tr>', table)}
        # name: (marked past, [quantity, peak, when, phase, limit, unit, verdict])
        self.assertEqual(rows["dynamic_pressure"], (None, ["dynamic pressure", "17.96", "412.50", "entry", "17.96", "kPa",
                                                         "within"]))
        self.assertEqual(rows["normal_load"], (' class="past"', ["normal load factor", "2.75", "1300", "taem", "2.50",
                                                                 "g", "PAST"]))
        self.assertEqual(rows["gear_speed"][1][1:5] + rows["gear_speed"][1][6:], ["n/a", "n/a", "", "312.00",
                                                                                 "not measured"])
        self.assertEqual(rows["heating"][1][1:], ["400", "300", "entry", "none", "kW/m²", "no limit"])
        within = dict(facts["summary"], peak_normal_load=2.0, limits_exceeded="none", limits_mode="enforce")
        self.assertNotIn("past", tool.limits_table({"summary": within}))
        older = {k: v for k, v in facts["summary"].items() if not k.startswith(("peak_", "limit"))}
        self.assertEqual(tool.limits_table({"summary": older}), "")

    # Hunts: the tool making another report from the saved log than the run made.
    def test_tool_remakes_the_report_from_the_saved_log(self):
        again = os.path.join(self.work, "again")
        run = subprocess.run([sys.executable, TOOL, os.path.join(self.report, "flight.csv"), again],
                             capture_output=True, text=True, timeout=240)
        self.assertEqual(run.returncode, 0, run.stderr)
        _, first = shown_values(os.path.join(self.report, "index.html"))
        _, second = shown_values(os.path.join(again, "index.html"))
        self.assertEqual(first, second)
        self.assertEqual(sorted(n for n in os.listdir(again) if n.endswith(".png")), sorted(FIGURES))
        shutil.rmtree(again)

    # Hunts: a track in 3-D that is not the log's (a swapped latitude and
    # longitude, a height above the ground instead of absolute, a row lost or
    # repeated where the phase changes, a line drawn the long way round
    # across the antimeridian), phases that share one style or a style
    # without content, a timed track a viewer cannot play (times missing,
    # out of order, not the log's), a touchdown or stop placemark away from
    # the summary's point, a runway outline that is not the runway.
    def test_track_as_kml_is_the_logged_track_timed_with_the_runway_and_its_points(self):
        tool = load_tool(TOOL)
        folder = tempfile.mkdtemp(dir=self.work)
        log, kml = os.path.join(folder, "flight.csv"), os.path.join(folder, "flight.kml")
        run = self.fly(SCENARIO, "--log", log, "--kml", kml)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(log, encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        logged = [(float(r["longitude_deg"]), float(r["latitude_deg"]), float(r["altitude"])) for r in rows]
        facts = tool.read_facts(tool.facts_path(log))
        for path in (kml, os.path.join(self.report, "flight.kml")):
            with self.subTest(path):
                document = ET.parse(path).getroot().find(KML + "Document")
                styles = {s.get("id"): s for s in document.iter(KML + "Style")}
                self.assertTrue(all(len(s) > 0 for s in styles.values()), "a style without content")
                colours = {k: s.find(f"{KML}LineStyle/{KML}color").text for k, s in styles.items()
                           if k.startswith("phase-")}
                self.assertEqual(len(set(colours.values())), len(colours))
                track = []
                for placemark in document.iter(KML + "Placemark"):
                    line = placemark.find(KML + "LineString")
                    if line is None:
                        continue
                    self.assertIn(placemark.find(KML + "styleUrl").text[1:], colours)
                    self.assertEqual(line.find(KML + "altitudeMode").text, "absolute")
                    points = [tuple(float(v) for v in p.split(",")) for p in line.find(KML + "coordinates").text.split()]
                    self.assertTrue(all(abs(b[0] - a[0]) <= 180.0 for a, b in zip(points, points[1:])))
                    # Each phase's line begins where the one before it ended, or across the antimeridian from it.
                    if track and points[0] == track[-1]:
                        points = points[1:]
                    elif track:
                        self.assertGreater(abs(points[0][0] - track[-1][0]), 180.0)
                    track += points
                timed = document.find(f".//{GX}MultiTrack")
                whens = [w.text for w in timed.iter(KML + "when")]
                coords = [tuple(float(v) for v in c.text.split()) for c in timed.iter(GX + "coord")]
                self.assertEqual(len(whens), len(coords))
                self.assertEqual(whens, sorted(whens))
                if path == kml:
                    self.assertEqual(len(track), len(logged))
                    for k, (got, want) in enumerate(zip(track, logged)):
                        self.assertAlmostEqual(got[0], want[0], delta=1e-6, msg=k)
                        self.assertAlmostEqual(got[1], want[1], delta=1e-6, msg=k)
                        self.assertAlmostEqual(got[2], want[2], delta=0.01, msg=k)
                    self.assertEqual(len(coords), len(logged))
                    # 2025-01-01 12:00 UTC, the scenario's date, at time zero; the last row at its own time.
                    self.assertEqual(whens[0], "2025-01-01T12:00:00.000Z")
                    self.assertEqual(whens[-1][11:23], "12:0%d:%06.3f" % divmod(float(rows[-1]["time"]), 60))
                else:
                    self.assertEqual(len(track), self.log_rows)
                points = {p.find(KML + "styleUrl").text[1:]: p for p in document.iter(KML + "Placemark")
                          if p.find(KML + "styleUrl") is not None}
                for key in ("touchdown", "stop"):
                    lon, lat, _ = (float(v) for v in points[key].find(f".//{KML}coordinates").text.split(","))
                    along, across = tool.runway_coordinates(facts["site"], lat, lon)
                    self.assertAlmostEqual(along, float(self.summary[f"{key}_along"]), delta=0.05, msg=key)
                    self.assertAlmostEqual(across, float(self.summary[f"{key}_across"]), delta=0.05, msg=key)
                ring = points["runway"].find(f".//{KML}coordinates").text.split()
                corners = [tool.runway_coordinates(facts["site"], float(c.split(",")[1]), float(c.split(",")[0]))
                           for c in ring]
                half = facts["runway_half_width"]
                for got, want in zip(corners, [(0, -half), (facts["site"]["length"], -half),
                                               (facts["site"]["length"], half), (0, half), (0, -half)]):
                    self.assertAlmostEqual(got[0], want[0], delta=0.05)
                    self.assertAlmostEqual(got[1], want[1], delta=0.05)
        shutil.rmtree(folder)

    # Hunts: a stop line that tells another time or speed than the outcome line below it.
    def test_stop_line_agrees_with_the_outcome(self):
        run = subprocess.run([SIM, SCENARIO], capture_output=True, text=True, timeout=240)
        self.assertEqual(run.returncode, 0, run.stderr)
        stop = re.search(r"^ *([0-9.]+) s  stopped \(at rest\) .* ([0-9.]+) m/s ", run.stdout, re.M)
        outcome = re.search(r"^Outcome: stopped on the runway .* after ([0-9.]+) s", run.stdout, re.M)
        self.assertIsNotNone(stop, run.stdout)
        self.assertIsNotNone(outcome, run.stdout)
        self.assertEqual(f"{float(stop.group(1)):.1f}", outcome.group(1))
        self.assertLess(float(stop.group(2)), 1.0)

    # Hunts: a bad log that crashes the tool, passes silently, names neither
    # the file nor the fault, or leaves a half-written report behind.
    def test_bad_logs_are_refused_with_file_and_reason(self):
        log = os.path.join(self.report, "flight.csv")
        with open(log, encoding="utf-8") as f:
            text = f.read()
        header, first_row = text.split("\n")[0], text.split("\n")[1]
        without_phase = "\n".join(line.rsplit(",", 1)[0] for line in text.rstrip("\n").split("\n")) + "\n"
        with open(os.path.join(self.report, "flight.run.json"), encoding="utf-8") as f:
            facts = f.read()
        names = header.split(",")
        fields = first_row.split(",")

        def row_with(column, value):  # the first row with one of its leading columns replaced
            changed = list(fields)
            changed[names.index(column)] = value
            return header + "\n" + ",".join(changed) + "\n"

        def facts_with(key, value):  # the run facts with a top-level value replaced
            parsed = json.loads(facts)
            parsed[key] = "@@"
            return json.dumps(parsed).replace('"@@"', value)

        deep = "[" * 1000 + "]" * 1000
        # (name, log, run facts: None copied, reason); a log of None is not written.
        cases = [
            ("missing", None, None, "no such flight log"),
            ("empty", "", None, "is empty"),
            ("cut", text[: len(header) + 1 + len(first_row) // 2], None, "ends in the middle of a line"),
            ("short-row", header + "\n" + first_row.rsplit(",", 3)[0] + "\n", None, "fields where the header has"),
            ("no-phase", without_phase, None, "no column 'phase'"),
            ("no-facts", text, "", "no run facts beside the log"),
            ("log-inf", row_with("altitude", "inf"), None, ":2: column 'altitude' holds 'inf', not a number"),
            ("log-huge", row_with("airspeed", "1e308"), None, ":2: column 'airspeed' holds '1e308', not a number"),
            ("log-word", row_with("time", "soon"), None, ":2: column 'time' holds 'soon'"),
            ("log-field", row_with("time", '"' + "9" * (200 << 10) + '"'), None, ":2: field larger than field limit"),
            ("log-oversize", 65 << 20, None, "larger than 67108864 bytes"),
            ("facts-nan", text, facts_with("step", "NaN"), ".run.json:1: NaN is no JSON number"),
            ("facts-inf", text, facts_with("wall_time", "-Infinity"), ".run.json:1: -Infinity is no JSON number"),
            ("facts-huge", text, facts_with("step", "1e308"), ".run.json: step: 1e+308: not a number a flight writes"),
            ("facts-type", text, facts_with("events", "{}"), ".run.json: events: dict where a list belongs"),
            ("facts-summary", text, facts_with("summary", "[1]"), ".run.json: summary: list where the summary's"),
            ("facts-event", text, facts_with("events", '[{"time": "1"}]'), ".run.json: events[0].time: str where"),
            ("facts-deep", text, facts_with("profile", deep), ".run.json: nested 1001 deep"),
            ("facts-field", text, facts_with("scenario", '"' + "s" * (200 << 10) + '"'), "scenario: a text of 204800"),
            ("facts-array", text, "[]", ".run.json:1: the run facts are a list, not an object"),
        ]
        for name, content, facts_text, reason in cases:
            with self.subTest(name):
                folder = tempfile.mkdtemp(dir=self.work)
                bad = os.path.join(folder, name + ".csv")
                if isinstance(content, int):  # a log of that many bytes, sparse
                    with open(bad, "w", encoding="utf-8") as f:
                        f.truncate(content)
                elif content is not None:
                    with open(bad, "w", encoding="utf-8") as f:
                        f.write(content)
                if content is not None and facts_text != "":
                    with open(os.path.join(folder, name + ".run.json"), "w", encoding="utf-8") as f:
                        f.write(facts if facts_text is None else facts_text)
                out = os.path.join(folder, "out")
                run = subprocess.run([sys.executable, TOOL, bad, out], capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(name, run.stderr)
                self.assertIn(reason, run.stderr)
                self.assertLess(len(run.stderr), 400, "a message quotes the bad value whole")
                self.assertFalse(os.path.exists(out))
                self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])
                shutil.rmtree(folder)

    # Hunts: a report stopped by SIGTERM that leaves its temporary folder,
    # and one killed outright whose folder the next run does not remove.
    def test_a_stopped_report_leaves_no_temporary_folder(self):
        folder = tempfile.mkdtemp(dir=self.work)
        log = os.path.join(folder, "flight.csv")
        shutil.copyfile(os.path.join(self.report, "flight.csv"), log)
        shutil.copyfile(os.path.join(self.report, "flight.run.json"), os.path.join(folder, "flight.run.json"))
        out = os.path.join(folder, "out")
        check_stopped_and_stale(self, [TOOL, log, out], folder, ".out.tmp-")
        # Stopped the instant a folder exists, and between moving the earlier
        # report aside and the new one in: nothing is left and the earlier
        # report is where it was.
        tool = load_tool(TOOL)
        with open(os.path.join(out, "index.html"), encoding="utf-8") as f:
            earlier = f.read()
        for name, prefix in [("mkdir", ".out.tmp-"), ("mkdir", ".out.old-"), ("rename", "out")]:
            with self.subTest(name=name, prefix=prefix):
                with stopped_just_after(name, prefix):
                    self.assertEqual(tool.main([TOOL, "--quiet", log, out]), 3)
                self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])
                with open(os.path.join(out, "index.html"), encoding="utf-8") as f:
                    self.assertEqual(f.read(), earlier)
        shutil.rmtree(folder)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: flight_report_test.py DOVRANE_SIM")
    SIM = sys.argv.pop(1)
    unittest.main()
