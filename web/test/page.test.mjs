// The page in headless Chromium, served from 127.0.0.1 as a static site and opened as
// the one file from the disk: every sample form chosen and dropped, patched and saved,
// its text shown; the verdicts of the odd images; both languages; the keyboard and a
// finger; the network cut; a connection elsewhere refused; axe-core; screenshots.
//
// What the page shows is compared with what the native command line prints for the
// same file under the same name. Every request the page makes is recorded: all must be
// to the page's own origin (or data:, blob:, or the one file itself).
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import puppeteer from 'puppeteer-core';

import {
  builds,
  launchBrowser,
  makeArchives,
  makeOddImages,
  nativeFix,
  nativeFixArchive,
  removeDir,
  runParle,
  sampleImages,
  serve,
  tempDir,
  webDir,
} from './lib.mjs';

const paths = builds();
const screenshots = join(paths.buildWeb, 'screenshots');
const axeSource = readFileSync(join(webDir, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

let work;
let odd;
let archives;
let server;
let chromium;
let downloads;
const requests = []; // { page, url }
const refusedByPolicy = new Set(); // the URLs the page's Content-Security-Policy stopped
const pageErrors = []; // script errors, and console errors (a refusal by the policy among them)

before(async () => {
  work = tempDir('parle-page-test-');
  odd = makeOddImages(paths.parle, paths.sampleDir, work);
  archives = makeArchives(paths.sampleDir, work);
  server = await serve(paths.site);
  chromium = await launchBrowser(puppeteer);
  downloads = await watchDownloads(chromium.browser, join(work, 'downloads'));
  rmSync(screenshots, { recursive: true, force: true });
  mkdirSync(screenshots, { recursive: true });
});

after(async () => {
  await chromium?.close();
  await server?.close();
  removeDir(work);
});

// Downloads land in `dir` under the name the page gave them; `next(action)` runs the
// action and answers the download it starts: { name, bytes }.
async function watchDownloads(browser, dir) {
  mkdirSync(dir, { recursive: true });
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  const names = new Map();
  let waiting = null;
  session.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
  session.on('Browser.downloadProgress', (event) => {
    if (!waiting || (event.state !== 'completed' && event.state !== 'canceled')) return;
    const { resolve, reject } = waiting;
    waiting = null;
    if (event.state === 'canceled') reject(new Error('the download was cancelled'));
    else resolve(names.get(event.guid));
  });
  return {
    async next(action) {
      for (const file of readdirSync(dir)) rmSync(join(dir, file));
      let timer;
      const done = new Promise((resolve, reject) => {
        waiting = { resolve, reject };
        timer = setTimeout(() => reject(new Error('no download within 10 s')), 10_000);
      });
      try {
        await action();
        const name = await done;
        return { name, bytes: readFileSync(join(dir, name)) };
      } finally {
        clearTimeout(timer);
        waiting = null;
      }
    },
  };
}

// A fresh page, its requests recorded, in `language` as the browser's language.
// `probe`: the test makes the page break its policy on purpose; the console's
// complaints about it are expected.
async function openPage(url, { language = 'en-US', width = 1280, height = 800, mobile = false, probe = false } = {}) {
  const page = await chromium.browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Emulation.setUserAgentOverride', {
    userAgent: await chromium.browser.userAgent(),
    acceptLanguage: language,
  });
  await page.setViewport({ width, height, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: 1 });
  page.on('request', (request) => requests.push({ page: url, url: request.url() }));
  // Which requests the policy stopped, from the browser's own account of them.
  await session.send('Network.enable');
  const asked = new Map();
  session.on('Network.requestWillBeSent', (event) => asked.set(event.requestId, event.request.url));
  session.on('Network.loadingFailed', (event) => {
    if (event.blockedReason === 'csp' && asked.has(event.requestId)) refusedByPolicy.add(asked.get(event.requestId));
  });
  page.on('pageerror', (error) => pageErrors.push(`${url}: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !probe) pageErrors.push(`${url}: console: ${message.text()}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

const siteUrl = () => `${server.origin}/`;
const onePageUrl = () => pathToFileURL(paths.onePage).href;

// How many images the page has read so far (it marks each verdict).
const verdictsShown = (page) => page.evaluate(() => performance.getEntriesByName('parle:verdict').length);

async function waitForVerdict(page, before) {
  await page.waitForFunction(
    (n) => performance.getEntriesByName('parle:verdict').length > n && document.querySelector('[data-verdict]'),
    { timeout: 10_000 },
    before,
  );
  return page.$eval('[data-verdict]', (e) => ({ text: e.textContent, code: e.dataset.verdictCode }));
}

// Opens `image` with the file button.
async function choose(page, image) {
  const before = await verdictsShown(page);
  const input = await page.$('input[type=file]');
  await input.uploadFile(image);
  return waitForVerdict(page, before);
}

// Opens `image` as a file dropped on `selector` (the drop zone, or anywhere else).
async function drop(page, image, selector = '[data-drop]') {
  const before = await verdictsShown(page);
  await page.evaluate(
    (base64, name, selector) => {
      const binary = atob(base64);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      const target = document.querySelector(selector);
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }
    },
    readFileSync(image).toString('base64'),
    basename(image),
    selector,
  );
  return waitForVerdict(page, before);
}

// Patch, then save: the name and bytes of what the page saves.
async function patchAndSave(page) {
  await page.click('button[data-fix]');
  await page.waitForSelector('a[data-download]', { timeout: 10_000 });
  const link = await page.$eval('a[data-download]', (a) => ({ download: a.download, href: a.href }));
  assert.match(link.href, /^(blob|data):/);
  const saved = await downloads.next(() => page.click('a[data-download]'));
  assert.equal(saved.name, link.download, 'saved under the name the link gives');
  return saved;
}

async function showText(page) {
  await page.click('button[data-dump]');
  await page.waitForSelector('[data-dump-text]', { timeout: 10_000 });
  return page.$eval('[data-dump-text]', (e) => e.textContent);
}

const nativeInfo = (image) => runParle(paths.parle, ['info', basename(image)], dirname(image)).stdout.toString('utf8');
const nativeDump = (image) => runParle(paths.parle, ['dump', basename(image)], dirname(image)).stdout.toString('utf8');
const newName = (name) => name.replace(/(\.[^.]*)$/, '.NEW$1');

describe('every sample form on the served page', () => {
  for (const image of sampleImages(paths.sampleDir)) {
    it(`${basename(image)}: chosen, patched, saved, its text shown; dropped`, async () => {
      const page = await openPage(siteUrl());
      try {
        const verdict = await choose(page, image);
        assert.equal(verdict.code, 'fits');
        assert.equal(verdict.text, 'This is the Wealdmoor data disk and revision 3 fits it; press Patch to apply it.');
        assert.equal(await page.$eval('[data-info]', (e) => e.textContent), nativeInfo(image));

        const saved = await patchAndSave(page);
        assert.equal(saved.name, newName(basename(image)));
        assert.ok(saved.bytes.equals(nativeFix(paths.parle, image).image), 'the saved image is what parle fix saves');

        assert.equal(await showText(page), nativeDump(image));

        // The same file dropped: read afresh, the patch and the text of before gone.
        const dropped = await drop(page, image);
        assert.equal(dropped.code, 'fits');
        assert.equal(await page.$('a[data-download]'), null);
        assert.equal(await page.$('[data-dump-text]'), null);
        assert.equal(await page.$eval('[data-info]', (e) => e.textContent), nativeInfo(image));
        const again = await patchAndSave(page);
        assert.ok(again.bytes.equals(saved.bytes));
      } finally {
        await page.close();
      }
    });
  }

  it('a file dropped outside the drop zone opens too', async () => {
    const page = await openPage(siteUrl());
    try {
      const image = join(paths.sampleDir, 'K7_Wealdmor.fdi');
      assert.equal((await drop(page, image, 'h1')).code, 'fits');
      assert.equal(await page.$eval('#image-name', (e) => e.textContent), 'K7_Wealdmor.fdi');
    } finally {
      await page.close();
    }
  });
});

describe('the verdicts of the odd images', () => {
  let page;
  before(async () => {
    page = await openPage(siteUrl());
  });
  after(() => page.close());

  it('a file that is not an image is refused, with the reason and what to do', async () => {
    const verdict = await choose(page, odd.junk);
    assert.equal(verdict.code, 'unreadable');
    assert.match(verdict.text, /^This file cannot be read as a disk image \(unsupported image 'notes\.txt': .*\); choose the image file of the data disk\.$/);
    assert.equal(await page.$eval('[data-info]', (e) => e.textContent), nativeInfo(odd.junk));
    assert.equal(await page.$eval('button[data-fix]', (b) => b.disabled && b.closest('section').hidden), true);
  });

  it('a file far larger than any floppy image is not read', async () => {
    const before = await verdictsShown(page);
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(65 << 20)], 'movie.mp4'));
      document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    });
    await page.waitForFunction(() => document.querySelector('[data-status]').textContent.includes('movie.mp4'));
    assert.match(await page.$eval('[data-status]', (e) => e.textContent), /^movie\.mp4 is not a floppy disk image: at 68,157,440 bytes/);
    assert.equal(await verdictsShown(page), before);
    assert.equal(await page.$('[data-verdict]'), null);
    assert.equal(await page.$eval('[data-result]', (e) => e.hidden), true);
  });

  it('a patched image: nothing to do', async () => {
    const verdict = await choose(page, odd.patched);
    assert.equal(verdict.code, 'patched');
    assert.equal(verdict.text, 'This data disk already carries revision 3; there is nothing to do.');
    assert.equal(await page.$eval('[data-info]', (e) => e.textContent), nativeInfo(odd.patched));
    assert.equal(await page.$eval('button[data-fix]', (b) => b.disabled), true);
    assert.equal(await showText(page), nativeDump(odd.patched));
  });

  it('a write-protected image: patched all the same, as `parle fix -f`', async () => {
    const verdict = await choose(page, odd.writeProtected);
    assert.equal(verdict.code, 'write-protected');
    assert.match(verdict.text, /marked write-protected; press Patch to patch it all the same\.$/);
    const saved = await patchAndSave(page);
    assert.equal(saved.name, 'protected.NEW.d88');
    assert.ok(saved.bytes.equals(nativeFix(paths.parle, odd.writeProtected, { force: true }).image));
  });

  it('not the data disk', async () => {
    const verdict = await drop(page, odd.notDataDisk);
    assert.equal(verdict.code, 'not-data-disk');
    assert.match(verdict.text, /^This is not the Wealdmoor data disk/);
    assert.equal(await page.$eval('[data-info]', (e) => e.textContent), nativeInfo(odd.notDataDisk));
  });

  it('files that differ from every known version', async () => {
    const verdict = await drop(page, odd.differs);
    assert.equal(verdict.code, 'differs');
    assert.match(verdict.text, /\(KEEP\.TLK record \d+, its byte \d+, reads .+ where the patches expect .+\)/);
    assert.equal(await page.$eval('[data-info]', (e) => e.textContent), nativeInfo(odd.differs));
  });
});

