// Makes the one-file page: build/web/site/index.html with its style sheet and its ES
// modules (the module bytes among them, in parle-wasm.mjs) inlined, so that it works
// opened straight from the disk. A browser will not load module scripts from file://
// (their origin is null), so the modules become one inline module script, each in a
// function scope of its own. The Content-Security-Policy names that script and the
// style by their hashes; everything else stays forbidden, connections above all.
//
// usage: node one_file.mjs SITE_DIR OUTPUT.html
//
// The modules are kept to what this needs: `import { a, b as c } from './x.mjs';` and
// `export function|class|const|let NAME`, nothing else; anything else is an error here
// rather than a page that fails in the browser.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [siteDir, output] = process.argv.slice(2);
if (!siteDir || !output) {
  console.error('usage: node one_file.mjs SITE_DIR OUTPUT.html');
  process.exit(2);
}

function fail(why) {
  console.error(`one_file.mjs: ${why}`);
  process.exit(1);
}

const importLine = /^import\s*\{([^}]*)\}\s*from\s*'\.\/([\w.-]+\.mjs)';[ \t]*$/gm;
const exportDeclaration = /^export\s+((?:async\s+)?function\*?|class|const|let)\s+([A-Za-z_$][\w$]*)/gm;

// The modules reachable from `entry`, each after the ones it imports.
function modulesInOrder(entry) {
  const order = [];
  const seen = new Set();
  const visit = (file, path) => {
    if (path.includes(file)) fail(`modules import each other in a circle: ${[...path, file].join(' -> ')}`);
    if (seen.has(file)) return;
    const source = readFileSync(join(siteDir, file), 'utf8');
    for (const match of source.matchAll(importLine)) visit(match[2], [...path, file]);
    seen.add(file);
    order.push({ file, source });
  };
  visit(entry, []);
  return order;
}

const scopeName = (file) => `module_${file.replace(/\W/g, '_')}`;

// `import { a, b as c } from './x.mjs';` -> `const { a, b: c } = module_x_mjs;`
function rewriteImports(module) {
  const source = module.source.replace(importLine, (line, names, from) => {
    const bindings = names
      .split(',')
      .map((name) => name.trim())
      .filter(Boolean)
      .map((name) => name.replace(/^([\w$]+)\s+as\s+([\w$]+)$/, '$1: $2'));
    return `const { ${bindings.join(', ')} } = ${scopeName(from)};`;
  });
  if (/^\s*import[\s{('"*]/m.test(source)) fail(`${module.file}: an import this page builder does not handle`);
  return source;
}

function wrap(module) {
  const names = [...module.source.matchAll(exportDeclaration)].map((m) => m[2]);
  const body = rewriteImports(module).replace(exportDeclaration, '$1 $2');
  if (/^\s*export\b/m.test(body)) fail(`${module.file}: an export this page builder does not handle`);
  return `const ${scopeName(module.file)} = (() => {\n${body}\nreturn { ${names.join(', ')} };\n})();\n`;
}

const modules = modulesInOrder('app.mjs');
const entry = modules.pop();
const script = `\n${modules.map(wrap).join('\n')}\n${rewriteImports(entry)}`;
if (/^\s*export\b/m.test(script)) fail('app.mjs exports something');
if (/<\/script/i.test(script)) fail('a script holds "</script", which would end the inline script');
const style = `\n${readFileSync(join(siteDir, 'style.css'), 'utf8')}`;
if (/<\/style/i.test(style)) fail('style.css holds "</style"');

const sha256 = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy =
  `default-src 'none'; script-src ${sha256(script)} 'wasm-unsafe-eval'; style-src ${sha256(style)}; ` +
  "img-src data:; connect-src 'none'; base-uri 'none'; form-action 'none'";

let page = readFileSync(join(siteDir, 'index.html'), 'utf8');
const replace = (pattern, replacement, what) => {
  if (!pattern.test(page)) fail(`index.html has no ${what}`);
  page = page.replace(pattern, () => replacement);
};
replace(/<meta http-equiv="Content-Security-Policy" content="[^"]*">/, `<meta http-equiv="Content-Security-Policy" content="${policy}">`, 'Content-Security-Policy');
replace(/<link rel="stylesheet" href="style.css">/, `<style>${style}</style>`, 'style sheet link');
replace(/<script type="module" src="app.mjs"><\/script>/, `<script type="module">${script}</script>`, 'app.mjs script');
writeFileSync(output, page);
