// The table of studies: a table pasted from a spreadsheet or opened from a
// file, read by talvern-cli's own code in the module, in a worker
// (worker.js) that takes the file a block at a time, with progress and a
// Cancel; the rows in view shown with their source and message, their forest
// plot of the CSV's yi, and talvern-cli's CSV for the same table and options
// to download, written again from the input. The page keeps the rows in view
// alone. Nothing here reads or writes CSV: the rows shown are talvern-cli's
// JSON Lines, parsed.
"use strict";

const rowsPerPage = 100;
const forestSize = { width: 780, row: 24, top: 34, bottom: 50, left: 12, label: 200, text: 250 };
const labelLength = 26;

const studies = {
  /** @type {Blob | null} the pasted text, or the file opened */
  input: null,
  /** the name of the file opened, "" for a pasted table */
  name: "",
  /** @type {string[]} the header's columns, as the map offers them */
  columns: [],
  /** @type {Map<string, string>} for each key, the column of its own name, or "" */
  byName: new Map(),
  /** @type {TableRead | null} what the last table read holds; null while reading or after a failure */
  read: null,
  /** @type {TableRow[]} the rows in view */
  rows: [],
  /** the index, among the rows listed, of the first row shown */
  first: 0,
  /** counts the reads begun: an answer for an earlier one is dropped */
  generation: 0,
  /** counts the views asked for, likewise */
  view: 0,
  /** what the worker is doing, for the page and its tests: "", "reading", "rows", "csv" */
  busy: "",
};

/** @param {string} id */
const tableInput = (id) => /** @type {HTMLInputElement} */ (byId(id));
/** @param {string} id */
const tableSelect = (id) => /** @type {HTMLSelectElement} */ (byId(id));

/** The page's options for the table, as the module takes them. @returns {TableOptions} */
function tableOptions() {
  /** @type {[string, string][]} */
  const map = [];
  for (const select of /** @type {NodeListOf<HTMLSelectElement>} */ (document.querySelectorAll("#table-map select"))) {
    if (select.value !== "") map.push([select.dataset.key ?? "", select.value]);
  }
  const correction = tableSelect("table-correction");
  return {
    delimiter: tableSelect("table-delimiter").value,
    decimalComma: tableInput("table-decimal-comma").checked,
    windowRules: tableInput("table-window-rules").checked,
    extras: tableInput("table-extras").checked,
    ci: tableSelect("table-ci").value,
    // Until one is chosen, talvern-cli's default for the rules.
    correction: correction.dataset.chosen === "true" ? correction.value : "",
    level: Number(tableSelect("table-level").value),
    meanCiLevel: Number(tableSelect("table-mean-ci-level").value),
    map,
    measure: tableMeasure(),
    spreadsheetSafe: tableInput("table-spreadsheet-safe").checked,
  };
}

/**
 * A choice of talvern-cli's, marked when it is its default.
 * @param {string} name
 * @param {string} byDefault
 */
const choiceText = (name, byDefault) => name + (name === byDefault ? " (default)" : "");

/**
 * The options that cannot apply are disabled: the extras' method and
 * correction without the extras, the means' level under the window's rules
 * (which read m1 ... n2 alone). The correction shows talvern-cli's default
 * for the rules until one is chosen.
 * @param {Talvern} module
 */
function showApplicableOptions(module) {
  const windowRules = tableInput("table-window-rules").checked;
  const extras = tableInput("table-extras").checked;
  const choices = module.tableChoices(windowRules);
  const correction = tableSelect("table-correction");
  for (const option of correction.options) {
    option.textContent = choiceText(option.value, choices.correctionDefault);
  }
  if (correction.dataset.chosen !== "true") correction.value = choices.correctionDefault;
  tableSelect("table-ci").disabled = !extras;
  correction.disabled = !extras;
  tableSelect("table-mean-ci-level").disabled = windowRules;
}

/**
 * A select for each key: its own name's column (the default), or any column
 * of the header, as --map KEY=NAME. The choices made stay where the column
 * is still there.
 * @param {Talvern} module
 * @param {TableHeader} header
 */
