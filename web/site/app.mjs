// The page: open an image (dropped anywhere, or chosen with the file button), show its
// verdict and details, patch it and offer the new image for saving, show and search its
// conversation text, and what the patch changes in it, record by record, before and
// after. Every job runs in parle.wasm inside this page; nothing is sent
// anywhere, and the page's Content-Security-Policy forbids it.
//
// A zip or gzip archive is opened as `parle fix ARCHIVE` opens it (archive.mjs): the
// member that is the data disk is read as the image ARCHIVE:MEMBER, and saved patched
// and uncompressed as MEMBER.NEW.ext; with several data disks in it, the user chooses.
//
// Elements the tests rely on keep their hooks: input[type=file], [data-drop],
// [data-verdict], [data-info], button[data-fix], a[data-download], button[data-dump],
// [data-dump-text], select[data-lang], and for archives [data-archive],
// select[data-member], button[data-open-member], [data-member-list], and for the changes
// [data-changes], details[data-changes-details], select[data-changes-revision] and in
// [data-changes-list] each record ([data-file][data-record], its lines in ul[data-before]
// and ul[data-after]). The hooks that mean "done" (data-verdict, data-download,
// data-dump-text, data-changes-shown) are set only once their content is in place, and
// taken away again when another image is opened.
//
// The page marks its timings with the User Timing API (parle:read, parle:verdict,
// parle:fix-start, parle:fix-end) for the benchmark to read.
import { openArchive } from './archive.mjs';
import { archiveVerdictText, initialLanguage, languages, statusText, t, verdictText } from './i18n.mjs';
import { Job, ParleModule, bytesFromBase64, textOf } from './wasi.mjs';
import { parleWasmBase64 } from './parle-wasm.mjs';

const $ = (selector) => document.querySelector(selector);

const ui = {
  root: document.documentElement,
  language: $('select[data-lang]'),
  input: $('input[type=file]'),
  drop: $('[data-drop]'),
  status: $('[data-status]'),
  result: $('[data-result]'),
  name: $('#image-name'),
  verdict: $('[data-verdict-box]'),
  archive: $('[data-archive]'),
  archiveNote: $('[data-archive-note]'),
  memberChoice: $('[data-member-choice]'),
  member: $('select[data-member]'),
  openMember: $('button[data-open-member]'),
  members: $('[data-members]'),
  membersSummary: $('[data-members-summary]'),
  memberList: $('[data-member-list]'),
  patchSection: $('section.patch'),
  fix: $('button[data-fix]'),
  fixMessage: $('[data-fix-message]'),
  download: $('[data-download-link]'),
  fixReport: $('[data-fix-report]'),
  details: $('[data-details]'),
  form: $('[data-fact-form]'),
  geometry: $('[data-fact-geometry]'),
  protectedFact: $('[data-fact-protected]'),
  warnings: $('[data-warnings]'),
  warningList: $('[data-warning-list]'),
  files: $('[data-files]'),
  revisions: $('[data-revisions]'),
  info: $('[data-info]'),
  textSection: $('section.text'),
  dump: $('button[data-dump]'),
  offsets: $('input[data-offsets]'),
  textMessage: $('[data-text-message]'),
  textView: $('[data-text-view]'),
  find: $('input[data-find]'),
  count: $('[data-count]'),
  saveText: $('[data-dump-save]'),
  dumpBox: $('[data-dump-box]'),
  changes: $('[data-changes]'),
  changesDetails: $('[data-changes-details]'),
  changesChoice: $('[data-changes-choice]'),
  changesRevision: $('select[data-changes-revision]'),
  changesMessage: $('[data-changes-message]'),
  changesList: $('[data-changes-list]'),
};

// What is open. `generation` counts the images opened, so that the answer of a job for
// an image that has since been replaced is dropped.
const state = {
  language: 'en',
  generation: 0,
  archive: null, // { name, open, and what openArchive answers: listed, members, picked... }
  image: null, // { name, fileName, bytes, report }: name as parle names it, fileName to save by
  urls: [], // blob: URLs handed out for the open image
  lines: [], // the conversation text, line by line, each with its "\n"
  changes: null, // { offered: revisions, answers: Map revision -> { changes } or { why }, shown }
};

