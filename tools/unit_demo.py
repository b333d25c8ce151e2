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
            print("%-10s| %s" % (self.name, line), flush=True)
            self.lines.append(line)
            events.put(self)  # wakes whoever waits
        events.put(self)


def wait_for(events, side, test, what, after=-1):
    """The index of the first line of side after index `after` that passes test."""
    deadline = time.monotonic() + WAIT
    while True:
        for i in range(after + 1, len(side.lines)):
            if test(side.lines[i]):
                return i
        if side.proc.poll() is not None and events.empty():
            raise SystemExit("unit-demo: %s stopped before %s" % (side.name, what))
        if time.monotonic() > deadline:
            raise SystemExit("unit-demo: %s did not happen within %d s" % (what, WAIT))
        try:
            events.get(timeout=0.2)
        except queue.Empty:
            pass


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
        line = main_unit.lines[wait_for(events, main_unit, lambda l: l.startswith("main unit simulator: "),
                                        "the main unit's start")]
        url = line.split()[3].rstrip("/")
        unit = Side("tally box", [unit_exe, "--state", os.path.join(state, "unit.json"), "--port", "0",
                                  "--wifi", "Vendo-Main", "--server", url], events, stdin=subprocess.PIPE)
        at = wait_for(events, unit, lambda l: l == "Detected/paired by Korva.", "the pairing")
        at = wait_for(events, unit, lambda l: l.startswith("[unit] relay ON"), "the relay switching on", at)
        at = wait_for(events, unit, lambda l: l.startswith("allowed=1 active=1"), "the status poll", at)
        print("%-10s| %s" % ("(typed)", "c"), flush=True)
        unit.proc.stdin.write("c\n")
        unit.proc.stdin.flush()
        wait_for(events, main_unit, lambda l: l.startswith("pulse: ") and "+1 " in l, "the coin at the main unit")
        wait_for(events, unit, lambda l: l == "POST /tally-box/api/pulse code=200", "the main unit's answer", at)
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