function buildMap(module, header) {
  const same = header.columns.length === studies.columns.length &&
    header.columns.every((name, i) => name === studies.columns[i]);
  /** @type {Map<string, string>} */
  const chosen = new Map();
  for (const select of /** @type {NodeListOf<HTMLSelectElement>} */ (document.querySelectorAll("#table-map select"))) {
    if (select.value !== "") chosen.set(select.dataset.key ?? "", select.value);
  }
  studies.columns = header.columns;
  const keys = module.tableKeys();
  studies.byName = new Map(keys.map(({ key }, i) => [key, header.byName[i] ?? ""]));
  const container = byId("table-map");
  if (same && container.childElementCount === keys.length) {
    keys.forEach(({ key }, i) => {
      const first = /** @type {HTMLOptionElement} */ (tableSelect("map-" + key).options[0]);
      first.textContent = header.byName[i] ? header.byName[i] + " (its own name)" : "(none)";
    });
    return;
  }
  const items = keys.map(({ key, label }, i) => {
    const item = document.createElement("p");
    const name = document.createElement("label");
    name.htmlFor = "map-" + key;
    name.append(Object.assign(document.createElement("code"), { textContent: key }));
    if (label) name.append(" " + label);
    const select = document.createElement("select");
    select.id = "map-" + key;
    select.dataset.key = key;
    select.append(new Option(header.byName[i] ? header.byName[i] + " (its own name)" : "(none)", ""));
    for (const column of header.columns) select.append(new Option(column, column));
    const kept = chosen.get(key);
    if (kept !== undefined && header.columns.includes(kept)) select.value = kept;
    select.addEventListener("change", () => readTable());
    item.append(name, select);
    return item;
  });
  container.replaceChildren(...items);
}

/** @param {string} message */
function showTableError(message) {
  const error = byId("table-error");
  error.textContent = message;
  error.hidden = message === "";
}

/** @param {number} count */
const grouped = (count) => count.toLocaleString("en");

/**
 * "1 row", "2 rows".
 * @param {number} count
 * @param {string} one
 * @param {string} many
 */
const counted = (count, one, many) => `${grouped(count)} ${count === 1 ? one : many}`;

/**
 * What the table holds, in a sentence.
 * @param {TableRead} read
 * @param {string} delimiter the one the table was read with
 */
function summary(read, delimiter) {
  const named = { ",": "commas", "\t": "tabs", ";": "semicolons" };
  const c = read.counts;
  const partial = (c.PooledSDOnly ?? 0) + (c.MeanDiffOnly ?? 0);
  let text = `${counted(read.rows, "row", "rows")}, separated by ` +
    `${named[/** @type {keyof named} */ (delimiter)] ?? delimiter}: ` +
    `${grouped(c.Complete ?? 0)} complete, ${grouped(partial)} partial, ${grouped(c.Rejected ?? 0)} refused`;
  if (read.disagreeing > 0) text += `; ${grouped(read.disagreeing)} whose sources disagree`;
  text += ".";
  if (read.notUtf8 > 0) {
    text += ` ${counted(read.notUtf8, "row holds", "rows hold")} text that is not UTF-8 (shown as \ufffd): the file ` +
      "may be in another encoding, such as Windows-1252; save it as CSV UTF-8 and open it again.";
  }
  if (delimiter === ";" && !tableInput("table-decimal-comma").checked && (c.Rejected ?? 0) > 0) {
    text += " A file separated by semicolons often writes its numbers 12,5: if so, tick Decimal comma.";
  }
  return text;
}

/**
 * A header of metafor's names: the page asks which group is the control,
 * and the answer chooses the columns.
 * @param {boolean} asked
 */
function askDirection(asked) {
  byId("table-direction").hidden = !asked;
  if (!asked) return;
  const module = calculator.module;
  const said = module ? module.metaforNamesSaid() : "";
  showTableError(said.charAt(0).toUpperCase() + said.slice(1) + ". Which group is the control? Choose below.");
}

/**
 * The control group is the other one: each key of one group (m1, sd1,
 * ci1_lower, q1_1, ...) takes the column the other group's key reads, by its
 * choice or by its name, then the table is read again.
 */