// Text that depends on the language: each element's words as a function of the
// language, said again when the language changes.
const sayings = new Map();

function say(element, words) {
  if (words === null) {
    sayings.delete(element);
    element.textContent = '';
    return;
  }
  sayings.set(element, words);
  element.textContent = words(state.language);
}

// What is drawn again as a whole on a change of language (the details, the text's line count).
const redraws = new Set();

function setLanguage(language) {
  if (!languages.includes(language)) language = 'en';
  state.language = language;
  ui.root.lang = language;
  ui.language.value = language;
  document.title = t(language, 'title');
  for (const element of document.querySelectorAll('[data-i18n]')) {
    element.textContent = t(language, element.dataset.i18n);
  }
  for (const [element, words] of sayings) element.textContent = words(language);
  for (const redraw of redraws) redraw();
}

// The module: compiled and started once, while the page loads.
const parleReady = (async () => {
  const parle = await ParleModule.fromBytes(bytesFromBase64(parleWasmBase64), (line) => console.warn(line));
  await parle.instantiate();
  return parle;
})();
parleReady.catch((error) => say(ui.status, (l) => t(l, 'moduleFailed', String(error.message ?? error))));

// "parle: NAME: why" -> "why": the page names the image already. `err` is the text, or
// its bytes as a job answers them.
function reason(err, name) {
  const line = (typeof err === 'string' ? err : textOf(err)).trim().split('\n').pop() ?? '';
  const prefix = `parle: ${name}: `;
  return line.startsWith(prefix) ? line.slice(prefix.length) : line.replace(/^parle: /, '');
}

function forgetImage() {
  for (const url of state.urls) URL.revokeObjectURL(url);
  state.urls = [];
  state.image = null;
  state.lines = [];
  redraws.delete(drawDetails);
  redraws.delete(countLines);
  ui.verdict.removeAttribute('data-verdict');
  ui.verdict.removeAttribute('data-verdict-code');
  say(ui.verdict, null);
  ui.info.textContent = '';
  forgetFix();
  forgetText();
  say(ui.textMessage, null);
  forgetChanges();
}

function forgetFix() {
  ui.download.removeAttribute('data-download');
  ui.download.removeAttribute('download');
  ui.download.removeAttribute('href');
  ui.download.hidden = true;
  say(ui.download, null);
  say(ui.fixMessage, null);
  ui.fixReport.textContent = '';
  ui.fixReport.hidden = true;
}

function forgetText() {
  ui.dumpBox.removeAttribute('data-dump-text');
  ui.dumpBox.textContent = '';
  ui.textView.hidden = true;
  ui.saveText.removeAttribute('href');
  ui.saveText.removeAttribute('download');
  say(ui.saveText, null);
  say(ui.count, null);
}

// The section stays hidden until an image a revision fits is open. Whether it is opened
// or closed is the user's, kept from one image to the next.
function forgetChanges() {
  state.changes = null;
  redraws.delete(drawChanges);
  ui.changes.hidden = true;
  ui.changesChoice.hidden = true;
  ui.changesRevision.replaceChildren();
  say(ui.changesMessage, null);
  ui.changesList.replaceChildren();
  ui.changesList.removeAttribute('data-changes-shown');
}

function blobUrl(bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  state.urls.push(url);
  return url;
}

// The largest file read: far more than any floppy image, and what a phone can hold
// twice (the page's copy and the module's).
const largestFile = 64 << 20;

function forgetArchive() {
  state.archive = null;
  redraws.delete(drawArchive);
  ui.archive.hidden = true;
  say(ui.archiveNote, null);
  ui.memberChoice.hidden = true;
  ui.member.replaceChildren();
  say(ui.membersSummary, null);
  ui.memberList.replaceChildren();
}

