// The page's way into parle.wasm: the three WASI calls the module imports, and a small
// wrapper over its exports. Used by the page and, unchanged, by the tests under node.
//
// The module is a WASI reactor: _initialize once, then any number of parle_run calls.
// Each run takes the image bytes and its file name in the module's own memory, and
// leaves its results (the text the command line would print on standard output and
// on standard error, and for a fix the new image) until the next run.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_NOSYS = 52;
const ERRNO_SPIPE = 70;

export const Job = Object.freeze({ infoText: 1, infoJson: 2, fix: 3, dump: 4, newName: 5, changes: 6 });
const Result = Object.freeze({ out: 0, err: 1, image: 2 });

const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder('utf-8');

// The module's base64 text as bytes. Uint8Array.fromBase64 where the browser has it,
// atob otherwise (node 20 has atob but not fromBase64).
export function bytesFromBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The imports. Standard output and standard error of the module itself (libc's own
// messages: an abort says why there) go to `log`, a line at a time; the results of the
// jobs do not pass through here.
function wasiImports(getMemory, log) {
  const pending = { 1: '', 2: '' };
  const imports = {
    fd_write(fd, iovs, iovsLen, writtenPtr) {
      if (fd !== 1 && fd !== 2) return ERRNO_BADF;
      const memory = getMemory();
      const view = new DataView(memory.buffer);
      let written = 0;
      for (let i = 0; i < iovsLen; i++) {
        const ptr = view.getUint32(iovs + 8 * i, true);
        const len = view.getUint32(iovs + 8 * i + 4, true);
        pending[fd] += fromUtf8.decode(new Uint8Array(memory.buffer, ptr, len));
        written += len;
      }
      let end;
      while ((end = pending[fd].indexOf('\n')) >= 0) {
        log(pending[fd].slice(0, end));
        pending[fd] = pending[fd].slice(end + 1);
      }
      view.setUint32(writtenPtr, written, true);
      return ERRNO_SUCCESS;
    },
    // Standard output and error are pipes, not files: nothing to seek.
    fd_seek() {
      return ERRNO_SPIPE;
    },
    fd_close() {
      return ERRNO_SUCCESS;
    },
  };
  return imports;
}

// Compiles the module once; `instantiate` makes a fresh instance from it (after a trap
// the old instance's memory can no longer be trusted).
export class ParleModule {
  constructor(compiled, log = () => {}) {
    this.compiled = compiled;
    this.log = log;
    this.instance = null;
  }

  static async fromBytes(bytes, log) {
    return new ParleModule(await WebAssembly.compile(bytes), log);
  }

  async instantiate() {
    let memory = null;
    const provided = wasiImports(() => memory, this.log);
    const wasi = {};
    for (const entry of WebAssembly.Module.imports(this.compiled)) {
      if (entry.module !== 'wasi_snapshot_preview1') {
        throw new Error(`parle.wasm imports ${entry.module}.${entry.name}, which this page does not provide`);
      }
      // A call the module was not expected to make fails as WASI's "not implemented".
      wasi[entry.name] = provided[entry.name] ?? (() => ERRNO_NOSYS);
    }
    const instance = await WebAssembly.instantiate(this.compiled, { wasi_snapshot_preview1: wasi });
    memory = instance.exports.memory;
    instance.exports._initialize();
    this.instance = instance;
    return instance;
  }

  // Runs one job on `bytes`, the file `name`. Returns { status, out, err, image } where
  // `out` and `err` are bytes (the text as the command line prints it) and `image` the
  // new image of a fix, or null.
  async run(job, bytes, name, arg = 0, arg2 = 0) {
    if (!this.instance) await this.instantiate();
    try {
      return runOn(this.instance.exports, job, bytes, name, arg, arg2);
    } catch (error) {
      // A trap (out of memory, an abort): start afresh next time.
      this.instance = null;
      throw error;
    }
  }
}

function runOn(exports, job, bytes, name, arg, arg2) {
  const nameBytes = utf8.encode(`${name}\0`);
  const dataPtr = exports.parle_alloc(bytes.length);
  const namePtr = exports.parle_alloc(nameBytes.length);
  if (dataPtr === 0 || namePtr === 0) {
    if (dataPtr !== 0) exports.parle_free(dataPtr);
    if (namePtr !== 0) exports.parle_free(namePtr);
    throw new RangeError(`no memory for an image of ${bytes.length} bytes`);
  }
  try {
    // Views are taken after every allocation: memory.grow replaces the buffer.
    new Uint8Array(exports.memory.buffer, dataPtr, bytes.length).set(bytes);
    new Uint8Array(exports.memory.buffer, namePtr, nameBytes.length).set(nameBytes);
    const status = exports.parle_run(job, dataPtr, bytes.length, namePtr, arg, arg2);
    const take = (which) => {
      const size = exports.parle_result_size(which);
      if (size === 0) return new Uint8Array(0);
      return new Uint8Array(exports.memory.buffer, exports.parle_result(which), size).slice();
    };
    const image = take(Result.image);
    return { status, out: take(Result.out), err: take(Result.err), image: image.length > 0 ? image : null };
  } finally {
    exports.parle_free(namePtr);
    exports.parle_free(dataPtr);
  }
}

export function textOf(bytes) {
  return fromUtf8.decode(bytes);
}