function swapGroups() {
  /** @param {HTMLSelectElement} select the column its key reads: the one chosen, or its own name's, or "" */
  const reads = (select) => select.value !== "" ? select.value : studies.byName.get(select.dataset.key ?? "") ?? "";
  /** @type {[HTMLSelectElement, string][]} */
  const swaps = [];
  for (const one of /** @type {NodeListOf<HTMLSelectElement>} */ (document.querySelectorAll("#table-map select"))) {
    const key = one.dataset.key ?? "";
    const at = key.lastIndexOf("1");
    const two = at < 0 ? null : document.getElementById("map-" + key.slice(0, at) + "2" + key.slice(at + 1));
    // Only where both groups' keys read a column: a key cannot be told to read none.
    if (!(two instanceof HTMLSelectElement) || reads(one) === "" || reads(two) === "") continue;
    swaps.push([one, reads(two)], [two, reads(one)]);
  }
  for (const [select, column] of swaps) {
    select.value = column === studies.byName.get(select.dataset.key ?? "") ? "" : column;
  }
  readTable();
}

/**
 * Gives metafor's columns to the keys: m1i's group as the treatment group
 * (escalc's m1i - m2i) or as the control group, then reads the table again.
 * @param {boolean} m1iTreatment
 */
function chooseDirection(m1iTreatment) {
  const [control, treatment] = m1iTreatment ? ["2", "1"] : ["1", "2"];
  for (const [key, column] of [["m1", `m${control}i`], ["sd1", `sd${control}i`], ["n1", `n${control}i`],
    ["m2", `m${treatment}i`], ["sd2", `sd${treatment}i`], ["n2", `n${treatment}i`]]) {
    const found = studies.columns.find((name) => name.toLowerCase() === column);
    if (found !== undefined) tableSelect("map-" + key).value = found;
  }
  readTable();
}

// --- the worker -----------------------------------------------------------

/**
 * The worker that reads tables, and the jobs it has not answered yet.
 * @type {{worker: Worker | null, url: string, next: number,
 *         pending: Map<number, {resolve: (reply: any) => void, reject: (error: Error) => void,
 *                                progress: ((message: TableProgress) => void) | null}>}}
 */
const tableWorker = { worker: null, url: "", next: 1, pending: new Map() };

/** Starts a worker from the page's own text: the module's script and the worker's. */
function startTableWorker() {
  if (tableWorker.url === "") {
    const code = [byId("talvern-module").textContent, byId("talvern-worker").textContent].join("\n;\n");
    tableWorker.url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
  }
  const worker = new Worker(tableWorker.url);
  talvernCompiled.then((wasm) => worker.postMessage({ type: "start", wasm }));
  worker.addEventListener("message", (event) => {
    const message = event.data;
    const job = tableWorker.pending.get(message.id);
    if (!job) return;
    if (message.type === "progress") {
      job.progress?.(message);
      return;
    }
    tableWorker.pending.delete(message.id);
    if (message.type === "failed") {
      stopTableWorker(message.message);
      job.reject(new Error(message.message));
    } else {
      job.resolve(message);
    }
  });
  let answered = false;
  worker.addEventListener("message", () => { answered = true; }, { once: true });
  worker.addEventListener("error", (event) => {
    event.preventDefault();
    const reason = `The table could not be read: ${event.message || "the worker stopped"}.`;
    // A worker that never answered would fail again: no other is started.
    stopTableWorker(reason, answered);
  });
  tableWorker.worker = worker;
}

/**
 * Stops the worker, whatever it is doing, its jobs failing with `reason`,
 * and starts another unless told not to.
 * @param {string} reason
 * @param {boolean} again
 */
function stopTableWorker(reason, again = true) {
  tableWorker.worker?.terminate();
  tableWorker.worker = null;
  const jobs = [...tableWorker.pending.values()];
  tableWorker.pending.clear();
  if (again) startTableWorker();
  for (const job of jobs) job.reject(new Error(reason));
}

/**
 * A job for the worker, answered in order.
 * @param {object} job
 * @param {((message: TableProgress) => void) | null} progress
 * @returns {Promise<any>}
 */
function askTableWorker(job, progress = null) {
  const id = tableWorker.next++;
  const worker = tableWorker.worker;
  if (!worker) return Promise.reject(new Error("The table cannot be read: this browser did not start its worker."));
  return new Promise((resolve, reject) => {
    tableWorker.pending.set(id, { resolve, reject, progress });
    worker.postMessage({ ...job, id });
  });
}

// --- progress and failure ---------------------------------------------------

/** @param {number} bytes */
const megabytes = (bytes) => (bytes / 1e6).toFixed(1) + " MB";

/**
 * Shows what the worker is doing, with a Cancel; "" hides it.
 * @param {string} what "Reading the table", "Writing the CSV"
 */
