// The console flasher script, read as a PowerShell syntax tree: it must
// parse cleanly, define its functions before the script uses them, and call
// them with the prompts, pins, tool steps and messages the flash needs.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';

import {
  assignedTo, assignmentValue, calls, commands, enclosingFunction, functions, guardingConditions, hashEntries,
  parse, payloadDir, readText, repoDir, scriptPath, scriptStatements, syntaxProblems, valueOf, version, walk,
} from './powershell.mjs';
import { PsScript } from './ps_eval.mjs';

let tree;
let source;

before(async () => {
  source = readText(scriptPath);
  tree = await parse(source);
});

const topLevel = (list) => list.filter((c) => enclosingFunction(c.node) === null);
const inFunction = (list, name) => list.filter((c) => enclosingFunction(c.node) === name);
const fn = (name) => functions(tree).find((f) => f.name === name);

describe('syntax', () => {
  test('the script parses without error or missing nodes', () => {
    assert.deepEqual(syntaxProblems(tree), []);
  });

  test('the check finds broken scripts', async () => {
    const broken = [
      'function Say([string]$m) { Write-Host $m',
      'if ($x -eq 1 { Say "a" }',
      '$a = @(1, 2',
    ];
    for (const text of broken) {
      assert.notDeepEqual(syntaxProblems(await parse(text)), [], text);
    }
  });
});

describe('parameters', () => {
  const expected = [
    ['$Port', '[string]', '""'],
    ['$Board', '[ValidateSet("esp8266", "esp32")] [string]', '"esp8266"'],
    ['$CustomPins', '[switch]', null],
    ['$LAN', '[ValidateSet("disabled", "w5500")] [string]', '"disabled"'],
    ['$NoPrompt', '[switch]', null],
    ...['RelayPin', 'CoinPin', 'SetupPin', 'InsertLedPin', 'PowerLedPin', 'BillPin',
      'LanCSPin', 'LanSCKPin', 'LanMISOPin', 'LanMOSIPin', 'LanRSTPin'].map((p) => ['$' + p, '[string]', '""']),
  ];

  test('the param block declares every option in order, with its type, set and default', () => {
    const block = tree.rootNode.namedChildren.find((c) => c.type === 'param_block');
    assert.ok(block, 'param block at the top of the script');
    const params = [...walk(block)].filter((n) => n.type === 'script_parameter').map((p) => {
      const attrs = p.namedChildren.find((c) => c.type === 'attribute_list');
      const dflt = p.namedChildren.find((c) => c.type === 'script_parameter_default');
      return [
        p.namedChildren.find((c) => c.type === 'variable').text,
        attrs.text.replace(/\s+/g, ' '),
        dflt ? dflt.text.replace(/^=\s*/, '') : null,
      ];
    });
    assert.deepEqual(params, expected);
  });

  test('errors stop the script', () => {
    const first = scriptStatements(tree).find((c) => c.type !== 'comment');
    assert.equal(first.text.split('\n')[0].replace(/\s+/g, ' '), "$ErrorActionPreference = 'Stop'");
  });
});

