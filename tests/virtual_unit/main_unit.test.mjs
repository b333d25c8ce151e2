// The real tallybox-unit process against the main-unit simulator, both on
// loopback: boot without settings, pairing, the status poll and the relay,
// coins typed at the keyboard, restarts, and the pin-assignment endpoint.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { eventually, request, startSimulator, startUnit } from './harness.mjs';

// The builds' default pins, as the flasher's form offers them: ESP8266 relay
// D5 (GPIO14), coin D6 (GPIO12), no bill input; ESP32 relay GPIO12, coin
// GPIO13, setup GPIO4, bill GPIO16.
const relayPin = { esp8266: 14, esp32: 12 };

async function quitCleanly(unit) {
  const { code } = await unit.quit();
  assert.equal(code, 0, unit.transcript());
  assert.doesNotMatch(unit.stderr, /Sanitizer|runtime error/, unit.stderr);
}

describe('a unit without settings', () => {
  for (const board of ['esp8266', 'esp32']) {
    test(`${board}, WiFi only: opens its setup portal`, async () => {
      const unit = await startUnit(['--board', board]);
      try {
        await unit.waitLine('Setup portal started.');
        await unit.waitLine('Reason: No main vendo WiFi selected yet.');
        const ap = await unit.waitLine(/^\[unit\] access point "Korva-Tallybox-[0-9A-F]+" up: open, channel 6/);
        // The chip id in the name is the one in the device key.
        const key = (await unit.waitLine(/^Device Key: tally-box-/)).line.slice('Device Key: tally-box-'.length);
        assert.match(ap.line, new RegExp(`"Korva-Tallybox-${key.toUpperCase()}"`));
        const page = await request(unit.url + '/');
        assert.equal(page.status, 200);
        assert.match(page.body, /<title>Korva Tally Box Setup<\/title>/);
        // A phone's captive-portal check is sent to the page; any other path
        // is the page itself.
        const check = await request(unit.url + '/generate_204');
        assert.equal(check.status, 302);
        assert.equal(check.headers.location, 'http://10.0.0.1/');
        assert.match((await request(unit.url + '/index.html')).body, /Save Setup &amp; Restart/);
        assert.ok(!unit.lines.some((l) => l.startsWith('[unit] WiFi: joined')), 'a unit in its portal joins nothing');
      } finally {
        await quitCleanly(unit);
      }
    });
  }

  test('stays on this PC: the default main unit (a private address) is not reached', async () => {
    const unit = await startUnit(['--wifi', 'Vendo-Main']);
    try {
      await unit.waitLine('[unit] connection to 10.0.0.1:8080 refused: the virtual unit reaches only this PC ' +
        '(loopback); start it with --network to let it go further');
      await unit.waitLine('HTTP raw connect failed: 10.0.0.1:8080');
      await unit.waitLine('Register/detect failed. Check Admin > Tally Box and main WiFi.');
    } finally {
      await quitCleanly(unit);
    }
  });

  test('LAN build given a server: pairs at once over the "cable", takes new pins and counts a coin', async () => {
    const sim = await startSimulator();
    const unit = await startUnit(['--board', 'esp32', '--lan', '--server', sim.url]);
    try {
      await unit.waitLine('Detected/paired by Korva.');
      assert.ok(!unit.lines.includes('Setup portal started.'));
      // The server was stored on a unit that had booted this firmware: the
      // fresh-setup check keeps it.
      assert.ok(!unit.lines.some((l) => l.startsWith('New flash token detected')), unit.transcript());
      const [paired] = await sim.units();
      assert.equal(paired.model, 'ESP32 38-pin');
      assert.match(paired.mac, /^02:4B:4F:/, 'the Ethernet MAC of the link in use');
      // Boot lock first, ready idle once paired.
      const on = await unit.waitLine(`[unit] relay ON (GPIO${relayPin.esp32} high)`);
      await unit.waitLine(`[unit] relay OFF (GPIO${relayPin.esp32} low)`, { from: on.index });

      // The main unit's administration moves a pin over the W5500, where the
      // LEDs sit on their LAN defaults (GPIO25, GPIO26); a W5500 line is
      // refused.
      const apply = (pins) => request(unit.url + '/api/gpio/apply', { method: 'POST', type: 'application/json',
        body: JSON.stringify({ device_key: paired.device_key, api_key: paired.api_key, ...pins }) });
      const refused = await apply({ relay: 'GPIO18' });
      assert.equal(refused.status, 400);
      assert.deepEqual(refused.json, { ok: false, error: "relay pin cannot use GPIO18: the W5500 bus's SCK" });
      const from = unit.lines.length;
      const moved = await apply({ relay: 'GPIO14' });
      assert.equal(moved.status, 200, unit.transcript());
      assert.deepEqual(moved.json, { ok: true, applied: true, message: 'GPIO config applied' });
      await unit.waitLine('Remote GPIO applied: relay=14 coin=13 setup=4 insert=25 power=26 bill=16', { from });

      // Let in service, a coin counts and reaches the main unit over the W5500.
      await sim.setFlags({ active: true, allowed: true });
      await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0', { from });
      unit.type('c');
      await unit.waitLine('[unit] coin: 1 pulse on GPIO13', { from });
      await eventually(async () => (await sim.pulses()).length === 1, 'the coin at the main unit');
      assert.deepEqual(await sim.pulses(), [1]);
    } finally {
      await quitCleanly(unit);
      await sim.stop();
    }
  });
});

