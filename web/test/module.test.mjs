// parle.wasm under node against the command line of the native build: for every sample
// form, and for the odd images, each job gives the bytes the command line gives for the
// same file under the same name.
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  builds,
  loadModule,
  makeArchives,
  makeOddImages,
  nativeFix,
  nativeFixArchive,
  removeDir,
  runParle,
  sampleImages,
  tempDir,
} from './lib.mjs';

const paths = builds();
let work;
let odd;
let parle;
let Job;
let openArchive;

before(async () => {
  work = tempDir('parle-module-test-');
  odd = makeOddImages(paths.parle, paths.sampleDir, work);
  ({ parle, Job, openArchive } = await loadModule(paths.site));
});

after(() => removeDir(work));

// The module's run and the command line's, both on `image` named by its file name alone.
async function both(image, job, args, arg = 0, arg2 = 0) {
  const name = basename(image);
  const bytes = readFileSync(image);
  const mine = await parle.run(job, bytes, name, arg, arg2);
  const theirs = runParle(paths.parle, [...args, name], join(image, '..'));
  return { mine, theirs, name, bytes };
}

const text = (bytes) => Buffer.from(bytes).toString('utf8');

async function sameInfo(image) {
  const { mine, theirs } = await both(image, Job.infoText, ['info']);
  assert.equal(mine.status, theirs.status, 'exit status of info');
  assert.equal(text(mine.out), theirs.stdout.toString('utf8'), 'info text');
  assert.equal(text(mine.err), theirs.stderr.toString('utf8'), 'info, standard error');
}

async function sameJson(image) {
  const { mine, theirs } = await both(image, Job.infoJson, ['info', '--json']);
  assert.equal(mine.status, theirs.status, 'exit status of info --json');
  assert.equal(text(mine.out), theirs.stdout.toString('utf8'), 'info --json, byte for byte');
  const report = JSON.parse(text(mine.out));
  assert.deepEqual(report, JSON.parse(theirs.stdout.toString('utf8')));
  assert.equal(report.length, 1);
  return report[0];
}

async function sameDump(image) {
  for (const [offsets, sjis] of [
    [0, 0],
    [0, 1],
    [1, 0],
  ]) {
    const args = ['dump', ...(offsets ? ['--print-offset'] : []), ...(sjis ? ['--sjis'] : [])];
    const { mine, theirs } = await both(image, Job.dump, args, offsets, sjis);
    assert.equal(mine.status, theirs.status, `exit status of ${args.join(' ')}`);
    assert.ok(Buffer.from(mine.out).equals(theirs.stdout), `${args.join(' ')}: the same bytes`);
    assert.equal(text(mine.err), theirs.stderr.toString('utf8'), `${args.join(' ')}, standard error`);
  }
}