describe('archives', () => {
  const memberList = (page) =>
    page.$$eval('[data-member-list] li', (items) =>
      items.map((li) => [...li.querySelectorAll('span')].map((span) => span.textContent)),
    );
  const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);
  const bytesIn = (name) => readFileSync(join(paths.sampleDir, name)).length.toLocaleString('en');

  it('a zip dropped: its data disk read, patched and saved as `parle fix ARCHIVE` saves it, its text shown', async () => {
    const archive = archives.deflated;
    const page = await openPage(siteUrl());
    try {
      const verdict = await drop(page, archive);
      assert.equal(verdict.code, 'fits');
      assert.equal(await textOf(page, '#image-name'), 'disks.zip:K7_Wealdmor.d88');
      assert.equal(
        await textOf(page, '[data-archive-note]'),
        'The data disk in the archive disks.zip is its member K7_Wealdmor.d88: that is the image read here.',
      );
      assert.equal(await textOf(page, '[data-info]'), nativeInfo(archive));
      assert.deepEqual(await memberList(page), [
        ['K7_Wealdmor.d88', `(${bytesIn('K7_Wealdmor.d88')} bytes):`, 'the data disk, open'],
        ['readme.txt', '(44 bytes):', 'left out: not a disk image parle reads'],
      ]);
      assert.equal(await page.$eval('[data-member-choice]', (e) => e.hidden), true);

      const theirs = nativeFixArchive(paths.parle, archive);
      const saved = await patchAndSave(page);
      assert.equal(saved.name, 'K7_Wealdmor.NEW.d88');
      assert.equal(saved.name, theirs.saved.name);
      assert.ok(saved.bytes.equals(theirs.saved.bytes), 'the saved image is what parle fix saves');
      assert.equal(await showText(page), nativeDump(archive));
      assert.equal(await page.$eval('a[data-dump-save]', (a) => a.download), 'K7_Wealdmor.d88.txt');

      // A gzipped image, chosen with the file button.
      assert.equal((await choose(page, archives.gzip)).code, 'fits');
      assert.equal(await textOf(page, '#image-name'), 'K7_Wealdmor.nfd.gz:K7_Wealdmor.nfd');
      const gzipped = await patchAndSave(page);
      const native = nativeFixArchive(paths.parle, archives.gzip);
      assert.equal(gzipped.name, native.saved.name);
      assert.ok(gzipped.bytes.equals(native.saved.bytes));
    } finally {
      await page.close();
    }
  });

  it('two data disks: the user chooses one; it is saved as `parle fix ARCHIVE:MEMBER` saves it', async () => {
    const page = await openPage(siteUrl());
    try {
      const verdict = await drop(page, archives.two);
      assert.equal(verdict.code, 'archive-choose');
      assert.equal(verdict.text, 'This archive holds several data disks; choose the one to open.');
      assert.equal(await textOf(page, '#image-name'), 'two.zip');
      assert.equal(await page.$eval('button[data-fix]', (b) => b.closest('section').hidden), true);
      assert.deepEqual(
        await page.$$eval('select[data-member] option', (options) => options.map((o) => o.textContent)),
        ['K7_Wealdmor.d88', 'k7-wealdmoor.xdf'],
      );
      assert.equal(await textOf(page, 'label[for=member]'), 'Data disk to open');
      if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
      const violations = await page.evaluate(() =>
        window.axe.run(document, { resultTypes: ['violations'] }).then((r) => r.violations.map((v) => v.id)),
      );
      assert.deepEqual(violations, [], 'axe-core, the choice shown');

      // The keyboard: the member chosen in the list, then Enter on Open.
      const before = await verdictsShown(page);
      await page.select('select[data-member]', '1');
      await page.focus('button[data-open-member]');
      await page.keyboard.press('Enter');
      assert.equal((await waitForVerdict(page, before)).code, 'fits');
      assert.equal(await textOf(page, '#image-name'), 'two.zip:k7-wealdmoor.xdf');
      assert.equal(
        await textOf(page, '[data-archive-note]'),
        'k7-wealdmoor.xdf is open, one of the data disks in the archive two.zip.',
      );
      const theirs = nativeFixArchive(paths.parle, archives.two, 'k7-wealdmoor.xdf');
      const saved = await patchAndSave(page);
      assert.equal(saved.name, theirs.saved.name);
      assert.ok(saved.bytes.equals(theirs.saved.bytes));

      await page.select('select[data-lang]', 'ja');
      assert.equal(
        await textOf(page, '[data-archive-note]'),
        'アーカイブ two.zip の中のデータディスクの 1 つ、k7-wealdmoor.xdf を開いています。',
      );
      assert.equal(await textOf(page, 'button[data-open-member]'), '開く');
    } finally {
      await page.close();
    }
  });

  it('members that cannot be used are listed with the reason; an archive with no image says so', async () => {
    const page = await openPage(siteUrl());
    try {
      assert.equal((await drop(page, archives.unsafe)).code, 'fits');
      assert.equal(await textOf(page, '#image-name'), 'unsafe.zip:K7_Wealdmor.dip');
      const listed = await memberList(page);
      assert.deepEqual(listed[0], [
        '../K7_Wealdmor.dim',
        `(${bytesIn('K7_Wealdmor.dim')} bytes):`,
        "left out: an unsafe name: it holds a '..' step",
      ]);
      assert.equal((await patchAndSave(page)).name, 'K7_Wealdmor.NEW.dip');

      const claims = await drop(page, archives.claims);
      assert.equal(claims.code, 'archive-no-image');
      assert.match(claims.text, /^This archive holds no disk image parle reads/);
      assert.deepEqual(
        (await memberList(page)).map((m) => m[2]),
        [
          `left out: the data inflates to ${bytesIn('K7_Wealdmor.fdd').replaceAll(',', '')} bytes, fewer than the ` +
            '30000000 declared: the archive is damaged',
          'left out: the member is 4026531840 bytes, more than the 33554432 read here: too large to be a floppy-disk image',
        ],
      );
      assert.equal(await page.$eval('[data-members]', (d) => d.open), true);

      const cut = await drop(page, archives.cutZip);
      assert.equal(cut.code, 'archive-unreadable');
      assert.equal(
        cut.text,
        'This archive cannot be read (the archive is cut short: the end record of its central directory is missing); ' +
          'unpack the image with another tool, or choose the image file itself.',
      );
      assert.equal(await page.$eval('[data-archive]', (e) => e.hidden), false);
      assert.deepEqual(await memberList(page), []);

      // A plain image afterwards: nothing of the archive is left.
      assert.equal((await drop(page, join(paths.sampleDir, 'K7_Wealdmor.fdi'))).code, 'fits');
      assert.equal(await page.$eval('[data-archive]', (e) => e.hidden), true);
    } finally {
      await page.close();
    }
  });
});

