// The table's worker: reads a table (a file or the pasted text, as a Blob) a
// block at a time through the module's table functions (bindings_table.cpp),
// so that the page never waits for it and never holds the file whole. It is
// started from the page's own text (the module's script and this one), and
// takes the module's compiled WebAssembly from the page.
//
// Jobs, each answered by a message with the same id:
//   {type: "read", id, input, options} -> {type: "read", id, header, result}
//       and, while reading, {type: "progress", id, bytes, total, rows}
//   {type: "rows", id, input, options, first, count, onlyMessages} -> {type: "rows", id, lines, error}
//   {type: "csv", id, input, options} -> {type: "csv", id, blob, result}, with progress
//   {type: "pool", id, input, options, pool} -> {type: "pool", id, pooled} (bindings_pooling.cpp)
// A job that fails (the module's memory exhausted, say) is answered by
// {type: "failed", id, message}, and the worker closes: the page starts another.
"use strict";

/** @type {(module: Promise<Talvern>) => void} */
let startModule = () => {};
/** The module, once the page has handed its WebAssembly over; jobs sent before then wait for it. */
const workerModule = new Promise((resolve) => { startModule = resolve; });

/** The rows with a message of the last table read, by their index after the header. */
let rowsWithMessage = new Int32Array(0);
/** How many rows the last table read has. */
let rowsRead = 0;

/** How many bytes are read between two reports of progress. */
const bytesBetweenReports = 1 << 20;
/** The CSV's blocks gathered before they join the Blob made so far. */
const blobPartBytes = 1 << 23;

/** @param {object} message */
const tell = (message) => /** @type {any} */ (self).postMessage(message);

/**
 * The bytes of `input` a block at a time, as the module asks for them; null
 * when they cannot be read (the file moved or changed since it was opened),
 * and why in `failure.reason`.
 * @param {Blob} input
 * @param {{reason: string}} failure
 * @param {((bytes: number) => void) | null} progress
 */
function blobReader(input, failure, progress) {
  const files = new FileReaderSync();
  let offset = 0;
  let told = 0;
  return {
    /** @param {number} size */
    read(size) {
      if (offset >= input.size) return new Uint8Array(0);
      const end = Math.min(input.size, offset + size);
      let bytes;
      try {
        bytes = new Uint8Array(files.readAsArrayBuffer(input.slice(offset, end)));
      } catch (error) {
        failure.reason = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
        return null;
      }
      offset = end;
      if (progress && (offset - told >= bytesBetweenReports || offset === input.size)) {
        told = offset;
        progress(offset);
      }
      return bytes;
    },
  };
}

/**
 * The page's words for a table whose bytes could not be read.
 * @param {string} reason
 */
const unreadable = (reason) =>
  `The table could not be read (${reason}): the file may have been moved or changed since it was opened. ` +
  "Open it again.";

/**
 * Runs a job.
 * @param {Talvern} module
 * @param {any} job
 */
function run(module, job) {
  const failure = { reason: "" };
  const { id, input, options } = job;
  /** @param {number} rows */
  const rowsTold = (rows) => tell({ type: "progress", id, bytes: null, total: input.size, rows });
  /** @param {number} bytes */
  const bytesTold = (bytes) => tell({ type: "progress", id, bytes, total: input.size, rows: null });
  if (job.type === "read") {
    const header = module.tableHeader(blobReader(input, failure, null), options.delimiter);
    const read = module.readTable(blobReader(input, failure, bytesTold), options, { rows: rowsTold });
    if (failure.reason !== "") read.error = unreadable(failure.reason);
    rowsWithMessage = read.withMessage;
    rowsRead = read.rows;
    const { withMessage, ...result } = read;
    tell({ type: "read", id, header, result: { ...result, withMessage: withMessage.length } });
  } else if (job.type === "rows") {
    const { first, count, onlyMessages } = job;
    const indices = onlyMessages ? Array.from(rowsWithMessage.subarray(first, first + count))
      : Array.from({ length: Math.max(0, Math.min(count, rowsRead - first)) }, (_, i) => first + i);
    const shown = module.tableRowsAt(blobReader(input, failure, null), options, indices);
    if (failure.reason !== "") shown.error = unreadable(failure.reason);
    tell({ type: "rows", id, ...shown });
  } else if (job.type === "pool") {
    const pooled = module.poolTable(blobReader(input, failure, null), options, job.pool);
    if (failure.reason !== "") pooled.error = unreadable(failure.reason);
    tell({ type: "pool", id, pooled });
  } else if (job.type === "csv") {
    /** @type {BlobPart[]} */
    let parts = [];
    let gathered = 0;
    let blob = new Blob([]);
    const writer = {
      /** @param {Uint8Array} bytes */
      write(bytes) {
        parts.push(bytes);
        gathered += bytes.length;
        if (gathered >= blobPartBytes) {
          blob = new Blob([blob, ...parts]);
          parts = [];
          gathered = 0;
        }
      },
    };
    const result = module.writeTableCsv(blobReader(input, failure, bytesTold), options, writer, { rows: rowsTold });
    if (failure.reason !== "") result.error = unreadable(failure.reason);
    tell({ type: "csv", id, result, blob: new Blob([blob, ...parts], { type: "text/csv" }) });
  }
}

/** @param {MessageEvent} event */
self.onmessage = async (event) => {
  const job = event.data;
  if (job.type === "start") {
    const compiled = /** @type {WebAssembly.Module} */ (job.wasm);
    startModule(createTalvern({
      /**
       * @param {WebAssembly.Imports} imports
       * @param {(instance: WebAssembly.Instance, module: WebAssembly.Module) => void} done
       */
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
        return {};
      },
    }));
    return;
  }
  try {
    /** @type {Talvern} */
    const module = await workerModule;
    run(module, job);
  } catch (error) {
    // The module cannot go on after an abort (its memory exhausted, most
    // likely): the page starts another worker.
    const text = error instanceof Error ? error.message : String(error);
    const memory = /Aborted|memory/i.test(text);
    tell({
      type: "failed", id: job.id,
      message: memory ? `The table could not be read: this page ran out of memory (${text}).`
        : `The table could not be read: ${text}.`,
    });
    self.close();
  }
};
