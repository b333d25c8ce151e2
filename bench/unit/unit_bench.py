#!/usr/bin/env python3
"""The virtual unit's benchmark (make bench):

1. start-up to a listening port: tallybox-unit (a new unit, WiFi-only, so it
   opens its setup portal) against listen_once, a program that only opens a
   listening socket; ten starts of each, in turns; the time from starting the
   process to a connection to its port being accepted.
2. idle CPU use over 10 s of the PC's clock, from the kernel's account of
   the process (user and system time): a unit in service, paired with the
   main-unit simulator and polling it every 1.5 s, and a unit in its setup
   portal, three runs each, against the budget of 2 % of one core.

Prints its figures in the form of make bench's report (scripts/bench-report.sh):
a name, unit and limit line per figure, then one "run SUBJECT REFERENCE" line
per run.

    unit_bench.py BENCH_BUILD_DIR
"""

import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIMULATOR = os.path.join(HERE, "..", "..", "tools", "main_unit_sim.py")
RUNS = 10
IDLE_SECONDS = 10
IDLE_RUNS = 3
CPU_TARGET = 2.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def time_to_listen(argv, port):
    """Seconds from starting argv to a connection on port being accepted."""
    started = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return time.perf_counter() - started
            except OSError:
                if proc.poll() is not None:
                    raise SystemExit("bench: %s ended before it listened" % argv[0])
                time.sleep(0.0002)
    finally:
        proc.stdin.close()  # listen_once ends with its input
        proc.terminate()    # the unit runs on without keys: stop it
        proc.wait()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def wait_line(proc, start):
    deadline = time.monotonic() + 30
    for line in proc.stdout:
        if line.startswith(start):
            return line
        if time.monotonic() > deadline:
            break
    raise SystemExit("bench: no line starting %r" % start)


def idle_cpu(unit_exe, state_dir, args, ready):
    """Per cent of one core the unit uses over IDLE_SECONDS once it is ready."""
    proc = subprocess.Popen([unit_exe, "--state", os.path.join(state_dir, ready[0] + ".json"), "--port", "0"] + args,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        wait_line(proc, ready[1])
        before, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(IDLE_SECONDS)
        after, t1 = cpu_seconds(proc.pid), time.monotonic()
        return 100.0 * (after - before) / (t1 - t0)
    finally:
        proc.terminate()
        proc.wait()


def main():
    tree = os.path.abspath(sys.argv[1])
    unit_exe = os.path.join(tree, "bin", "tallybox-unit")
    listen_exe = os.path.join(tree, "bench", "unit", "listen_once")
    with tempfile.TemporaryDirectory(prefix="tallybox-unit-bench-") as work:
        unit_times, plain_times = [], []
        for i in range(RUNS):
            port = free_port()
            state = os.path.join(work, "start-%d.json" % i)
            unit_times.append(time_to_listen([unit_exe, "--state", state, "--port", str(port)], port))
            port = free_port()
            plain_times.append(time_to_listen([listen_exe, str(port)], port))
        print("name virtual unit start to a listening port / a program that only listens")
        print("unit ms")
        for unit_s, plain_s in zip(unit_times, plain_times):
            print("run %.2f %.2f" % (1000 * unit_s, 1000 * plain_s))

        sim = subprocess.Popen([sys.executable, SIMULATOR, "--port", "0", "--active", "--allowed"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            url = wait_line(sim, "main unit simulator: ").split()[3].rstrip("/")
            figures = [
                ("in service, polling every 1.5 s",
                 [idle_cpu(unit_exe, work, ["--wifi", "Vendo-Main", "--server", url], ("service", "allowed=1 active=1"))
                  for _ in range(IDLE_RUNS)]),
                ("in its setup portal",
                 [idle_cpu(unit_exe, work, [], ("portal", "Setup portal started.")) for _ in range(IDLE_RUNS)]),
            ]
        finally:
            sim.terminate()
            sim.wait()
        for what, percents in figures:
            print("name idle virtual unit %s: CPU over %d s / %.0f %% of one core" % (what, IDLE_SECONDS, CPU_TARGET))
            print("unit %")
            print("limit 1")
            for percent in percents:
                print("run %.3f %.1f" % (percent, CPU_TARGET))
    return 0


if __name__ == "__main__":
    sys.exit(main())