function showProgress(what) {
  studies.busy = what === "" ? "" : studies.busy;
  const box = byId("table-progress");
  box.hidden = what === "";
  const bar = /** @type {HTMLProgressElement} */ (byId("table-progress-bar"));
  bar.removeAttribute("value");
  byId("table-progress-text").textContent = what === "" ? "" : what + "\u2026";
}

/**
 * Progress told by the worker, as the bar and its line show it.
 * @param {string} what
 */
function progressShown(what) {
  let bytes = 0;
  let rows = 0;
  /** @param {TableProgress} message */
  return (message) => {
    if (message.bytes !== null) bytes = message.bytes;
    if (message.rows !== null) rows = message.rows;
    const bar = /** @type {HTMLProgressElement} */ (byId("table-progress-bar"));
    bar.value = message.total > 0 ? bytes / message.total : 1;
    byId("table-progress-text").textContent =
      `${what}: ${megabytes(bytes)} of ${megabytes(message.total)}, ${counted(rows, "row", "rows")}\u2026`;
  };
}

/**
 * No table: what is on screen, the summary and the download go together,
 * with `message` saying why.
 * @param {string} message
 */
function clearTable(message) {
  studies.read = null;
  studies.rows = [];
  studies.first = 0;
  byId("table-summary").textContent = "";
  /** @type {HTMLButtonElement} */ (byId("table-download")).disabled = true;
  byId("table-direction").hidden = true;
  showTableError(message);
  showRows();
  poolStudies();
}

// --- reading and showing ----------------------------------------------------

/**
 * Reads the table with the options chosen, in the worker, and shows its
 * first rows. A read under way is stopped; until the new one is done no
 * table is shown.
 */
async function readTable() {
  const module = calculator.module;
  if (!module || studies.input === null) return;
  const generation = ++studies.generation;
  if (tableWorker.pending.size > 0) stopTableWorker("Another read began.");
  clearTable("");
  studies.busy = "reading";
  showProgress("Reading the table");
  const options = tableOptions();
  try {
    const reply = await askTableWorker({ type: "read", input: studies.input, options },
      progressShown("Reading the table"));
    if (generation !== studies.generation) return;
    showProgress("");
    /** @type {TableHeader} */
    const header = reply.header;
    buildMap(module, header);
    /** @type {TableRead} */
    const read = reply.result;
    showTableError(read.error);
    // A header that lacks columns may be read with the map.
    if (read.error !== "" && read.rows === 0 && header.columns.length > 0) {
      /** @type {HTMLDetailsElement} */ (byId("table-columns")).open = true;
    }
    if (read.error !== "" && read.rows === 0) {
      clearTable(read.error);
      askDirection(read.metaforNames);
      return;
    }
    studies.read = read;
    byId("table-summary").textContent = summary(read, header.delimiter);
    /** @type {HTMLButtonElement} */ (byId("table-download")).disabled = read.error !== "";
    offerSubgroups();
    await showView();
    await poolStudies();
  } catch (error) {
    if (generation !== studies.generation) return;
    showProgress("");
    clearTable(error instanceof Error ? error.message : String(error));
  }
}

/** How many rows are listed: all, or those with a message. */
function listedCount() {
  const read = studies.read;
  if (!read) return 0;
  return tableInput("table-only-messages").checked ? read.withMessage : read.rows;
}

/** Asks the worker for the rows in view, and shows them with their forest plot. */
async function showView() {
  const read = studies.read;
  if (!read || studies.input === null) {
    showRows();
    return;
  }
  const generation = studies.generation;
  const view = ++studies.view;
  const listed = listedCount();
  studies.first = Math.max(0, Math.min(studies.first, listed - 1));
  studies.busy = "rows";
  try {
    const reply = await askTableWorker({
      type: "rows", input: studies.input, options: tableOptions(), first: studies.first, count: rowsPerPage,
      onlyMessages: tableInput("table-only-messages").checked,
    });
    if (generation !== studies.generation || view !== studies.view) return;
    // The rows in view may stop before where reading the table stopped.
    if (reply.error !== "" && reply.error !== read.error) {
      studies.busy = "";
      clearTable(reply.error);
      return;
    }
    studies.rows = /** @type {string} */ (reply.lines).split("\n").filter((line) => line !== "")
      .map((line) => JSON.parse(line));
    // The rows, then their plot, each in a task of its own: the page answers in between.
    showRows(false);
    await new Promise((resolve) => window.setTimeout(resolve, 0));
    if (generation !== studies.generation || view !== studies.view) return;
    drawForest(studies.rows, studies.first, listedCount());
    studies.busy = "";
  } catch (error) {
    if (generation !== studies.generation || view !== studies.view) return;
    studies.busy = "";
    clearTable(error instanceof Error ? error.message : String(error));
  }
}

