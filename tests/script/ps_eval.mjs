// Runs functions of the payload's PowerShell script on its syntax tree, so
// that the tests can call PinToGpio and Get-PinProblem as the console
// flasher does. PowerShell does not run here; this runs only the plain part
// of the language those functions and their tables are written in, with
// PowerShell's own rules where they bite: case-blind names, keys and string
// comparisons, the right side converted to the left side's type, [int]
// casts that refuse text, a function's result made of everything it outputs
// (one value alone, arrays unrolled), variables seen down the call stack.
// Anything else (a cmdlet, an operator or a node it does not know) throws,
// so that a script change it cannot follow fails the tests instead of
// passing them.
// The syntax tree copied once into plain objects: the WebAssembly tree's
// node objects cost too much to make for an interpreter's every step.
class Node {
  constructor(source, type, isNamed, startIndex, endIndex, parent) {
    this.source = source;
    this.type = type;
    this.isNamed = isNamed;
    this.startIndex = startIndex;
    this.endIndex = endIndex;
    this.parent = parent;
    this.children = [];
    this.fields = [];
    this.id = Node.next++;
  }

  get text() { return this.source.slice(this.startIndex, this.endIndex); }
  get childCount() { return this.children.length; }
  child(i) { return this.children[i]; }
  get namedChildren() { return this.named || (this.named = this.children.filter((c) => c.isNamed)); }
  get namedChildCount() { return this.namedChildren.length; }
  namedChild(i) { return this.namedChildren[i]; }
  childForFieldName(name) {
    const i = this.fields.indexOf(name);
    return i < 0 ? null : this.children[i];
  }
}
Node.next = 1;

function mirror(tree) {
  const source = tree.rootNode.text;
  const cursor = tree.walk();
  const root = new Node(source, cursor.nodeType, cursor.nodeIsNamed, cursor.startIndex, cursor.endIndex, null);
  let node = root;
  for (;;) {
    if (cursor.gotoFirstChild()) {
      const c = new Node(source, cursor.nodeType, cursor.nodeIsNamed, cursor.startIndex, cursor.endIndex, node);
      node.children.push(c);
      node.fields.push(cursor.currentFieldName);
      node = c;
      continue;
    }
    for (;;) {
      if (cursor.gotoNextSibling()) {
        const parent = node.parent;
        const c = new Node(source, cursor.nodeType, cursor.nodeIsNamed, cursor.startIndex, cursor.endIndex, parent);
        parent.children.push(c);
        parent.fields.push(cursor.currentFieldName);
        node = c;
        break;
      }
      if (!cursor.gotoParent()) {
        cursor.delete();
        return root;
      }
      node = node.parent;
    }
  }
}

function* walk(node) {
  yield node;
  for (const c of node.children) yield* walk(c);
}

function functionName(fn) {
  return fn.namedChildren.find((c) => c.type === 'function_name').text;
}

// A hashtable: text keys compare without case, a number key matches only
// the number (1 is not '1'); [ordered] keeps insertion order, a plain @{}
// has no order a script may rely on.
function hashKey(key) {
  return typeof key === 'number' ? `n:${key}` : `s:${toStr(key).toLowerCase()}`;
}

export class PsHash {
  constructor(ordered) {
    this.ordered = ordered;
    this.map = new Map();
  }

  get(key) {
    const e = this.map.get(hashKey(key));
    return e ? e.value : null;
  }

  set(key, value) {
    const k = hashKey(key);
    const e = this.map.get(k);
    if (e) e.value = value;
    else this.map.set(k, { key, value });
  }

  has(key) { return this.map.has(hashKey(key)); }

  remove(key) { this.map.delete(hashKey(key)); }

  keys() {
    if (!this.ordered) throw new Error('the keys of an unordered hashtable come in no fixed order');
    return [...this.map.values()].map((e) => e.key);
  }

  values() { return [...this.map.values()].map((e) => e.value); }
}

class Return { constructor(value) { this.value = value; } }
class Continue {}
class Break {}