describe('functions', () => {
  const expected = {
    Say: ['$Message'],
    Warn: ['$Message'],
    Fail: ['$Message'],
    'Quote-Arg': ['$Arg'],
    'Invoke-Step': ['$Exe', '$Arguments'],
    'Run-Step': ['$Exe', '$Arguments', '$IfNoIndex'],
    'Test-IndexFile': ['$Name'],
    'Read-Default': ['$Prompt', '$Default'],
    PinToGpio: ['$Pin', '$Board'],
    PinText: ['$Label', '$Gpio'],
    'Get-BusLines': ['$Board', '$Gpios'],
    'Get-PinFault': ['$Board', '$Network', '$Field', '$Gpio', '$Bus'],
    'Get-PinProblem': ['$Board', '$Network', '$Labels', '$Gpios'],
    'Write-Config': ['$Board', '$Relay', '$Coin', '$Setup', '$InsertLed', '$PowerLed', '$Bill',
      '$Network', '$CS', '$SCK', '$MISO', '$MOSI', '$RST'],
  };

  test('each function is defined once at script level with its parameters', () => {
    const defined = functions(tree);
    for (const [name, params] of Object.entries(expected)) {
      const matches = defined.filter((f) => f.name === name);
      assert.equal(matches.length, 1, `${name} defined once`);
      assert.deepEqual(matches[0].params, params, name);
      assert.equal(enclosingFunction(matches[0].node), null, `${name} at script level`);
    }
  });

  test('every function is defined before the script level first runs into a call', () => {
    const defs = new Map(functions(tree).map((f) => [f.name.toLowerCase(), f.node.startIndex]));
    for (const c of topLevel(commands(tree))) {
      const at = defs.get(c.name.toLowerCase());
      if (at !== undefined) assert.ok(at < c.node.startIndex, `${c.name} called before its definition`);
    }
  });

  test('every function is called with as many arguments as it declares', () => {
    for (const [name, params] of Object.entries(expected)) {
      const list = calls(tree, name);
      assert.ok(list.length > 0, `${name} is used`);
      for (const c of list) assert.equal(c.args.length, params.length, `${name} ${c.args.join(' ')}`);
    }
  });

  test('Say, Warn and Fail print in their colours; Fail ends with exit code 1', () => {
    for (const [name, colour] of [['Say', 'Cyan'], ['Warn', 'Yellow'], ['Fail', 'Red']]) {
      const writes = inFunction(calls(tree, 'Write-Host'), name);
      assert.deepEqual(writes.map((w) => w.args), [['$Message', '-ForegroundColor', colour]], name);
    }
    const exits = [...walk(fn('Fail').node)].filter((n) => n.type === 'flow_control_statement');
    assert.deepEqual(exits.map((n) => n.text.replace(/\s+/g, ' ')), ['exit 1']);
  });

  test('Read-Default shows the current value in brackets and keeps it on a blank answer', () => {
    const reads = inFunction(calls(tree, 'Read-Host'), 'Read-Default');
    assert.deepEqual(reads.map((r) => r.args), [['$Prompt [$Default]']]);
    const body = fn('Read-Default').node.text;
    assert.match(body, /IsNullOrWhiteSpace\(\$answer\)\)\s*\{\s*return \$Default\s*\}/);
    assert.match(body, /return \$answer\.Trim\(\)/);
  });

  test('Quote-Arg quotes arguments so that the tool reads them back unchanged', () => {
    // The function's own patterns, applied as PowerShell applies them
    // (.NET and JavaScript agree on these).
    const body = fn('Quote-Arg').node.text;
    const needsQuotes = body.match(/\$Arg -notmatch '([^']+)'/)[1];
    const replaces = [...body.matchAll(/-replace '([^']+)', '([^']+)'/g)].map((m) => [m[1], m[2]]);
    assert.equal(replaces.length, 2);
    assert.match(body, /if \(\$Arg -eq ''\) \{\s*return '""'/);
    const quote = (arg) => {
      if (arg === '') return '""';
      if (!new RegExp(needsQuotes).test(arg)) return arg;
      return '"' + replaces.reduce((s, [re, to]) => s.replace(new RegExp(re, 'g'), to), arg) + '"';
    };
    const cases = [
      ['core', 'core'],
      ['--additional-urls', '--additional-urls'],
      ['C:\\Tools\\fw', 'C:\\Tools\\fw'],
      ['C:\\My Tools\\fw', '"C:\\My Tools\\fw"'],
      ['tab\there', '"tab\there"'],
      ['say "hi"', '"say \\"hi\\""'],
      ['a"b', '"a\\"b"'],
      ['C:\\dir with space\\', '"C:\\dir with space\\\\"'],
      ['a\\" b', '"a\\\\\\" b"'],
      ['', '""'],
    ];
    for (const [arg, want] of cases) assert.equal(quote(arg), want, arg);
  });

  test('PinToGpio maps labels through the NodeMCU table on the ESP8266 only, and stops on what is no number', () => {
    const ps = new PsScript(tree);
    ps.define('$NoPinWords');
    const cases = [
      // label, ESP8266, ESP32 (null: the script stops with PowerShell's conversion error)
      ['D5', 14, 5], ['d0', 16, 0], ['D8', 15, 8], ['D9', 9, 9], ['D05', 14, 5], ['D-1', -1, -1],
      ['GPIO12', 12, 12], [' gpio 12 ', 12, 12], ['gpio\t12', 12, 12], ['12', 12, 12], ['+12', 12, 12],
      ['GPIO-3', -3, -3], ['GPIO99', 99, 99], ['GPIO', 0, 0], ['D', 16, 0],
      ['Disabled', -1, -1], [' disabled ', -1, -1], ['Off', -1, -1], ['none', -1, -1], ['-', -1, -1],
      ['n/a', -1, -1], ['DISABLE', -1, -1], ['', -1, -1],
      ['12abc', null, null], ['DX', null, null], ['abc', null, null],
    ];
    for (const [label, esp8266, esp32] of cases) {
      for (const [board, want] of [['esp8266', esp8266], ['esp32', esp32]]) {
        if (want === null) {
          assert.throws(() => ps.call('PinToGpio', label, board), /Cannot convert value/, `${label} on ${board}`);
        } else {
          assert.equal(ps.call('PinToGpio', label, board), want, `${label} on ${board}`);
        }
      }
    }
  });
});