/**
 * A statistic's text, as the calculator shows it.
 * @param {Talvern} module
 * @param {unknown} value
 * @param {string} mask
 */
function statisticText(module, value, mask) {
  return typeof value === "number" ? module.format(value, mask) : "";
}

/**
 * Shows the rows in view, and their forest plot unless it is drawn later.
 * @param {boolean} withPlot
 */
function showRows(withPlot = true) {
  const module = calculator.module;
  const shown = byId("table-shown");
  if (!module || !studies.read) {
    shown.hidden = true;
    byId("table-results").querySelector("tbody")?.replaceChildren();
    drawForest([], 0, 0);
    return;
  }
  shown.hidden = false;
  const listed = listedCount();
  const first = studies.first;
  const page = studies.rows;
  const statistics = module.statistics();
  const body = page.map((row) => {
    const tr = document.createElement("tr");
    const cells = [];
    const line = document.createElement("th");
    line.scope = "row";
    line.textContent = String(row.line);
    const kind = document.createElement("td");
    if (row.kind === "Rejected") {
      tr.className = "fault";
      kind.append(Object.assign(document.createElement("span"), { className: "fault-mark", textContent: "\u26a0 " }));
      kind.firstElementChild?.setAttribute("aria-hidden", "true");
    }
    kind.append(row.kind);
    kind.className = "text";
    cells.push(line, Object.assign(document.createElement("td"), { textContent: row.id ?? "", className: "text" }),
      kind, Object.assign(document.createElement("td"), { textContent: row.message ?? "", className: "message" }),
      Object.assign(document.createElement("td"), { textContent: row.source ?? "", className: "text" }));
    for (const statistic of statistics) {
      cells.push(Object.assign(document.createElement("td"), {
        textContent: statisticText(module, row[statistic.column], statistic.mask),
      }));
    }
    cells.push(Object.assign(document.createElement("td"), { textContent: designText(module, row), className: "text" }));
    tr.append(...cells);
    return tr;
  });
  byId("table-results").querySelector("tbody")?.replaceChildren(...body);
  const last = first + page.length;
  const all = studies.read.rows;
  byId("table-results-caption").textContent = listed === 0 ? "No row has a message."
    : `Rows ${grouped(first + 1)} to ${grouped(last)} of ${grouped(listed)}` + (listed < all ? " with a message" : "");
  /** @type {HTMLButtonElement} */ (byId("table-previous")).disabled = first === 0;
  /** @type {HTMLButtonElement} */ (byId("table-next")).disabled = last >= listed;
  /** @type {HTMLElement} */ (document.querySelector(".table-pages")).hidden = listed <= rowsPerPage;
  if (withPlot) drawForest(page, first, listed);
}

/** The head of the table of rows. @param {Talvern} module */
function buildTableHead(module) {
  const names = ["Line", "Study", "Kind", "Message", "Source", ...module.statistics().map((s) => s.label),
    designColumnHeading];
  const tr = document.createElement("tr");
  for (const name of names) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = name;
    tr.append(th);
  }
  byId("table-results").querySelector("thead")?.replaceChildren(tr);
}

/** @param {unknown} value */
const finite = (value) => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** @param {string} text */
const shortened = (text) => (text.length > labelLength ? text.slice(0, labelLength - 1) + "\u2026" : text);

/**
 * A row's yi, as the CSV holds it, with its interval: the designs' own
 * columns where the table has them, otherwise the unbiased d's (yi is the
 * unbiased d, by the correction chosen), and the measure yi holds.
 * @param {TableRow} row
 */
function yiOf(row) {
  const design = "yi_ci_lower" in row;
  return {
    yi: finite(row.yi),
    vi: finite(row.vi),
    lower: finite(design ? row.yi_ci_lower : row.unbiased_d_ci_lower),
    upper: finite(design ? row.yi_ci_upper : row.unbiased_d_ci_upper),
    measure: typeof row.measure === "string" ? row.measure : "SMD",
  };
}