async function openFile(file) {
  const generation = ++state.generation;
  forgetImage();
  forgetArchive();
  ui.result.hidden = true;
  if (file.size > largestFile) {
    say(ui.status, (l) => t(l, 'tooLarge', file.name, file.size));
    return;
  }
  say(ui.status, (l) => t(l, 'reading', file.name));
  try {
    await readImage(file, generation);
  } catch (error) {
    if (generation === state.generation) say(ui.status, (l) => t(l, 'readFailed', file.name, String(error.message ?? error)));
  }
}

async function readImage(file, generation) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  performance.mark('parle:read');
  let parle;
  try {
    parle = await parleReady;
  } catch {
    return; // the status already says the module did not start
  }
  if (generation !== state.generation) return;
  const archive = await openArchive(parle, bytes, file.name);
  if (generation !== state.generation) return;
  if (archive === null) {
    await showImage({ name: file.name, fileName: file.name, bytes }, parle, generation);
    return;
  }
  state.archive = { name: file.name, ...archive, open: null };
  redraws.add(drawArchive);
  // The member picked; or the one member among the data disks, when they are disks of
  // one D88 set in it, which the member's own verdict tells apart.
  const member = archive.picked ?? (archive.candidates.length === 1 ? archive.candidates[0] : null);
  if (member !== null) {
    await openMember(member);
    return;
  }
  drawArchive();
  ui.members.open = true;
  showArchiveVerdict();
}

// The verdict on an archive with no member open: the member to choose, or why none can
// be opened.
function showArchiveVerdict() {
  const archive = state.archive;
  let code = 'choose';
  let why = '';
  if (archive.cannotInflate) {
    code = 'no-inflater';
  } else if (!archive.listed) {
    code = 'unreadable';
    why = reason(archive.error, archive.name);
  } else if (archive.candidates.length < 2) {
    code = archive.members.some((m) => m.leftOut === null) ? 'no-data-disk' : 'no-image';
  }
  ui.name.textContent = archive.name;
  ui.details.hidden = true;
  ui.textSection.hidden = true;
  ui.patchSection.hidden = true;
  ui.fix.disabled = true;
  say(ui.status, null);
  ui.result.hidden = false;
  ui.verdict.dataset.verdictCode = `archive-${code}`;
  say(ui.verdict, (l) => archiveVerdictText(l, code, why));
  ui.verdict.setAttribute('data-verdict', '');
  performance.mark('parle:verdict');
}

// The archive's members and the choice among its data disks; the note on the member open.
// Drawn again on a change of language: what the user set (the member selected, the list
// opened or closed) stays as it is.
function drawArchive() {
  const archive = state.archive;
  const l = state.language;
  ui.archive.hidden = false;
  const open = archive.open;
  if (open === null) {
    say(ui.archiveNote, null);
  } else {
    const member = archive.members[open].name;
    const key = open === archive.picked ? 'archivePicked' : 'archiveChosen';
    say(ui.archiveNote, (language) => t(language, key, archive.name, member));
  }
  ui.memberChoice.hidden = archive.candidates.length < 2;
  if (!ui.memberChoice.hidden && ui.member.options.length === 0) {
    ui.member.replaceChildren(
      ...archive.candidates.map((index) => element('option', archive.members[index].name, { value: String(index) })),
    );
  }
  ui.members.hidden = !archive.listed;
  say(ui.membersSummary, (language) => t(language, 'membersSummary', archive.name, archive.members.length));
  ui.memberList.replaceChildren(
    ...archive.members.map((m, index) => {
      let what;
      if (index === open) what = t(l, 'memberOpen');
      else if (m.leftOut !== null) what = t(l, 'memberLeftOut', m.leftOut);
      else if (archive.candidates.includes(index)) what = t(l, 'memberDataDisk');
      else what = t(l, 'memberImage');
      const item = element('li', '');
      item.append(element('span', m.name, { className: 'name' }), ' ');
      item.append(element('span', t(l, 'memberSize', m.size), { className: 'size' }), ' ');
      item.append(element('span', what, { className: 'what' }));
      return item;
    }),
  );
}

