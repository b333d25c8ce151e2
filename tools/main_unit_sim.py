#!/usr/bin/env python3
"""A main unit to try a Tally Box against, virtual or real: the three calls
the firmware makes, answered as a main vending unit answers them, and a few
calls of its own for tests and demos. Python's standard library only.

    tools/main_unit_sim.py [--host 127.0.0.1] [--port 8080]
                           [--active] [--allowed] [--relay-on] [--relay-test]
                           [--pairing-key KEY] [--no-new-devices]
                           [--issue-device-keys] [--ignore-batch]
                           [--pulse-answer ok|late|error|reset]
                           [--status-answer ok|late|drip-head|drip-body]

The firmware's calls (form POSTs; JSON answers):
  /tally-box/api/register  pairs the unit and issues it an API key (and, with
                           --issue-device-keys, a device key of its own). A
                           unit that brings no pairing token is refused (403)
                           with --no-new-devices; a wrong token is refused.
  /tally-box/api/status    the four flags, for the keys of a paired unit; 403
                           for keys it does not know.
  /tally-box/api/pulse     counts the pulses of a paired unit (1 to 100 a
                           call); 403 for keys it does not know. A request
                           whose `batch` is the one it counted last from that
                           unit is a resend: answered 200 with "duplicate":
                           true, not counted again. --ignore-batch counts
                           every request, as a main unit that does not know
                           the field does.
How it misbehaves, as busy or broken servers do (also set at run time):
  --pulse-answer   late: counts, answers after --late-ms (6000); error:
                   counts, then answers 500; reset: counts, then resets the
                   connection without an answer
  --status-answer  late: answers after --late-ms; drip-head, drip-body: the
                   whole answer, or its body after the head, a byte every
                   --drip-ms (500)
Its own:
  GET  /sim/log     every request received, oldest first (JSON), with
                    "counted" for the pulses it counted
  GET  /sim/units   the paired units: keys, model, MAC, pulses (JSON)
  POST /sim/flags   form fields active, allowed, relay_on, relay_test (1 or
                    0) change the flags answered from now on
  POST /sim/behave  form fields pulse_answer and status_answer change how it
                    answers from now on
  POST /sim/forget  forgets every pairing: status calls are then refused

It prints one line per pairing, refusal, pulse report and change of the
flags a unit is told (never a key), and at start the line
"main unit simulator: http://HOST:PORT/" with the port in use (--port 0
takes a free one).
"""

import argparse
import json
import secrets
import socket
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_BODY = 65536
FLAGS = ("active", "allowed", "relay_on", "relay_test")
PULSE_ANSWERS = ("ok", "late", "error", "reset")
STATUS_ANSWERS = ("ok", "late", "drip-head", "drip-body")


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
        self.ignore_batch = options.ignore_batch
        self.pulse_answer = options.pulse_answer
        self.status_answer = options.status_answer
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
            "last_batch": old["last_batch"] if old else None,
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
        """The answer, and how many pulses it counted."""
        unit = self.known(fields)
        if unit is None:
            return 403, {"ok": False, "error": "unknown device_key or api_key"}, 0
        text = fields.get("pulses", "")
        if not text.isdigit() or not 1 <= int(text) <= 100:
            return 400, {"ok": False, "error": "pulses must be a whole number from 1 to 100"}, 0
        batch = fields.get("batch")
        if batch is not None and not self.ignore_batch:
            if not batch.isdigit() or len(batch) > 10:
                return 400, {"ok": False, "error": "batch must be a whole number"}, 0
            # A unit numbers its batches and resends only the one in flight:
            # the number counted last is the only one that can come again.
            if int(batch) == unit["last_batch"]:
                say("pulse: %s batch %s again, not counted (total %d)" % (unit["device_key"], batch, unit["pulses"]))
                return 200, {"ok": True, "pulses": int(text), "total": unit["pulses"], "duplicate": True}, 0
            unit["last_batch"] = int(batch)
        unit["pulses"] += int(text)
        say("pulse: %s +%s (total %d)" % (unit["device_key"], text, unit["pulses"]))
        return 200, {"ok": True, "pulses": int(text), "total": unit["pulses"]}, int(text)

    def behave(self, fields):
        pulse = fields.get("pulse_answer", self.pulse_answer)
        status = fields.get("status_answer", self.status_answer)
        if pulse not in PULSE_ANSWERS or status not in STATUS_ANSWERS:
            return 400, {"ok": False, "error": "pulse_answer: %s; status_answer: %s" %
                         ("|".join(PULSE_ANSWERS), "|".join(STATUS_ANSWERS))}
        self.pulse_answer, self.status_answer = pulse, status
        say("answers: pulse %s, status %s" % (pulse, status))
        return 200, {"ok": True, "pulse_answer": pulse, "status_answer": status}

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

    def response(self, status, payload):
        body = json.dumps(payload, separators=(",", ":")).encode()
        head = ("HTTP/1.1 %d %s\r\nServer: %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                "Connection: close\r\n\r\n" % (status, self.responses.get(status, ("",))[0], self.server_version,
                                                  len(body))).encode()
        return head, body

    def answer(self, status, payload, how="ok"):
        """Sends the answer as `how` says; a unit that has gone meanwhile is no error."""
        head, body = self.response(status, payload)
        self.close_connection = True
        options = self.server.options
        try:
            if how == "reset":
                # SO_LINGER with a zero time: close sends RST, not FIN.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
                return
            if how == "late":
                time.sleep(options.late_ms / 1000)
            if how in ("drip-head", "drip-body"):
                dripped = head + body if how == "drip-head" else body
                if how == "drip-body":
                    self.wfile.write(head)
                    self.wfile.flush()
                for i in range(len(dripped)):
                    self.wfile.write(dripped[i:i + 1])
                    self.wfile.flush()
                    time.sleep(options.drip_ms / 1000)
                return
            self.wfile.write(head + body)
        except OSError:
            pass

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
            "/sim/flags": main.set_flags,
            "/sim/behave": main.behave,
            "/sim/forget": lambda fields: main.forget(),
        }
        how = "ok"
        with main.lock:
            counted = 0
            if self.path == "/tally-box/api/pulse":
                status, payload, counted = main.pulse(fields)
                how = main.pulse_answer
                if how == "error" and status == 200:
                    # Counted, then the reply's own database write failed.
                    status, payload = 500, {"ok": False, "error": "internal error"}
            else:
                route = routes.get(self.path)
                status, payload = route(fields) if route else (404, {"ok": False, "error": "not found"})
                if self.path == "/tally-box/api/status":
                    how = main.status_answer
            if self.path.startswith("/tally-box/"):
                main.log.append({"t": time.monotonic(), "path": self.path, "fields": fields, "status": status,
                                 "counted": counted})
        # Answered outside the lock: a slow answer holds no other request.
        self.answer(status, payload, how)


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
    parser.add_argument("--ignore-batch", action="store_true",
                        help="count every pulse request, as a main unit that does not know the batch field")
    parser.add_argument("--pulse-answer", choices=PULSE_ANSWERS, default="ok",
                        help="late: count, answer after --late-ms; error: count, answer 500; reset: count, "
                             "reset the connection")
    parser.add_argument("--status-answer", choices=STATUS_ANSWERS, default="ok",
                        help="late: answer after --late-ms; drip-head, drip-body: a byte every --drip-ms")
    parser.add_argument("--late-ms", type=int, default=6000)
    parser.add_argument("--drip-ms", type=int, default=500)
    options = parser.parse_args()

    server = ThreadingHTTPServer((options.host, options.port), Handler)
    server.daemon_threads = True
    server.options = options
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