describe('every sample form', () => {
  for (const image of sampleImages(paths.sampleDir)) {
    describe(basename(image), () => {
      it('info text, byte for byte', () => sameInfo(image));

      it('info JSON, byte for byte and parsed, with its verdict', async () => {
        const report = await sameJson(image);
        assert.equal(report.verdict.code, 'fits');
        assert.equal(report.verdict.revision, 3);
        assert.equal(typeof report.verdict.sentence, 'string');
      });

      it('fix: the image `parle fix -o` saves and the lines it prints', async () => {
        const name = basename(image);
        const mine = await parle.run(Job.fix, readFileSync(image), name, 0, 0);
        assert.equal(mine.status, 0, text(mine.err));
        const theirs = nativeFix(paths.parle, image);
        assert.ok(mine.image, 'a new image');
        assert.ok(Buffer.from(mine.image).equals(theirs.image), 'the new image, byte for byte');
        // The command line says where it saved after the report lines.
        const lines = theirs.stdout.toString('utf8').split('\n');
        assert.match(lines.at(-2), /^saved '/);
        assert.equal(text(mine.out), `${lines.slice(0, -2).join('\n')}\n`);
      });

      it('fix of each revision, as `parle fix -r N`', async () => {
        const name = basename(image);
        for (const revision of [1, 2]) {
          const mine = await parle.run(Job.fix, readFileSync(image), name, revision, 0);
          assert.equal(mine.status, 0, text(mine.err));
          const dir = tempDir('parle-fix-r-');
          try {
            const run = runParle(paths.parle, ['fix', '-r', String(revision), '-o', join(dir, name), image], dir);
            assert.equal(run.status, 0, run.stderr.toString());
            assert.ok(Buffer.from(mine.image).equals(readFileSync(join(dir, name))), `revision ${revision}`);
          } finally {
            removeDir(dir);
          }
        }
      });

      it('dump: UTF-8, Shift-JIS and with offsets, byte for byte', () => sameDump(image));

      it('the name `parle fix` saves it as', async () => {
        const name = basename(image);
        const mine = await parle.run(Job.newName, new Uint8Array(0), name);
        const dot = name.lastIndexOf('.');
        assert.equal(text(mine.out), `${name.slice(0, dot)}.NEW${name.slice(dot)}`);
      });
    });
  }
});

describe('a file that is not an image', () => {
  it('info fails as the command line fails, with its message', () => sameInfo(odd.junk));

  it('the JSON says unreadable, and why', async () => {
    const report = await sameJson(odd.junk);
    assert.equal(report.verdict.code, 'unreadable');
    assert.ok(report.verdict.detail.length > 0);
    assert.equal(report.error, report.verdict.detail);
  });

  it('fix and dump refuse it, as the command line does', async () => {
    const bytes = readFileSync(odd.junk);
    const fixed = await parle.run(Job.fix, bytes, 'notes.txt', 0, 0);
    assert.equal(fixed.status, 1);
    assert.equal(fixed.image, null);
    const dir = tempDir('parle-junk-');
    try {
      copyFileSync(odd.junk, join(dir, 'notes.txt'));
      const theirs = runParle(paths.parle, ['fix', '-o', join(dir, 'out.txt'), 'notes.txt'], dir);
      assert.equal(theirs.status, 1);
      assert.equal(text(fixed.err), theirs.stderr.toString('utf8'));
    } finally {
      removeDir(dir);
    }
    await sameDump(odd.junk);
  });
});

describe('a patched image', () => {
  it('info text and JSON as the command line prints them', async () => {
    await sameInfo(odd.patched);
    const report = await sameJson(odd.patched);
    assert.equal(report.verdict.code, 'patched');
    assert.equal(report.verdict.revision, 3);
  });

  it('fix leaves it alone, as the command line does', async () => {
    const mine = await parle.run(Job.fix, readFileSync(odd.patched), basename(odd.patched), 0, 0);
    assert.equal(mine.status, 0);
    assert.equal(mine.image, null);
    const dir = tempDir('parle-patched-');
    try {
      const theirs = runParle(paths.parle, ['fix', '-o', join(dir, 'out.d88'), basename(odd.patched)], join(odd.patched, '..'));
      assert.equal(theirs.status, 0);
      assert.equal(text(mine.out), theirs.stdout.toString('utf8'));
    } finally {
      removeDir(dir);
    }
  });

  it('dump as the command line prints it', () => sameDump(odd.patched));
});

describe('the other verdicts', () => {
  it('write-protected: refused without force, patched with it as `parle fix -f`', async () => {
    await sameInfo(odd.writeProtected);
    const report = await sameJson(odd.writeProtected);
    assert.equal(report.verdict.code, 'write-protected');
    const bytes = readFileSync(odd.writeProtected);
    const name = basename(odd.writeProtected);
    const refused = await parle.run(Job.fix, bytes, name, 0, 0);
    assert.equal(refused.status, 1);
    assert.match(text(refused.err), /^parle: protected\.d88: .*write-protected/);
    const forced = await parle.run(Job.fix, bytes, name, 0, 1);
    assert.equal(forced.status, 0, text(forced.err));
    assert.ok(Buffer.from(forced.image).equals(nativeFix(paths.parle, odd.writeProtected, { force: true }).image));
  });

  it('not the data disk', async () => {
    await sameInfo(odd.notDataDisk);
    assert.equal((await sameJson(odd.notDataDisk)).verdict.code, 'not-data-disk');
    await sameDump(odd.notDataDisk);
  });

  it('files that differ from every known version', async () => {
    await sameInfo(odd.differs);
    const report = await sameJson(odd.differs);
    assert.equal(report.verdict.code, 'differs');
    assert.match(report.verdict.detail, /^KEEP\.TLK record \d+, its byte \d+, reads .+ where the patches expect .+$/);
    const fixed = await parle.run(Job.fix, readFileSync(odd.differs), basename(odd.differs), 0, 0);
    assert.equal(fixed.status, 1);
  });
});

describe('what a revision changes, as `parle changes --json -r N`', () => {
  // The image patched with revision 1, which carries the later revisions' changes too
  // and dropped bytes unread: its original comes back with '?' in them.
  let revision1;
  before(() => {
    revision1 = join(work, 'revision1.d88');
    const sample = join(paths.sampleDir, 'K7_Wealdmor.d88');
    const run = runParle(paths.parle, ['fix', '-r', '1', '-o', revision1, sample], work);
    assert.equal(run.status, 0, run.stderr.toString());
  });

  // The module's answer and the command line's, for revision `revision` (0: none given).
  async function sameChanges(image, revision) {
    const args = ['changes', '--json', ...(revision > 0 ? ['-r', String(revision)] : [])];
    const { mine, theirs } = await both(image, Job.changes, args, revision);
    const what = `${basename(image)} ${args.join(' ')}`;
    assert.equal(mine.status, theirs.status, `${what}: exit status`);
    assert.ok(Buffer.from(mine.out).equals(theirs.stdout), `${what}: the same bytes`);
    assert.equal(text(mine.err), theirs.stderr.toString('utf8'), `${what}: standard error`);
    return { status: mine.status, changes: mine.status === 0 ? JSON.parse(text(mine.out)) : null, err: text(mine.err) };
  }

  it('every sample form, each revision', async () => {
    for (const image of sampleImages(paths.sampleDir)) {
      for (const revision of [0, 1, 2, 3]) {
        const { status, changes } = await sameChanges(image, revision);
        assert.equal(status, 0, basename(image));
        assert.equal(changes.revision, revision || 3);
        assert.equal(changes.carried, false);
        assert.ok(changes.records.length > 0);
      }
    }
  });

  it('patched images: what the revision changed, the bytes it dropped unread as ?', async () => {
    for (const [image, revision, carried] of [
      [odd.patched, 0, 3],
      [odd.patched, 3, 3],
      [revision1, 0, 1],
      [revision1, 1, 1],
      [revision1, 2, 2],
      [revision1, 3, 3],
    ]) {
      const { status, changes } = await sameChanges(image, revision);
      assert.equal(status, 0);
      assert.equal(changes.revision, carried);
      assert.equal(changes.carried, true);
    }
    const { changes } = await sameChanges(revision1, 1);
    assert.ok(changes.unknown_bytes > 0);
    assert.ok(changes.records.some((r) => r.before.some((line) => line.includes('?'))));
  });

  it('refusals, with the sentence of the command line', async () => {
    for (const [image, revision] of [
      [odd.patched, 2],
      [odd.patched, 1],
      [odd.junk, 0],
      [odd.notDataDisk, 0],
      [odd.differs, 0],
      [odd.differs, 3],
    ]) {
      const { status, err } = await sameChanges(image, revision);
      assert.equal(status, 1, `${basename(image)} -r ${revision}`);
      assert.ok(err.startsWith(`parle: ${basename(image)}: `) && err.endsWith('\n'), err);
    }
     // A revision that does not exist is the page's mistake, as a wrong option is the user's.
    const wrong = await parle.run(Job.changes, readFileSync(odd.patched), basename(odd.patched), 4);
    assert.equal(wrong.status, 2);
    assert.equal(text(wrong.err), 'parle: revision 4 does not exist (1, 2 or 3)\n');
  });
});

describe('the module itself', () => {
  it('runs a thousand jobs without growing without end', async () => {
    const image = readFileSync(join(paths.sampleDir, 'K7_Wealdmor.d88'));
    await parle.run(Job.fix, image, 'K7_Wealdmor.d88', 0, 0);
    const before = parle.instance.exports.memory.buffer.byteLength;
    for (let i = 0; i < 1000; i++) await parle.run(Job.infoText, image, 'K7_Wealdmor.d88');
    for (let i = 0; i < 20; i++) await parle.run(Job.fix, image, 'K7_Wealdmor.d88', 0, 0);
    assert.equal(parle.instance.exports.memory.buffer.byteLength, before);
  });

  it('takes a name in UTF-8', async () => {
    const name = 'ウィールドモア.d88';
    const mine = await parle.run(Job.infoText, readFileSync(join(paths.sampleDir, 'K7_Wealdmor.d88')), name);
    assert.equal(mine.status, 0);
    assert.ok(text(mine.out).startsWith(`${name}: d88,`));
    assert.equal(text((await parle.run(Job.newName, new Uint8Array(0), name)).out), 'ウィールドモア.NEW.d88');
  });
});

describe('archives, opened as `parle fix ARCHIVE` opens them', () => {
  let archives;
  before(() => {
    archives = makeArchives(paths.sampleDir, work);
  });

  // The page's reading of the archive: archive.mjs over the module, as the page runs it.
  const opened = (archive) => openArchive(parle, readFileSync(archive), basename(archive));

  // Each archive: the member the page opens by itself (null: none), and the members to
  // choose among.
  const cases = [
    ['deflated', 'K7_Wealdmor.d88', []],
    ['stored', 'k7-wealdmoor.xdf', []],
    ['gzip', 'K7_Wealdmor.nfd', []],
    ['two', null, ['K7_Wealdmor.d88', 'k7-wealdmoor.xdf']],
    ['unsafe', 'K7_Wealdmor.dip', []],
    ['inflatesPast', null, []],
    ['claims', null, []],
    ['cutZip', null, []],
    ['cutGzip', null, []],
    ['notes', null, []],
  ];

  it('each archive: its images and the members left out, as `parle info ARCHIVE` prints them', async () => {
    for (const [key] of cases) {
      const archive = archives[key];
      const mine = await opened(archive);
      const theirs = runParle(paths.parle, ['info', basename(archive)], join(archive, '..'));
      const images = mine.members.filter((m) => m.bytes);
      // parle info prints a line for each member left out, then each image's block, or
      // why the archive has none.
      const blocks = [];
      for (const m of images) blocks.push(text((await parle.run(Job.infoText, m.bytes, m.path)).out));
      let stderr = mine.members
        .filter((m) => m.leftOut !== null)
        .map((m) => `parle: ${m.path}: ${m.leftOut} (left out)\n`)
        .join('');
      if (!mine.listed) stderr += mine.error;
      else if (images.length === 0) stderr += `parle: ${basename(archive)}: holds no disk image parle reads\n`;
      assert.equal(stderr, theirs.stderr.toString('utf8'), `${key}: standard error`);
      assert.equal(blocks.join('\n'), theirs.stdout.toString('utf8'), `${key}: standard output`);
      assert.equal(theirs.status, images.length > 0 ? 0 : 1, `${key}: exit status`);
    }
  });

  it('each archive: the member `parle fix ARCHIVE` saves, as MEMBER.NEW.ext, byte for byte; or its refusal', async () => {
    for (const [key, picks, choices] of cases) {
      const archive = archives[key];
      const mine = await opened(archive);
      const theirs = nativeFixArchive(paths.parle, archive);
      assert.equal(mine.picked === null ? null : mine.members[mine.picked].name, picks, key);
      assert.deepEqual(
        mine.candidates.map((i) => mine.members[i].name),
        picks === null ? choices : [picks],
        key,
      );
      if (picks === null) {
        assert.equal(theirs.status, 1, key);
        assert.equal(mine.error, theirs.stderr.toString('utf8'), `${key}: the refusal`);
        continue;
      }
      assert.equal(theirs.status, 0, `${key}: ${theirs.stderr}`);
      const member = mine.members[mine.picked];
      assert.equal(member.path, `${basename(archive)}:${picks}`);
      const fixed = await parle.run(Job.fix, member.bytes, member.path, 0, 0);
      assert.equal(fixed.status, 0, text(fixed.err));
      assert.ok(Buffer.from(fixed.image).equals(theirs.saved.bytes), `${key}: the image saved`);
      const newName = text((await parle.run(Job.newName, new Uint8Array(0), member.leaf)).out);
      assert.equal(newName, theirs.saved.name, `${key}: the name saved as`);
      assert.equal(newName, picks.replace(/(\.[^.]*)$/, '.NEW$1'));
      assert.equal(`${text(fixed.out)}saved '${newName}'\n`, theirs.stdout.toString('utf8'), `${key}: the report`);
    }
  });

  it('two data disks: either, chosen, is what `parle fix ARCHIVE:MEMBER` saves', async () => {
    const mine = await opened(archives.two);
    assert.match(mine.error, /^parle: two\.zip: holds several data disks \(two\.zip:K7_Wealdmor\.d88, two\.zip:k7-wealdmoor\.xdf\)/);
    for (const index of mine.candidates) {
      const member = mine.members[index];
      const fixed = await parle.run(Job.fix, member.bytes, member.path, 0, 0);
      const theirs = nativeFixArchive(paths.parle, archives.two, member.name);
      assert.equal(theirs.status, 0, theirs.stderr.toString());
      assert.ok(Buffer.from(fixed.image).equals(theirs.saved.bytes), member.name);
      assert.equal(text((await parle.run(Job.newName, new Uint8Array(0), member.leaf)).out), theirs.saved.name);
    }
  });

  it('member names are labels: an unsafe one is listed, never unpacked nor used to name a file', async () => {
    const mine = await opened(archives.unsafe);
    assert.deepEqual(
      mine.members.map((m) => [m.name, m.readable, m.why_not ?? null, m.leaf ?? null, Boolean(m.bytes)]),
      [
        ['../K7_Wealdmor.dim', false, "an unsafe name: it holds a '..' step", null, false],
        ['K7_Wealdmor.dip', true, null, 'K7_Wealdmor.dip', true],
        // A byte that is not UTF-8 reaches the page as U+FFFD.
        ['readm\ufffd.txt', true, null, 'readm\ufffd.txt', false],
      ],
    );
    assert.equal(mine.members[0].leftOut, "an unsafe name: it holds a '..' step");
  });

  it('sizes declared wrong are refused, and a size far above the real one takes no memory', async () => {
    const past = await opened(archives.inflatesPast);
    assert.equal(
      past.members[0].leftOut,
      'the data inflates past the 1000 bytes declared for it (a damaged archive, or one made to exhaust memory)',
    );
    // A fresh module: its memory is what opening the archive took.
    const fresh = await loadModule(paths.site);
    const claims = await fresh.openArchive(fresh.parle, readFileSync(archives.claims), 'claims.zip');
    const real = readFileSync(join(paths.sampleDir, 'K7_Wealdmor.fdd')).length;
    assert.deepEqual(
      claims.members.map((m) => [m.readable, m.leftOut]),
      [
        [true, `the data inflates to ${real} bytes, fewer than the 30000000 declared: the archive is damaged`],
        [false, 'the member is 4026531840 bytes, more than the 33554432 read here: too large to be a floppy-disk image'],
      ],
    );
    const memory = fresh.parle.instance.exports.memory.buffer.byteLength;
    assert.ok(memory < 30_000_000, `the module's memory grew to ${memory} bytes`);
  });

  it('an archive cut short is refused with the reason', async () => {
    const zip = await opened(archives.cutZip);
    assert.equal(zip.listed, false);
    assert.equal(zip.error, 'parle: cut.zip: the archive is cut short: the end record of its central directory is missing\n');
    const gz = await opened(archives.cutGzip);
    assert.match(gz.members[0].leftOut, /^the gzip trailer declares \d+ bytes, more than the 33554432 read here: .* or cut short$/);
    assert.equal(gz.error, 'parle: cut.gz: holds no disk image parle reads\n');
  });

  it('a file that is no zip or gzip archive is not opened as one', async () => {
    assert.equal(await opened(join(paths.sampleDir, 'K7_Wealdmor.d88')), null);
    assert.equal(await opened(odd.junk), null);
    const sevenZip = Buffer.concat([Buffer.from('7z\xbc\xaf\x27\x1c', 'latin1'), Buffer.alloc(100)]);
    const other = await openArchive(parle, sevenZip, 'disks.7z');
    assert.equal(other.listed, false);
    assert.equal(other.error, 'parle: disks.7z: this is a 7z archive; extract the image from it first\n');
  });
});