// Opens the archive's member `index`, an image, as ARCHIVE:MEMBER.
async function openMember(index) {
  const archive = state.archive;
  const member = archive?.members[index];
  if (!member?.bytes) return;
  const generation = ++state.generation;
  forgetImage();
  archive.open = index;
  drawArchive();
  ui.member.value = String(index);
  ui.members.open = false;
  try {
    await showImage({ name: member.path, fileName: member.leaf, bytes: member.bytes }, await parleReady, generation);
  } catch (error) {
    if (generation === state.generation) say(ui.status, (l) => t(l, 'readFailed', member.path, String(error.message ?? error)));
  }
}

// Reads `image` ({ name, fileName, bytes }) and shows its verdict and details.
async function showImage(image, parle, generation) {
  const { name, bytes } = image;
  const json = await parle.run(Job.infoJson, bytes, name);
  const text = await parle.run(Job.infoText, bytes, name);
  if (generation !== state.generation) return;
  const report = JSON.parse(textOf(json.out))[0];
  state.image = { ...image, report };

  // The details first, the verdict last: once [data-verdict] is there, all is.
  ui.name.textContent = name;
  ui.info.textContent = text.status === 0 ? textOf(text.out) : '';
  const readable = report.verdict.code !== 'unreadable';
  ui.details.hidden = !readable;
  ui.textSection.hidden = !readable;
  const canPatch = report.verdict.code === 'fits' || report.verdict.code === 'write-protected';
  ui.patchSection.hidden = !canPatch;
  ui.fix.disabled = !canPatch;
  if (readable) {
    redraws.add(drawDetails);
    drawDetails();
  }
  offerChanges(report);
  say(ui.status, null);
  ui.result.hidden = false;
  ui.verdict.dataset.verdictCode = report.verdict.code;
  say(ui.verdict, (l) => verdictText(l, report.verdict));
  ui.verdict.setAttribute('data-verdict', '');
  performance.mark('parle:verdict');
  // The changes are worked out only once asked for (the section opened), and never
  // before the verdict is on the screen.
  if (ui.changesDetails.open) afterPaint().then(showChanges);
}

// Resolves once the browser has had the chance to draw what is set now.
function afterPaint() {
  return new Promise((done) => {
    requestAnimationFrame(() => setTimeout(done));
    // A page the browser does not draw (hidden) gets no frames.
    setTimeout(done, 100);
  });
}

function drawDetails() {
  const { report } = state.image;
  const l = state.language;
  ui.form.textContent = report.form;
  ui.geometry.textContent = t(l, 'geometryValue', report.geometry);
  ui.protectedFact.textContent = t(l, report.write_protected ? 'yes' : 'no');
  ui.warnings.hidden = report.warnings.length === 0;
  ui.warningList.replaceChildren(...report.warnings.map((w) => element('li', w)));
  ui.files.replaceChildren(
    ...report.files.map((file) => {
      const row = document.createElement('tr');
      row.append(element('th', file.name, { scope: 'row' }));
      if (file.error !== undefined) {
        row.append(element('td', file.error, { colSpan: 2 }));
      } else {
        row.append(element('td', file.size.toLocaleString(l), { className: 'number' }), element('td', file.crc32));
      }
      return row;
    }),
  );
  ui.revisions.replaceChildren(
    ...report.revisions.map((r) => {
      const item = element('li', '', { className: `revision ${r.status.replaceAll(' ', '-')}` });
      item.append(element('span', t(l, 'revision', r.revision), { className: 'name' }), ' ');
      item.append(element('span', statusText(l, r.status), { className: 'state' }));
      if (r.reason) item.append(' ', element('span', `(${r.reason})`, { className: 'reason' }));
      return item;
    }),
  );
}

// ---- what the patch changes -------------------------------------------------------

