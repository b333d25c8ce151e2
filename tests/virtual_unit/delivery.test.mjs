// Coins on real sockets, against a main unit that misbehaves as real servers
// do: it answers after 6 s, answers 500 or resets the connection after
// counting, drips its status answers' head or body a byte every 0.5 s, is
// away for 20 s, or the unit loses its power while coins wait. On WiFi and
// over the W5500 (the PC's network stands for both), with a main unit that
// counts each batch once (the simulator) and one that ignores the field
// (--ignore-batch): the first counts every coin typed exactly once, the
// second counts a coin twice only after a 500. Meanwhile the unit's pin
// endpoint always answers within 6 s.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { LONG, eventually, request, startSimulator, startUnit } from './harness.mjs';

const links = [
  ['WiFi (ESP8266)', ['--wifi', 'Vendo-Main']],
  ['LAN (ESP32 with a W5500)', ['--board', 'esp32', '--lan']],
];

// [what, how the main unit misbehaves, a main unit that ignores batch counts twice]
const behaviours = [
  ['answers after 6 s', { pulse_answer: 'late' }, false],
  ['500 after counting', { pulse_answer: 'error' }, true],
  ['connection reset after counting', { pulse_answer: 'reset' }, false],
  ['dripping head', { status_answer: 'drip-head' }, false],
  ['dripping body', { status_answer: 'drip-body' }, false],
  ['away for 20 s, then back', 'away', false],
  ['power cut of the unit with coins waiting, then back', 'power cut', false],
];

const groups = [3, 2, 4];  // coins typed at once, a second or two apart
const typed = groups.reduce((a, b) => a + b, 0);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function typeCoins(unit) {
  for (const n of groups) {
    unit.type(`c ${n}`);
    await pause(1500);
  }
}

// Asks the pin endpoint (with keys it refuses) every 300 ms until stop() and
// gives the longest it took to answer.
function probeEndpoint(unit) {
  let running = true;
  let longest = 0;
  const done = (async () => {
    while (running) {
      const started = Date.now();
      const answer = await request(unit.url + '/api/gpio/apply', { method: 'POST', body: '{}', type: 'application/json' });
      assert.equal(answer.status, 403);
      longest = Math.max(longest, Date.now() - started);
      await pause(300);
    }
  })();
  return async () => {
    running = false;
    await done;
    return longest;
  };
}

async function quitCleanly(unit) {
  const { code } = await unit.quit();
  assert.equal(code, 0, unit.transcript());
  assert.doesNotMatch(unit.stderr, /Sanitizer|runtime error/, unit.stderr);
}

describe('coins against a misbehaving main unit', { concurrency: 14 }, () => {
  for (const [link, linkArgs] of links) {
    for (const [what, misbehaviour, twiceWithoutBatch] of behaviours) {
      for (const knowsBatch of [true, false]) {
        const kind = knowsBatch ? 'counting each batch once' : 'ignoring batch';
        test(`${link}, a main unit ${kind}: ${what}`, async () => {
          const simArgs = ['--active', '--allowed', ...(knowsBatch ? [] : ['--ignore-batch'])];
          let sim = await startSimulator(simArgs);
          const port = sim.port;
          let unit = await startUnit([...linkArgs, '--server', sim.url]);
          let longest = 0;
          try {
            await unit.waitLine('allowed=1 active=1 relay_on=1 relay_test=0');
            const stopProbe = probeEndpoint(unit);
            if (misbehaviour === 'away') {
              await sim.stop();
              await typeCoins(unit);
              await pause(20000 - 1500 * groups.length);
              sim = await startSimulator([...simArgs, '--port', String(port)]);
            } else if (misbehaviour === 'power cut') {
              await sim.stop();
              await typeCoins(unit);
              // The coins have waited more than 10 s: written down.
              await pause(12000);
              longest = await stopProbe();
              unit.child.kill('SIGKILL');
              await unit.exited;
              sim = await startSimulator([...simArgs, '--port', String(port)]);
              unit = await startUnit(unit.args);
              await unit.waitLine(`Pulses owed from before the restart: ${typed} (batch 1)`);
            } else {
              await sim.behave(misbehaviour);
              await typeCoins(unit);
              await pause(8000);
              await sim.behave({ pulse_answer: 'ok', status_answer: 'ok' });
            }
            if (misbehaviour !== 'power cut') longest = await stopProbe();
            await eventually(async () => (await sim.counted()) >= typed, `the ${typed} coins at the main unit`, 2 * LONG);
            await pause(3000);
            const counted = await sim.counted();
            if (twiceWithoutBatch && !knowsBatch) assert.ok(counted > typed, `${counted} counted: the resends count again`);
            else assert.equal(counted, typed, unit.transcript());
            assert.ok(longest < 6000, `the pin endpoint took ${longest} ms to answer`);
          } finally {
            await quitCleanly(unit);
            await sim.stop();
          }
        });
      }
    }
  }
});