describe('a unit in service (ESP8266, WiFi)', () => {
  let sim;
  let unit;
  before(async () => {
    sim = await startSimulator();
    unit = await startUnit(['--wifi', 'Vendo-Main:vendo-pass', '--server', sim.url]);
    await unit.waitLine('Detected/paired by Korva.');
  });
  after(async () => {
    await quitCleanly(unit);
    await sim.stop();
  });

  test('registers once, then polls its status with the keys it was given', async () => {
    const log = await eventually(async () => {
      const l = await sim.log();
      return l.filter((e) => e.path === '/tally-box/api/status').length >= 4 && l;
    }, 'four status polls');
    const registers = log.filter((e) => e.path === '/tally-box/api/register');
    assert.equal(registers.length, 1);
    const reg = registers[0].fields;
    assert.deepEqual(Object.keys(reg), ['name', 'model', 'board_id', 'chip_id', 'mac', 'device_key']);
    assert.equal(reg.model, 'ESP8266 / WEMOS');
    assert.equal(reg.device_key, 'tally-box-' + reg.chip_id);
    const [paired] = await sim.units();
    const polls = log.filter((e) => e.path === '/tally-box/api/status');
    for (const p of polls) assert.deepEqual(p.fields, { device_key: paired.device_key, api_key: paired.api_key });
    // Polls come every 1500 ms of the unit's clock; a busy PC can only make
    // them later, never sooner.
    for (let i = 1; i < polls.length; i++) assert.ok(polls[i].t - polls[i - 1].t > 1.4, `polls ${i - 1} and ${i}`);
  });

  test('the relay follows the flags', async () => {
    const steps = [
      [{ active: true, allowed: true }, 'allowed=1 active=1 relay_on=1 relay_test=0', 'ON'],
      [{ active: false, allowed: true }, 'allowed=1 active=0 relay_on=0 relay_test=0', 'OFF'],
      [{ active: false, allowed: false, relay_on: true }, 'allowed=0 active=0 relay_on=1 relay_test=0', 'ON'],
      [{ relay_on: false, relay_test: true }, 'allowed=0 active=0 relay_on=0 relay_test=1', 'OFF'],
    ];
    for (const [flags, flagsLine, relay] of steps) {
      const from = unit.lines.length;
      await sim.setFlags(flags);
      const seen = await unit.waitLine(flagsLine, { from });
      const relayLine = `[unit] relay ${relay} (GPIO${relayPin.esp8266} ${relay === 'ON' ? 'high' : 'low'})`;
      // The relay (and the insert-coin LED with it) changes before the poll
      // prints its line, unless it already stood there.
      const last = unit.lines.slice(0, seen.index).filter((l) => l.startsWith('[unit] relay ')).pop();
      assert.equal(last, relayLine, unit.transcript());
    }
    await sim.setFlags({ relay_test: false });
  });

  test('coins are dropped while the unit is not active and allowed', async () => {
    const from = unit.lines.length;
    await sim.setFlags({ active: false, allowed: false });
    await unit.waitLine('allowed=0 active=0 relay_on=0 relay_test=0', { from });
    unit.type('c');
    await unit.waitLine('Dropped pulses (Tally Box not active/allowed): 1', { from });
    assert.deepEqual(await sim.pulses(), []);
  });

  test('the ESP8266 build has no bill input', async () => {
    const from = unit.lines.length;
    unit.type('b');
    await unit.waitLine('[unit] this unit has no bill input (its pin is Disabled)', { from });
  });
});