// Offers the changes of each revision that applies to the image or that it carries, the
// verdict's first; none: the section stays hidden.
function offerChanges(report) {
  // An image that cannot be read has no revisions in its report.
  const offered = (report.revisions ?? [])
    .filter((r) => r.status === 'applies' || r.status === 'patched')
    .map((r) => r.revision);
  if (offered.length === 0) return;
  const first = offered.includes(report.verdict.revision) ? report.verdict.revision : offered[0];
  state.changes = { offered, answers: new Map(), shown: null };
  ui.changesRevision.replaceChildren(...offered.map((n) => element('option', '', { value: String(n) })));
  ui.changesRevision.value = String(first);
  ui.changesChoice.hidden = offered.length < 2;
  redraws.add(drawChanges);
  drawChanges();
  ui.changes.hidden = false;
}

// Runs the changes job for the revision chosen, once per revision and image, and shows
// its answer.
async function showChanges() {
  const image = state.image;
  const offer = state.changes;
  if (!image || !offer || !ui.changesDetails.open) return;
  const revision = Number(ui.changesRevision.value);
  if (offer.shown === revision) return;
  ui.changesList.removeAttribute('data-changes-shown');
  if (!offer.answers.has(revision)) {
    say(ui.changesMessage, (l) => t(l, 'changesReading'));
    let answer;
    try {
      const run = await (await parleReady).run(Job.changes, image.bytes, image.name, revision);
      answer = run.status === 0 ? { changes: JSON.parse(textOf(run.out)) } : { why: reason(run.err, image.name) };
    } catch (error) {
      answer = { why: String(error.message ?? error) };
    }
    if (offer !== state.changes) return; // another image since
    offer.answers.set(revision, answer);
    if (Number(ui.changesRevision.value) !== revision) return; // another revision chosen since
  }
  offer.shown = revision;
  drawChanges();
}

// The revisions offered, and the changes of the one shown: the sentence that says what
// they are, then each record changed, its lines before and after side by side.
function drawChanges() {
  const offer = state.changes;
  const l = state.language;
  for (const option of ui.changesRevision.options) option.textContent = t(l, 'revision', Number(option.value));
  if (offer.shown === null) return;
  const answer = offer.answers.get(offer.shown);
  if (answer.why !== undefined) {
    say(ui.changesMessage, (language) => t(language, 'changesFailed', answer.why));
    ui.changesList.replaceChildren();
  } else {
    const c = answer.changes;
    say(ui.changesMessage, (language) => {
      const what = t(language, c.carried ? 'changesCarried' : 'changesApplied', c.revision, c.records.length);
      if (c.unknown_bytes === 0) return what;
      // Japanese sentences follow one another with no space between.
      return `${what}${language === 'ja' ? '' : ' '}${t(language, 'changesUnknown', c.unknown_bytes)}`;
    });
    ui.changesList.replaceChildren(...c.records.map((record, index) => drawRecord(record, c, index, l)));
  }
  ui.changesList.dataset.changesShown = String(offer.shown);
}

function drawRecord(record, changes, index, l) {
  const id = `changes-record-${index}`;
  const box = element('section', '', { className: 'record' });
  box.setAttribute('aria-labelledby', id);
  box.dataset.file = record.file;
  box.dataset.record = String(record.record);
  box.append(element('h4', t(l, 'recordHeading', record.file, record.record), { id }));
  const rows = sideBySide(record.lines);
  const sides = element('div', '', { className: 'sides' });
  // The lines of both sides share the rows of one grid, so that a line and its
  // counterpart stay level however long either wraps.
  sides.style.setProperty('--lines', String(rows.length));
  sides.append(
    side('before', t(l, changes.carried ? 'beforeRebuilt' : 'before'), rows.map((row) => row[0]), t(l, 'lineRemoved')),
    side('after', t(l, 'after', changes.revision), rows.map((row) => row[1]), t(l, 'lineAdded')),
  );
  box.append(sides);
  return box;
}