describe('the run', () => {
  test('Fail ends the run with the exact messages', () => {
    const messages = calls(tree, 'Fail').map((c) => c.args[0]);
    for (const m of [
      'Firmware folder missing: $FwDir',
      'Missing COM port',
      'arduino-cli.exe not found after download',
      'Command failed with exit code $($step.ExitCode). Check flash_log.txt',
      'Arduino/esptool reported an error. Check flash_log.txt',
    ]) {
      assert.ok(messages.includes(m), m);
    }
  });

  test('the prompts are asked in order', () => {
    const asked = topLevel(calls(tree, 'Read-Host')).map((c) => c.args[0]);
    assert.deepEqual(asked, [
      'Enter ESP COM port, example COM5',
      'Board type: 1=ESP8266/WEMOS, 2=ESP32 38-pin [1]',
      'LAN support: 0=Disabled/WiFi only, 1=W5500 SPI LAN [0]',
      'Set custom initial pins now? y/N',
      'Press Enter to close',
    ]);
  });

  test('the pins are asked with Read-Default into the pin they name, unit pins then W5500 pins', () => {
    const asked = calls(tree, 'Read-Default').map((c) => [c.args[0], c.args[1], assignedTo(c.node),
      guardingConditions(c.node)[0]]);
    const unit = '$custom -and -not $NoPrompt';
    const lan = '$UseW5500 -and -not $NoPrompt';
    assert.deepEqual(asked, [
      ['Relay pin', '$pins.RelayPin', '$pins.RelayPin', unit],
      ['Coin-in pin', '$pins.CoinPin', '$pins.CoinPin', unit],
      ['Setup button pin or Disabled', '$pins.SetupPin', '$pins.SetupPin', unit],
      ['Insert LED pin', '$pins.InsertLedPin', '$pins.InsertLedPin', unit],
      ['Power LED pin', '$pins.PowerLedPin', '$pins.PowerLedPin', unit],
      ['Bill-in pin or Disabled', '$pins.BillPin', '$pins.BillPin', unit],
      ['W5500 CS pin', '$pins.LanCSPin', '$pins.LanCSPin', lan],
      ['W5500 SCK pin', '$pins.LanSCKPin', '$pins.LanSCKPin', lan],
      ['W5500 MISO pin', '$pins.LanMISOPin', '$pins.LanMISOPin', lan],
      ['W5500 MOSI pin', '$pins.LanMOSIPin', '$pins.LanMOSIPin', lan],
      ['W5500 RST pin or Disabled', '$pins.LanRSTPin', '$pins.LanRSTPin', lan],
    ]);
  });

  test('W5500 makes the pins custom', () => {
    const w5500Block = [...walk(tree.rootNode)].find((n) => n.type === 'if_statement'
      && n.childForFieldName('condition').text === '$UseW5500' && n.text.includes('W5500 uses SPI pins'));
    assert.ok(w5500Block);
    assert.ok(assignmentValue(w5500Block, '$custom'), '$custom set under W5500');
    assert.equal(assignmentValue(w5500Block, '$custom').text, '$true');
  });

  const boardDefaults = {
    esp8266: {
      core: 'esp8266:esp8266', fqbn: 'esp8266:esp8266:nodemcuv2',
      pins: ['D5', 'D6', 'Disabled', 'D3', 'D4', 'Disabled', 'D8', 'D5', 'D6', 'D7', 'Disabled'],
    },
    esp32: {
      core: 'esp32:esp32', fqbn: 'esp32:esp32:esp32',
      pins: ['GPIO12', 'GPIO13', 'GPIO4', 'GPIO5', 'GPIO18', 'GPIO16', 'GPIO5', 'GPIO18', 'GPIO19', 'GPIO23', 'Disabled'],
    },
  };
  const pinKeys = ['RelayPin', 'CoinPin', 'SetupPin', 'InsertLedPin', 'PowerLedPin', 'BillPin',
    'LanCSPin', 'LanSCKPin', 'LanMISOPin', 'LanMOSIPin', 'LanRSTPin'];

  test('each board brings its core, board name and default pins', () => {
    const choice = scriptStatements(tree).find((n) => n.type === 'if_statement'
      && n.childForFieldName('condition').text === "$Board -eq 'esp32'");
    assert.ok(choice, 'board choice at script level');
    const esp32Block = choice.namedChildren.find((c) => c.type === 'statement_block');
    const esp8266Block = choice.childForFieldName('else_clause');
    for (const [board, block] of [['esp32', esp32Block], ['esp8266', esp8266Block]]) {
      const want = boardDefaults[board];
      assert.equal(valueOf1(assignmentValue(block, '$BoardCore')), want.core, board);
      assert.equal(valueOf1(assignmentValue(block, '$Fqbn')), want.fqbn, board);
      const pins = hashEntries(assignmentValue(block, '$pins'));
      assert.deepEqual([...pins.keys()], pinKeys, board);
      assert.deepEqual([...pins.values()], want.pins, board);
    }
  });

  test('the eleven labels are mapped in order and the header written with the numbers', () => {
    const mapped = calls(tree, 'PinToGpio').map((c) => [assignedTo(c.node), ...c.args]);
    const vars = ['$relay', '$coin', '$setup', '$insert', '$power', '$bill', '$lanCS', '$lanSCK', '$lanMISO', '$lanMOSI', '$lanRST'];
    assert.deepEqual(mapped, vars.map((v, i) => [v, `$pins.${pinKeys[i]}`, '$Board']));
    const writes = calls(tree, 'Write-Config');
    assert.equal(writes.length, 1);
    assert.deepEqual(writes[0].args, ['$Board', ...vars.slice(0, 6), '$LAN', ...vars.slice(6)]);
    assert.ok(writes[0].node.startIndex > calls(tree, 'PinToGpio').at(-1).node.startIndex);
  });

  test('the summary names board, port, network and the mapped pins', () => {
    const said = topLevel(calls(tree, 'Say')).map((c) => c.args[0]);
    for (const line of [
      'Board: $Board', 'COM: $Port', 'Network: $LAN',
      'Initial GPIO: relay=$relay coin=$coin setup=$setup insert_led=$insert power_led=$power bill=$bill',
      'W5500 GPIO: cs=$lanCS sck=$lanSCK miso=$lanMISO mosi=$lanMOSI rst=$lanRST',
    ]) {
      assert.ok(said.includes(line), line);
    }
  });

  test('the tool steps run in order with their arguments and messages', () => {
    const top = topLevel(commands(tree));
    const steps = [];
    top.forEach((c, i) => {
      if (c.name !== 'Run-Step' && c.name !== 'Invoke-Step') return;
      const prev = top[i - 1];
      steps.push({
        name: c.name,
        args: c.args,
        message: prev.name === 'Say' ? prev.args[0] : null,
        guard: guardingConditions(c.node),
      });
    });
    const index = '$BoardIndex';
    const missing = (what) => `No internet connection, and the ${what} is not installed on this PC: connect it once, or bring a kit (see README)`;
    assert.deepEqual(steps, [
      { name: 'Invoke-Step', args: ['$Cli', ['core', 'update-index', '--additional-urls', index]], message: 'Preparing Arduino core...', guard: [] },
      { name: 'Run-Step', args: ['$Cli', ['core', 'install', '$BoardCore@$($CoreVersions[$Board])', '--additional-urls', index], missing('$coreName core')], message: null, guard: [] },
      { name: 'Run-Step', args: ['$Cli', ['lib', 'install', '$EthernetRef'], missing('Ethernet library')], message: 'Installing Arduino Ethernet library for W5500...', guard: ['$UseW5500'] },
      { name: 'Run-Step', args: ['$Cli', ['compile', '--fqbn', '$Fqbn', '$FwDir', '--additional-urls', index], ''], message: 'Compiling firmware...', guard: [] },
      { name: 'Run-Step', args: ['$Cli', ['upload', '-p', '$Port', '--fqbn', '$Fqbn', '$FwDir', '--additional-urls', index], ''], message: 'Uploading firmware to $Port...', guard: [] },
    ]);
  });

  test('without internet the index update is passed over and the later failures say why', () => {
    const top = topLevel(commands(tree));
    const names = top.map((c) => c.name);
    // The kit's index copies go in before the update, and are kept after it
    // only when it succeeded.
    assert.ok(names.indexOf('Copy-KitIndex') < names.indexOf('Invoke-Step'));
    const warn = top.find((c) => c.name === 'Warn' && c.args[0].startsWith('The board index could not be updated'));
    assert.ok(warn, 'index warning');
    assert.deepEqual(guardingConditions(warn.node), ['$script:IndexFailed']);
    const saves = top.filter((c) => c.name === 'Save-KitIndex');
    assert.equal(saves.length, 2);
    const text = [...walk(tree.rootNode)].find((n) => n.type === 'function_statement' && n.text.includes('function Run-Step')).text;
    assert.ok(text.includes("if ($script:IndexFailed -and $IfNoIndex -ne '')"));
    // The tool gets the desktop tool's folders.
    const script = readText(scriptPath);
    for (const line of [
      "$DataRoot = Join-Path $env:LOCALAPPDATA 'Tallybox'",
      "$env:ARDUINO_DIRECTORIES_DATA = Join-Path $DataRoot 'data'",
      "$env:ARDUINO_DIRECTORIES_USER = Join-Path $DataRoot 'user'",
      "$KitDir = Join-Path $Root 'kit'",
      '$env:ARDUINO_DIRECTORIES_DOWNLOADS = $KitDir',
    ]) assert.ok(script.includes(line), line);
  });

  test('Invoke-Step quotes each argument, logs and captures both streams; Run-Step checks code and output', () => {
    const body = commands(tree).filter((c) => enclosingFunction(c.node) === 'Invoke-Step');
    const names = body.map((c) => c.name);
    assert.ok(names.includes('Quote-Arg'));
    const start = body.find((c) => c.name === 'Start-Process');
    assert.ok(start, 'Start-Process');
    for (const p of ['-NoNewWindow', '-Wait', '-PassThru']) assert.ok(start.args.includes(p), p);
    const argAfter = (p) => start.args[start.args.indexOf(p) + 1];
    assert.equal(argAfter('-FilePath'), '$Exe');
    assert.equal(argAfter('-RedirectStandardOutput'), '$outFile');
    assert.equal(argAfter('-RedirectStandardError'), '$errFile');
    const logged = body.filter((c) => c.name === 'Add-Content').map((c) => c.args[c.args.indexOf('-Value') + 1]);
    assert.deepEqual(logged, ['`n--- $Exe $argLine ---', '$outLines', '$errLines']);
    const fails = commands(tree).filter((c) => enclosingFunction(c.node) === 'Run-Step' && c.name === 'Fail');
    assert.deepEqual(fails.map((f) => [f.args[0], guardingConditions(f.node)[0]]), [
      ['$IfNoIndex', "$script:IndexFailed -and $IfNoIndex -ne ''"],
      ['Command failed with exit code $($step.ExitCode). Check flash_log.txt', '$step.ExitCode -ne 0'],
      ['Arduino/esptool reported an error. Check flash_log.txt',
        "$step.Output -match 'A fatal esptool\\.py error occurred|could not open port|FileNotFoundError|Failed uploading|Error:|No such file or directory'"],
    ]);
    const text = [...walk(tree.rootNode)].find((n) => n.type === 'function_statement' && n.text.includes('function Invoke-Step')).text;
    assert.ok(text.includes("'arduino_stdout_' + $id + '.txt'") && text.includes("'arduino_stderr_' + $id + '.txt'"));
    assert.ok(text.includes("[guid]::NewGuid().ToString('N')"));
    assert.ok(text.includes('$combined = ($outLines -join "`n") + "`n" + ($errLines -join "`n")'));
  });
});

