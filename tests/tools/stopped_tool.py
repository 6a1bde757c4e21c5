"""What the report tools' tests share: a tool stopped by SIGTERM while its
temporary folder exists, one stopped at the instant a folder appears or a
report moves, and one whose killed predecessor left a folder."""

import contextlib
import importlib.util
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


def load_tool(path):
    """A report tool as a module of this process, its neighbours importable."""
    sys.path.insert(0, os.path.dirname(path))
    spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@contextlib.contextmanager
def stopped_just_after(name, prefix):
    """os.NAME acts, then the tool stops as its SIGTERM handler stops it, the
    first time the path it acts on has a base name starting with PREFIX: the
    instant a signal from outside can only hit by luck."""
    real = getattr(os, name)

    def act_then_stop(path, *args, **kwargs):
        result = real(path, *args, **kwargs)
        if os.path.basename(os.fspath(path)).startswith(prefix):
            setattr(os, name, real)
            raise KeyboardInterrupt
        return result

    handlers = {s: signal.getsignal(s) for s in (signal.SIGTERM, signal.SIGHUP)}
    setattr(os, name, act_then_stop)
    try:
        yield
    finally:
        setattr(os, name, real)
        for s, handler in handlers.items():
            signal.signal(s, handler)
