// parle.wasm under node against the command line of the native build: for every sample
// form, and for the odd images, each job gives the bytes the command line gives for the
// same file under the same name.
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { builds, loadModule, makeOddImages, nativeFix, removeDir, runParle, sampleImages, tempDir } from './lib.mjs';

const paths = builds();
let work;
let odd;
let parle;
let Job;

before(async () => {
  work = tempDir('parle-module-test-');
  odd = makeOddImages(paths.parle, paths.sampleDir, work);
  ({ parle, Job } = await loadModule(paths.site));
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
    assert.match(report.verdict.detail, /^KEEP\.TLK: byte 0x/);
    const fixed = await parle.run(Job.fix, readFileSync(odd.differs), basename(odd.differs), 0, 0);
    assert.equal(fixed.status, 1);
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