describe('the conversation text', () => {
  it('is searched, shown with offsets, and saved as UTF-8 text', async () => {
    const image = join(paths.sampleDir, 'K7_Wealdmor.d88');
    const page = await openPage(siteUrl());
    try {
      await choose(page, image);
      const text = await showText(page);
      const lines = text.split('\n').slice(0, -1);
      await page.type('input[data-find]', 'GATE');
      await page.waitForFunction(() => document.querySelector('[data-count]').textContent.includes(' of '));
      const shown = await page.$$eval('[data-dump-text] > span:not([hidden])', (s) => s.map((e) => e.textContent));
      assert.deepEqual(
        shown.map((line) => line.replace(/\n$/, '')),
        lines.filter((line) => line.toLowerCase().includes('gate')),
      );
      assert.ok(shown.length > 0);
      assert.equal(await page.$eval('[data-count]', (e) => e.textContent), `${shown.length} of ${lines.length} lines`);
      assert.ok((await page.$$('[data-dump-text] mark')).length >= shown.length);
      // Filtered, the text is still whole underneath.
      assert.equal(await page.$eval('[data-dump-text]', (e) => e.textContent), text);

      const saved = await downloads.next(() => page.click('a[data-dump-save]'));
      assert.equal(saved.name, 'K7_Wealdmor.d88.txt');
      assert.equal(saved.bytes.toString('utf8'), nativeDump(image));

      await page.click('input[data-offsets]');
      await page.waitForSelector('[data-dump-text]');
      const withOffsets = runParle(paths.parle, ['dump', '--print-offset', basename(image)], dirname(image));
      assert.equal(await page.$eval('[data-dump-text]', (e) => e.textContent), withOffsets.stdout.toString('utf8'));
    } finally {
      await page.close();
    }
  });
});