// A record's merged lines (each behind its mark: ' ' both versions have it, '-' only the
// original, '+' only the patched record) as rows of two cells, before and after. A line
// both have fills both cells; a run of removed lines and the run of added lines that
// follows share rows, the shorter run padded with empty cells (null).
function sideBySide(lines) {
  const rows = [];
  let removed = [];
  let added = [];
  const flush = () => {
    for (let i = 0; i < Math.max(removed.length, added.length); i++) rows.push([removed[i] ?? null, added[i] ?? null]);
    removed = [];
    added = [];
  };
  for (const line of lines) {
    const cell = { text: line.slice(1), changed: line[0] !== ' ' };
    if (line[0] === '-') {
      if (added.length > 0) flush();
      removed.push(cell);
    } else if (line[0] === '+') {
      added.push(cell);
    } else {
      flush();
      rows.push([cell, cell]);
    }
  }
  flush();
  return rows;
}

// One side of a record: its heading, and its lines as a list. A changed line is marked
// three ways: its colour, a visible "-" or "+" before it, and for a screen reader
// <del> or <ins> with the word "removed" or "added". The empty cells that keep the two
// sides level are hidden from screen readers, and from a narrow screen, where the sides
// stack.
function side(kind, heading, cells, changedLabel) {
  const box = element('div', '', { className: `side ${kind}` });
  box.append(element('h5', heading));
  const list = element('ul', '', { className: 'lines' });
  list.dataset[kind] = '';
  for (const cell of cells) {
    const item = element('li', '');
    if (cell === null) {
      item.className = 'gap';
      item.setAttribute('aria-hidden', 'true');
    } else {
      const mark = element('span', cell.changed ? (kind === 'before' ? '-' : '+') : '', { className: 'mark' });
      mark.setAttribute('aria-hidden', 'true');
      const text = element('span', cell.text, { className: 'line' });
      if (cell.changed) {
        item.className = 'changed';
        const change = element(kind === 'before' ? 'del' : 'ins', '');
        change.append(element('span', changedLabel, { className: 'visually-hidden' }), text);
        item.append(mark, change);
      } else {
        item.append(mark, text);
      }
    }
    list.append(item);
  }
  box.append(list);
  return box;
}

function element(tag, text, properties = {}) {
  const e = document.createElement(tag);
  e.textContent = text;
  Object.assign(e, properties);
  return e;
}

async function patch() {
  const image = state.image;
  if (!image) return;
  const generation = state.generation;
  const force = image.report.verdict.code === 'write-protected' ? 1 : 0;
  forgetFix();
  ui.fix.disabled = true;
  say(ui.fixMessage, (l) => t(l, 'patching'));
  try {
    const parle = await parleReady;
    performance.mark('parle:fix-start');
    const fixed = await parle.run(Job.fix, image.bytes, image.name, 0, force);
    performance.mark('parle:fix-end');
    if (generation !== state.generation) return;
    if (fixed.status !== 0) {
      const why = reason(fixed.err, image.name);
      say(ui.fixMessage, (l) => t(l, 'patchFailed', why));
      return;
    }
    if (!fixed.image) {
      say(ui.fixMessage, (l) => t(l, 'nothingToPatch'));
      return;
    }
    const newName = textOf((await parle.run(Job.newName, new Uint8Array(0), image.fileName)).out);
    const revision = image.report.verdict.revision;
    ui.fixReport.textContent = textOf(fixed.out);
    ui.fixReport.hidden = false;
    say(ui.fixMessage, (l) => t(l, 'patched', revision));
    ui.download.href = blobUrl(fixed.image, 'application/octet-stream');
    ui.download.download = newName;
    say(ui.download, (l) => t(l, 'save', newName));
    ui.download.hidden = false;
    ui.download.setAttribute('data-download', '');
  } catch (error) {
    say(ui.fixMessage, (l) => t(l, 'patchFailed', String(error.message ?? error)));
  } finally {
    if (generation === state.generation) ui.fix.disabled = false;
  }
}