/**
 * The forest plot of the rows in view: each row's yi (a square, its area by
 * the row's weight, 1/vi) with its interval at the level chosen, the report
 * line beside it, and the rows without a yi named with their kind; its axis
 * says what yi holds. Described in words.
 * @param {TableRow[]} rows
 * @param {number} first the index of the first among the rows listed
 * @param {number} listed how many rows are listed
 */
function drawForest(rows, first, listed) {
  const frame = byId("forest-frame");
  const caption = byId("forest-description");
  const download = /** @type {HTMLButtonElement} */ (byId("download-forest"));
  const module = calculator.module;
  if (!module || rows.length === 0) {
    frame.replaceChildren();
    caption.textContent = "";
    download.disabled = true;
    return;
  }
  const percent = Number(tableSelect("table-level").value);
  const items = rows.map((row) => {
    const { yi, vi, lower, upper, measure } = yiOf(row);
    const name = row.id ?? `Line ${row.line}`;
    const text = yi === null ? `no yi (${row.kind})`
      : lower !== null && upper !== null ? module.reportLine(measure, yi, lower, upper, percent / 100)
        : `${measure} = ${module.format(yi, "#.00")}`;
    return { name, yi, vi, lower, upper, measure, text };
  });
  const measures = [...new Set(items.filter((i) => i.yi !== null).map((i) => i.measure))];
  const known = new Map(module.measures().map((m) => [m.name, m.holds]));
  const axisName = "yi: " + (measures.length === 0 ? "none"
    : measures.map((m) => (known.has(m) ? `${m}, ${known.get(m)}` : m)).join("; "));
  const pooled = pooledRows();
  const values = [...items.flatMap((i) => [i.yi, i.lower, i.upper]),
    ...pooled.flatMap((p) => [p.lower, p.upper, p.piLower, p.piUpper])].filter((v) => v !== null);
  const weights = items.map((i) => (i.vi !== null && i.vi > 0 ? 1 / i.vi : null));
  const heaviest = Math.max(0, ...weights.map(Number).filter(Number.isFinite));
  const { width, row, top, bottom, left, label, text } = forestSize;
  let low = Math.min(0, ...values.map(Number));
  let high = Math.max(0, ...values.map(Number));
  if (high - low < 0.5) high = low + 0.5;
  const pad = (high - low) * 0.05;
  low -= pad;
  high += pad;
  const plotLeft = left + label;
  const plotRight = width - text;
  /** @param {number} v */
  const px = (v) => plotLeft + ((v - low) / (high - low)) * (plotRight - plotLeft);
  const rowsDrawn = items.length + pooledRowCount(pooled);
  const height = top + rowsDrawn * row + bottom;
  const axisY = top + rowsDrawn * row + 6;
  const which = `rows ${grouped(first + 1)} to ${grouped(first + rows.length)} of ${grouped(listed)}`;

  const description = `Forest plot of ${axisName}, with ${percent}% confidence intervals, ${which}: ` +
    items.map((i) => `${i.name}: ${i.text}`).join("; ") + ". The dashed line marks yi = 0.";
  const svg = svgElement("svg", {
    xmlns: svgNamespace, viewBox: `0 0 ${width} ${height}`, role: "img",
    "aria-labelledby": "forest-svg-title forest-svg-desc", "font-family": "DejaVu Sans, sans-serif",
  });
  svg.append(
    svgElement("title", { id: "forest-svg-title" }, `${axisName}, with ${percent}% confidence intervals, ${which}`),
    svgElement("desc", { id: "forest-svg-desc" }, description),
    svgElement("rect", { x: 0, y: 0, width, height, style: paint("background") }),
    svgElement("text", { x: left, y: 20, "font-size": 13, "font-weight": "bold", style: paint("text") }, "Study"),
    svgElement("text", { x: plotRight + 12, y: 20, "font-size": 13, "font-weight": "bold", style: paint("text") },
      `yi, ${percent}% CI`),
    svgElement("line", {
      x1: px(0).toFixed(2), x2: px(0).toFixed(2), y1: top - 4, y2: axisY, style: paint("none", "muted"),
      "stroke-dasharray": "4 4",
    }),
  );
  items.forEach((item, i) => {
    const y = top + i * row + row / 2;
    svg.append(svgElement("text", { x: left, y: y + 4, "font-size": 13, style: paint("text") }, shortened(item.name)));
    if (item.yi !== null) {
      if (item.lower !== null && item.upper !== null) {
        svg.append(svgElement("line", {
          x1: px(item.lower).toFixed(2), x2: px(item.upper).toFixed(2), y1: y, y2: y,
          style: paint("none", "control"), "stroke-width": 2,
        }));
      }
      // The square's area is the row's share of the heaviest weight in view.
      const weight = weights[i];
      const side = weight !== null && heaviest > 0 ? 4 + 10 * Math.sqrt(weight / heaviest) : 8;
      const at = px(item.yi);
      svg.append(svgElement("rect", {
        x: (at - side / 2).toFixed(2), y: (y - side / 2).toFixed(2), width: side.toFixed(2), height: side.toFixed(2),
        style: paint("control"),
      }));
    }
    svg.append(svgElement("text", {
      x: plotRight + 12, y: y + 4, "font-size": 12.5, style: paint(item.yi === null ? "muted" : "text"),
    }, item.text));
  });
  const pooledSaid = drawPooledRows(svg, pooled, {
    top: top + items.length * row, row, left, textX: plotRight + 12, px, symbol: measures[0] ?? "yi", percent,
  });
  svg.append(svgElement("line", {
    x1: plotLeft, x2: plotRight, y1: axisY, y2: axisY, style: paint("none", "muted"),
  }));
  const axis = ticks(low, high);
  for (const value of axis.values) {
    const at = px(value).toFixed(2);
    svg.append(
      svgElement("line", { x1: at, x2: at, y1: axisY, y2: axisY + 5, style: paint("none", "muted") }),
      svgElement("text", { x: at, y: axisY + 19, "text-anchor": "middle", "font-size": 12, style: paint("text") },
        module.format(value, axis.mask)),
    );
  }
  svg.append(svgElement("text", { x: plotLeft, y: axisY + 38, "font-size": 13, style: paint("text") }, axisName));
  svg.querySelector("desc")?.append(pooledSaid);
  frame.replaceChildren(svg);
  caption.textContent = `${axisName}, of ${which}, with ${percent}% confidence intervals (lines); each square's ` +
    "area is the row's weight, 1/vi, beside the heaviest in view; the dashed line marks yi = 0." +
    (listed > rows.length ? " Previous rows and Next rows show the others." : "") +
    (pooled.length > 0 ? " Under them, each diamond is a pooled estimate of the whole table's studies, " +
      "its width the interval; the dashed line is the prediction interval." : "");
  download.disabled = false;
}

