// What the page's tests share: where the builds are, the command line to compare with,
// the sample images and the odd ones made from them, archives of them made by zip and
// gzip, the module under node, a small static server on 127.0.0.1, and headless Chromium.
//
// The builds come from the environment (run.sh sets them from its arguments):
// PARLE_BUILD_DEFAULT, the native build (its parle and sample/), and PARLE_BUILD_WEB,
// the browser build (site/ and parle.html).
import { spawnSync } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, extname, join, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

export const webDir = resolve(import.meta.dirname, '..');

export function builds() {
  const buildDefault = resolve(process.env.PARLE_BUILD_DEFAULT ?? join(webDir, '..', 'build', 'default'));
  const buildWeb = resolve(process.env.PARLE_BUILD_WEB ?? join(webDir, '..', 'build', 'web'));
  const parle = ['cli/parle', 'tools/parle'].map((p) => join(buildDefault, p)).find((p) => existsSync(p));
  if (!parle) throw new Error(`no parle program in ${buildDefault} (cli/parle or tools/parle)`);
  const site = join(buildWeb, 'site');
  for (const file of ['index.html', 'app.mjs', 'parle-wasm.mjs']) {
    if (!existsSync(join(site, file))) throw new Error(`${join(site, file)} is missing: build the site target first`);
  }
  return { buildDefault, buildWeb, parle, site, onePage: join(buildWeb, 'parle.html'), sampleDir: join(buildDefault, 'sample') };
}

// The sample images, one per container form.
const imageExtensions = new Set(['.d88', '.dcp', '.dim', '.dip', '.fdd', '.fdi', '.hdm', '.nfd', '.xdf']);

export function sampleImages(sampleDir) {
  const images = readdirSync(sampleDir)
    // Only the forms the build wrote, not a patched copy saved beside them (NAME.NEW.ext).
    .filter((name) => imageExtensions.has(extname(name).toLowerCase()) && name.indexOf('.') === name.lastIndexOf('.'))
    .sort()
    .map((name) => join(sampleDir, name));
  if (images.length < imageExtensions.size) throw new Error(`${sampleDir} holds ${images.length} sample images`);
  return images;
}

// Runs the command line in `cwd`, so that a bare file name there names the image as the
// page does. Output as bytes.
export function runParle(parle, args, cwd) {
  const run = spawnSync(parle, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20 });
  if (run.error) throw run.error;
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

