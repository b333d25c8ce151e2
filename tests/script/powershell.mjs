// Reading the payload's PowerShell script as a syntax tree (tree-sitter's
// PowerShell grammar, WebAssembly build) and the small queries the tests
// make on it: defined functions, commands with their arguments, assignments.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import { Language, Parser } from 'web-tree-sitter';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));

export const repoDir = path.resolve(here, '../..');
// The program's version, where it is written once: the project's
// CMakeLists.txt. The payload's folder and files carry it in their names.
export const version = readFileSync(path.join(repoDir, 'CMakeLists.txt'), 'utf8')
  .match(/project\(TallyboxFlasher VERSION (\d+\.\d+\.\d+)/)[1];
export const payloadDir = path.join(repoDir, `payload/TallyboxFlasher${version.replaceAll('.', '')}LAN`);
export const scriptPath = path.join(payloadDir, `Korva_Tallybox_Flasher_v${version}_LAN.ps1`);

let parser;

export async function powershellParser() {
  if (!parser) {
    // Baseline WebAssembly code only: optimising the grammar's large parse
    // tables in the background costs many seconds of CPU, and the process
    // waits for it before it can exit.
    v8.setFlagsFromString('--liftoff-only');
    await Parser.init();
    const wasm = require.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm');
    parser = new Parser();
    parser.setLanguage(await Language.load(wasm));
  }
  return parser;
}

export async function parse(text) {
  return (await powershellParser()).parse(text);
}

export function readText(file) {
  return readFileSync(file, 'latin1');
}

// Every node under and including the given one, parents before children,
// in source order. Walked with a cursor and remembered: node objects of the
// WebAssembly tree are costly to make.
const walked = new WeakMap();
export function walk(node) {
  if (!walked.has(node.tree)) walked.set(node.tree, new Map());
  const cache = walked.get(node.tree);
  let list = cache.get(node.id);
  if (!list) {
    list = [];
    const cursor = node.walk();
    for (;;) {
      list.push(cursor.currentNode);
      if (cursor.gotoFirstChild()) continue;
      while (!cursor.gotoNextSibling()) {
        if (!cursor.gotoParent() || cursor.currentNode.id === node.id) {
          cursor.delete();
          cache.set(node.id, list);
          return list;
        }
      }
    }
  }
  return list;
}

// ERROR and MISSING nodes: what the parser had to invent or skip.
export function syntaxProblems(tree) {
  const problems = [];
  for (const n of walk(tree.rootNode)) {
    if (n.type === 'ERROR' || n.isMissing) {
      problems.push(`${n.isMissing ? 'MISSING ' + n.type : 'ERROR'} at line ${n.startPosition.row + 1}: ${n.text.slice(0, 60)}`);
    }
  }
  return problems;
}

// The statements at script level, in order (the param block excluded).
export function scriptStatements(tree) {
  const list = tree.rootNode.namedChildren.find((c) => c.type === 'statement_list');
  return list ? list.namedChildren : [];
}

export function ancestors(node) {
  const list = [];
  for (let p = node.parent; p; p = p.parent) list.push(p);
  return list;
}

// Name of the function whose body holds the node, or null at script level.
export function enclosingFunction(node) {
  const fn = ancestors(node).find((a) => a.type === 'function_statement');
  return fn ? functionName(fn) : null;
}

export function functionName(fnNode) {
  return fnNode.namedChildren.find((c) => c.type === 'function_name').text;
}

// The plain value of an expression node: a string literal's content without
// its quotes (variables inside expandable strings left as written), an
// @(...) array as a list of values, anything else as its source text.
export function valueOf(node) {
  let n = node;
  const leaves = new Set(['string_literal', 'array_expression', 'variable', 'member_access', 'integer_literal']);
  while (!leaves.has(n.type) && n.namedChildCount === 1) n = n.namedChild(0);
  if (n.type === 'string_literal') return n.text.slice(1, -1);
  if (n.type === 'array_expression') {
    const list = [...walk(n)].find((d) => d.type === 'array_literal_expression');
    return list ? list.namedChildren.map(valueOf) : [];
  }
  return n.text;
}

// Every command in source order: its name, its arguments (values as above;
// parameters such as -ForegroundColor kept as written) and its node.
const commandLists = new WeakMap();
export function commands(tree) {
  if (commandLists.has(tree)) return commandLists.get(tree);
  const list = [];
  for (const n of walk(tree.rootNode)) {
    if (n.type !== 'command') continue;
    const name = n.childForFieldName('command_name');
    const elements = n.childForFieldName('command_elements');
    const args = elements ? elements.namedChildren.filter((c) => c.type !== 'command_argument_sep').map(valueOf) : [];
    list.push({ name: name ? name.text : '', args, node: n });
  }
  commandLists.set(tree, list);
  return list;
}

export function calls(tree, name) {
  return commands(tree).filter((c) => c.name.toLowerCase() === name.toLowerCase());
}

// The variable (or member) a command's result is assigned to, if any.
export function assignedTo(node) {
  const assignment = ancestors(node).find((a) => a.type === 'assignment_expression');
  if (!assignment) return null;
  const left = assignment.namedChildren.find((c) => c.type === 'left_assignment_expression');
  return left.text.trim();
}

// Function definitions: name, parameter names (as written, with $), node.
export function functions(tree) {
  return [...walk(tree.rootNode)]
    .filter((n) => n.type === 'function_statement')
    .map((n) => {
      const params = [...walk(n)]
        .filter((d) => d.type === 'script_parameter' && enclosingParamOwner(d).id === n.id)
        .map((d) => d.namedChildren.find((c) => c.type === 'variable').text);
      return { name: functionName(n), params, node: n };
    });
}

function enclosingParamOwner(paramNode) {
  return ancestors(paramNode).find((a) => a.type === 'function_statement');
}

// The conditions (source text) of the if statements around a node whose
// then-branch holds it, innermost first.
export function guardingConditions(node) {
  const conds = [];
  let child = node;
  for (const a of ancestors(node)) {
    if (a.type === 'if_statement') {
      const thenBlock = a.namedChildren.find((c) => c.type === 'statement_block');
      if (thenBlock && thenBlock.startIndex <= child.startIndex && child.endIndex <= thenBlock.endIndex) {
        conds.push(a.childForFieldName('condition').text);
      }
    }
    child = a;
  }
  return conds;
}

// key -> value of the entries of a @{...} literal node.
export function hashEntries(hashNode) {
  const map = new Map();
  for (const entry of [...walk(hashNode)].filter((d) => d.type === 'hash_entry')) {
    const key = entry.namedChildren.find((c) => c.type === 'key_expression');
    const value = entry.namedChildren.find((c) => c.type === 'pipeline');
    map.set(key.text.trim(), valueOf(value));
  }
  return map;
}

// The right-hand side node of the first assignment to the variable, within
// the given node.
export function assignmentValue(within, variable) {
  for (const n of walk(within)) {
    if (n.type !== 'assignment_expression') continue;
    const left = n.namedChildren.find((c) => c.type === 'left_assignment_expression');
    if (left.text.trim().toLowerCase() === variable.toLowerCase()) return n.childForFieldName('value');
  }
  return null;
}