async function showText() {
  const image = state.image;
  if (!image) return;
  const generation = state.generation;
  forgetText();
  say(ui.textMessage, null);
  ui.dump.disabled = true;
  try {
    const parle = await parleReady;
    const dumped = await parle.run(Job.dump, image.bytes, image.name, ui.offsets.checked ? 1 : 0, 0);
    if (generation !== state.generation) return;
    if (dumped.status !== 0) {
      const why = reason(dumped.err, image.name);
      say(ui.textMessage, (l) => t(l, 'textFailed', why));
      return;
    }
    const text = textOf(dumped.out);
    state.lines = text.match(/[^\n]*\n|[^\n]+$/g) ?? [];
    ui.dumpBox.replaceChildren(...state.lines.map((line) => element('span', line)));
    const textName = `${image.fileName}.txt`;
    ui.saveText.href = blobUrl(dumped.out, 'text/plain;charset=utf-8');
    ui.saveText.download = textName;
    say(ui.saveText, (l) => t(l, 'saveText', textName));
    ui.textView.hidden = false;
    filterText();
    redraws.add(countLines);
    ui.dumpBox.setAttribute('data-dump-text', '');
  } catch (error) {
    say(ui.textMessage, (l) => t(l, 'textFailed', String(error.message ?? error)));
  } finally {
    if (generation === state.generation) ui.dump.disabled = false;
  }
}

// Shows the lines that hold the search words (any case), with the words marked. The
// lines left out are hidden, not removed: the text of [data-dump-text] stays whole.
let shownLines = 0;

function filterText() {
  const query = ui.find.value.toLowerCase();
  const spans = ui.dumpBox.children;
  shownLines = 0;
  state.lines.forEach((line, i) => {
    const span = spans[i];
    if (query === '') {
      if (span.hidden || span.childElementCount > 0) span.textContent = line;
      span.hidden = false;
      shownLines++;
      return;
    }
    const lower = line.toLowerCase();
    let at = lower.indexOf(query);
    span.hidden = at < 0;
    if (at < 0) return;
    shownLines++;
    if (lower.length !== line.length) {
      span.textContent = line; // a case change altered the length: no marks to place
      return;
    }
    const pieces = [];
    let from = 0;
    while (at >= 0) {
      pieces.push(line.slice(from, at), element('mark', line.slice(at, at + query.length)));
      from = at + query.length;
      at = lower.indexOf(query, from);
    }
    pieces.push(line.slice(from));
    span.replaceChildren(...pieces);
  });
  countLines();
}

function countLines() {
  const total = state.lines.length;
  const shown = shownLines;
  say(ui.count, (l) => t(l, 'matches', shown, total));
}

// Typing in the search box redraws at most once per frame.
let filterPending = false;
ui.find.addEventListener('input', () => {
  if (filterPending) return;
  filterPending = true;
  requestAnimationFrame(() => {
    filterPending = false;
    filterText();
  });
});

ui.input.addEventListener('change', () => {
  const file = ui.input.files?.[0];
  // Emptied, so that choosing the same file again opens it again.
  ui.input.value = '';
  if (file) openFile(file);
});

// A file dropped anywhere on the page opens; whatever else is dropped is ignored rather
// than navigated to.
const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  if (!carriesFiles(event)) {
    event.dataTransfer.dropEffect = 'none';
    return;
  }
  event.dataTransfer.dropEffect = 'copy';
  ui.root.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) ui.root.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  ui.root.classList.remove('dragging');
  const file = event.dataTransfer?.files?.[0];
  if (file) openFile(file);
});

ui.fix.addEventListener('click', patch);
ui.openMember.addEventListener('click', () => openMember(Number(ui.member.value)));
ui.dump.addEventListener('click', showText);
ui.offsets.addEventListener('change', () => {
  if (ui.dumpBox.hasAttribute('data-dump-text')) showText();
});
ui.language.addEventListener('change', () => setLanguage(ui.language.value));
ui.changesDetails.addEventListener('toggle', showChanges);
ui.changesRevision.addEventListener('change', showChanges);

setLanguage(initialLanguage(navigator.language));
