#!/usr/bin/env python3
"""A main unit to try a Tally Box against, virtual or real: the three calls
the firmware makes, answered as a main vending unit answers them, and a few
calls of its own for tests and demos. Python's standard library only.

    tools/main_unit_sim.py [--host 127.0.0.1] [--port 8080]
                           [--active] [--allowed] [--relay-on] [--relay-test]
                           [--pairing-key KEY] [--no-new-devices]
                           [--issue-device-keys]

The firmware's calls (form POSTs; JSON answers):
  /tally-box/api/register  pairs the unit and issues it an API key (and, with
                           --issue-device-keys, a device key of its own). A
                           unit that brings no pairing token is refused (403)
                           with --no-new-devices; a wrong token is refused.
  /tally-box/api/status    the four flags, for the keys of a paired unit; 403
                           for keys it does not know.
  /tally-box/api/pulse     counts the pulses of a paired unit (1 to 100 a
                           call); 403 for keys it does not know.
Its own:
  GET  /sim/log     every request received, oldest first (JSON)
  GET  /sim/units   the paired units: keys, model, MAC, pulses (JSON)
  POST /sim/flags   form fields active, allowed, relay_on, relay_test (1 or
                    0) change the flags answered from now on
  POST /sim/forget  forgets every pairing: status calls are then refused

It prints one line per pairing, refusal, pulse report and change of the
flags a unit is told (never a key), and at start the line
"main unit simulator: http://HOST:PORT/" with the port in use (--port 0
takes a free one).
"""

import argparse
import json
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_BODY = 65536
FLAGS = ("active", "allowed", "relay_on", "relay_test")


def say(line):
    print(line, flush=True)


class MainUnit:
    """The main unit's state; every method runs under the one lock."""

    def __init__(self, options):
        self.lock = threading.Lock()
        self.flags = {name: getattr(options, name) for name in FLAGS}
        self.pairing_key = options.pairing_key
        self.new_devices = not options.no_new_devices
        self.issue_device_keys = options.issue_device_keys
        self.units = {}  # device key -> unit record
        self.log = []
        self.issued = 0

    def flags_text(self, flags):
        return " ".join("%s=%d" % (name, flags[name]) for name in FLAGS)

    def register(self, fields):
        device_key = fields.get("device_key", "")
        if not device_key:
            return 400, {"ok": False, "error": "device_key required"}
        token = fields.get("pairing_token")
        if token is not None:
            if self.pairing_key is None or not secrets.compare_digest(token, self.pairing_key):
                say("register refused: %s (wrong pairing key)" % device_key)
                return 403, {"ok": False, "error": "wrong pairing key"}
        elif not self.new_devices:
            say("register refused: %s (no pairing key; new device detection is off)" % device_key)
            return 403, {"ok": False, "error": "new device detection is disabled"}
        if self.issue_device_keys:
            self.issued += 1
            new_key = "korva-tb-%04d" % self.issued
        else:
            new_key = device_key
        old = self.units.pop(device_key, None)
        unit = {
            "device_key": new_key,
            "api_key": "api-" + secrets.token_hex(12),
            "name": fields.get("name", ""),
            "model": fields.get("model", ""),
            "chip_id": fields.get("chip_id", ""),
            "mac": fields.get("mac", ""),
            "pulses": old["pulses"] if old else 0,
            "told": None,
        }
        self.units[new_key] = unit
        say("register: %s (%s, MAC %s) paired%s" % (new_key, unit["model"], unit["mac"],
                                                     "" if new_key == device_key else " (was %s)" % device_key))
        return 200, {"ok": True, "device_key": new_key, "api_key": unit["api_key"], "message": "paired"}

    def known(self, fields):
        unit = self.units.get(fields.get("device_key", ""))
        if unit is None or not secrets.compare_digest(fields.get("api_key", ""), unit["api_key"]):
            return None
        return unit

    def status(self, fields):
        unit = self.known(fields)
        if unit is None:
            return 403, {"ok": False, "error": "unknown device_key or api_key"}
        if unit["told"] != self.flags:
            unit["told"] = dict(self.flags)
            say("status: %s told %s" % (unit["device_key"], self.flags_text(self.flags)))
        answer = {"ok": True}
        answer.update(self.flags)
        return 200, answer

    def pulse(self, fields):
        unit = self.known(fields)
        if unit is None:
            return 403, {"ok": False, "error": "unknown device_key or api_key"}
        text = fields.get("pulses", "")
        if not text.isdigit() or not 1 <= int(text) <= 100:
            return 400, {"ok": False, "error": "pulses must be a whole number from 1 to 100"}
        unit["pulses"] += int(text)
        say("pulse: %s +%s (total %d)" % (unit["device_key"], text, unit["pulses"]))
        return 200, {"ok": True, "pulses": int(text), "total": unit["pulses"]}

    def set_flags(self, fields):
        for name in FLAGS:
            if name in fields:
                self.flags[name] = fields[name] in ("1", "true", "yes", "on")
        say("flags: " + self.flags_text(self.flags))
        return 200, {"ok": True, "flags": self.flags}

    def forget(self):
        self.units.clear()
        say("every pairing forgotten")
        return 200, {"ok": True}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KorvaMainUnitSim/1"

    def log_message(self, *args):  # one line per event of its own instead
        pass

    def answer(self, status, payload):
        body = json.dumps(payload, separators=(",", ":")).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        main = self.server.main_unit
        with main.lock:
            if self.path == "/sim/log":
                return self.answer(200, main.log)
            if self.path == "/sim/units":
                return self.answer(200, list(main.units.values()))
        self.answer(404, {"ok": False, "error": "not found"})

    def do_POST(self):
        main = self.server.main_unit
        length = self.headers.get("Content-Length", "0")
        if not length.isdigit() or int(length) > MAX_BODY:
            return self.answer(400, {"ok": False, "error": "bad Content-Length"})
        body = self.rfile.read(int(length)).decode("utf-8", "replace")
        fields = dict(urllib.parse.parse_qsl(body, keep_blank_values=True))
        routes = {
            "/tally-box/api/register": main.register,
            "/tally-box/api/status": main.status,
            "/tally-box/api/pulse": main.pulse,
            "/sim/flags": main.set_flags,
            "/sim/forget": lambda fields: main.forget(),
        }
        with main.lock:
            route = routes.get(self.path)
            status, payload = route(fields) if route else (404, {"ok": False, "error": "not found"})
            if self.path.startswith("/tally-box/"):
                main.log.append({"t": time.monotonic(), "path": self.path, "fields": fields, "status": status})
        self.answer(status, payload)


def main():
    parser = argparse.ArgumentParser(description="A main unit for trying a Tally Box against.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--active", action="store_true", help="answer active=true")
    parser.add_argument("--allowed", action="store_true", help="answer allowed=true")
    parser.add_argument("--relay-on", action="store_true", help="answer relay_on=true")
    parser.add_argument("--relay-test", action="store_true", help="answer relay_test=true")
    parser.add_argument("--pairing-key", default=None, help="the admin pairing key it accepts")
    parser.add_argument("--no-new-devices", action="store_true",
                        help="refuse units that bring no pairing key (new device detection off)")
    parser.add_argument("--issue-device-keys", action="store_true",
                        help="give each unit a device key of its own instead of keeping the unit's")
    options = parser.parse_args()

    server = ThreadingHTTPServer((options.host, options.port), Handler)
    server.daemon_threads = True
    server.main_unit = MainUnit(options)
    host, port = server.server_address[:2]
    say("main unit simulator: http://%s:%d/ (%s)" % (host, port, server.main_unit.flags_text(server.main_unit.flags)))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