// PowerShell's [int] of a text: blanks around, an optional sign and digits;
// a fraction rounds half to even; the empty text is 0; anything else fails.
export function toInt(v) {
  if (v === null || v === undefined) return 0;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return Number.isInteger(v) ? v : roundHalfEven(v);
  if (Array.isArray(v)) throw new Error(`cannot convert an array to [int]`);
  const s = String(v).trim();
  if (s === '') return 0;
  if (/^[+-]?\d+$/.test(s)) {
    const n = Number(s);
    if (n > 2147483647 || n < -2147483648) throw new Error(`Cannot convert value "${v}" to type "System.Int32"`);
    return n;
  }
  if (/^[+-]?\d*\.\d+$/.test(s)) return roundHalfEven(Number(s));
  throw new Error(`Cannot convert value "${v}" to type "System.Int32". Error: "Input string was not in a correct format."`);
}

function roundHalfEven(x) {
  const f = Math.floor(x);
  const d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}

export function toStr(v) {
  if (v === null || v === undefined) return '';
  if (typeof v === 'boolean') return v ? 'True' : 'False';
  if (Array.isArray(v)) return v.map(toStr).join(' ');
  if (v instanceof PsHash) return 'System.Collections.Hashtable';
  return String(v);
}

function truthy(v) {
  if (v === null || v === undefined) return false;
  if (Array.isArray(v)) return v.length === 0 ? false : v.length === 1 ? truthy(v[0]) : true;
  if (typeof v === 'string') return v.length > 0;
  if (typeof v === 'number') return v !== 0;
  return Boolean(v);
}

// -eq between two single values: the right side taken as the left side's type.
function equal(a, b) {
  if (a === null || a === undefined) return b === null || b === undefined;
  if (typeof a === 'number') {
    if (b === null || b === undefined) return false;
    try { return a === (typeof b === 'number' ? b : toInt(b)); } catch { return false; }
  }
  if (typeof a === 'boolean') return a === truthy(b);
  if (typeof a === 'string') return a.toLowerCase() === toStr(b).toLowerCase();
  return a === b;
}

