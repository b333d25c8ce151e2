#!/usr/bin/env python3
"""make unit-demo: a virtual Tally Box and the main-unit simulator on
loopback, side by side. The unit pairs, the main unit's flags switch its
relay on, a coin typed at the unit arrives at the main unit, and both stop.

    tools/unit_demo.py BIN_DIR     (the folder with tallybox-unit)

Every line either prints is shown with the name of its side. Exits 1 when a
step does not happen within a generous time.
"""

import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WAIT = 30  # seconds for any one step


class Side:
    """A process whose output lines are shown as they come and kept."""

    def __init__(self, name, argv, events, stdin=None):
        self.name = name
        self.lines = []
        self.proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)
        threading.Thread(target=self._read, args=(events,), daemon=True).start()

    def _read(self, events):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            self.lines.append(line)
            print("%-10s| %s" % (self.name, line), flush=True)
            events.put((self, line))
        events.put((self, None))


def wait_for(events, side, test, what):
    deadline = time.monotonic() + WAIT
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise SystemExit("unit-demo: %s did not happen within %d s" % (what, WAIT))
        try:
            who, line = events.get(timeout=left)
        except queue.Empty:
            continue
        if who is side and line is None:
            raise SystemExit("unit-demo: %s stopped before %s" % (side.name, what))
        if who is side and test(line):
            return line


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: unit_demo.py BIN_DIR")
    unit_exe = os.path.join(sys.argv[1], "tallybox-unit")
    events = queue.Queue()
    state = tempfile.mkdtemp(prefix="tallybox-unit-demo-")
    main_unit = Side("main unit", [sys.executable, os.path.join(HERE, "main_unit_sim.py"), "--port", "0",
                                   "--active", "--allowed"], events)
    unit = None
    try:
        line = wait_for(events, main_unit, lambda l: l.startswith("main unit simulator: "), "the main unit's start")
        url = line.split()[3].rstrip("/")
        unit = Side("tally box", [unit_exe, "--state", os.path.join(state, "unit.json"), "--port", "0",
                                  "--wifi", "Vendo-Main", "--server", url], events, stdin=subprocess.PIPE)
        wait_for(events, unit, lambda l: l == "Detected/paired by Korva.", "the pairing")
        wait_for(events, unit, lambda l: l.startswith("[unit] relay ON"), "the relay switching on")
        wait_for(events, unit, lambda l: l.startswith("allowed=1 active=1"), "the status poll")
        print("%-10s| %s" % ("(typed)", "c"), flush=True)
        unit.proc.stdin.write("c\n")
        unit.proc.stdin.flush()
        wait_for(events, main_unit, lambda l: l.startswith("pulse: ") and "+1 " in l, "the coin at the main unit")
        unit.proc.stdin.write("q\n")
        unit.proc.stdin.flush()
        unit.proc.wait(timeout=WAIT)
        print("unit-demo: the unit paired, its relay switched on, and a coin arrived at the main unit.")
        return 0
    finally:
        for side in (unit, main_unit):
            if side and side.proc.poll() is None:
                side.proc.terminate()
                side.proc.wait(timeout=WAIT)
        for name in os.listdir(state):
            os.remove(os.path.join(state, name))
        os.rmdir(state)


if __name__ == "__main__":
    sys.exit(main())
