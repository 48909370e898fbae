// Writes the module as an ES module holding its bytes in base64: the page imports it
// instead of fetching parle.wasm, since its Content-Security-Policy forbids every
// connection (connect-src 'none'), a fetch of its own files included.
//
// usage: node embed_wasm.mjs parle.wasm parle-wasm.mjs
import { readFileSync, writeFileSync } from 'node:fs';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node embed_wasm.mjs MODULE.wasm OUTPUT.mjs');
  process.exit(2);
}
const base64 = readFileSync(input).toString('base64');
writeFileSync(
  output,
  '// parle.wasm in base64, written by web/embed_wasm.mjs at build time.\n' +
    `export const parleWasmBase64 = '${base64}';\n`,
);