describe('arduino-cli download', () => {
  // The desktop tool's pinned toolset and built-in addresses; the script must
  // fetch, check and install the same.
  const tablePath = process.env.TALLYBOX_TOOLSET_TABLE || path.join(repoDir, 'build/native/bin/toolset-table');
  const toolset = () => {
    assert.ok(existsSync(tablePath), `${tablePath} is built by the native tree (target toolset_table)`);
    return JSON.parse(execFileSync(tablePath, { encoding: 'utf8' }));
  };
  const value = (name) => valueOf1(assignmentValue(tree.rootNode, name));

  test('the pinned release, checksum lists and board indexes match the desktop tool', () => {
    const table = toolset();
    assert.equal(value('$CliVersion'), table.cli);
    assert.equal(value('$CliChecksumBase'), table.checksumBase);
    assert.equal(value('$BoardIndex'), table.boardIndex);
    assert.ok(source.includes('$CliZipName = "arduino-cli_${CliVersion}_Windows_64bit.zip"'));
    assert.ok(source.includes('$CliUrl = $CliChecksumBase + $CliZipName'));
    // The pinned-digest override has the same name in both.
    assert.ok(source.includes('$env:TALLYBOX_CLI_SHA256'));
  });

  test('the cores and the library are installed at the desktop tool\'s pinned versions', () => {
    const table = toolset();
    assert.deepEqual(Object.fromEntries(hashEntries(assignmentValue(tree.rootNode, '$CoreVersions'))), table.cores);
    assert.equal(value('$EthernetRef'), table.library);
  });

  test('the read-me and the README name the pinned versions', () => {
    const table = toolset();
    const readme = readText(path.join(payloadDir, `README_TALLYBOX_FLASHER_v${version}_LAN.txt`)).replace(/\s+/g, ' ');
    for (const piece of [`arduino-cli ${table.cli}`, `ESP8266 core ${table.cores.esp8266}`,
      `ESP32 core ${table.cores.esp32}`, table.library.replace('@', ' ')]) {
      assert.ok(readme.includes(piece), piece);
    }
    const [library, libraryVersion] = table.library.split('@');
    const rows = readText(path.join(repoDir, 'README.md'));
    for (const row of [`| the Arduino command-line tool | ${table.cli} `, `| ESP8266 core \`esp8266:esp8266\` | ${table.cores.esp8266} |`,
      `| ESP32 core \`esp32:esp32\` | ${table.cores.esp32} `, `| ${library} library | ${libraryVersion} |`]) {
      assert.ok(rows.includes(row), row);
    }
  });

  test('the archive is unpacked only after its SHA-256 matched the expected digest', () => {
    const download = scriptStatements(tree).find((n) => n.type === 'if_statement'
      && n.childForFieldName('condition').text === '-not (Test-Path -LiteralPath $Cli)');
    assert.ok(download, 'download block');
    const inside = commands(tree).filter((c) => download.startIndex <= c.node.startIndex && c.node.endIndex <= download.endIndex);
    const order = inside.map((c) => c.name);
    const at = (name) => order.indexOf(name);
    assert.ok(at('Invoke-WebRequest') >= 0 && at('Get-FileHash') > at('Invoke-WebRequest'));
    assert.ok(at('Expand-Archive') > at('Get-FileHash'));
    const fails = inside.filter((c) => c.name === 'Fail');
    assert.equal(fails.length, 2);
    for (const f of fails) {
      assert.ok(f.node.startIndex < inside[at('Expand-Archive')].node.startIndex, 'fails before unpacking');
      assert.ok(f.args[0].includes('$actual'), 'names the archive digest');
    }
    assert.deepEqual(fails.map((f) => guardingConditions(f.node)[0]), ["$expected -eq ''", '$actual -ne $expected']);
    assert.ok(fails[1].args[0].includes('$expected'), 'names the expected digest');
    const hash = inside[at('Get-FileHash')];
    assert.deepEqual(hash.args, ['-LiteralPath', '$CliZip', '-Algorithm', 'SHA256']);
    const expand = inside[at('Expand-Archive')];
    assert.deepEqual(expand.args, ['-LiteralPath', '$CliZip', '-DestinationPath', '$ToolsDir', '-Force']);
  });

  test('the expected digest is the pinned one or the maker\'s listed one for the pinned Windows zip', () => {
    const download = source.slice(source.indexOf('if (-not (Test-Path -LiteralPath $Cli))'));
    for (const piece of [
      '$expected = "$env:TALLYBOX_CLI_SHA256".Trim().ToLowerInvariant()',
      '$zipName = $CliZipName',
      "$listUrl = $CliChecksumBase + $CliVersion + '-checksums.txt'",
      "$fields[1] -eq $zipName -and $fields[0] -match '^[0-9a-fA-F]{64}$'",
    ]) {
      assert.ok(download.includes(piece), piece);
    }
    assert.deepEqual(calls(tree, 'Invoke-RestMethod'), []);
  });
});