describe('what the patch changes', () => {
  // What `parle changes --json` prints for `image` (revision 0: none given).
  const nativeChanges = (image, revision = 0) => {
    const args = ['changes', '--json', ...(revision > 0 ? ['-r', String(revision)] : []), basename(image)];
    const run = runParle(paths.parle, args, dirname(image));
    assert.equal(run.status, 0, run.stderr.toString());
    return JSON.parse(run.stdout.toString('utf8'));
  };

  // Each record as the page shows it: its heading, the headings of its two columns, and
  // the lines of each, changed or not, with what a screen reader reads for a changed one.
  const shownRecords = (page) =>
    page.$$eval('[data-changes-list] [data-record]', (records) =>
      records.map((r) => {
        const side = (kind) =>
          [...r.querySelectorAll(`ul[data-${kind}] > li:not([aria-hidden])`)].map((li) => {
            const change = li.querySelector(kind === 'before' ? 'del' : 'ins');
            const line = { text: li.querySelector('.line').textContent, changed: change !== null };
            if (change) line.read = change.textContent;
            return line;
          });
        return {
          file: r.dataset.file,
          record: Number(r.dataset.record),
          heading: r.querySelector('h4').textContent,
          columns: [...r.querySelectorAll('h5')].map((h) => h.textContent),
          before: side('before'),
          after: side('after'),
        };
      }),
    );

  // The records of `parle changes --json` as the page is to show them: the lines of the
  // original in the before column, those marked '-' changed; the patched record's in
  // the after column, those marked '+' changed.
  function expectedRecords(changes, words) {
    return changes.records.map((record) => {
      const before = [];
      const after = [];
      for (const line of record.lines) {
        const text = line.slice(1);
        const unchanged = { text, changed: false };
        if (line[0] !== '+') before.push(line[0] === '-' ? { text, changed: true, read: words.removed + text } : unchanged);
        if (line[0] !== '-') after.push(line[0] === '+' ? { text, changed: true, read: words.added + text } : unchanged);
      }
      assert.deepEqual(before.map((l) => l.text), record.before);
      assert.deepEqual(after.map((l) => l.text), record.after);
      return {
        file: record.file,
        record: record.record,
        heading: words.heading(record.file, record.record),
        columns: [changes.carried ? words.beforeRebuilt : words.before, words.after(changes.revision)],
        before,
        after,
      };
    });
  }

  const english = {
    heading: (file, n) => `${file}, record ${n}`,
    before: 'Before (the original)',
    beforeRebuilt: 'Before (the original, rebuilt from this image)',
    after: (n) => `After (revision ${n})`,
    removed: 'removed: ',
    added: 'added: ',
  };
  const japanese = {
    heading: (file, n) => `${file} のレコード ${n}`,
    before: '変更前（元の版）',
    beforeRebuilt: '変更前（このイメージから組み立て直した元の版）',
    after: (n) => `変更後（リビジョン ${n}）`,
    removed: '削除: ',
    added: '追加: ',
  };

  async function openChanges(page, revision) {
    await page.click('[data-changes-details] > summary');
    await page.waitForSelector(`[data-changes-shown="${revision}"]`, { timeout: 10_000 });
  }
  const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);

  it('the sample: each record before and after as `parle changes --json`, both languages, each revision', async () => {
    const image = join(paths.sampleDir, 'K7_Wealdmor.d88');
    const page = await openPage(siteUrl());
    try {
      await choose(page, image);
      assert.equal(await page.$eval('[data-changes]', (e) => e.hidden), false);
      assert.equal(await textOf(page, '#changes-heading'), 'What the patch changes');
      // Worked out only once asked for.
      assert.equal(await page.$('[data-changes-shown]'), null);
      await openChanges(page, 3);
      const changes = nativeChanges(image);
      assert.equal(changes.revision, 3);
      assert.deepEqual(await shownRecords(page), expectedRecords(changes, english));
      assert.equal(
        await textOf(page, '[data-changes-message]'),
        `Revision 3 changes ${changes.records.length} conversation records on this disk.`,
      );
      assert.deepEqual(
        await page.$$eval('select[data-changes-revision] option', (o) => o.map((e) => [e.value, e.textContent])),
        [
          ['1', 'Revision 1'],
          ['2', 'Revision 2'],
          ['3', 'Revision 3'],
        ],
      );

      await page.select('select[data-lang]', 'ja');
      assert.equal(await textOf(page, '#changes-heading'), 'パッチで変わるところ');
      assert.deepEqual(await shownRecords(page), expectedRecords(changes, japanese));
      await page.select('select[data-changes-revision]', '1');
      await page.waitForSelector('[data-changes-shown="1"]', { timeout: 10_000 });
      const first = nativeChanges(image, 1);
      assert.deepEqual(await shownRecords(page), expectedRecords(first, japanese));
      assert.equal(
        await textOf(page, '[data-changes-message]'),
        `リビジョン 1 で、このディスクの会話レコードが ${first.records.length} 個変わります。`,
      );

      // Another image opened with the section open: its changes follow its verdict.
      const protectedVerdict = await choose(page, odd.writeProtected);
      assert.equal(protectedVerdict.code, 'write-protected');
      await page.waitForSelector('[data-changes-shown="3"]', { timeout: 10_000 });
      assert.deepEqual(await shownRecords(page), expectedRecords(nativeChanges(odd.writeProtected), japanese));
    } finally {
      await page.close();
    }
  });

  it('a patched image: what the revision changed, the bytes it dropped unread shown as ?', async () => {
    const image = join(work, 'revision1.d88');
    const sample = join(paths.sampleDir, 'K7_Wealdmor.d88');
    const run = runParle(paths.parle, ['fix', '-r', '1', '-o', image, sample], work);
    assert.equal(run.status, 0, run.stderr.toString());
    const changes = nativeChanges(image);
    assert.equal(changes.carried, true);
    assert.ok(changes.unknown_bytes > 1);
    const page = await openPage(siteUrl());
    try {
      assert.equal((await choose(page, image)).code, 'patched');
      await openChanges(page, 1);
      assert.equal(
        await textOf(page, '[data-changes-message]'),
        `This image already carries revision 1: shown is what it changed, ${changes.records.length} conversation ` +
          `records, the original rebuilt from the image. ${changes.unknown_bytes} bytes the patch dropped unread are ` +
          "not on the disk any more and show as '?'.",
      );
      assert.deepEqual(await shownRecords(page), expectedRecords(changes, english));
      // Revision 1 alone is offered: no choice to make.
      assert.equal(await page.$eval('[data-changes-choice]', (e) => e.hidden), true);
    } finally {
      await page.close();
    }
  });

  it('no section for an image that no revision fits', async () => {
    const page = await openPage(siteUrl());
    try {
      for (const image of [odd.differs, odd.notDataDisk, odd.junk]) {
        await choose(page, image);
        assert.equal(await page.$eval('[data-changes]', (e) => e.hidden), true, basename(image));
      }
    } finally {
      await page.close();
    }
  });

  it('side by side on a desktop, the lines level; one column above the other on a phone', async () => {
    for (const [width, height, mobile] of [
      [1280, 800, false],
      [390, 844, true],
    ]) {
      const page = await openPage(siteUrl(), { width, height, mobile });
      try {
        await choose(page, join(paths.sampleDir, 'k7-wealdmoor.xdf'));
        await openChanges(page, 3);
        const boxes = await page.$$eval('[data-record]', (records) =>
          records.map((r) => {
            const box = (e) => {
              const { top, bottom, left, right } = e.getBoundingClientRect();
              return { top, bottom, left, right };
            };
            const rows = (kind) => [...r.querySelectorAll(`ul[data-${kind}] > li`)].map((li) => box(li).top);
            const [before, after] = ['before', 'after'].map((kind) => box(r.querySelector(`ul[data-${kind}]`)));
            return { before, after, beforeRows: rows('before'), afterRows: rows('after') };
          }),
        );
        assert.ok(boxes.length > 0);
        for (const { before, after, beforeRows, afterRows } of boxes) {
          if (mobile) {
            assert.ok(after.top >= before.bottom, 'after below before');
            assert.equal(after.left, before.left);
          } else {
            assert.ok(after.left >= before.right, 'after beside before');
            assert.deepEqual(afterRows, beforeRows, 'each line level with its counterpart');
          }
        }
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
      } finally {
        await page.close();
      }
    }
  });
});

