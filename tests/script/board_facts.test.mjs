// The console script's copy of the board facts (default pins per board and
// network mode, the W5500 bus lines, the setup pins without pull-up) held to
// the desktop tool's table: board-facts-table prints that table's defaults
// and its verdict for every unit function on GPIO 0 to 39, board and mode;
// the script's tables must give the same. (PowerShell itself does not run
// here: the script's data is read from its syntax tree.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';

import { assignmentValue, hashEntries, parse, repoDir, scriptPath, scriptStatements, readText, valueOf, walk }
  from './powershell.mjs';

const tablePath = process.env.TALLYBOX_BOARD_FACTS_TABLE || path.join(repoDir, 'build/native/bin/board-facts-table');
const pinKeys = ['RelayPin', 'CoinPin', 'SetupPin', 'InsertLedPin', 'PowerLedPin', 'BillPin',
  'LanCSPin', 'LanSCKPin', 'LanMISOPin', 'LanMOSIPin', 'LanRSTPin'];

let tree;
let table;

before(async () => {
  tree = await parse(readText(scriptPath));
  assert.ok(existsSync(tablePath), `${tablePath} is built by the native tree (target board_facts_table)`);
  table = JSON.parse(execFileSync(tablePath, { encoding: 'utf8' }));
});

// The @{...} value of the entry named key inside a hash literal node.
function entryValue(hashNode, key) {
  const entry = [...walk(hashNode)].find((d) => d.type === 'hash_entry'
    && d.namedChildren.find((c) => c.type === 'key_expression').text.trim() === key);
  assert.ok(entry, key);
  return entry.namedChildren.find((c) => c.type === 'pipeline');
}

function scriptTable(variable) {
  const node = scriptStatements(tree).map((s) => assignmentValue(s, variable)).find(Boolean);
  assert.ok(node, variable);
  return node;
}

// The board blocks' $pins with $lanDefaults applied for the W5500.
function scriptDefaults() {
  const choice = scriptStatements(tree).find((n) => n.type === 'if_statement'
    && n.childForFieldName('condition').text === "$Board -eq 'esp32'");
  const blocks = {
    esp32: choice.namedChildren.find((c) => c.type === 'statement_block'),
    esp8266: choice.childForFieldName('else_clause'),
  };
  const out = {};
  for (const [board, block] of Object.entries(blocks)) {
    const pins = hashEntries(assignmentValue(block, '$pins'));
    const lanMoves = hashEntries(assignmentValue(block, '$lanDefaults'));
    const wifi = pinKeys.map((k) => pins.get(k));
    const lan = pinKeys.map((k) => (lanMoves.has(k) ? lanMoves.get(k) : pins.get(k)));
    out[board] = { wifi, lan };
  }
  return out;
}

// The script's PinToGpio for the labels the defaults use (D labels through
// its table, GPIO names, Disabled).
function gpioOf(label, board, dTable) {
  const p = label.toUpperCase().replace(/\s/g, '');
  if (p === 'DISABLED') return -1;
  if (p.startsWith('GPIO')) return Number(p.slice(4));
  const n = Number(p.slice(1));
  return board === 'esp8266' && dTable[n] !== undefined ? Number(dTable[n]) : n;
}

test('the script starts each board and network mode on the table\'s default pins', () => {
  assert.deepEqual(scriptDefaults(), table.defaults);
});

test('the script refuses unit pins where the table does: W5500 bus lines and setup buttons without pull-up', () => {
  const fixedBus = scriptTable('$FixedBus');
  const noPullUp = scriptTable('$NoPullUp');
  const defaults = scriptDefaults();
  const dTable = Object.fromEntries(hashEntries(scriptTable('$dLabels')));
  const fixedOf = {};
  const noPullOf = {};
  for (const board of ['esp8266', 'esp32']) {
    fixedOf[board] = [...hashEntries(entryValue(fixedBus, board)).entries()].map(([k, v]) => [k, Number(v)]);
    noPullOf[board] = valueOf(entryValue(noPullUp, board)).map(Number);
  }
  let compared = 0;
  for (const row of table.verdicts) {
    const lanPins = defaults[row.board].lan.slice(6).map((l) => gpioOf(l, row.board, dTable));
    const [cs, sck, miso, mosi, rst] = lanPins;
    let bus = [];
    if (row.lan === 'w5500') {
      const fixed = fixedOf[row.board];
      bus = fixed.length ? fixed : [['SCK', sck], ['MISO', miso], ['MOSI', mosi]];
      bus = [...bus, ['CS', cs], ['RST', rst]].filter(([, g]) => g !== -1);
    }
    const line = bus.find(([, g]) => g === row.gpio);
    const noPull = noPullOf[row.board];
    let use = 'usable';
    if (line) use = `bus:${line[0]}`;
    else if (row.field === 2 && noPull.includes(row.gpio)) use = 'no-pull-up';
    assert.equal(use, row.use, `${row.board} ${row.lan} field ${row.field} GPIO${row.gpio}`);
    compared++;
  }
  assert.equal(compared, 2 * 2 * 6 * 40);
});