/**
 * Starts reading a new table: pasted text or a file.
 * @param {Blob} input
 * @param {string} name the file's name, "" when pasted
 */
function openTable(input, name) {
  studies.input = input;
  studies.name = name;
  byId("table-source").textContent = name === "" ? "The pasted table." : `The file ${name}, read in this page.`;
  readTable();
}

/**
 * Opens a file chosen or dropped: the File itself, which the worker reads a
 * block at a time, its bytes as they are, for talvern-cli's reader knows
 * UTF-16 and passes other bytes through.
 * @param {File} file
 */
function openFile(file) {
  openTable(file, file.name);
}

/** @param {DragEvent} event */
const carriesFiles = (event) => event.dataTransfer?.types.includes("Files") ?? false;

/**
 * A file dragged over the table's input (its text area and file control)
 * marks it as the place to drop; dropped, it is read as a file opened.
 * Text dragged into the text area is left to it. A file dropped elsewhere
 * on the page is refused, rather than opened by the browser in the page's
 * place.
 */
function acceptDroppedFiles() {
  const zone = byId("table-drop");
  /** @param {DragEvent} event */
  const over = (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
    zone.classList.add("drop-target");
  };
  zone.addEventListener("dragenter", over);
  zone.addEventListener("dragover", over);
  zone.addEventListener("dragleave", (event) => {
    if (!(event.relatedTarget instanceof Node && zone.contains(event.relatedTarget))) {
      zone.classList.remove("drop-target");
    }
  });
  zone.addEventListener("drop", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    zone.classList.remove("drop-target");
    const files = event.dataTransfer?.files;
    const file = files?.[0];
    if (!files || !file) return;
    // The file control names the file, as when it is chosen there.
    tableInput("table-file").files = files;
    openFile(file);
  });
  /** @param {DragEvent} event */
  const refuse = (event) => {
    if (!carriesFiles(event) || event.defaultPrevented) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
  };
  document.addEventListener("dragover", refuse);
  document.addEventListener("drop", refuse);
}