describe('languages', () => {
  it('English at first in an English browser; Japanese on demand, the verdict too', async () => {
    const page = await openPage(siteUrl());
    try {
      assert.equal(await page.$eval('html', (e) => e.lang), 'en');
      assert.equal(await page.$eval('select[data-lang]', (e) => e.value), 'en');
      await choose(page, join(paths.sampleDir, 'K7_Wealdmor.dim'));
      await page.select('select[data-lang]', 'ja');
      assert.equal(await page.$eval('html', (e) => e.lang), 'ja');
      assert.equal(await page.title(), 'parle: Wealdmoor データディスクのイメージにパッチを当てる');
      assert.equal(await page.$eval('label[for=image]', (e) => e.textContent), 'イメージを選ぶ…');
      assert.equal(await page.$eval('button[data-fix]', (e) => e.textContent), 'パッチを当てる');
      assert.equal(
        await page.$eval('[data-verdict]', (e) => e.textContent),
        'これは Wealdmoor のデータディスクで、リビジョン 3 のパッチが当てられます（「パッチを当てる」を押してください）。',
      );
      assert.match(await page.$eval('.privacy', (e) => e.textContent), /この端末の外に出ることはありません/);
      // A message that came before the switch is said again in the new language.
      await patchAndSave(page);
      assert.match(await page.$eval('a[data-download]', (e) => e.textContent), /^K7_Wealdmor\.NEW\.dim を保存$/);
      await page.select('select[data-lang]', 'en');
      assert.equal(await page.$eval('html', (e) => e.lang), 'en');
      assert.equal(await page.$eval('a[data-download]', (e) => e.textContent), 'Save K7_Wealdmor.NEW.dim');
      assert.match(await page.$eval('[data-verdict]', (e) => e.textContent), /^This is the Wealdmoor data disk/);
    } finally {
      await page.close();
    }
  });

  it('Japanese at first in a Japanese browser, refusals included', async () => {
    const page = await openPage(siteUrl(), { language: 'ja-JP,ja' });
    try {
      assert.equal(await page.evaluate(() => navigator.language), 'ja-JP');
      assert.equal(await page.$eval('html', (e) => e.lang), 'ja');
      assert.equal(await page.$eval('select[data-lang]', (e) => e.value), 'ja');
      const verdict = await choose(page, odd.junk);
      assert.match(verdict.text, /^このファイルはディスクイメージとして読めない（unsupported image 'notes\.txt'/);
      assert.equal(
        (await choose(page, odd.patched)).text,
        'このデータディスクにはリビジョン 3 のパッチがすでに当たっているので、何もする必要はありません。',
      );
    } finally {
      await page.close();
    }
  });
});

