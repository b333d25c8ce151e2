// The setup portal of the virtual unit in a real browser: Debian's Chromium,
// headless, driven through the DevTools protocol. The page is filled in and
// sent as a person would; the unit stores the settings, restarts and pairs.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';

import { screenshotDir, startSimulator, startUnit } from './harness.mjs';

const chromium = process.env.TALLYBOX_CHROMIUM || '/usr/bin/chromium';
let browser;

before(async () => {
  browser = await puppeteer.launch({
    executablePath: chromium,
    // Root has no sandbox for Chromium; the page is our own, on loopback.
    args: ['--no-sandbox', '--headless=new', '--disable-gpu'],
  });
});

after(async () => {
  await browser?.close();
});

// The page has no field for the main unit's address, so a save stores the
// default (http://10.0.0.1:8080), which on a PC is somebody else's machine.
// The save also reads a "server" field when one is sent: the tests add it,
// hidden, so that the restarted unit goes on to the simulator.
async function addServerField(page, url) {
  await page.$eval('form', (form, value) => {
    const input = document.createElement('input');
    input.type = 'hidden';
    input.name = 'server';
    input.value = value;
    form.appendChild(input);
  }, url);
}

test('a blank unit is set up from its portal page and then pairs', async () => {
  const sim = await startSimulator();
  const unit = await startUnit(['--board', 'esp32', '--ssid', 'Vendo-Main:-48', '--ssid', 'Cafe "Q" & <5G>:-71']);
  const page = await browser.newPage();
  try {
    await unit.waitLine('Setup portal started.');
    await page.setViewport({ width: 480, height: 600 });
    const response = await page.goto(unit.url + '/', { waitUntil: 'load' });
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), 'Korva Tally Box Setup');
    assert.equal(await page.$eval('.warn', (p) => p.textContent), 'No main vendo WiFi selected yet.');
    const options = await page.$$eval('#ssid option', (os) => os.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [
      ['', 'Select WiFi SSID'],
      ['Vendo-Main', 'Vendo-Main (-48 dBm)'],
      ['Cafe "Q" & <5G>', 'Cafe "Q" & <5G> (-71 dBm)'],
    ]);
    fs.mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: path.join(screenshotDir, 'portal.png'), fullPage: true });

    await page.select('#ssid', 'Vendo-Main');
    await page.type('#pass', ' pass with spaces ');
    await addServerField(page, sim.url);
    const from = unit.lines.length;
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('button[type=submit]')]);
    assert.equal(await page.$eval('h1', (h) => h.textContent), 'Saved');
    assert.equal(await page.$eval('b', (b) => b.textContent), 'Vendo-Main');

    await unit.waitLine('[unit] the firmware restarts the unit', { from });
    await unit.waitLine('Connecting to main vendo WiFi: Vendo-Main', { from });
    await unit.waitLine('Detected/paired by Korva.', { from });
    const [paired] = await sim.units();
    assert.match(paired.device_key, /^tally-box-/);
    // What the form held is in the settings store now.
    const stateFile = fs.readFileSync(path.join(unit.stateDir, 'unit.json'), 'utf8');
    const flash = Buffer.from(JSON.parse(stateFile).flash, 'hex');
    const slot = (addr) => flash.subarray(addr + 1, addr + 1 + flash[addr]).toString();
    assert.equal(slot(200), 'Vendo-Main');
    assert.equal(slot(300), ' pass with spaces ');
    assert.equal(slot(420), sim.url);
  } finally {
    await page.close();
    assert.equal((await unit.quit()).code, 0, unit.transcript());
    await sim.stop();
  }
});

test('a unit the main unit refused gets its pairing key from the portal', async () => {
  const sim = await startSimulator(['--no-new-devices', '--pairing-key', 'admin-pairing-key']);
  const unit = await startUnit(['--wifi', 'Vendo-Main:vendo-pass', '--server', sim.url, '--ssid', 'Vendo-Main:-52']);
  const page = await browser.newPage();
  try {
    await unit.waitLine('Reason: Auto-detect failed or New Device Detection is disabled. Enter Admin Pairing Key here, then save setup.');
    await page.goto(unit.url + '/', { waitUntil: 'load' });
    assert.match(await page.$eval('.warn', (p) => p.textContent), /^Auto-detect failed/);
    // The saved network is chosen in the list and typed in the manual field.
    assert.equal(await page.$eval('#ssid', (s) => s.value), 'Vendo-Main');
    assert.equal(await page.$eval('#manual_ssid', (i) => i.value), 'Vendo-Main');
    assert.equal(await page.$eval('#pass', (i) => i.value), '', 'a stored password is never shown');

    await page.type('#pass', 'vendo-pass');
    await page.type('#pairing', '  admin-pairing-key ');
    await addServerField(page, sim.url);
    const from = unit.lines.length;
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('button[type=submit]')]);
    assert.equal(await page.$eval('h1', (h) => h.textContent), 'Saved');
    await unit.waitLine('Detected/paired by Korva.', { from });
    const registers = (await sim.log()).filter((e) => e.path === '/tally-box/api/register');
    assert.deepEqual(registers.map((e) => [e.status, e.fields.pairing_token]),
      [[403, undefined], [200, 'admin-pairing-key']]);
  } finally {
    await page.close();
    assert.equal((await unit.quit()).code, 0, unit.transcript());
    await sim.stop();
  }
});
