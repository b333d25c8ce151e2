// The console script's pin rules held to the desktop tool's: board-facts-table
// prints the tool's table (default pins, the pin fields, the words for no
// pin, the verdict of every pin field on GPIO 0 to 39 per board and network
// mode, and the worker's message for many pin sets), and the script's own
// functions, run on its syntax tree (ps_eval.mjs, as PowerShell does not
// run here), must give the same: the same pins refused for the same reason,
// the same message for every pin set, accepted sets accepted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';

import { assignmentValue, hashEntries, parse, repoDir, scriptPath, scriptStatements, readText } from './powershell.mjs';
import { PsScript } from './ps_eval.mjs';

const tablePath = process.env.TALLYBOX_BOARD_FACTS_TABLE || path.join(repoDir, 'build/native/bin/board-facts-table');
const pinKeys = ['RelayPin', 'CoinPin', 'SetupPin', 'InsertLedPin', 'PowerLedPin', 'BillPin',
  'LanCSPin', 'LanSCKPin', 'LanMISOPin', 'LanMOSIPin', 'LanRSTPin'];

let tree;
let table;
let ps;

before(async () => {
  tree = await parse(readText(scriptPath));
  assert.ok(existsSync(tablePath), `${tablePath} is built by the native tree (target board_facts_table)`);
  table = JSON.parse(execFileSync(tablePath, { encoding: 'utf8', maxBuffer: 64 << 20 }));
  ps = new PsScript(tree);
  ps.define('$NoPinWords', '$BoardPins', '$PinFields', '$PinProblemText');
});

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

const gpios = (labels, board) => labels.map((l) => ps.call('PinToGpio', l, board));

test('the script starts each board and network mode on the table\'s default pins', () => {
  assert.deepEqual(scriptDefaults(), table.defaults);
});

test('the script names, uses and requires the pin fields as the table does', () => {
  const fields = ps.variable('$PinFields').map((f) => ({
    role: f.get('Role'), use: f.get('Use'), required: f.get('Required'), line: f.get('Line'),
  }));
  assert.deepEqual(fields, table.fields);
});

test('the script takes the table\'s words for no pin, and only those', () => {
  assert.deepEqual(ps.variable('$NoPinWords'), table.noPinWords);
  for (const word of table.noPinWords) {
    for (const typed of [word, ` ${word.toLowerCase()} `]) {
      assert.equal(ps.call('PinToGpio', typed, 'esp8266'), -1, typed);
    }
  }
  assert.equal(ps.call('PinToGpio', '', 'esp32'), -1);
  // A word near one of them is no word for no pin: it is read as a number.
  assert.throws(() => ps.call('PinToGpio', 'DISABLEDX', 'esp8266'), /Cannot convert value "ISABLEDX"/);
});

test('each pin field on each GPIO is refused where the table refuses it, for the same reason', () => {
  let compared = 0;
  const bus = {};
  for (const board of ['esp8266', 'esp32']) {
    bus[board] = ps.call('Get-BusLines', board, gpios(table.defaults[board].lan, board));
  }
  for (const row of table.verdicts) {
    const fault = ps.call('Get-PinFault', row.board, row.lan, row.field, row.gpio, bus[row.board]);
    const want = row.use === 'usable' ? '' : table.problemTexts[row.board][row.use];
    assert.equal(fault, want, `${row.board} ${row.lan} field ${row.field} GPIO${row.gpio}`);
    compared++;
  }
  assert.equal(compared, 2 * 2 * 11 * 40);
});

test('every pin set gets the worker\'s message from the script, or none where the worker takes it', () => {
  let refused = 0;
  for (const job of table.jobs) {
    const message = ps.call('Get-PinProblem', job.board, job.lan, job.labels, gpios(job.labels, job.board));
    assert.equal(message, job.message, `${job.board} ${job.lan} ${job.labels.join(' ')}`);
    refused += job.message !== '';
  }
  assert.ok(refused > 0 && refused < table.jobs.length);
});