describe('header written by the script', () => {
  test('with the ESP8266 defaults it is byte for byte the shipped default header', () => {
    const writer = fn('Write-Config').node;
    const lines = [...walk(writer)].find((n) => n.type === 'array_expression');
    assert.ok(lines, 'line list');
    // The numbers that the ESP8266 defaults map to, by parameter name.
    const values = {
      model: 'ESP8266 / WEMOS', short: 'ESP8266', lanmode: '0',
      coin: '12', relay: '14', setup: '-1', insertled: '0', powerled: '2', bill: '-1',
      cs: '15', sck: '14', miso: '12', mosi: '13', rst: '-1',
    };
    const rendered = valueOf(lines).map((line) => line
      .replace(/`"/g, '"')
      .replace(/\$([A-Za-z]+)/g, (_, name) => {
        assert.ok(name.toLowerCase() in values, `unknown variable $${name}`);
        return values[name.toLowerCase()];
      }));
    const shipped = readText(path.join(payloadDir, 'firmware/Korva_Tallybox_NodeMCU/config_generated.h'));
    assert.equal(rendered.join('\n') + '\n', shipped);
    assert.ok(writer.text.includes(
      "[System.IO.File]::WriteAllText($ConfigPath, (($lines -join \"`n\") + \"`n\"), [System.Text.Encoding]::ASCII)"));
  });
});

function valueOf1(node) {
  assert.ok(node);
  let n = node;
  while (n.type !== 'string_literal' && n.namedChildCount === 1) n = n.namedChild(0);
  assert.equal(n.type, 'string_literal', node.text);
  return n.text.slice(1, -1);
}
