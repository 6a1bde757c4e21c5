#!/usr/bin/python3
"""The flight report page as a pilot opens it: rendered by headless Chromium.

usage: report_browser_test.py DOVRANE_SIM CHROMIUM SCREENSHOT.png   (run by ctest)

Flies a short shipped flight with --report, loads a copy of its index.html
with a check of its own in Chromium, and keeps a full-page screenshot.
"""

import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCENARIO = os.path.join(REPO, "scenarios", "final-to-stop.scn")
HAC_SCENARIO = os.path.join(REPO, "scenarios", "hac-to-stop.scn")
CAMPAIGN = os.path.join(REPO, "tests", "fixtures", "campaign", "shards.campaign")
TOOL = os.path.join(REPO, "tools", "flight_report.py")
FIGURES = ["ground-track.png", "altitude-range.png", "speed-loads.png", "attitude.png", "terminal-area.png",
           "approach.png", "runway.png", "phases.png"]
COMPARE_FIGURES = 3  # approach, states, runway
CAMPAIGN_FIGURES = (3, 4)  # footprint, touchdown, EI points, and the bins where a bin loses more than chance
WINDOW_WIDTH = 1280  # px, a laptop's browser window
SIM = CHROMIUM = SCREENSHOT = None

# Written into a copy of the page before anything else loads: records every
# error (a script's, an image that cannot be decoded or fetched) and, once
# the page has loaded, each figure's natural and shown size.
CHECK = """<script>
var dovraneErrors = [];
window.addEventListener("error", function (e) {
  dovraneErrors.push(String(e.message || (e.target && (e.target.src || "").slice(0, 60)) || "error"));
}, true);
window.addEventListener("load", function () {
  var figures = [];
  document.querySelectorAll("img").forEach(function (img) {
    var r = img.getBoundingClientRect();
    figures.push({alt: img.alt, complete: img.complete, naturalWidth: img.naturalWidth,
                  naturalHeight: img.naturalHeight, width: r.width, height: r.height,
                  room: img.parentElement.clientWidth});
  });
  // The replay's cursor moved to the first and the last moment: what it then shows.
  var replay = null;
  if (window.dovraneReplay) {
    var seen = function (k) {
      window.dovraneReplay.show(k);
      var marks = [];
      document.querySelectorAll(".replay-line, .replay-dot").forEach(function (m) {
        marks.push({kind: m.className, left: m.style.left, top: m.style.top, shown: m.style.display !== "none"});
      });
      return {time: document.getElementById("replay-time").textContent, marks: marks,
              status: document.getElementById("replay-status").textContent,
              fd: document.getElementById("replay-fd-symbol").getAttribute("transform")};
    };
    replay = {rows: window.dovraneReplay.rows, first: seen(0), last: seen(window.dovraneReplay.rows - 1)};
  }
  var out = document.createElement("pre");
  out.id = "dovrane-check";
  out.textContent = JSON.stringify({errors: dovraneErrors, figures: figures, replay: replay,
                                    height: document.documentElement.scrollHeight});
  document.body.appendChild(out);
});
</script>"""


def chromium(*args, timeout=120):
    """Chromium headless, cut off from the network's services, with a profile of its own."""
    profile = tempfile.mkdtemp(prefix="report-browser-profile-")
    try:
        command = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", "--hide-scrollbars",
                   "--disable-dev-shm-usage"]  # a container's /dev/shm is often too small for the renderer
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # Chromium refuses to run its sandbox as root
        return subprocess.run(command + list(args), capture_output=True, text=True, timeout=timeout)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def shot_path(suffix):
    """The screenshot of a page: SCREENSHOT for the flight report, beside it with a suffix for the others."""
    root, ext = os.path.splitext(SCREENSHOT)
    return root + suffix + ext


class ReportInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="report-browser-test-")
        cls.report = os.path.join(cls.work, "report")
        cls.run_result = subprocess.run([SIM, SCENARIO, "--quiet", "--report", cls.report], capture_output=True,
                                        text=True, timeout=240)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def check_page(self, page_path, figures, screenshot):
        """Loads the page with the check in Chromium: no error, every figure decoded and shown at its size, in
        its proportions; keeps a full-page screenshot. Returns the check's record."""
        with open(page_path, encoding="utf-8") as f:
            page = f.read()
        checked = os.path.join(os.path.dirname(page_path), "checked.html")
        with open(checked, "w", encoding="utf-8") as f:
            f.write(page.replace("<head>", "<head>" + CHECK, 1))
        run = chromium(f"--window-size={WINDOW_WIDTH},1000", "--dump-dom", "file://" + checked)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        found = re.search(r'<pre id="dovrane-check">(.*?)</pre>', run.stdout, re.S)
        self.assertIsNotNone(found, "the page's load event never came:\n" + run.stdout[-2000:])
        check = json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))
        self.assertEqual(check["errors"], [])
        self.assertIn(len(check["figures"]), figures)
        for fig in check["figures"]:
            with self.subTest(fig["alt"]):
                self.assertTrue(fig["complete"] and fig["naturalWidth"] > 0 and fig["naturalHeight"] > 0, fig)
                # Shown as wide as the figure is, or as the page has room for, in its own proportions.
                self.assertAlmostEqual(fig["width"], min(fig["naturalWidth"], fig["room"]), delta=2.0, msg=fig)
                self.assertAlmostEqual(fig["height"] / fig["width"], fig["naturalHeight"] / fig["naturalWidth"],
                                       delta=0.01, msg=fig)
        os.remove(checked)
        # The whole page, as the reader scrolls through it.
        os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
        shot = chromium(f"--window-size={WINDOW_WIDTH},{int(check['height'])}", f"--screenshot={screenshot}",
                        "file://" + page_path)
        self.assertEqual(shot.returncode, 0, shot.stderr[-2000:])
        with open(screenshot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        return check

    # Hunts: a page that does not load in a real browser, a figure that cannot
    # be decoded, is squeezed or stretched out of its proportions, or is drawn
    # smaller than the page has room for; and keeps the screenshot to look at.
    def test_flight_page_loads_without_error_and_shows_every_figure_at_its_size(self):
        self.assertEqual(self.run_result.returncode, 0, self.run_result.stderr)
        self.check_page(os.path.join(self.report, "index.html"), (len(FIGURES),), SCREENSHOT)

    # Hunts: a replay cursor that does not move, shows another moment's
    # status line than the log's, or stays off every figure.
    def test_replay_cursor_moves_through_the_figures_with_the_logs_status(self):
        check = self.check_page(os.path.join(self.report, "index.html"), (len(FIGURES),), shot_path("-replay"))
        replay = check["replay"]
        with open(os.path.join(self.report, "flight.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(replay["rows"], len(rows))
        for moment, row in (("first", rows[0]), ("last", rows[-1])):
            self.assertEqual(replay[moment]["time"], f"{float(row['time']):.1f} s", moment)
            self.assertEqual(replay[moment]["status"], row["status"] or "(no status line)", moment)
        first, last = replay["first"]["marks"], replay["last"]["marks"]
        # A line on each of the six axes against time, always shown; a ring on each axes of positions, shown
        # where the moment lies in its frame (the stop lies beyond the whole approach's); all of them moved.
        lines = [k for k, m in enumerate(last) if m["kind"] == "replay-line"]
        self.assertEqual(len(lines), 6)
        self.assertTrue(all(first[k]["shown"] and last[k]["shown"] for k in lines))
        self.assertGreaterEqual(sum(1 for m in last if m["kind"] == "replay-dot" and m["shown"]), 5)
        for k, (a, b) in enumerate(zip(first, last)):
            if a["shown"] and b["shown"]:
                self.assertNotEqual((a["left"], a["top"]), (b["left"], b["top"]), k)

    # Hunts: the same on the page of two flights side by side.
    def test_comparison_page_loads_without_error_and_shows_every_figure_at_its_size(self):
        self.assertEqual(self.run_result.returncode, 0, self.run_result.stderr)
        other = os.path.join(self.work, "hac.csv")
        run = subprocess.run([SIM, HAC_SCENARIO, "--quiet", "--log", other], capture_output=True, text=True,
                             timeout=240)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = os.path.join(self.work, "compare")
        run = subprocess.run([sys.executable, TOOL, "--quiet", "--compare", os.path.join(self.report, "flight.csv"),
                              other, out], capture_output=True, text=True, timeout=240)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.check_page(os.path.join(out, "index.html"), (COMPARE_FIGURES,), shot_path("-compare"))

    # Hunts: the same on a campaign's page, whose figures are files beside it.
    def test_campaign_page_loads_without_error_and_shows_every_figure_at_its_size(self):
        out = os.path.join(self.work, "campaign")
        run = subprocess.run([SIM, "--campaign", CAMPAIGN, "--out", out, "--jobs", "2", "--quiet"],
                             capture_output=True, text=True, timeout=240)
        self.assertTrue(os.path.exists(os.path.join(out, "report.html")), run.stderr)
        self.check_page(os.path.join(out, "report.html"), CAMPAIGN_FIGURES, shot_path("-campaign"))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: report_browser_test.py DOVRANE_SIM CHROMIUM SCREENSHOT.png")
    SIM, CHROMIUM, SCREENSHOT = sys.argv[1:4]
    del sys.argv[1:4]
    if not shutil.which(CHROMIUM) and not os.access(CHROMIUM, os.X_OK):
        sys.exit(f"report_browser_test: no Chromium at '{CHROMIUM}' (Debian's chromium: sh tools/ensure-deps.sh)")
    unittest.main()
