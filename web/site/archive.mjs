// Zip and gzip archives in the page, opened as `parle fix ARCHIVE` opens them. The module
// reads the archive's directory and says where each member's data lies, checks the bytes
// of each member and picks the member to work on; the one thing done here is what the
// module cannot do without zlib: copying a stored member's data, and inflating a
// deflated member's with the browser's own raw-deflate reader (DecompressionStream).
// Nothing of the zip or gzip layout is read here.
//
// The inflation stops as soon as its output passes the size the archive declares for
// the member, which the module has already held to the largest image file it reads: a
// member made to inflate without end (a zip bomb) takes no more memory than that, and a
// size declared far above the real one takes none, the output growing only with the
// data actually inflated.
import { textOf } from './wasi.mjs';

// The module's archive jobs (web/module.cpp).
const ArchiveJob = Object.freeze({ list: 10, check: 11, pick: 12 });

// How an unpacking ended, as the check takes it (ArchiveInflated, core/archive.h).
const Unpacked = Object.freeze({ done: 0, pastDeclared: 1, inputEnded: 2, damaged: 3, noMemory: 4 });

// The compressed data is fed to the inflater in pieces this small: a browser inflates a
// whole piece before the output can be looked at, and a piece of deflate data inflates
// to a thousand times its size at most.
const pieceSize = 4096;

// Whether this browser inflates raw deflate data.
export function canInflate() {
  try {
    new DecompressionStream('deflate-raw');
    return true;
  } catch {
    return false;
  }
}

function pieces(data) {
  let at = 0;
  return new ReadableStream(
    {
      pull(controller) {
        if (at >= data.length) {
          controller.close();
          return;
        }
        controller.enqueue(data.subarray(at, at + pieceSize));
        at += pieceSize;
      },
    },
    { highWaterMark: 0 },
  );
}

function joined(chunks, total) {
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

const nothing = new Uint8Array(0);

// Enough of a file's first bytes to tell an archive by (core/archive.h, archive_kind).
const headSize = 16;

// `data`, raw deflate data, inflated; stopped once the output passes `declared` bytes.
// { how, why, bytes }: how it ended (Unpacked), the inflater's reason for refusing the
// data, and the output when it ended well.
async function inflate(data, declared) {
  const reader = pieces(data).pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > declared) {
        await reader.cancel().catch(() => {});
        return { how: Unpacked.pastDeclared, why: '', bytes: nothing };
      }
      chunks.push(value);
    }
  } catch (error) {
    return { how: Unpacked.damaged, why: String(error?.message ?? error), bytes: nothing };
  }
  try {
    return { how: Unpacked.done, why: '', bytes: joined(chunks, total) };
  } catch {
    return { how: Unpacked.noMemory, why: '', bytes: nothing };
  }
}

// The bytes of `member` (as the module lists it) from `archive`: its data copied, or
// inflated.
async function unpack(archive, member) {
  const data = archive.subarray(member.offset, member.offset + member.length);
  if (member.method === 8) return inflate(data, member.size);
  try {
    return { how: Unpacked.done, why: '', bytes: new Uint8Array(data) };
  } catch {
    return { how: Unpacked.noMemory, why: '', bytes: nothing };
  }
}

// Opens `bytes`, the file `name`, as an archive. null when it is no zip or gzip archive
// (nor another kind the core knows); else
//   { listed, members, picked, candidates, error, cannotInflate }
// - listed: whether the archive could be read at all (else `error` says why);
// - members: the members in the archive's order as the module lists them ({ name, size,
//   readable, why_not } or { name, size, readable, leaf, method, offset, length }), each
//   with `path` (ARCHIVE:MEMBER, the name parle gives it), `leftOut` (why it is no image
//   the page can open, or null) and, for an image, its `bytes`;
// - picked: the index of the member `parle fix ARCHIVE` works on, or null;
// - candidates: the members it picks among: with several, the user chooses;
// - error: with none picked, the line `parle fix ARCHIVE` prints on standard error
//   ("parle: ARCHIVE: why"), or the one of an archive that cannot be read at all;
// - cannotInflate: the archive holds deflated members and this browser has no inflater.
export async function openArchive(parle, bytes, name) {
  // An archive is known by its first bytes: the whole file is handed over for one alone.
  const head = await parle.run(ArchiveJob.list, bytes.subarray(0, headSize), name);
  if (head.status === 0 && !JSON.parse(textOf(head.out)).archive) return null;
  const listed = await parle.run(ArchiveJob.list, bytes, name);
  const result = { listed: false, members: [], picked: null, candidates: [], error: '', cannotInflate: false };
  if (listed.status !== 0) return { ...result, error: textOf(listed.err) };
  result.listed = true;
  const listing = JSON.parse(textOf(listed.out));
  if (!listing.archive) return null;
  const members = listing.members.map((m) => ({ ...m, path: `${name}:${m.name}`, leftOut: null }));
  if (members.some((m) => m.readable && m.method === 8) && !canInflate()) return { ...result, members, cannotInflate: true };
  for (const [index, member] of members.entries()) {
    if (!member.readable) continue;
    const unpacked = await unpack(bytes, member);
    const checked = await parle.run(ArchiveJob.check, unpacked.bytes, unpacked.why, index, unpacked.how);
    if (checked.status === 0 && JSON.parse(textOf(checked.out)).image) member.bytes = unpacked.bytes;
  }
  const pick = await parle.run(ArchiveJob.pick, nothing, '');
  const chosen = JSON.parse(textOf(pick.out));
  chosen.left_out.forEach((why, i) => {
    members[i].leftOut = why;
  });
  return {
    ...result,
    members,
    picked: chosen.picked,
    candidates: chosen.candidates,
    error: pick.status === 0 ? '' : textOf(pick.err),
  };
}
