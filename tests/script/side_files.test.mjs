// The payload's console flasher, batch starter, read-me and default header
// as plain text: encoding, line ends and the texts operators see.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';

import { payloadDir, readText, scriptPath, version } from './powershell.mjs';

const files = {
  script: scriptPath,
  starter: path.join(payloadDir, `START_TALLYBOX_FLASHER_v${version}_LAN.bat`),
  readme: path.join(payloadDir, `README_TALLYBOX_FLASHER_v${version}_LAN.txt`),
  header: path.join(payloadDir, 'firmware/Korva_Tallybox_NodeMCU/config_generated.h'),
};

describe('all four files', () => {
  for (const [name, file] of Object.entries(files)) {
    test(`${name} is ASCII with LF line ends and ends with one`, () => {
      const text = readText(file);
      const bad = [...text].findIndex((ch) => ch.charCodeAt(0) > 0x7e || (ch.charCodeAt(0) < 0x20 && ch !== '\n' && ch !== '\t'));
      assert.equal(bad, -1, `unexpected byte 0x${text.charCodeAt(bad).toString(16)} at offset ${bad}`);
      assert.ok(!text.includes('\r'), 'carriage return');
      assert.ok(text.endsWith('\n') && !text.endsWith('\n\n'), 'single final line feed');
    });
  }
});

describe('console flasher texts', () => {
  const script = readText(files.script);
  // Everything the operator reads, as the script spells it.
  const texts = [
    '============================================',
    ` Korva Tally Box Flasher v${version} LAN`,
    ' ESP32/ESP8266 WiFi + optional W5500 LAN',
    'WiFi setup AP is preserved after reflash. If no saved WiFi/LAN works, KORVA-TALLYBOX setup WiFi will appear.',
    'Default is WiFi only. LAN is optional and disabled unless selected.',
    'Firmware folder missing: $FwDir',
    'Available COM ports:',
    'Enter ESP COM port, example COM5',
    'Missing COM port',
    'Port should look like COM3. Current value: $Port',
    'Board type: 1=ESP8266/WEMOS, 2=ESP32 38-pin [1]',
    'LAN support: 0=Disabled/WiFi only, 1=W5500 SPI LAN [0]',
    'Default official Tally Box pinout will be used unless custom pins are selected. Admin GPIO Selector can still change pins later.',
    'W5500 uses SPI pins; unit pins must keep off them. LAN defaults: ESP8266 relay D1, coin D2; ESP32 insert LED GPIO25, power LED GPIO26.',
    'Set custom initial pins now? y/N',
    'W5500 SPI LAN pin setup',
    'Downloading Arduino CLI...',
    'arduino-cli.exe not found after download',
    'Preparing Arduino core...',
    'The board index could not be updated (no internet connection?): the versions installed on this PC are used',
    'Installing Arduino Ethernet library for W5500...',
    'Compiling firmware...',
    'Uploading firmware to $Port...',
    'FLASH COMPLETE',
    'WiFi setup AP is preserved. If no saved WiFi/LAN works, connect to KORVA-TALLYBOX setup WiFi and configure.',
    'Log saved to: $Log',
  ];

  // What each tool step prints and logs, in its own order.
  const stepTexts = [
    '"`n--- $Exe $argLine ---"',
    '"RUN: $Exe $argLine"',
    '"Command failed with exit code $($step.ExitCode). Check flash_log.txt"',
    '"Arduino/esptool reported an error. Check flash_log.txt"',
  ];

  test('every message appears in quotes, in the order of the run', () => {
    let from = 0;
    for (const t of stepTexts) {
      const at = script.indexOf(t, from);
      assert.ok(at >= 0, `missing or out of order: ${t}`);
      from = at;
    }
    from = 0;
    for (const t of texts) {
      const at = Math.min(...[`"${t}"`, `'${t}'`].map((q) => script.indexOf(q, from)).filter((i) => i >= 0));
      assert.ok(Number.isFinite(at), `missing or out of order: ${t}`);
      from = at;
    }
  });

  test('the banner rule is 44 equals signs', () => {
    assert.equal(texts[0].length, 44);
    assert.ok(!script.includes('=' + texts[0]), 'no longer rule');
  });

  test('the error expression is the one used on the tool\'s output, matched ignoring case', () => {
    const expr = 'A fatal esptool\\.py error occurred|could not open port|FileNotFoundError|Failed uploading|Error:|No such file or directory';
    assert.ok(script.includes(`$step.Output -match '${expr}'`));
    const re = new RegExp(expr, 'i');
    const cases = [
      ['Serial port COM5: could not open port', true],
      ['error: expected ; before }', true],
      ['A fatal esptool.py error occurred: Failed to connect', true],
      ['Sketch uses 300000 bytes', false],
      ['0 errors found', false],
    ];
    for (const [line, hit] of cases) assert.equal(re.test(line), hit, line);
  });
});

describe('batch starter', () => {
  test('is the four lines that start the script from its own folder and wait', () => {
    assert.equal(readText(files.starter), [
      '@echo off',
      'cd /d "%~dp0"',
      `powershell -NoProfile -ExecutionPolicy Bypass -File "%~dp0Korva_Tallybox_Flasher_v${version}_LAN.ps1"`,
      'pause',
      '',
    ].join('\n'));
  });

  test('names the script that is shipped beside it', () => {
    const named = readText(files.starter).match(/-File "%~dp0([^"]+)"/)[1];
    assert.equal(named, path.basename(files.script));
  });
});

describe('read-me', () => {
  test('holds its items in order', () => {
    const text = readText(files.readme);
    const items = [
      `Korva Tally Box Flasher v${version} LAN\n============================================\n`,
      `Korva_Tallybox_Flash_Tool_v${version}_LAN_NATIVE.exe`,
      'older v3.7 builds',
      'COM port detector',
      'port box you can type into',
      'worker process, so the window never hangs',
      'runs arduino-cli directly, without the PowerShell script',
      'scrolls to the newest line',
      'W5500 pin fields that appear only in W5500 mode',
      'only the icons unpacked at start',
      'port detection in the background',
      'ESP8266 compile fix for the HTTP and WiFi clients',
      'no console window',
      `Korva_Tallybox_Flasher_v${version}_LAN_FILES`,
      'gui_flash_output.txt',
      'worker_status.json',
      'WiFi only',
      'LAN stays disabled',
      'setup access point',
      'v3.6 baseline',
      'W5500 SPI Ethernet on ESP32',
      'W5500 SPI Ethernet on ESP8266 / WEMOS',
      'Not included yet',
      'ESP32 LAN8720 / WT32-ETH01 RMII Ethernet',
    ];
    let from = 0;
    for (const item of items) {
      const at = text.indexOf(item, from);
      assert.ok(at >= 0, `missing or out of order: ${item}`);
      from = at + item.length;
    }
    assert.ok(text.startsWith(items[0]), 'title first');
  });
});

describe('default header', () => {
  test('is 23 lines, 786 bytes, with the package line 1 and token', () => {
    const text = readText(files.header);
    assert.equal(text.length, 786);
    const lines = text.split('\n');
    assert.equal(lines.pop(), '');
    assert.equal(lines.length, 23);
    assert.equal(lines[0], `// Generated by Korva Tally Box Flasher v${version} LAN.`);
    assert.equal(lines[16], `#define KORVA_FLASH_TOKEN "v${version}-lan-package-default"`);
  });
});