describe('keyboard and touch', () => {
  it('the keyboard alone opens, patches and saves', async () => {
    const image = join(paths.sampleDir, 'K7_Wealdmor.nfd');
    const page = await openPage(siteUrl());
    try {
      const focusOn = async (selector) => {
        for (let i = 0; i < 40; i++) {
          await page.keyboard.press('Tab');
          if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return;
        }
        assert.fail(`Tab never reaches ${selector}`);
      };
      await page.bringToFront();
      await focusOn('input[type=file]');
      const before = await verdictsShown(page);
      const opened = page.waitForFileChooser({ timeout: 10_000 });
      await page.keyboard.press('Space');
      const chooser = await opened.catch(() => assert.fail('Space on the file button opened no file chooser'));
      await chooser.accept([image]);
      assert.equal((await waitForVerdict(page, before)).code, 'fits');
      await focusOn('button[data-fix]');
      await page.keyboard.press('Enter');
      await page
        .waitForSelector('a[data-download]', { timeout: 10_000 })
        .catch(() => assert.fail('Enter on the Patch button did not patch'));
      await focusOn('a[data-download]');
      const saved = await downloads.next(() => page.keyboard.press('Enter'));
      assert.ok(saved.bytes.equals(nativeFix(paths.parle, image).image));
    } finally {
      await page.close();
    }
  });

  it('a finger on a phone opens an image with the file button', async () => {
    const image = join(paths.sampleDir, 'K7_Wealdmor.dip');
    const page = await openPage(siteUrl(), { width: 390, height: 844, mobile: true });
    try {
      const before = await verdictsShown(page);
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.tap('label[for=image]')]);
      await chooser.accept([image]);
      assert.equal((await waitForVerdict(page, before)).code, 'fits');
      // Nothing wider than the phone's screen but the text boxes, which scroll.
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
    } finally {
      await page.close();
    }
  });
});

