"""What the report tools' tests share: a tool stopped by SIGTERM while its
temporary folder exists, and one whose killed predecessor left a folder."""

import os
import signal
import subprocess
import sys
import time


def check_stopped_and_stale(test, command, folder, prefix):
    """`command` (a tool's arguments) stopped by SIGTERM once `folder` holds
    a PREFIX* temporary folder leaves no dot-file behind; a PREFIX folder of a
    process long gone is removed by the next run, which succeeds."""
    tool = subprocess.Popen([sys.executable] + command, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while not any(n.startswith(prefix) for n in os.listdir(folder)) and time.monotonic() < deadline:
        time.sleep(0.01)
    tool.send_signal(signal.SIGTERM)
    _, err = tool.communicate(timeout=60)
    test.assertIn(tool.returncode, (0, 3), err)  # 0: it ended before the signal came
    test.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])
    stale = os.path.join(folder, prefix + "999999999-abc")
    os.mkdir(stale)
    run = subprocess.run([sys.executable] + command, capture_output=True, text=True, timeout=240)
    test.assertEqual(run.returncode, 0, run.stderr)
    test.assertFalse(os.path.exists(stale))