describe('coins and restarts (ESP32, WiFi)', () => {
  let sim;
  let unit;
  let keys;
  before(async () => {
    sim = await startSimulator(['--active', '--allowed']);
    unit = await startUnit(['--board', 'esp32', '--wifi', 'Vendo-Main', '--server', sim.url]);
    await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0');
    [keys] = await sim.units();
  });
  after(async () => {
    await quitCleanly(unit);
    await sim.stop();
  });

  test('typed coins arrive at the main unit; 250 in a burst as 100, 100 and 50', async () => {
    unit.type('c');
    await eventually(async () => (await sim.pulses()).length === 1, 'the first pulse report');
    unit.type('b');
    await eventually(async () => (await sim.pulses()).length === 2, 'the bill pulse report');
    unit.type('c 250');
    await eventually(async () => (await sim.pulses()).length === 5, 'the burst');
    assert.deepEqual(await sim.pulses(), [1, 1, 100, 100, 50]);
    const [paired] = await sim.units();
    assert.equal(paired.pulses, 252);
    const sent = unit.lines.filter((l) => l.startsWith('Sending pulses: '));
    assert.deepEqual(sent, ['Sending pulses: 1', 'Sending pulses: 1', 'Sending pulses: 100', 'Sending pulses: 100',
      'Sending pulses: 50']);
  });

  test('the pin-assignment endpoint answers real requests, good keys and bad', async () => {
    const apply = (body) => request(unit.url + '/api/gpio/apply', { method: 'POST', body, type: 'application/json' });
    const cases = [
      ['no body', '', 403, { ok: false, error: 'invalid device_key' }],
      ['wrong device key', JSON.stringify({ device_key: 'tally-box-0', api_key: keys.api_key }), 403,
        { ok: false, error: 'invalid device_key' }],
      ['wrong API key', JSON.stringify({ device_key: keys.device_key, api_key: keys.api_key + 'x' }), 403,
        { ok: false, error: 'invalid api_key' }],
      ['the relay disabled', JSON.stringify({ device_key: keys.device_key, api_key: keys.api_key, relay: 'Disabled' }),
        400, { ok: false, error: 'relay and coin pins cannot be Disabled' }],
      ['a flash pin', JSON.stringify({ device_key: keys.device_key, api_key: keys.api_key, coin: 'GPIO7' }), 400,
        { ok: false, error: 'coin pin cannot use GPIO7: wired to the flash chip' }],
    ];
    for (const [what, body, status, json] of cases) {
      const answer = await apply(body);
      assert.equal(answer.status, status, what);
      assert.deepEqual(answer.json, json, what);
      assert.equal(answer.headers['content-type'], 'application/json', what);
    }
    // POST only: another method finds no route.
    assert.equal((await request(unit.url + '/api/gpio/apply')).status, 404);

    const from = unit.lines.length;
    const good = await apply(JSON.stringify({ device_key: keys.device_key, api_key: keys.api_key, relay: 'GPIO14',
      coin: 'GPIO27' }));
    assert.equal(good.status, 200);
    assert.deepEqual(good.json, { ok: true, applied: true, message: 'GPIO config applied' });
    await unit.waitLine('Remote GPIO applied: relay=14 coin=27 setup=4 insert=5 power=18 bill=16', { from });
    // Coins now come in on the new pin.
    const before = (await sim.pulses()).length;
    unit.type('c');
    await unit.waitLine('[unit] coin: 1 pulse on GPIO27', { from });
    await eventually(async () => (await sim.pulses()).length === before + 1, 'a pulse from the new coin pin');
  });

  test('a restart keeps the device key and the pins', async () => {
    const key = unit.lines.filter((l) => l.startsWith('Device Key: ')).pop();
    let from = unit.lines.length;
    unit.type('r');
    await unit.waitLine('[unit] restart (key r)', { from });
    await unit.waitLine(key, { from });
    await unit.waitLine('[unit] relay ON (GPIO14 high)', { from });
    await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0', { from });

    // The process itself stopped and started again on the same state file.
    await quitCleanly(unit);
    unit = await startUnit(unit.args);
    await unit.waitLine(key);
    await unit.waitLine('[unit] relay ON (GPIO14 high)');
    await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0');
    // Every boot registers again, with the device key and the API key it kept.
    const registers = (await sim.log()).filter((e) => e.path === '/tally-box/api/register');
    assert.equal(registers.length, 3);
    for (const r of registers.slice(1)) assert.equal(r.fields.device_key, keys.device_key);
    assert.equal(registers[1].fields.api_key, keys.api_key);
    from = unit.lines.length;
    unit.type('c');
    await unit.waitLine('[unit] coin: 1 pulse on GPIO27', { from });
  });

  test('the setup button held at a restart opens the portal', async () => {
    const from = unit.lines.length;
    unit.type('s');
    await unit.waitLine('[unit] setup button (GPIO4) held for the next restart: r restarts', { from });
    unit.type('r');
    await unit.waitLine('Reason: SETUP pin is held. Reconfigure main vendo WiFi here.', { from });
    const page = await request(unit.url + '/');
    assert.match(page.body, /SETUP pin is held\. Reconfigure main vendo WiFi here\./);
    // Let go at the next restart: back in service.
    const again = unit.lines.length;
    unit.type('r');
    await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0', { from: again });
  });
});

describe('an outage of the main unit while coins come in', () => {
  test('every coin arrives once afterwards', async () => {
    let sim = await startSimulator(['--active', '--allowed']);
    const port = sim.port;
    const unit = await startUnit(['--wifi', 'Vendo-Main', '--server', sim.url]);
    const total = async () => (await sim.pulses()).reduce((a, b) => a + b, 0);
    try {
      await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0');
      await sim.stop();
      const from = unit.lines.length;
      unit.type('c 3');
      const sending = await unit.waitLine('Sending pulses: 3', { from });
      await unit.waitLine(`HTTP raw connect failed: 127.0.0.1:${port}`, { from: sending.index });
      unit.type('c 2');
      // The main unit comes back on its port, knowing nothing of the unit:
      // the unit pairs again and then delivers.
      sim = await startSimulator(['--active', '--allowed', '--port', String(port)]);
      await eventually(async () => (await total()) >= 5, 'the five coins at the main unit');
      await new Promise((resolve) => setTimeout(resolve, 3000));
      assert.equal(await total(), 5, unit.transcript());
    } finally {
      await quitCleanly(unit);
      await sim.stop();
    }
  });
});