describe('nothing leaves the machine', () => {
  it('with the network cut after loading, the page still reads, patches and saves', async () => {
    const image = join(paths.sampleDir, 'K7_Wealdmor.fdd');
    const page = await openPage(siteUrl());
    try {
      await page.setOfflineMode(true);
      assert.equal(await page.evaluate(() => navigator.onLine), false);
      assert.equal((await choose(page, image)).code, 'fits');
      const saved = await patchAndSave(page);
      assert.ok(saved.bytes.equals(nativeFix(paths.parle, image).image));
      assert.equal(await showText(page), nativeDump(image));
    } finally {
      await page.setOfflineMode(false);
      await page.close();
    }
  });

  for (const [label, url] of [
    ['the served page', siteUrl],
    ['the one-file page', onePageUrl],
  ]) {
    it(`${label} may not connect anywhere, nor load from another origin`, async () => {
      const page = await openPage(url(), { probe: true });
      try {
        const outcome = await page.evaluate(async () => {
          const violations = [];
          document.addEventListener('securitypolicyviolation', (e) =>
            violations.push({ directive: e.effectiveDirective, uri: e.blockedURI }),
          );
          let fetched;
          try {
            await fetch('https://example.com/');
            fetched = 'fetched';
          } catch (error) {
            fetched = error.name;
          }
          const image = new Image();
          const loaded = await new Promise((resolve) => {
            image.onload = () => resolve('loaded');
            image.onerror = () => resolve('refused');
            image.src = 'https://example.com/a.png';
          });
          const sent = navigator.sendBeacon?.('https://example.com/beacon', 'x');
          await new Promise((resolve) => setTimeout(resolve, 100));
          return { fetched, loaded, sent, violations };
        });
        assert.equal(outcome.fetched, 'TypeError');
        assert.equal(outcome.loaded, 'refused');
        assert.ok(
          outcome.violations.some((v) => v.directive === 'connect-src' && v.uri.startsWith('https://example.com')),
          JSON.stringify(outcome.violations),
        );
        assert.ok(outcome.violations.some((v) => v.directive === 'img-src'), JSON.stringify(outcome.violations));
        assert.ok(refusedByPolicy.has('https://example.com/a.png'), 'the browser says the policy stopped the image');
      } finally {
        await page.close();
      }
    });
  }

  it('the one-file page works opened from the disk, with no network', async () => {
    const image = join(paths.sampleDir, 'K7_Wealdmor.hdm');
    const page = await openPage(onePageUrl());
    try {
      await page.setOfflineMode(true);
      const policy = await page.$eval('meta[http-equiv=Content-Security-Policy]', (m) => m.content);
      assert.match(policy, /^default-src 'none'; script-src 'sha256-[A-Za-z0-9+/=]+' 'wasm-unsafe-eval'; style-src 'sha256-/);
      assert.match(policy, /connect-src 'none'/);
      assert.equal(await page.$$eval('script[src], link[rel=stylesheet]', (e) => e.length), 0);
      const verdict = await choose(page, image);
      assert.equal(verdict.code, 'fits');
      assert.equal(await page.$eval('[data-info]', (e) => e.textContent), nativeInfo(image));
      const saved = await patchAndSave(page);
      assert.ok(saved.bytes.equals(nativeFix(paths.parle, image).image));
      assert.equal(await showText(page), nativeDump(image));
    } finally {
      await page.setOfflineMode(false);
      await page.close();
    }
  });
});

describe('for everyone', () => {
  // The page with an image patched, its text shown and what the patch changes: all it
  // can show, on screen.
  async function fullPage(language, options) {
    const page = await openPage(siteUrl(), { language, ...options });
    await choose(page, join(paths.sampleDir, 'K7_Wealdmor.d88'));
    await page.click('button[data-fix]');
    await page.waitForSelector('a[data-download]');
    await showText(page);
    await page.type('input[data-find]', 'gate');
    await page.waitForFunction(() => document.querySelector('[data-count]').textContent !== '');
    await page.click('[data-changes-details] > summary');
    await page.waitForSelector('[data-changes-shown]', { timeout: 10_000 });
    return page;
  }

  for (const language of ['en', 'ja']) {
    it(`axe-core finds no violation (${language})`, async () => {
      const page = await fullPage(language);
      try {
        const check = async (what) => {
          assert.equal(await page.$eval('html', (e) => e.lang), language);
          // Colours change with a short transition: judge them once it is over.
          await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
          if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
          const result = await page.evaluate(() =>
            window.axe.run(document, { resultTypes: ['violations'] }).then((r) =>
              r.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`),
            ),
          );
          assert.deepEqual(result, [], what);
        };
        // Everything shown, in light colours and dark.
        await check('patched, text shown');
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
        await check('patched, text shown, dark');
        // A refusal, dark and light.
        await page.goto(siteUrl());
        await choose(page, odd.junk);
        await check('refused, dark');
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
        await check('refused');
      } finally {
        await page.close();
      }
    });
  }

  it('screenshots: desktop and phone, English and Japanese', async () => {
    for (const [device, width, height, mobile] of [
      ['desktop', 1280, 800, false],
      ['phone', 390, 844, true],
    ]) {
      for (const language of ['en', 'ja']) {
        const page = await fullPage(language, { width, height, mobile });
        try {
          await page.evaluate(() => window.scrollTo(0, 0));
          await page.screenshot({ path: join(screenshots, `${device}-${language}.png`) });
          await page.screenshot({ path: join(screenshots, `${device}-${language}-full.png`), fullPage: true });
        } finally {
          await page.close();
        }
      }
    }
    assert.equal(readdirSync(screenshots).length, 8);
  });
});

describe('afterwards', () => {
  it('every request went to the page itself: its origin, data:, blob: or its own file', () => {
    assert.ok(requests.length > 0);
    const onePage = onePageUrl();
    // The probes of the test above, to example.com, were asked for by the test and
    // refused by the page's policy before they left: those alone are let pass.
    const refusedProbe = (url) => url.startsWith('https://example.com/') && refusedByPolicy.has(url);
    const foreign = requests.filter(({ url }) => {
      if (url.startsWith('data:') || url.startsWith('blob:')) return false;
      if (url === onePage) return false;
      if (refusedProbe(url)) return false;
      return new URL(url).origin !== server.origin;
    });
    assert.deepEqual(
      foreign.map(({ page, url }) => `${page} asked for ${url}`),
      [],
    );
  });

  it('the served page asked for its own files alone', () => {
    const allowed = new Set([
      '/',
      '/index.html',
      '/style.css',
      '/app.mjs',
      '/i18n.mjs',
      '/wasi.mjs',
      '/archive.mjs',
      '/parle-wasm.mjs',
    ]);
    assert.deepEqual(
      server.served.filter((path) => !allowed.has(path)),
      [],
    );
  });

  it('no script error on any page, nothing refused but the probes', () => {
    assert.deepEqual(pageErrors, []);
  });
});
