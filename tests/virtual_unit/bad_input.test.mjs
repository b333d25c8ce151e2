// Bad input from the network never brings the virtual unit down: requests to
// its web server that are oversized, cut short, malformed or never finished,
// and answers from a main unit that are all of those. The unit under test is
// the native build, with AddressSanitizer and UndefinedBehaviorSanitizer: any
// bad read or write ends the process with a report, and the test with it.
import assert from 'node:assert/strict';
import net from 'node:net';
import { describe, test } from 'node:test';

import { LONG, eventually, rawExchange, request, startSimulator, startUnit } from './harness.mjs';

// Bytes that look like nothing, the same on every run.
function junk(length, seed) {
  const out = Buffer.alloc(length);
  let x = seed;
  for (let i = 0; i < length; i++) {
    x = (x * 1103515245 + 12345) & 0x7fffffff;
    out[i] = x >> 16;
  }
  return out;
}

async function quitCleanly(unit) {
  const { code } = await unit.quit();
  assert.equal(code, 0, unit.transcript());
  assert.doesNotMatch(unit.stderr, /Sanitizer|runtime error/, unit.stderr);
}

const statusLine = (bytes) => bytes.toString('latin1').split('\r\n')[0];

describe('requests to the unit', () => {
  test('oversized, truncated and malformed requests get an error or nothing, and the unit serves on', async () => {
    const sim = await startSimulator();
    const unit = await startUnit(['--wifi', 'Vendo-Main', '--server', sim.url]);
    try {
      await unit.waitLine('Detected/paired by Korva.');
      const [keys] = await sim.units();
      const keyed = (rest) => `{"device_key":"${keys.device_key}","api_key":"${keys.api_key}",${rest}`;
      const post = (body) => `POST /api/gpio/apply HTTP/1.1\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
      const cases = [
        ['a head too large', 'GET / HTTP/1.1\r\nX: ' + 'a'.repeat(20000) + '\r\n\r\n', /^HTTP\/1\.1 431 /],
        ['a head that never ends', 'GET / HTTP/1.1\r\n' + 'b'.repeat(9000), /^HTTP\/1\.1 431 /],
        ['a body too large', 'POST /api/gpio/apply HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n' + 'x'.repeat(100000),
          /^HTTP\/1\.1 413 /],
        ['junk', junk(5000, 7), /^HTTP\/1\.1 4\d\d /],
        ['junk without a line break', junk(300, 11).map((b) => (b === 10 ? 32 : b)), null, { closeAfterSend: true }],
        ['HTTP/2', 'PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n', /^HTTP\/1\.1 (400|505) /],
        ['a chunked body', 'POST /api/gpio/apply HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n',
          /^HTTP\/1\.1 501 /],
        ['a request line cut short', 'GET /api/gp', null, { closeAfterSend: true }],
        ['a body cut short', 'POST /api/gpio/apply HTTP/1.1\r\nContent-Length: 100\r\n\r\n{"device', null,
          { closeAfterSend: true }],
        ['an unknown method', 'BREW / HTTP/1.1\r\n\r\n', /^HTTP\/1\.1 501 /],
        ['an unterminated JSON text', post(keyed('"relay":"' + '\\'.repeat(5000))), /^HTTP\/1\.1 (200|400) /],
        ['a number with 10000 digits', post(keyed('"relay":' + '9'.repeat(10000) + '}')), /^HTTP\/1\.1 (200|400) /],
        ['NUL bytes in a label', post(keyed('"coin":"GPIO\u0000\u0000"}')), /^HTTP\/1\.1 (200|400) /],
        ['the keys a thousand times', post('"device_key":"x",'.repeat(900)), /^HTTP\/1\.1 403 /],
      ];
      for (const [what, bytes, expected, options] of cases) {
        const answer = await rawExchange(unit.port, bytes, options);
        if (expected) assert.match(statusLine(answer), expected, what);
        else assert.equal(answer.length, 0, `${what}: closed without an answer`);
      }

      // Connections that never send a byte hold the unit's few connection
      // slots only for a while: a proper request behind them is answered.
      const idle = [];
      for (let i = 0; i < 6; i++) idle.push(net.connect(unit.port, '127.0.0.1').on('error', () => {}));
      const many = await Promise.all(Array.from({ length: 10 }, () => request(unit.url + '/nothing-here')));
      for (const answer of many) assert.equal(answer.status, 404);
      for (const s of idle) s.destroy();

      // Still the same unit, in service.
      const from = unit.lines.length;
      await sim.setFlags({ active: true, allowed: true });
      await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0', { from });
    } finally {
      await quitCleanly(unit);
      await sim.stop();
    }
  });
});

// A main unit that pairs the unit properly, then answers each of its status
// polls with the next bad answer, and properly once they have all been sent.
function hostileMainUnit(badAnswers) {
  const proper = (body) => `HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n` +
    `Connection: close\r\n\r\n${body}`;
  let next = 0;
  const server = net.createServer((socket) => {
    socket.on('error', () => {});
    let received = '';
    socket.on('data', (chunk) => {
      received += chunk.toString('latin1');
      const headEnd = received.indexOf('\r\n\r\n');
      if (headEnd < 0) return;
      const length = Number((received.match(/Content-Length: (\d+)/i) || [0, 0])[1]);
      if (received.length < headEnd + 4 + length) return;
      const path = received.split(' ')[1];
      let answer;
      if (path === '/tally-box/api/register') {
        answer = proper('{"ok":true,"device_key":"dk-hostile","api_key":"hostile-api-key-0001"}');
      } else if (path === '/tally-box/api/status' && next < badAnswers.length) {
        answer = badAnswers[next++];
      } else {
        answer = proper('{"ok":true,"active":true,"allowed":true,"relay_on":false,"relay_test":false}');
      }
      socket.end(answer);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    server, url: `http://127.0.0.1:${server.address().port}`, sent: () => next,
  })));
}

const badAnswers = [
  '',
  'HTTP/1.1 200 OK\r\nContent-',
  'not HTTP at all\r\n\r\n',
  'HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{"act',
  'HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n' + '{"active":true,'.repeat(133334),
  'HTTP/1.1 200 OK\r\n\r\n' + 'y'.repeat(2000000),
  'HTTP/1.1 200 OK\r\nX: ' + 'h'.repeat(100000) + '\r\n\r\n{}',
  'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nabc',
  'HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n{"active":true}',
  'HTTP/1.1 99999999999 OK\r\n\r\n',
  junk(3000, 3),
  'HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n{"active":\u0000true}',
  'HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n',
];

// Each build meets its own hostile main unit: the two run side by side.
describe('answers from the main unit', { concurrency: true }, () => {
  for (const [build, args] of [['ESP8266, WiFi', []], ['ESP32, LAN', ['--board', 'esp32', '--lan']]]) {
    test(`${build}: oversized, truncated and malformed answers`, async () => {
      const hostile = await hostileMainUnit(badAnswers);
      const unit = await startUnit([...args, '--wifi', 'Vendo-Main', '--server', hostile.url]);
      try {
        await unit.waitLine('Detected/paired by Korva.');
        await eventually(() => hostile.sent() === badAnswers.length, 'every bad answer sent', 4 * LONG);
        // The 403 among them made the unit pair again; then proper answers.
        const from = unit.lines.length;
        await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0', { from, timeout: LONG });
        assert.ok(unit.lines.includes('Saved API key rejected. Re-registering board.'));
      } finally {
        await quitCleanly(unit);
        hostile.server.close();
      }
    });
  }
});
