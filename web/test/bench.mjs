// How fast the page is, set beside the native command line: medians over a number of
// runs (15 unless ROUNDS says otherwise), in headless Chromium, on the D88 sample
// (1232 KiB of sectors). A benchmark to read, not a test: it fails only if something
// does not work.
//
// usage: node web/test/bench.mjs BUILD_DEFAULT BUILD_WEB
//
//   fix in the page     parle.run of the fix job on a warm module, as the page's
//                       Patch button runs it (the marks parle:fix-start/-end)
//   fix in node         the same call on the same module under node
//   parle fix -n        the native program, a whole process: start, read, patch, exit
//   parle fix -o -f     the same with the save
//   read -> verdict     from the file's bytes read to the verdict in the page (the
//                       marks parle:read and parle:verdict): both info jobs and the DOM
//   choose -> verdict   from handing the file to input[type=file] to the verdict, as the
//                       test driving the browser sees it
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import puppeteer from 'puppeteer-core';

import { builds, launchBrowser, loadModule, removeDir, serve, tempDir } from './lib.mjs';

const [buildDefault, buildWeb] = process.argv.slice(2);
if (!buildDefault || !buildWeb) {
  console.error('usage: node bench.mjs BUILD_DEFAULT BUILD_WEB');
  process.exit(2);
}
process.env.PARLE_BUILD_DEFAULT = buildDefault;
process.env.PARLE_BUILD_WEB = buildWeb;
const paths = builds();

const rounds = Number(process.env.ROUNDS ?? 15);
const warmup = 3;
const name = 'K7_Wealdmor.d88';
const image = join(paths.sampleDir, name);
const bytes = readFileSync(image);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const spread = (values) => `${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)}`;
const ms = (ns) => Number(ns) / 1e6;

// The native program, a whole run at a time.
function timeNative(args, cwd) {
  const times = [];
  for (let i = 0; i < warmup + rounds; i++) {
    const start = process.hrtime.bigint();
    const run = spawnSync(paths.parle, args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
    const took = ms(process.hrtime.bigint() - start);
    if (run.status !== 0) throw new Error(`parle ${args.join(' ')}: ${run.stderr}`);
    if (i >= warmup) times.push(took);
  }
  return times;
}

const work = tempDir('parle-bench-');
const rows = [];
try {
  const nativeDry = timeNative(['fix', '-n', name], paths.sampleDir);
  const nativeSave = timeNative(['fix', '-f', '-o', join(work, name), name], paths.sampleDir);

  // The module under node, the same fix.
  const { parle, Job } = await loadModule(paths.site);
  const nodeFix = [];
  for (let i = 0; i < warmup + rounds; i++) {
    const start = process.hrtime.bigint();
    const fixed = await parle.run(Job.fix, bytes, name, 0, 0);
    const took = ms(process.hrtime.bigint() - start);
    if (fixed.status !== 0 || !fixed.image) throw new Error('the fix failed under node');
    if (i >= warmup) nodeFix.push(took);
  }

  // The page.
  const server = await serve(paths.site);
  const chromium = await launchBrowser(puppeteer);
  const pageFix = [];
  const readToVerdict = [];
  const chooseToVerdict = [];
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    const input = await page.$('input[type=file]');
    for (let i = 0; i < warmup + rounds; i++) {
      const before = await page.evaluate(() => performance.getEntriesByName('parle:verdict').length);
      const start = process.hrtime.bigint();
      await input.uploadFile(image);
      await page.waitForFunction(
        (n) => performance.getEntriesByName('parle:verdict').length > n && document.querySelector('[data-verdict]'),
        { polling: 'mutation' },
        before,
      );
      const took = ms(process.hrtime.bigint() - start);
      const inPage = await page.evaluate(() => {
        const read = performance.getEntriesByName('parle:read').at(-1).startTime;
        return performance.getEntriesByName('parle:verdict').at(-1).startTime - read;
      });
      if (i >= warmup) {
        chooseToVerdict.push(took);
        readToVerdict.push(inPage);
      }
    }
    for (let i = 0; i < warmup + rounds; i++) {
      const before = await page.evaluate(() => performance.getEntriesByName('parle:fix-end').length);
      await page.click('button[data-fix]');
      await page.waitForFunction(
        (n) => performance.getEntriesByName('parle:fix-end').length > n && document.querySelector('a[data-download]'),
        { polling: 'mutation' },
        before,
      );
      const took = await page.evaluate(
        () => performance.getEntriesByName('parle:fix-end').at(-1).startTime - performance.getEntriesByName('parle:fix-start').at(-1).startTime,
      );
      if (i >= warmup) pageFix.push(took);
    }
  } finally {
    await chromium.close();
    await server.close();
  }

  rows.push(['fix in the page (warm module)', pageFix]);
  rows.push(['fix in node (warm module)', nodeFix]);
  rows.push(['parle fix -n (native process)', nativeDry]);
  rows.push(['parle fix -f -o (native, with save)', nativeSave]);
  rows.push(['read -> verdict (in the page)', readToVerdict]);
  rows.push(['choose -> verdict (driver\'s view)', chooseToVerdict]);
} finally {
  removeDir(work);
}

const onePage = readFileSync(paths.onePage);
// The module as the build linked it, beside the site it is embedded in.
const wasm = readFileSync(join(paths.buildWeb, 'web', 'parle.wasm'));
console.log(`parle page benchmark: ${name} (${(bytes.length / 1024).toFixed(0)} KiB file), median of ${rounds} runs after ${warmup} warm-up runs\n`);
const width = Math.max(...rows.map(([label]) => label.length));
console.log(`${'what'.padEnd(width)}  median ms  range ms`);
for (const [label, values] of rows) {
  console.log(`${label.padEnd(width)}  ${median(values).toFixed(2).padStart(9)}  ${spread(values)}`);
}
const fixRatio = median(rows[0][1]) / median(rows[2][1]);
console.log(`\nfix in the page / native parle fix -n: ${fixRatio.toFixed(2)}`);
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
console.log(`one-file page parle.html: ${kib(onePage.length)}, gzipped ${kib(gzipSync(onePage, { level: 9 }).length)}`);
console.log(`parle.wasm: ${kib(wasm.length)}, gzipped ${kib(gzipSync(wasm, { level: 9 }).length)}`);
