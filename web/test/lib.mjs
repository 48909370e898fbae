// What the page's tests share: where the builds are, the command line to compare with,
// the sample images and the odd ones made from them, the module under node, a small
// static server on 127.0.0.1, and headless Chromium.
//
// The builds come from the environment (run.sh sets them from its arguments):
// PARLE_BUILD_DEFAULT, the native build (its parle and sample/), and PARLE_BUILD_WEB,
// the browser build (site/ and parle.html).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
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
    .filter((name) => imageExtensions.has(extname(name).toLowerCase()))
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

// The module as the page loads it: wasi.mjs over the bytes in parle-wasm.mjs.
export async function loadModule(site) {
  const wasi = await import(pathToFileURL(join(site, 'wasi.mjs')).href);
  const { parleWasmBase64 } = await import(pathToFileURL(join(site, 'parle-wasm.mjs')).href);
  const parle = await wasi.ParleModule.fromBytes(wasi.bytesFromBase64(parleWasmBase64));
  await parle.instantiate();
  return { parle, Job: wasi.Job };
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