/** The CSV talvern-cli writes for the table and options, written again from the input, as a download. */
async function downloadCsv() {
  const read = studies.read;
  if (!read || studies.input === null) return;
  const generation = studies.generation;
  studies.busy = "csv";
  showProgress("Writing the CSV");
  try {
    const reply = await askTableWorker({ type: "csv", input: studies.input, options: tableOptions() },
      progressShown("Writing the CSV"));
    if (generation !== studies.generation) return;
    showProgress("");
    /** @type {TableResult} */
    const result = reply.result;
    if (result.error !== read.error) {
      clearTable(result.error);
      return;
    }
    const base = studies.name === "" ? "table" : studies.name.replace(/\.[^.]*$/, "");
    downloadFile(reply.blob, base + "-effect-sizes.csv");
  } catch (error) {
    if (generation !== studies.generation) return;
    showProgress("");
    showTableError(error instanceof Error ? error.message : String(error));
  }
}

/** Cancel: the worker stops; a table half read is no table, a download half written is none. */
function cancelTableWork() {
  const reading = studies.busy === "reading";
  stopTableWorker(reading ? "Reading was cancelled: no table is shown." : "The CSV was cancelled: nothing was saved.");
}

talvernReady.then((module) => {
  startTableWorker();
  buildTableHead(module);
  const level = tableSelect("table-level");
  const meanLevel = tableSelect("table-mean-ci-level");
  const choices = module.tableChoices(false);
  for (const option of tableSelect("level").options) {
    level.append(new Option(option.text, option.value, false, option.selected));
    meanLevel.append(new Option(option.text, option.value));
  }
  meanLevel.value = choices.meanCiLevelDefault;
  const ci = tableSelect("table-ci");
  for (const name of choices.ci) ci.append(new Option(choiceText(name, choices.ciDefault), name));
  ci.value = choices.ciDefault;
  const correction = tableSelect("table-correction");
  for (const name of choices.correction) correction.append(new Option(name, name));
  correction.addEventListener("change", () => { correction.dataset.chosen = "true"; });
  showApplicableOptions(module);
  const readPasted = () => {
    const text = /** @type {HTMLTextAreaElement} */ (byId("table-text")).value;
    if (text.trim() !== "") openTable(new Blob([text]), "");
  };
  byId("table-read").addEventListener("click", readPasted);
  // A paste is read at once, once it is in place.
  byId("table-text").addEventListener("paste", () => window.setTimeout(readPasted, 0));
  tableInput("table-file").addEventListener("change", () => {
    const file = tableInput("table-file").files?.[0];
    if (file) openFile(file);
  });
  acceptDroppedFiles();
  for (const id of ["table-window-rules", "table-extras"]) {
    byId(id).addEventListener("change", () => showApplicableOptions(module));
  }
  // What the rows are, and so the counts: read the table again.
  for (const id of ["table-delimiter", "table-decimal-comma", "table-window-rules", "table-mean-ci-level"]) {
    byId(id).addEventListener("change", () => readTable());
  }
  // What the rows in view and their plot show: those rows alone again.
  for (const id of ["table-level", "table-extras", "table-ci", "table-correction"]) {
    byId(id).addEventListener("change", () => showView());
  }
  tableInput("table-only-messages").addEventListener("change", () => {
    studies.first = 0;
    showView();
  });
  byId("table-previous").addEventListener("click", () => {
    studies.first = Math.max(0, studies.first - rowsPerPage);
    showView();
  });
  byId("table-next").addEventListener("click", () => {
    studies.first += rowsPerPage;
    showView();
  });
  byId("table-cancel").addEventListener("click", cancelTableWork);
  byId("table-m1i-treatment").addEventListener("click", () => chooseDirection(true));
  byId("table-m1i-control").addEventListener("click", () => chooseDirection(false));
  byId("table-swap-groups").addEventListener("click", swapGroups);
  byId("table-download").addEventListener("click", downloadCsv);
  byId("download-forest").addEventListener("click", () => {
    const text = svgFileText(document.querySelector("#forest-frame svg"));
    if (text !== "") downloadFile(new Blob([text], { type: "image/svg+xml" }), "talvern-forest-plot.svg");
  });
  document.documentElement.dataset.tableReady = "true";
});
