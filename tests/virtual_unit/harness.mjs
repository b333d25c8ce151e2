// The virtual unit and the main-unit simulator as child processes, for the
// tests: start them on loopback, read their console lines, type keys, make
// requests. Every wait is a search of what has been printed, with a generous
// time limit: the tests check what happens and in which order, never how
// fast.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');

// The build with tallybox-unit in it (scripts/run-unit-tests.sh sets it).
export const unitBin = process.env.TALLYBOX_UNIT_BIN || path.join(repoRoot, 'build/native/bin');
export const screenshotDir = process.env.TALLYBOX_SCREENSHOT_DIR || path.join(repoRoot, 'build/native/screenshots');
export const simulatorScript = path.join(repoRoot, 'tools/main_unit_sim.py');

export const LONG = 30000;  // ms: more than enough for anything the tests wait for

export function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'tallybox-unit-test-'));
}

// A child process whose standard output is read line by line.
class Lines {
  constructor(child, name) {
    this.child = child;
    this.name = name;
    this.lines = [];
    this.stderr = '';
    this.waiters = [];
    this.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    let partial = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      partial += chunk;
      let lf;
      while ((lf = partial.indexOf('\n')) >= 0) {
        this.lines.push(partial.slice(0, lf));
        partial = partial.slice(lf + 1);
      }
      this.wake();
    });
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    child.on('exit', () => this.wake());
  }

  wake() {
    for (const w of [...this.waiters]) w();
  }

  // The first line at index `from` or later that matches, waiting for it.
  async waitLine(match, { from = 0, timeout = LONG } = {}) {
    const test = typeof match === 'string' ? (l) => l === match : (l) => match.test(l);
    const started = Date.now();
    for (;;) {
      for (let i = from; i < this.lines.length; i++) if (test(this.lines[i])) return { line: this.lines[i], index: i };
      if (this.child.exitCode !== null || this.child.signalCode !== null)
        throw new Error(`${this.name} ended (${this.child.exitCode ?? this.child.signalCode}) before printing ${match}\n` +
          this.transcript());
      if (Date.now() - started > timeout) throw new Error(`${this.name} did not print ${match}\n` + this.transcript());
      await new Promise((resolve) => {
        const done = () => {
          clearTimeout(timer);
          this.waiters = this.waiters.filter((w) => w !== done);
          resolve();
        };
        const timer = setTimeout(done, 200);
        this.waiters.push(done);
      });
    }
  }

  transcript() {
    return `--- ${this.name} printed:\n${this.lines.join('\n')}\n--- stderr:\n${this.stderr}`;
  }
}

// tallybox-unit with the given arguments; the web server's port is read
// from its start line.
export async function startUnit(args, { stateDir = tempDir() } = {}) {
  const hasState = args.includes('--state');
  const allArgs = [...(hasState ? [] : ['--state', path.join(stateDir, 'unit.json')]), '--port', '0', ...args];
  const child = spawn(path.join(unitBin, 'tallybox-unit'), allArgs, { stdio: ['pipe', 'pipe', 'pipe'] });
  const unit = new Lines(child, 'tallybox-unit');
  unit.args = allArgs;
  unit.stateDir = stateDir;
  const { line } = await unit.waitLine(/^\[unit\] web server \(the unit's port 80\): http:\/\/127\.0\.0\.1:\d+\/$/);
  unit.port = Number(line.match(/:(\d+)\/$/)[1]);
  unit.url = `http://127.0.0.1:${unit.port}`;
  unit.type = (text) => child.stdin.write(text + '\n');
  // q, then the exit code (killed after a while: a unit that does not quit
  // fails the test that asked it to).
  unit.quit = async () => {
    if (child.exitCode === null && child.signalCode === null) child.stdin.write('q\n');
    const timer = setTimeout(() => child.kill('SIGKILL'), LONG);
    const result = await unit.exited;
    clearTimeout(timer);
    return result;
  };
  return unit;
}

// The main-unit simulator on a free loopback port.
export async function startSimulator(args = []) {
  const child = spawn('python3', [simulatorScript, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const sim = new Lines(child, 'main unit simulator');
  const { line } = await sim.waitLine(/^main unit simulator: http:\/\/127\.0\.0\.1:\d+\//);
  sim.port = Number(line.match(/:(\d+)\//)[1]);
  sim.url = `http://127.0.0.1:${sim.port}`;
  sim.log = async () => (await request(sim.url + '/sim/log')).json;
  sim.units = async () => (await request(sim.url + '/sim/units')).json;
  sim.setFlags = async (flags) => {
    const body = new URLSearchParams(Object.entries(flags).map(([k, v]) => [k, v ? '1' : '0'])).toString();
    await request(sim.url + '/sim/flags', { method: 'POST', body, type: 'application/x-www-form-urlencoded' });
  };
  sim.behave = async (answers) => {
    const body = new URLSearchParams(answers).toString();
    await request(sim.url + '/sim/behave', { method: 'POST', body, type: 'application/x-www-form-urlencoded' });
  };
  // The pulses of each request the main unit counted (a resend of the
  // batch it counted last is not).
  sim.pulses = async () => (await sim.log())
    .filter((e) => e.path === '/tally-box/api/pulse' && e.counted > 0)
    .map((e) => e.counted);
  sim.counted = async () => (await sim.pulses()).reduce((a, b) => a + b, 0);
  sim.stop = async () => {
    child.kill('SIGTERM');
    await sim.exited;
  };
  return sim;
}

// An HTTP request; the answer's status, headers, body and, when it parses,
// JSON.
export function request(url, { method = 'GET', body, type } = {}) {
  return new Promise((resolve, reject) => {
    // With its length given, as the main unit's code and curl send a body
    // (the boards' web servers read no chunked request).
    const headers = {};
    if (type) headers['Content-Type'] = type;
    if (body !== undefined) headers['Content-Length'] = Buffer.byteLength(body);
    const req = http.request(url, { method, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => {
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, headers: res.headers, body: text, json });
      });
    });
    req.on('error', reject);
    req.setTimeout(LONG, () => req.destroy(new Error(`no answer from ${url}`)));
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// Raw bytes to host:port; everything that comes back until the peer closes
// (or the time runs out), as a Buffer.
export function rawExchange(port, bytes, { closeAfterSend = false, timeout = LONG } = {}) {
  return new Promise((resolve) => {
    const chunks = [];
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(bytes, () => { if (closeAfterSend) socket.end(); });
    });
    const finish = () => { clearTimeout(timer); resolve(Buffer.concat(chunks)); };
    const timer = setTimeout(() => { socket.destroy(); finish(); }, timeout);
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', () => {});
    socket.on('close', finish);
  });
}

// Waits until check() gives something truthy, asking again every 200 ms.
export async function eventually(check, what, timeout = LONG) {
  const started = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - started > timeout) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
