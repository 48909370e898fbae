// The page's words in English and Japanese. Everything the page says comes from here:
// the fixed text of the markup (elements marked data-i18n="KEY"), the messages, and the
// verdict, which the page words itself from the verdict's code, revision and detail
// in the JSON report (the command line's English sentence names its own commands).
//
// A message is a string, or a function of its arguments for the ones with numbers or
// names in them.

export const languages = ['en', 'ja'];

// The language the page starts in: Japanese for a browser set to Japanese, else English.
export function initialLanguage(navigatorLanguage) {
  return typeof navigatorLanguage === 'string' && navigatorLanguage.toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

// "1 conversation record", "2 conversation records".
const records = (n) => `${n} conversation ${n === 1 ? 'record' : 'records'}`;

const en = {
  title: 'parle: patch a Wealdmoor data disk image',
  heading: 'Patch a Wealdmoor data disk image',
  intro:
    'Reads the image of the Wealdmoor data disk in any of its container forms (D88, FDI, DIM, NFD, FDD, DIP, DCP, HDM, XDF), ' +
    'also inside a zip or gzip archive, says whether a patch fits it, patches it and shows its conversation text.',
  privacy: 'Your image never leaves this device: everything runs in this page.',
  language: 'Language',
  openHeading: 'Open an image',
  dropHint: 'Drop the image file anywhere on this page, or choose it.',
  choose: 'Choose an image…',
  dropNow: 'Drop the image to read it',
  loadingModule: 'Starting the disk reader…',
  moduleFailed: (why) => `The disk reader could not start in this browser (${why}).`,
  reading: (name) => `Reading ${name}…`,
  readFailed: (name, why) => `${name} could not be read (${why}).`,
  tooLarge: (name, size) =>
    `${name} is not a floppy disk image: at ${size.toLocaleString('en')} bytes it is far larger than any; choose the image file of the data disk.`,
  verdictHeading: 'Verdict',
  detailsHeading: 'Details',
  form: 'Form',
  geometry: 'Geometry',
  geometryValue: (g) =>
    `${g.cylinders} cylinders, ${g.heads} heads, ${g.sectors_per_track} sectors of ${g.bytes_per_sector} bytes`,
  writeProtected: 'Write-protected',
  yes: 'yes',
  no: 'no',
  warnings: 'Warnings',
  filesCaption: 'Conversation files',
  fileColumn: 'File',
  sizeColumn: 'Size (bytes)',
  crcColumn: 'CRC-32',
  revisionsHeading: 'Patch revisions',
  revision: (n) => `Revision ${n}`,
  status: {
    applies: 'applies',
    patched: 'already applied',
    'does not apply': 'does not apply',
  },
  infoHeading: 'As the command line prints it',
  patchHeading: 'Patch',
  patchHint: 'The patched image keeps the form of the one you opened; nothing is changed on your disk until you save it.',
  patchButton: 'Patch',
  patching: 'Patching…',
  patched: (n) => `Patched with revision ${n}. Save the new image:`,
  save: (name) => `Save ${name}`,
  patchFailed: (why) => `The image could not be patched: ${why}`,
  nothingToPatch: 'There is nothing to patch in this image.',
  textHeading: 'Conversation text',
  textHint: 'The four conversation files as text, as the dump programs lay them out.',
  showText: 'Show the text',
  offsets: 'Begin each line with its file offset',
  find: 'Find in the text',
  dumpLabel: 'The text of the conversation files',
  matches: (shown, total) => `${shown} of ${total} lines`,
  saveText: (name) => `Save as ${name}`,
  textFailed: (why) => `The text could not be read: ${why}`,
  changesHeading: 'What the patch changes',
  changesHint:
    'Each conversation record the patch changes, before and after, in the notation of the conversation text; ' +
    'the changed lines are marked.',
  changesSummary: 'Show the changed records',
  changesRevision: 'Revision to show',
  changesReading: 'Comparing the records…',
  changesApplied: (n, count) => `Revision ${n} changes ${records(count)} on this disk.`,
  changesCarried: (n, count) =>
    `This image already carries revision ${n}: shown is what it changed, ${records(count)}, ` +
    'the original rebuilt from the image.',
  changesUnknown: (bytes) =>
    bytes === 1
      ? "1 byte the patch dropped unread is not on the disk any more and shows as '?'."
      : `${bytes} bytes the patch dropped unread are not on the disk any more and show as '?'.`,
  changesFailed: (why) => `The changes could not be shown: ${why}`,
  recordHeading: (file, record) => `${file}, record ${record}`,
  before: 'Before (the original)',
  beforeRebuilt: 'Before (the original, rebuilt from this image)',
  after: (n) => `After (revision ${n})`,
  lineRemoved: 'removed: ',
  lineAdded: 'added: ',
  archivePicked: (archive, member) => `The data disk in the archive ${archive} is its member ${member}: that is the image read here.`,
  archiveChosen: (archive, member) => `${member} is open, one of the data disks in the archive ${archive}.`,
  memberLabel: 'Data disk to open',
  openMember: 'Open',
  membersSummary: (archive, n) => `What the archive ${archive} holds (${n} ${n === 1 ? 'member' : 'members'})`,
  memberSize: (n) => `(${n.toLocaleString('en')} bytes):`,
  memberOpen: 'the data disk, open',
  memberDataDisk: 'a data disk',
  memberImage: 'a disk image without the conversation files',
  memberLeftOut: (why) => `left out: ${why}`,
  archiveVerdict: {
    choose: () => 'This archive holds several data disks; choose the one to open.',
    unreadable: (why) =>
      `This archive cannot be read (${why}); unpack the image with another tool, or choose the image file itself.`,
    'no-image': () =>
      'This archive holds no disk image parle reads (see what it holds below); choose the image of the data disk, or an archive that holds it.',
    'no-data-disk': () =>
      'None of the images in this archive is the Wealdmoor data disk: none has the conversation files; choose the image of the data disk.',
    'no-inflater': () =>
      'This browser cannot unpack compressed archives; unpack the image from the archive first, then open the image.',
  },
  verdict: {
    fits: (v) => `This is the Wealdmoor data disk and revision ${v.revision} fits it; press Patch to apply it.`,
    'write-protected': (v) =>
      `This is the Wealdmoor data disk and revision ${v.revision} fits it, but the image is marked write-protected; ` +
      'press Patch to patch it all the same.',
    patched: (v) => `This data disk already carries revision ${v.revision}; there is nothing to do.`,
    'not-data-disk': () =>
      'This is not the Wealdmoor data disk: none of its four conversation files is on it; choose the image of the data disk.',
    differs: (v) =>
      `The conversation files differ from every version the patches know (${v.detail}), ` +
      'so the disk was edited or is damaged; use an unchanged image of the disk.',
    unreadable: (v) =>
      `This file cannot be read as a disk image (${v.detail}); choose the image file of the data disk.`,
  },
};

const ja = {
  title: 'parle: Wealdmoor データディスクのイメージにパッチを当てる',
  heading: 'Wealdmoor データディスクのイメージにパッチを当てる',
  intro:
    'Wealdmoor のデータディスクのイメージを、どの形式（D88、FDI、DIM、NFD、FDD、DIP、DCP、HDM、XDF）でも、' +
    'zip や gzip のアーカイブに入ったままでも読み込み、パッチが当てられるかを調べ、パッチを当て、会話テキストを表示します。',
  privacy: 'イメージがこの端末の外に出ることはありません。処理はすべてこのページの中で行われます。',
  language: '言語',
  openHeading: 'イメージを開く',
  dropHint: 'イメージファイルをこのページのどこかにドロップするか、ボタンで選んでください。',
  choose: 'イメージを選ぶ…',
  dropNow: 'ドロップすると読み込みます',
  loadingModule: 'ディスクの読み取り部を準備しています…',
  moduleFailed: (why) => `このブラウザーではディスクの読み取り部を起動できませんでした（${why}）。`,
  reading: (name) => `${name} を読み込んでいます…`,
  readFailed: (name, why) => `${name} を読み込めませんでした（${why}）。`,
  tooLarge: (name, size) =>
    `${name} は ${size.toLocaleString('ja')} バイトとフロッピーディスクのイメージにしては大きすぎるので、データディスクのイメージファイルを選んでください。`,
  verdictHeading: '判定',
  detailsHeading: '詳細',
  form: '形式',
  geometry: 'ジオメトリ',
  geometryValue: (g) =>
    `${g.cylinders} シリンダ、${g.heads} ヘッド、1 トラック ${g.sectors_per_track} セクタ、1 セクタ ${g.bytes_per_sector} バイト`,
  writeProtected: '書き込み禁止',
  yes: 'はい',
  no: 'いいえ',
  warnings: '警告',
  filesCaption: '会話ファイル',
  fileColumn: 'ファイル',
  sizeColumn: 'サイズ（バイト）',
  crcColumn: 'CRC-32',
  revisionsHeading: 'パッチのリビジョン',
  revision: (n) => `リビジョン ${n}`,
  status: {
    applies: '適用できます',
    patched: '適用済み',
    'does not apply': '適用できません',
  },
  infoHeading: 'コマンドラインの表示',
  patchHeading: 'パッチ',
  patchHint: 'パッチを当てたイメージは元と同じ形式です。保存するまで、お使いのディスク上のファイルは何も変わりません。',
  patchButton: 'パッチを当てる',
  patching: 'パッチを当てています…',
  patched: (n) => `リビジョン ${n} のパッチを当てました。新しいイメージを保存してください：`,
  save: (name) => `${name} を保存`,
  patchFailed: (why) => `パッチを当てられませんでした: ${why}`,
  nothingToPatch: 'このイメージには当てるパッチがありません。',
  textHeading: '会話テキスト',
  textHint: '4 つの会話ファイルを、ダンププログラムと同じ並びのテキストで表示します。',
  showText: 'テキストを表示',
  offsets: '各行の先頭にファイル内のオフセットを付ける',
  find: 'テキスト内を検索',
  dumpLabel: '会話ファイルのテキスト',
  matches: (shown, total) => `${total} 行中 ${shown} 行`,
  saveText: (name) => `${name} として保存`,
  textFailed: (why) => `テキストを読み出せませんでした: ${why}`,
  changesHeading: 'パッチで変わるところ',
  changesHint: 'パッチで変わる会話レコードを、変更前と変更後に並べて会話テキストと同じ表記で示します。変わる行には印が付きます。',
  changesSummary: '変わるレコードを表示',
  changesRevision: '表示するリビジョン',
  changesReading: 'レコードを比べています…',
  changesApplied: (n, count) => `リビジョン ${n} で、このディスクの会話レコードが ${count} 個変わります。`,
  changesCarried: (n, count) =>
    `このイメージにはリビジョン ${n} がすでに当たっているので、それによって変わった会話レコード ${count} 個を示します（元の版はイメージから組み立て直したものです）。`,
  changesUnknown: (bytes) => `パッチが読まずに捨てた ${bytes} バイトはもうディスクにないので、「?」で示します。`,
  changesFailed: (why) => `変わるところを表示できませんでした: ${why}`,
  recordHeading: (file, record) => `${file} のレコード ${record}`,
  before: '変更前（元の版）',
  beforeRebuilt: '変更前（このイメージから組み立て直した元の版）',
  after: (n) => `変更後（リビジョン ${n}）`,
  lineRemoved: '削除: ',
  lineAdded: '追加: ',
  archivePicked: (archive, member) =>
    `アーカイブ ${archive} の中のデータディスクはメンバー ${member} なので、これをイメージとして読み込みました。`,
  archiveChosen: (archive, member) => `アーカイブ ${archive} の中のデータディスクの 1 つ、${member} を開いています。`,
  memberLabel: '開くデータディスク',
  openMember: '開く',
  membersSummary: (archive, n) => `アーカイブ ${archive} の中身（メンバー ${n} 個）`,
  memberSize: (n) => `（${n.toLocaleString('ja')} バイト）:`,
  memberOpen: 'データディスク（開いています）',
  memberDataDisk: 'データディスク',
  memberImage: '会話ファイルのないディスクイメージ',
  memberLeftOut: (why) => `対象外: ${why}`,
  archiveVerdict: {
    choose: () => 'このアーカイブにはデータディスクが複数入っているので、開くものを選んでください。',
    unreadable: (why) =>
      `このアーカイブは読めない（${why}）ので、別のツールでイメージを取り出すか、イメージファイルそのものを選んでください。`,
    'no-image': () =>
      'このアーカイブには parle が読めるディスクイメージが入っていない（中身は下に示します）ので、データディスクのイメージか、それを含むアーカイブを選んでください。',
    'no-data-disk': () =>
      'このアーカイブの中のイメージはどれも Wealdmoor のデータディスクではない（会話ファイルがない）ので、データディスクのイメージを選んでください。',
    'no-inflater': () =>
      'このブラウザーは圧縮されたアーカイブを展開できないので、先にアーカイブからイメージを取り出し、そのイメージを開いてください。',
  },
  verdict: {
    fits: (v) =>
      `これは Wealdmoor のデータディスクで、リビジョン ${v.revision} のパッチが当てられます（「パッチを当てる」を押してください）。`,
    'write-protected': (v) =>
      `これは Wealdmoor のデータディスクでリビジョン ${v.revision} のパッチが当てられますが、イメージに書き込み禁止の印が付いています` +
      '（それでも当てるには「パッチを当てる」を押してください）。',
    patched: (v) => `このデータディスクにはリビジョン ${v.revision} のパッチがすでに当たっているので、何もする必要はありません。`,
    'not-data-disk': () =>
      'これは Wealdmoor のデータディスクではない（4 つの会話ファイルがどれも入っていない）ので、データディスクのイメージを選んでください。',
    differs: (v) =>
      `会話ファイルがパッチの知っているどの版とも異なり（${v.detail}）、ディスクが書き換えられたか傷んでいるので、` +
      '手を加えていないディスクのイメージを使ってください。',
    unreadable: (v) =>
      `このファイルはディスクイメージとして読めない（${v.detail}）ので、データディスクのイメージファイルを選んでください。`,
  },
};

const messages = { en, ja };

// The message `key` in `language`, with `args` filled in.
export function t(language, key, ...args) {
  const message = messages[language]?.[key] ?? en[key];
  if (message === undefined) throw new Error(`no message ${key}`);
  return typeof message === 'function' ? message(...args) : message;
}

// The verdict on an archive with no member open, in `language`: `code` is choose,
// unreadable (with the core's reason `why`), no-image, no-data-disk or no-inflater.
export function archiveVerdictText(language, code, why) {
  return (messages[language].archiveVerdict[code] ?? en.archiveVerdict[code])(why);
}

// A revision's status ("applies", "patched", "does not apply") in `language`.
export function statusText(language, status) {
  return messages[language].status[status] ?? status;
}

// The one-sentence verdict in `language` from the report's verdict object
// ({code, sentence, revision?, detail?}); a code this page does not know keeps the
// module's own English sentence.
export function verdictText(language, verdict) {
  const word = messages[language].verdict[verdict.code];
  return word ? word(verdict) : verdict.sentence;
}
