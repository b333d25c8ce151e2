import { Parser, Language } from 'web-tree-sitter';
import { createRequire } from 'node:module';
const require = createRequire(import.meta.url);
await Parser.init();
const lang = await Language.load(require.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm'));
const p = new Parser(); p.setLanguage(lang);
const src = `$pins = [ordered]@{
  RelayPin = 'D5'; CoinPin = 'D6'
  X = 'y'
}
$d = @{ 0 = 16; 1 = 5 }
function F { exit 1 }
if ($UseW5500) { Say "x" } else { Say "y" }
$x = "#define A \`"$model\`""
`;
const t = p.parse(src);
console.log(t.rootNode.toString());
const fs = await import('node:fs');
const s = fs.readFileSync('../../payload/TallyboxFlasher3711LAN/Korva_Tallybox_Flasher_v3.7.11_LAN.ps1','utf8');
const t2 = p.parse(s);
let bad=[]; (function w(n){ if(n.type==='ERROR'||n.isMissing) bad.push([n.type,n.startPosition,n.text.slice(0,80)]); for(const c of n.children) w(c);})(t2.rootNode);
console.log(bad, t2.rootNode.hasError);