function compare(a, b) {
  if (typeof a === 'number') return a - (typeof b === 'number' ? b : toInt(b));
  const x = toStr(a).toLowerCase();
  const y = toStr(b).toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

// The value of a plain expression chain node that only wraps one child.
const wrappers = new Set([
  'pipeline', 'pipeline_chain', 'logical_expression', 'bitwise_expression', 'comparison_expression',
  'additive_expression', 'multiplicative_expression', 'format_expression', 'range_expression',
  'array_literal_expression', 'unary_expression', 'argument_expression', 'logical_argument_expression',
  'bitwise_argument_expression', 'comparison_argument_expression', 'additive_argument_expression',
  'multiplicative_argument_expression', 'format_argument_expression', 'range_argument_expression',
  'expression_with_unary_operator', 'key_expression', 'left_assignment_expression',
]);

function operatorText(node) {
  for (let i = 0; i < node.childCount; i++) {
    const c = node.child(i);
    if (!c.isNamed || c.type === 'comparison_operator' || c.type === 'format_operator') {
      const t = c.text.trim();
      if (t) return t.toLowerCase();
    }
  }
  return '';
}

export class PsScript {
  constructor(tree) {
    this.root = mirror(tree);
    this.functions = new Map();
    for (const n of walk(this.root)) {
      if (n.type === 'function_statement') this.functions.set(functionName(n).toLowerCase(), n);
    }
    this.scopes = [new Map()];
    this.params = new Map();
  }

  // Runs the script-level assignments to these variables (the tables the
  // functions read), in source order.
  define(...variables) {
    const wanted = new Set(variables.map((v) => v.toLowerCase()));
    const list = this.root.namedChildren.find((c) => c.type === 'statement_list');
    const found = new Set();
    for (const s of list.namedChildren) {
      if (s.type !== 'pipeline' || s.namedChild(0).type !== 'assignment_expression') continue;
      const name = s.namedChild(0).namedChild(0).text.trim().toLowerCase();
      if (!wanted.has(name)) continue;
      this.exec(s);
      found.add(name);
    }
    for (const v of wanted) if (!found.has(v)) throw new Error(`no script-level assignment to ${v}`);
  }

  variable(name) { return this.lookup(name.replace(/^\$/, '')); }

  call(name, ...args) {
    const fn = this.functions.get(name.toLowerCase());
    if (!fn) throw new Error(`no function ${name}`);
    if (!this.params.has(fn.id)) {
      const params = [...walk(fn)].filter((d) => d.type === 'script_parameter'
        && [...ancestorsOf(d)].find((a) => a.type === 'function_statement').id === fn.id);
      this.params.set(fn.id, params.map((p) => {
        const type = p.namedChildren.find((c) => c.type === 'attribute_list');
        return {
          name: p.namedChildren.find((c) => c.type === 'variable').text.slice(1).toLowerCase(),
          type: type ? type.text.replace(/\s+/g, '').toLowerCase() : '',
        };
      }));
    }
    const scope = new Map();
    this.params.get(fn.id).forEach((p, i) => scope.set(p.name, bind(p.type, args[i])));
    this.scopes.push(scope);
    const out = [];
    try {
      this.execBlock(fn.namedChildren.find((c) => c.type === 'script_block'), out);
    } catch (e) {
      if (!(e instanceof Return)) throw e;
      emit(out, e.value);
    } finally {
      this.scopes.pop();
    }
    return out.length === 0 ? null : out.length === 1 ? out[0] : out;
  }

  lookup(name) {
    const n = name.toLowerCase();
    if (n === 'true') return true;
    if (n === 'false') return false;
    if (n === 'null') return null;
    for (let i = this.scopes.length - 1; i >= 0; i--) if (this.scopes[i].has(n)) return this.scopes[i].get(n);
    return null;
  }

  assign(name, value) { this.scopes[this.scopes.length - 1].set(name.toLowerCase(), value); }

  execBlock(node, out) {
    for (const c of node.namedChildren) {
      if (c.type === 'statement_list' || c.type === 'script_block_body') this.execBlock(c, out);
      else this.exec(c, out);
    }
  }

  exec(node, out = []) {
    switch (node.type) {
    case 'comment': return;
    case 'statement_block': this.execBlock(node, out); return;
    case 'pipeline': {
      const first = node.namedChild(0);
      if (first.type === 'assignment_expression') { this.assignment(first); return; }
      if (node.namedChildCount === 1 && first.type === 'pipeline_chain') {
        const inner = unwrap(first);
        if (inner.type === 'post_increment_expression') { this.increment(inner); return; }
      }
      emit(out, this.ev(node));
      return;
    }
    case 'if_statement': {
      if (truthy(this.ev(node.childForFieldName('condition')))) {
        this.exec(node.namedChildren.find((c) => c.type === 'statement_block'), out);
        return;
      }
      const elseifs = node.childForFieldName('elseif_clauses');
      for (const clause of elseifs ? elseifs.namedChildren : []) {
        if (truthy(this.ev(clause.childForFieldName('condition')))) {
          this.exec(clause.namedChildren.find((c) => c.type === 'statement_block'), out);
          return;
        }
      }
      const otherwise = node.childForFieldName('else_clause');
      if (otherwise) this.exec(otherwise.namedChildren.find((c) => c.type === 'statement_block'), out);
      return;
    }
    case 'for_statement': {
      const init = node.childForFieldName('for_initializer');
      const cond = node.childForFieldName('for_condition');
      const step = node.childForFieldName('for_iterator');
      const body = node.namedChildren.find((c) => c.type === 'statement_block');
      if (init) this.exec(init.namedChild(0), out);
      for (let guard = 0; !cond || truthy(this.ev(cond.namedChild(0))); guard++) {
        if (guard > 100000) throw new Error('loop does not end');
        try { this.exec(body, out); } catch (e) {
          if (e instanceof Break) break;
          if (!(e instanceof Continue)) throw e;
        }
        if (step) this.exec(step.namedChild(0), out);
      }
      return;
    }
    case 'foreach_statement': {
      const v = node.namedChildren.find((c) => c.type === 'variable').text.slice(1);
      const items = this.ev(node.namedChildren.find((c) => c.type === 'pipeline'));
      const body = node.namedChildren.find((c) => c.type === 'statement_block');
      for (const item of items === null ? [] : Array.isArray(items) ? items : [items]) {
        this.assign(v, item);
        try { this.exec(body, out); } catch (e) {
          if (e instanceof Break) break;
          if (!(e instanceof Continue)) throw e;
        }
      }
      return;
    }
    case 'flow_control_statement': {
      const word = node.child(0).text.toLowerCase();
      if (word === 'return') {
        const value = node.namedChildCount ? this.ev(node.namedChild(0)) : null;
        throw new Return(value);
      }
      if (word === 'continue') throw new Continue();
      if (word === 'break') throw new Break();
      throw new Error(`unsupported: ${word}`);
    }
    default:
      throw new Error(`unsupported statement ${node.type}: ${node.text.slice(0, 60)}`);
    }
  }

  assignment(node) {
    const left = unwrap(node.namedChild(0));
    const op = node.namedChildren.find((c) => c.type === 'assignement_operator').text.trim();
    if (op !== '=') throw new Error(`unsupported assignment ${op}`);
    const value = this.ev(node.childForFieldName('value'));
    if (left.type === 'variable') { this.assign(left.text.slice(1), value); return; }
    if (left.type === 'element_access') {
      const target = this.ev(left.namedChild(0));
      const key = this.ev(left.namedChild(1));
      if (target instanceof PsHash) { target.set(key, value); return; }
      if (Array.isArray(target)) { target[toInt(key)] = value; return; }
    }
    if (left.type === 'member_access') {
      const target = this.ev(left.namedChild(0));
      if (target instanceof PsHash) { target.set(left.namedChild(1).text, value); return; }
    }
    throw new Error(`unsupported assignment to ${left.text}`);
  }

  increment(node) {
    const v = node.namedChild(0);
    if (v.type !== 'variable') throw new Error(`unsupported ++ on ${v.text}`);
    this.assign(v.text.slice(1), toInt(this.lookup(v.text.slice(1))) + 1);
  }

  ev(node) {
    if (wrappers.has(node.type) && node.childCount === 1) return this.ev(node.namedChild(0));
    switch (node.type) {
    case 'pipeline':
    case 'pipeline_chain': {
      const inner = node.namedChildren;
      if (inner.length === 1) return this.ev(inner[0]);
      throw new Error(`unsupported pipeline: ${node.text.slice(0, 60)}`);
    }
    case 'variable': return this.lookup(node.text.replace(/^\$\{?|\}$/g, ''));
    case 'integer_literal': return toInt(node.text);
    case 'string_literal': return this.string(node);
    case 'parenthesized_expression': return this.ev(node.namedChild(0));
    case 'array_expression': {
      const list = node.namedChildren.find((c) => c.type === 'statement_list');
      const out = [];
      if (list) this.execBlock(list, out);
      return out;
    }
    case 'sub_expression': {
      const list = node.namedChildren.find((c) => c.type === 'statement_list');
      const out = [];
      if (list) this.execBlock(list, out);
      return out.length === 0 ? null : out.length === 1 ? out[0] : out;
    }
    case 'hash_literal_expression': return this.hash(node, false);
    case 'array_literal_expression': return node.namedChildren.map((c) => this.ev(c));
    case 'range_expression': {
      const [a, b] = node.namedChildren.map((c) => toInt(this.ev(c)));
      return range(a, b);
    }
    case 'logical_expression': {
      const [l, r] = node.namedChildren;
      const op = operatorText(node);
      if (op === '-and') return truthy(this.ev(l)) && truthy(this.ev(r));
      if (op === '-or') return truthy(this.ev(l)) || truthy(this.ev(r));
      throw new Error(`unsupported ${op}`);
    }
    case 'comparison_expression': return this.comparison(node);
    case 'additive_expression': {
      const [l, r] = node.namedChildren.map((c) => this.ev(c));
      const op = operatorText(node);
      if (op === '+') {
        if (Array.isArray(l)) return [...l, ...(Array.isArray(r) ? r : [r])];
        if (typeof l === 'string') return l + toStr(r);
        return toInt(l) + toInt(r);
      }
      if (op === '-') return toInt(l) - toInt(r);
      throw new Error(`unsupported ${op}`);
    }
    case 'format_expression': {
      const [l, r] = node.namedChildren.filter((c) => c.type !== 'format_operator').map((c) => this.ev(c));
      const args = Array.isArray(r) ? r : [r];
      return toStr(l).replace(/\{(\d+)\}/g, (_, i) => toStr(args[Number(i)]));
    }
    case 'expression_with_unary_operator': {
      const op = node.child(0).text.toLowerCase();
      if (op === '-not' || op === '!') return !truthy(this.ev(node.namedChild(0)));
      if (op === '-') return -toInt(this.ev(node.namedChild(0)));
      if (op === ',') return [this.ev(node.namedChild(0))];
      throw new Error(`unsupported unary ${op}`);
    }
    case 'cast_expression': {
      const type = node.namedChildren.find((c) => c.type === 'type_literal').text.replace(/[[\]\s]/g, '').toLowerCase();
      const target = node.namedChildren.find((c) => c.type !== 'type_literal');
      if (type === 'ordered') {
        const hash = unwrap(target);
        if (hash.type !== 'hash_literal_expression') throw new Error('[ordered] on something else than @{}');
        return this.hash(hash, true);
      }
      return bind(type, this.ev(target), true);
    }
    case 'member_access': {
      const [target, member] = node.namedChildren;
      if (target.type === 'type_literal') return member.text;  // [System.StringComparison]::Ordinal
      return memberOf(this.ev(target), member.text);
    }
    case 'element_access': {
      const target = this.ev(node.namedChild(0));
      const key = this.ev(node.namedChild(1));
      if (target instanceof PsHash) return target.get(key);
      if (Array.isArray(target) || typeof target === 'string') {
        let i = toInt(key);
        if (i < 0) i += target.length;
        return i >= 0 && i < target.length ? target[i] : null;
      }
      if (target === null) throw new Error(`Cannot index into a null array: ${node.text}`);
      throw new Error(`unsupported index into ${typeof target}`);
    }
    case 'invokation_expression': {
      const target = this.ev(node.namedChild(0));
      const name = node.namedChildren.find((c) => c.type === 'member_name').text;
      const argList = node.namedChildren.find((c) => c.type === 'argument_list');
      const list = argList.namedChildren.find((c) => c.type === 'argument_expression_list');
      const args = list ? list.namedChildren.map((c) => this.ev(c)) : [];
      return invoke(target, name, args);
    }
    case 'command': return this.command(node);
    default:
      throw new Error(`unsupported expression ${node.type}: ${node.text.slice(0, 60)}`);
    }
  }

  comparison(node) {
    const [l, r] = node.namedChildren.filter((c) => c.type !== 'comparison_operator');
    const op = operatorText(node);
    const a = this.ev(l);
    const b = this.ev(r);
    switch (op) {
    case '-contains': return (Array.isArray(a) ? a : [a]).some((e) => equal(e, b));
    case '-notcontains': return !(Array.isArray(a) ? a : [a]).some((e) => equal(e, b));
    case '-replace': {
      const [pattern, to] = Array.isArray(b) ? b : [b, ''];
      return toStr(a).replace(new RegExp(toStr(pattern), 'gi'), toStr(to));
    }
    default:
      break;
    }
    if (Array.isArray(a)) throw new Error(`${op} with an array on the left filters it; not supported`);
    switch (op) {
    case '-eq': return equal(a, b);
    case '-ne': return !equal(a, b);
    case '-lt': return compare(a, b) < 0;
    case '-le': return compare(a, b) <= 0;
    case '-gt': return compare(a, b) > 0;
    case '-ge': return compare(a, b) >= 0;
    default: throw new Error(`unsupported operator ${op}`);
    }
  }

  // A command: a function of the script with positional arguments, or a
  // range that the grammar reads as a command inside @( ).
  command(node) {
    const name = node.childForFieldName('command_name').text;
    const m = name.match(/^(-?\d+)\.\.(-?\d+)$/);
    if (m) return range(Number(m[1]), Number(m[2]));
    if (!this.functions.has(name.toLowerCase())) throw new Error(`unsupported command ${name}`);
    const elements = node.childForFieldName('command_elements');
    const args = elements
      ? elements.namedChildren.filter((c) => c.type !== 'command_argument_sep').map((c) => this.ev(c))
      : [];
    return this.call(name, ...args);
  }

  hash(node, ordered) {
    const h = new PsHash(ordered);
    if (!node.entries) node.entries = [...walk(node)].filter((d) => d.type === 'hash_entry' && closestHash(d) === node);
    for (const entry of node.entries) {
      const keyNode = unwrap(entry.namedChildren.find((c) => c.type === 'key_expression'));
      // A bare key is a name, or a number when it reads as one (@{ 0 = 16 }).
      let key;
      if (keyNode.type === 'simple_name') key = /^\d+$/.test(keyNode.text) ? Number(keyNode.text) : keyNode.text;
      else key = this.ev(keyNode);
      h.set(key, this.ev(entry.namedChildren.find((c) => c.type === 'pipeline')));
    }
    return h;
  }

  string(node) {
    const inner = node.namedChild(0);
    if (!inner || inner.type === 'verbatim_string_characters') {
      const t = (inner || node).text;
      return t.slice(1, -1).replaceAll("''", "'");
    }
    if (inner.type !== 'expandable_string_literal') throw new Error(`unsupported string ${inner.type}`);
    const text = inner.text;
    let out = '';
    let at = 1;
    for (const part of inner.namedChildren) {
      out += unescape(text.slice(at, part.startIndex - inner.startIndex));
      out += toStr(this.ev(part.type === 'variable' ? part : part));
      at = part.endIndex - inner.startIndex;
    }
    return out + unescape(text.slice(at, -1));
  }
}

function unescape(s) {
  return s.replace(/`(.)/g, (_, c) => ({ n: '\n', t: '\t', r: '\r', 0: '\0' })[c] ?? c).replaceAll('""', '"');
}

function unwrap(node) {
  let n = node;
  while (wrappers.has(n.type) && n.childCount === 1) n = n.namedChild(0);
  return n;
}

function* ancestorsOf(node) {
  for (let p = node.parent; p; p = p.parent) yield p;
}

function closestHash(entry) {
  for (const a of ancestorsOf(entry)) if (a.type === 'hash_literal_expression') return a;
  return null;
}

function range(a, b) {
  const out = [];
  for (let i = a; a <= b ? i <= b : i >= b; i += a <= b ? 1 : -1) out.push(i);
  return out;
}

function emit(out, value) {
  if (value === null || value === undefined) return;
  if (Array.isArray(value)) out.push(...value);
  else out.push(value);
}

// A parameter's or cast's type applied to a value.
function bind(type, value, cast = false) {
  switch (type) {
  case '': return value === undefined ? null : value;
  case '[string]': case 'string': return toStr(value);
  case '[int]': case 'int': return toInt(value);
  case '[int[]]': case 'int[]':
    return value === null || value === undefined ? null : (Array.isArray(value) ? value : [value]).map(toInt);
  case '[string[]]': case 'string[]':
    return value === null || value === undefined ? null : (Array.isArray(value) ? value : [value]).map(toStr);
  case '[switch]': case 'switch': case '[bool]': case 'bool': return truthy(value);
  default: throw new Error(`unsupported ${cast ? 'cast' : 'parameter type'} ${type}`);
  }
}

function memberOf(target, member) {
  const m = member.toLowerCase();
  if (target instanceof PsHash) {
    if (target.has(member)) return target.get(member);
    if (m === 'count') return target.map.size;
    if (m === 'keys') return target.keys();
    if (m === 'values') return target.values();
    return null;
  }
  if (Array.isArray(target) && (m === 'count' || m === 'length')) return target.length;
  if (typeof target === 'string' && m === 'length') return target.length;
  if (target === null) return null;
  throw new Error(`unsupported member ${member}`);
}

function invoke(target, name, args) {
  const m = name.toLowerCase();
  if (typeof target === 'string') {
    if (m === 'toupperinvariant' || m === 'toupper') return target.toUpperCase();
    if (m === 'tolowerinvariant' || m === 'tolower') return target.toLowerCase();
    if (m === 'trim') return target.trim();
    if (m === 'startswith') {
      const ordinal = args[1] === 'Ordinal';
      if (args.length > 1 && !ordinal) throw new Error(`unsupported comparison ${args[1]}`);
      // Without Ordinal .NET compares by the current culture; with it, byte for byte.
      return ordinal ? target.startsWith(toStr(args[0])) : target.toLowerCase().startsWith(toStr(args[0]).toLowerCase());
    }
    if (m === 'substring') {
      const from = toInt(args[0]);
      if (from > target.length) throw new Error('startIndex cannot be larger than length of string');
      return args.length > 1 ? target.substr(from, toInt(args[1])) : target.slice(from);
    }
  }
  if (target instanceof PsHash) {
    if (m === 'containskey') return target.has(args[0]);
    if (m === 'remove') { target.remove(args[0]); return null; }
  }
  throw new Error(`unsupported method ${name} on ${target === null ? 'null' : typeof target}`);
}
