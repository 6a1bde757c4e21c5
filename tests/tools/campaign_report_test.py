#!/usr/bin/python3
"""The campaign report tool's answer to bad results files and to being stopped.

usage: campaign_report_test.py DOVRANE_SIM CAMPAIGN   (run by ctest with the system's python3)
"""

import csv
import io
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from stopped_tool import check_stopped_and_stale, load_tool, stopped_just_after

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "campaign_report.py")
SIM = CAMPAIGN = None


class CampaignReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="campaign-report-test-")
        cls.flown = os.path.join(cls.work, "flown")
        run = subprocess.run([SIM, "--campaign", CAMPAIGN, "--out", cls.flown, "--jobs", "2", "--quiet",
                              "--no-report"], capture_output=True, text=True, timeout=240)
        assert os.path.exists(os.path.join(cls.flown, "results.csv")), run.stderr
        with open(os.path.join(cls.flown, "results.csv"), encoding="utf-8") as f:
            cls.text = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def folder_with(self, results):
        folder = tempfile.mkdtemp(dir=self.work)
        path = os.path.join(folder, "results.csv")
        with open(path, "w", encoding="utf-8") as f:
            if isinstance(results, int):
                f.truncate(results)  # that many bytes, sparse
            else:
                f.write(results)
        return folder

    # Hunts: a bad value that ends in a raw Python exception (exit 1), a
    # message without the file and line, or a page drawn from damage.
    def test_bad_results_are_refused_with_file_line_and_reason(self):
        lines = self.text.split("\n")
        header = lines[0].split(",")

        def row_with(column, value):
            fields = lines[1].split(",")
            fields[header.index(column)] = value
            return "\n".join([lines[0], ",".join(fields)] + lines[2:])

        cases = [
            ("inf", row_with("touchdown_sink", "inf"), ":2: column 'touchdown_sink' holds 'inf'"),
            ("huge", row_with("touchdown_along", "1e308"), ":2: column 'touchdown_along' holds '1e308'"),
            ("nan-word", row_with("touchdown_along", "NaNx"), None),  # a word, not a number: taken
            ("short", lines[0] + "\n1,final,1\n", ":2: 3 fields, the header has"),
            ("field", row_with("status", '"' + "s" * (200 << 10) + '"'), ":2: field larger than field limit"),
            ("empty", "", ":1: no header: an empty file"),
            ("no-column", "case,family,index\n", ":1: the header has no column 'result'"),
            ("oversize", (256 << 20) + 1, "larger than 268435456 bytes"),
        ]
        for name, results, reason in cases:
            with self.subTest(name):
                folder = self.folder_with(results)
                run = subprocess.run([sys.executable, TOOL, folder], capture_output=True, text=True, timeout=120)
                if reason is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertIn(os.path.join(folder, "results.csv"), run.stderr)
                    self.assertIn(reason, run.stderr)
                    self.assertLess(len(run.stderr), 400, "a message quotes the bad value whole")
                    self.assertFalse(os.path.exists(os.path.join(folder, "report.html")))
                self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])
                shutil.rmtree(folder)

    # Hunts: a page that names neither its campaign nor its seed, an outcome
    # table that miscounts a family (a ground family expecting its time
    # limit counted as failed), a flight missing from the footprint.
    def test_page_names_its_campaign_and_counts_each_family(self):
        folder = tempfile.mkdtemp(dir=self.work)
        for name in ("results.csv", "campaign.txt"):
            shutil.copyfile(os.path.join(self.flown, name), os.path.join(folder, name))
        run = subprocess.run([sys.executable, TOOL, folder], capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(folder, "report.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn(f"<title>Dovrane campaign {os.path.basename(CAMPAIGN)}, seed 11</title>", page)
        with open(os.path.join(folder, "results.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        shown = dict(re.findall(r"data-family='([^']+)' data-expected='([0-9]+)'", page))
        for family in sorted({r["family"] for r in rows}) + ["all"]:
            met = sum(1 for r in rows if (family == "all" or r["family"] == family) and r["expectation_met"] == "1")
            self.assertEqual(int(shown[family]), met, family)
        self.assertEqual(int(shown["ground"]), 2)
        shutil.rmtree(folder)

    # Hunts: a limits table whose median, maximum or count of flights past
    # disagrees with the results (a unit lost, a flight at its limit counted
    # past), and older results without the limit columns that fail the page.
    def test_limits_table_counts_each_family_and_older_results_have_none(self):
        with open(os.path.join(self.flown, "results.csv"), encoding="utf-8", newline="") as f:
            reader = csv.DictReader(f)
            header, rows = reader.fieldnames, list(reader)
        family = rows[0]["family"]
        members = [r for r in rows if r["family"] == family]
        self.assertGreaterEqual(len(members), 3)
        # Peaks of 10, 17.955 (at the limit: within) and 20 kPa against 17.955; the rest of the family at 10.
        for r in rows:
            r["limit_dynamic_pressure"] = "17955"
            r["peak_dynamic_pressure"] = "10000"
        members[1]["peak_dynamic_pressure"], members[2]["peak_dynamic_pressure"] = "17955", "20000"
        peaks = sorted(float(r["peak_dynamic_pressure"]) / 1000 for r in members)
        mid = (len(peaks) - 1) / 2
        expected_p50 = (peaks[math.floor(mid)] + peaks[math.ceil(mid)]) / 2

        def page_of(names, picked):
            text = io.StringIO()
            w = csv.DictWriter(text, fieldnames=names, extrasaction="ignore", lineterminator="\n")
            w.writeheader()
            w.writerows(picked)
            folder = self.folder_with(text.getvalue())
            run = subprocess.run([sys.executable, TOOL, folder], capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(folder, "report.html"), encoding="utf-8") as f:
                return f.read()

        page = page_of(header, rows)
        self.assertIn("Limits of the vessel", page)
        row = re.search(rf"<tr class=\"past\" data-family='{re.escape(family)}' data-limit='dynamic_pressure' "
                        r"data-past='1'>(.*?)</tr>", page)
        self.assertIsNotNone(row, "the family's dynamic pressure row, marked past, one flight")
        cells = re.findall(r"<td[^>]*>([^<]*)</td>", row.group(1))
        self.assertAlmostEqual(float(cells[2]), expected_p50, delta=0.006)
        self.assertEqual(cells[3:7], ["20.00", "17.96", "kPa", f"1 of {len(members)}"])
        self.assertIn("data-family='all' data-limit='dynamic_pressure' data-past='1'", page)
        older = [n for n in header if not n.startswith(("peak_", "limit_", "limits_"))]
        self.assertNotIn("Limits of the vessel", page_of(older, rows))

    # Hunts: a footprint frame that loses a landing short or off to the side,
    # and a bins figure drawn for chance (one loss in five at a tenth's rate)
    # or hidden for a bin that fails far beyond its family's rate.
    def test_footprint_frames_every_point_and_bins_show_only_what_chance_does_not(self):
        tool = load_tool(TOOL)
        row = {"family": "final", "expectation_met": "1", "result": "stopped", "touchdown_along": "550",
               "touchdown_across": "1", "stop_along": "1700", "stop_across": "0"}
        short = dict(row, expectation_met="0", result="stopped_off_runway", touchdown_along="-2996",
                     touchdown_across="-142", stop_along="-2505", stop_across="-151")
        for zoom in (True, False):
            with self.subTest(zoom=zoom):
                fig, ax = tool.plt.subplots()
                tool.draw_runway_panel(ax, [row, row, short], {"final": "#1f77b4"}, 4586.0, "t", zoom)
                (x0, x1), (y0, y1) = sorted(ax.get_xlim()), sorted(ax.get_ylim())
                for a, c in ((550, 1), (1700, 0), (-2996, -142), (-2505, -151)):
                    self.assertTrue(x0 < a < x1 and y0 < c < y1, (a, c))
                tool.plt.close(fig)

        def flights(n, lost):
            return [dict(row, expectation_met="0" if k < lost else "1") for k in range(n)]

        # (bins as (flights, lost) in a family, whether the value is drawn)
        cases = [([(5, 1), (5, 0), (40, 4)], False),   # 5 of 50 lost, one in a bin of five: chance
                 ([(20, 3), (40, 0), (40, 0)], True),  # 3 of 100 lost, all three in one bin of twenty
                 ([(20, 0), (20, 0)], False)]          # nothing lost
        for bins, drawn in cases:
            with self.subTest(bins=bins):
                groups = [(f"bin {k}", flights(n, lost)) for k, (n, lost) in enumerate(bins)]
                rows = [r for _, m in groups for r in m]
                self.assertEqual(bool(tool.bins_that_differ(rows, [("final", "range", groups)])), drawn)

    # Hunts: a flight without its energy trace (not 64 points from its start
    # to touchdown), a line drawn across the jump where the distance to go
    # starts counting to the threshold, a touchdown past the threshold drawn
    # as still to go, a damaged point that breaks the page,
    # and a lost flight drawn in its family's colour.
    def test_every_flight_has_an_energy_trace_and_the_lost_ones_their_colour(self):
        tool = load_tool(TOOL)
        with open(os.path.join(self.flown, "results.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        for r in rows:
            points = r["energy"].split(";") if r["energy"] else []
            if r["family"] == "ground":
                self.assertEqual(points, [], "a vessel that never flew has no trace")
                continue
            self.assertEqual(len(points), 64, r["case"])
            to_go, altitude, _ = tool.energy_trace(r)
            self.assertLess(altitude[-1], 2.0, "the trace ends at touchdown")
            self.assertLess(to_go[-1], 5.0, "the trace ends at the runway")
        # Cone centre, then the threshold 12 km further: the line is broken there; a bad point is left out.
        x, h, v = tool.energy_trace({"energy": "9000 8000 180;5000 6000 170;17000 5500 165;x y z;1e300 1 1;0 0 120"})
        self.assertEqual(x[:2] + x[3:], [9.0, 5.0, 17.0, 0.0])
        self.assertTrue(math.isnan(x[2]) and math.isnan(h[2]) and math.isnan(v[2]))
        # Touchdown past the threshold: the distance that grows again is drawn below zero.
        self.assertEqual(tool.energy_trace({"energy": "1500 50 140;400 5 125;700 0 110"})[0], [1.5, 0.4, -0.7])
        lost = dict(rows[-1], family="final", expectation_met="0", result="crashed",
                    energy="9000 3000 180;0 0 120")
        kept = dict(lost, expectation_met="1", result="stopped", energy="9000 2900 180;0 0 110")
        drawn = []
        real_plot = tool.plt.Axes.plot
        tool.plt.Axes.plot = lambda ax, *a, **k: drawn.append(k.get("color")) or real_plot(ax, *a, **k)
        try:
            path = os.path.join(self.work, "energy.png")
            self.assertTrue(tool.energy_profiles([kept, lost], path))
        finally:
            tool.plt.Axes.plot = real_plot
        self.assertTrue(os.path.getsize(path) > 0)
        self.assertEqual(drawn, [tool.FAMILY_COLOURS[0]] * 2 + ["#c0392b"] * 2)
        self.assertFalse(tool.energy_profiles([dict(kept, energy="")], path))

    # Hunts: a page stopped by SIGTERM that leaves its temporary folder, and
    # one killed outright whose folder the next run does not remove.
    def test_a_stopped_page_leaves_no_temporary_folder(self):
        folder = self.folder_with(self.text)
        check_stopped_and_stale(self, [TOOL, folder], folder, ".report.tmp-")
        self.assertTrue(os.path.exists(os.path.join(folder, "report.html")))
        # Stopped the instant its folder exists, before the tool holds its name.
        os.remove(os.path.join(folder, "report.html"))
        tool, argv = load_tool(TOOL), sys.argv
        try:
            sys.argv = [TOOL, folder]
            with stopped_just_after("mkdir", ".report.tmp-"):
                self.assertEqual(tool.main(), 3)
        finally:
            sys.argv = argv
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".") or n == "report.html"], [])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: campaign_report_test.py DOVRANE_SIM CAMPAIGN")
    CAMPAIGN = sys.argv.pop(2)
    SIM = sys.argv.pop(1)
    unittest.main()