export function tempDir(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

// The image `parle fix` saves for `image` (with --force for a write-protected one).
export function nativeFix(parle, image, { force = false } = {}) {
  const dir = tempDir('parle-fix-');
  try {
    const out = join(dir, basename(image));
    const run = runParle(parle, ['fix', ...(force ? ['-f'] : []), '-o', out, image], dir);
    if (run.status !== 0) throw new Error(`parle fix ${image}: ${run.stderr}`);
    return { ...run, image: readFileSync(out) };
  } finally {
    removeDir(dir);
  }
}

// The images besides the samples, each named as a user might, in `dir`:
//   notes.txt            not an image at all                       -> unreadable
//   K7_Wealdmor.NEW.d88  the D88 sample as `parle fix` saves it    -> patched
//   protected.d88        the D88 sample marked write-protected     -> write-protected
//   other.xdf            the raw sample with its four files renamed -> not-data-disk
//   edited.xdf           the raw sample with one byte a revision checks changed -> differs
export function makeOddImages(parle, sampleDir, dir) {
  const d88 = readFileSync(join(sampleDir, 'K7_Wealdmor.d88'));
  const raw = readFileSync(join(sampleDir, 'k7-wealdmoor.xdf'));
  const images = {};
  images.junk = join(dir, 'notes.txt');
  writeFileSync(images.junk, 'Wealdmoor notes: not a disk image.\n'.repeat(40));

  images.patched = join(dir, 'K7_Wealdmor.NEW.d88');
  writeFileSync(images.patched, nativeFix(parle, join(sampleDir, 'K7_Wealdmor.d88')).image);

  // The D88 header's byte 0x1A is its write-protect flag (0x10: protected).
  const protectedImage = Buffer.from(d88);
  protectedImage[0x1a] = 0x10;
  images.writeProtected = join(dir, 'protected.d88');
  writeFileSync(images.writeProtected, protectedImage);

  // The directory entries of a raw FAT image hold the names as 8+3 bytes.
  const other = Buffer.from(raw);
  for (const name of ['CASTLE  TLK', 'DWELLINGTLK', 'KEEP    TLK', 'TOWNE   TLK']) {
    const at = other.indexOf(name, 0, 'latin1');
    if (at < 0) throw new Error(`no directory entry ${name} in the raw sample`);
    other.write(`${name.slice(0, 8)}DAT`, at, 'latin1');
  }
  images.notDataDisk = join(dir, 'other.xdf');
  writeFileSync(images.notDataDisk, other);

  // A byte the patches check: the patched image's report names one (the byte revision 1
  // expects, where the patched image has another); it sits where the two images differ
  // that way, once. Any third value makes the files match no known version.
  const patchedRaw = nativeFix(parle, join(sampleDir, 'k7-wealdmoor.xdf')).image;
  const rawPatchedPath = join(dir, 'raw-patched.xdf');
  writeFileSync(rawPatchedPath, patchedRaw);
  const report = JSON.parse(runParle(parle, ['info', '--json', rawPatchedPath], dir).stdout.toString('utf8'))[0];
  rmSync(rawPatchedPath);
  const mismatch = report.revisions.find((r) => r.mismatch)?.mismatch;
  if (!mismatch) throw new Error('the patched raw sample names no mismatching byte');
  const where = [];
  for (let i = 0; i < raw.length; i++) {
    if (raw[i] === mismatch.expected && patchedRaw[i] === mismatch.found) where.push(i);
  }
  if (where.length !== 1) throw new Error(`the byte revision 1 checks is in ${where.length} places`);
  const edited = Buffer.from(raw);
  edited[where[0]] = mismatch.expected ^ 0x5a;
  images.differs = join(dir, 'edited.xdf');
  writeFileSync(images.differs, edited);
  return images;
}

// ---- archives --------------------------------------------------------------------------
//
// Made by the real zip and gzip from the sample images; the fields a case damages are
// found by the test's own reading of the zip layout: the end record ("PK\5\6", the
// member count at +10 and the central directory's offset at +16), and in each central
// directory entry (46 bytes, then the name) the declared size at +24, the name's length
// at +28 (with the extra field's and the comment's at +30 and +32), and the local
// header's offset at +42, whose name starts 30 bytes in.

function tool(program, args, cwd) {
  const run = spawnSync(program, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

function centralEntries(zip) {
  const end = zip.lastIndexOf(Buffer.from('PK\x05\x06', 'latin1'));
  if (end < 0) throw new Error('no end record');
  const entries = [];
  let at = zip.readUInt32LE(end + 16);
  for (let i = 0; i < zip.readUInt16LE(end + 10); i++) {
    const nameSize = zip.readUInt16LE(at + 28);
    entries.push({ at, name: zip.toString('latin1', at + 46, at + 46 + nameSize), local: zip.readUInt32LE(at + 42) });
    at += 46 + nameSize + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
  }
  return entries;
}

function entryNamed(zip, name) {
  const entry = centralEntries(zip).find((e) => e.name === name);
  if (!entry) throw new Error(`no member ${name}`);
  return entry;
}

// Gives member `from` the name `to`, of the same length, where zip would not write it.
function renameMember(zip, from, to) {
  if (from.length !== to.length) throw new Error('names of different lengths');
  const entry = entryNamed(zip, from);
  zip.write(to, entry.at + 46, 'latin1');
  zip.write(to, entry.local + 30, 'latin1');
}

function declareSize(zip, name, size) {
  zip.writeUInt32LE(size, entryNamed(zip, name).at + 24);
}

const readme = 'Unpack the disk image and give it to parle.\n';

// The archives, in `dir`, each named as a user might:
//   disks.zip          the D88 sample deflated, and a text file     -> the D88 is picked
//   stored.zip         the raw sample stored                        -> picked
//   K7_Wealdmor.nfd.gz the NFD sample gzipped (its name stored)     -> picked
//   two.zip            the D88 and the raw sample: two data disks   -> the user chooses
//   unsafe.zip         the DIM sample named "../K7_Wealdmor.dim", the DIP sample, and the
//                      text file named with a byte that is not UTF-8 ("readm\xFF.txt"):
//                      the first is listed as unsafe, never used    -> the DIP is picked
//   inflates-past.zip  the HDM sample declared as 1000 bytes        -> left out, no image
//   claims.zip         the FDD sample declared as 30000000 bytes, and the FDI sample as
//                      4026531840, past any image: both left out    -> no image
//   cut.zip            disks.zip cut short                          -> cannot be read
//   cut.gz             K7_Wealdmor.nfd.gz cut short where its last four bytes, read as
//                      the trailer's size, are more than any image  -> left out, no image
//   notes.zip          the text file alone                          -> no image
export function makeArchives(sampleDir, dir) {
  const work = join(dir, 'archive-inputs');
  mkdirSync(join(work, 'qq'), { recursive: true });
  for (const name of readdirSync(sampleDir)) {
    if (imageExtensions.has(extname(name).toLowerCase())) copyFileSync(join(sampleDir, name), join(work, name));
  }
  copyFileSync(join(sampleDir, 'K7_Wealdmor.dim'), join(work, 'qq', 'K7_Wealdmor.dim'));
  writeFileSync(join(work, 'readme.txt'), readme);
  const zip = (options, files) => {
    tool('zip', ['-q', ...options, 'out.zip', ...files], work);
    const bytes = readFileSync(join(work, 'out.zip'));
    rmSync(join(work, 'out.zip'));
    return bytes;
  };
  const archives = {};
  const put = (key, name, bytes) => {
    archives[key] = join(dir, name);
    writeFileSync(archives[key], bytes);
  };
  const disks = zip(['-9'], ['K7_Wealdmor.d88', 'readme.txt']);
  put('deflated', 'disks.zip', disks);
  put('stored', 'stored.zip', zip(['-0'], ['k7-wealdmoor.xdf']));
  tool('gzip', ['-9', '-k', 'K7_Wealdmor.nfd'], work);
  const gz = readFileSync(join(work, 'K7_Wealdmor.nfd.gz'));
  put('gzip', 'K7_Wealdmor.nfd.gz', gz);
  put('two', 'two.zip', zip([], ['K7_Wealdmor.d88', 'k7-wealdmoor.xdf']));

  const unsafe = zip([], ['qq/K7_Wealdmor.dim', 'K7_Wealdmor.dip', 'readme.txt']);
  renameMember(unsafe, 'qq/K7_Wealdmor.dim', '../K7_Wealdmor.dim');
  renameMember(unsafe, 'readme.txt', 'readm\xff.txt');
  put('unsafe', 'unsafe.zip', unsafe);

  const past = zip([], ['K7_Wealdmor.hdm']);
  declareSize(past, 'K7_Wealdmor.hdm', 1000);
  put('inflatesPast', 'inflates-past.zip', past);
  const claims = zip([], ['K7_Wealdmor.fdd', 'K7_Wealdmor.fdi']);
  declareSize(claims, 'K7_Wealdmor.fdd', 30_000_000);
  declareSize(claims, 'K7_Wealdmor.fdi', 0xf0000000);
  put('claims', 'claims.zip', claims);

  put('cutZip', 'cut.zip', disks.subarray(0, Math.floor(disks.length * 0.6)));
  let cut = Math.floor(gz.length / 2);
  while (gz.readUInt32LE(cut - 4) <= 64 << 20) cut++;
  put('cutGzip', 'cut.gz', gz.subarray(0, cut));
  put('notes', 'notes.zip', zip([], ['readme.txt']));
  rmSync(work, { recursive: true, force: true });
  return archives;
}

// What `parle fix ARCHIVE` (or ARCHIVE:MEMBER) does run beside a copy of the archive,
// with no output named: { status, stdout, stderr, saved: { name, bytes } or null }.
export function nativeFixArchive(parle, archive, member = null) {
  const dir = tempDir('parle-fix-archive-');
  try {
    copyFileSync(archive, join(dir, basename(archive)));
    const run = runParle(parle, ['fix', member === null ? basename(archive) : `${basename(archive)}:${member}`], dir);
    const made = readdirSync(dir).filter((name) => name !== basename(archive));
    if (made.length > 1) throw new Error(`parle fix made ${made.join(', ')}`);
    const saved = made.length === 1 ? { name: made[0], bytes: readFileSync(join(dir, made[0])) } : null;
    return { ...run, saved };
  } finally {
    removeDir(dir);
  }
}

// The module as the page loads it: wasi.mjs over the bytes in parle-wasm.mjs.
export async function loadModule(site) {
  const wasi = await import(pathToFileURL(join(site, 'wasi.mjs')).href);
  const { parleWasmBase64 } = await import(pathToFileURL(join(site, 'parle-wasm.mjs')).href);
  const { openArchive } = await import(pathToFileURL(join(site, 'archive.mjs')).href);
  const parle = await wasi.ParleModule.fromBytes(wasi.bytesFromBase64(parleWasmBase64));
  await parle.instantiate();
  return { parle, Job: wasi.Job, openArchive };
}

// The Content-Security-Policy the served page gets, the same as its <meta>.
export const sitePolicy =
  "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data:; " +
  "connect-src 'none'; base-uri 'none'; form-action 'none'";

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves `root` on 127.0.0.1 (a port the system picks), as any static host would, with
// the policy above as a header. `served` lists the paths asked for.
export async function serve(root) {
  const served = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    served.push(path);
    const file = resolve(root, `.${path.endsWith('/') ? `${path}index.html` : path}`);
    if (!(file === root || file.startsWith(root + sep)) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, {
      'content-type': contentTypes[extname(file)] ?? 'application/octet-stream',
      'content-security-policy': sitePolicy,
      'x-content-type-options': 'nosniff',
      'cache-control': 'no-store',
    });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, served, close: () => new Promise((done) => server.close(done)) };
}

// Headless Chromium from the system (CHROMIUM, or Debian's /usr/bin/chromium). It is
// kept off the network altogether: every host name but 127.0.0.1 fails to resolve, and
// the browser's own background services are off.
export async function launchBrowser(puppeteer) {
  const executablePath = process.env.CHROMIUM ?? ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
  if (!executablePath) throw new Error('no Chromium: apt-get install chromium, or set CHROMIUM');
  const userDataDir = tempDir('parle-chromium-');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    userDataDir,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-dev-shm-usage',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-default-apps',
      '--disable-domain-reliability',
      '--disable-client-side-phishing-detection',
      '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication',
      '--no-first-run',
      '--no-pings',
      '--disable-quic',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
      '--lang=en-US',
    ],
  });
  const close = async () => {
    await browser.close();
    removeDir(userDataDir);
  };
  return { browser, close };
}
