// The table of studies: a table pasted from a spreadsheet or opened from a
// file, read by talvern-cli's own code in the module (table_text, on one
// thread); its rows shown with their source and message, a forest plot of
// Cohen's d, and talvern-cli's CSV for the same table and options to
// download. Nothing here reads or writes CSV: the rows shown are talvern-cli's
// JSON Lines, parsed.
"use strict";

const rowsPerPage = 100;
const forestSize = { width: 780, row: 24, top: 34, bottom: 50, left: 12, label: 200, text: 250 };
const labelLength = 26;

const studies = {
  /** @type {string | Uint8Array | null} the pasted text, or the bytes of the file opened */
  input: null,
  /** the name of the file opened, "" for a pasted table */
  name: "",
  /** @type {string[]} the header's columns, as the map offers them */
  columns: [],
  /** @type {TableRow[]} every row read */
  rows: [],
  /** the index, among the rows listed, of the first row shown */
  first: 0,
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

/** The rows listed: all, or those with a message. */
function listedRows() {
  return tableInput("table-only-messages").checked ? studies.rows.filter((row) => row.message) : studies.rows;
}

/** @param {number} count */
const grouped = (count) => count.toLocaleString("en");

/**
 * What the table holds, in a sentence.
 * @param {TableRead} read
 * @param {string} delimiter the one the table was read with
 */
function summary(read, delimiter) {
  const named = { ",": "commas", "\t": "tabs", ";": "semicolons" };
  const c = read.counts;
  const partial = (c.PooledSDOnly ?? 0) + (c.MeanDiffOnly ?? 0);
  let text = `${grouped(read.rows)} rows, separated by ${named[/** @type {keyof named} */ (delimiter)] ?? delimiter}: ` +
    `${grouped(c.Complete ?? 0)} complete, ${grouped(partial)} partial, ${grouped(c.Rejected ?? 0)} refused`;
  if (read.disagreeing > 0) text += `; ${grouped(read.disagreeing)} whose sources disagree`;
  return text + ".";
}

/** Reads the table with the options chosen and shows its rows. */
function readTable() {
  const module = calculator.module;
  if (!module || studies.input === null) return;
  const options = tableOptions();
  const header = module.tableHeader(studies.input, options.delimiter);
  buildMap(module, header);
  const read = module.tableRows(studies.input, tableOptions());
  studies.rows = read.lines.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));
  studies.first = 0;
  showTableError(read.error);
  // A header that lacks columns may be read with the map.
  if (read.error !== "" && read.rows === 0 && header.columns.length > 0) {
    /** @type {HTMLDetailsElement} */ (byId("table-columns")).open = true;
  }
  byId("table-summary").textContent = read.error !== "" && read.rows === 0 ? "" : summary(read, header.delimiter);
  /** @type {HTMLButtonElement} */ (byId("table-download")).disabled = read.error !== "";
  showRows();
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

/** Shows a page of the rows listed, and their forest plot. */
function showRows() {
  const module = calculator.module;
  const listed = listedRows();
  const shown = byId("table-shown");
  if (!module || studies.rows.length === 0) {
    shown.hidden = true;
    byId("table-results").querySelector("tbody")?.replaceChildren();
    drawForest([], 0, 0);
    return;
  }
  shown.hidden = false;
  const first = Math.min(studies.first, Math.max(0, listed.length - 1));
  studies.first = first;
  const page = listed.slice(first, first + rowsPerPage);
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
  byId("table-results-caption").textContent = listed.length === 0 ? "No row has a message."
    : `Rows ${grouped(first + 1)} to ${grouped(last)} of ${grouped(listed.length)}` +
      (listed.length < studies.rows.length ? " with a message" : "");
  /** @type {HTMLButtonElement} */ (byId("table-previous")).disabled = first === 0;
  /** @type {HTMLButtonElement} */ (byId("table-next")).disabled = last >= listed.length;
  /** @type {HTMLElement} */ (document.querySelector(".table-pages")).hidden = listed.length <= rowsPerPage;
  drawForest(page, first, listed.length);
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
 * The forest plot of the rows shown: each row's Cohen's d with its interval
 * at the level chosen, the report line beside it; described in words.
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
    const d = finite(row.cohen_d);
    const lower = finite(row.cohen_d_ci_lower);
    const upper = finite(row.cohen_d_ci_upper);
    const name = row.id ?? `Line ${row.line}`;
    const text = d === null ? `no d (${row.kind})`
      : lower !== null && upper !== null ? module.reportD(d, lower, upper, percent / 100)
        : "d = " + module.format(d, "#.00");
    return { name, d, lower, upper, text };
  });
  const values = items.flatMap((i) => [i.d, i.lower, i.upper]).filter((v) => v !== null);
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
  const height = top + items.length * row + bottom;
  const axisY = top + items.length * row + 6;

  const description = `Forest plot of Cohen's d with ${percent}% confidence intervals, rows ${grouped(first + 1)} ` +
    `to ${grouped(first + rows.length)} of ${grouped(listed)}: ` +
    items.map((i) => `${i.name}: ${i.text}`).join("; ") + ". The dashed line marks d = 0.";
  const svg = svgElement("svg", {
    xmlns: svgNamespace, viewBox: `0 0 ${width} ${height}`, role: "img",
    "aria-labelledby": "forest-svg-title forest-svg-desc", "font-family": "DejaVu Sans, sans-serif",
  });
  svg.append(
    svgElement("title", { id: "forest-svg-title" }, `Cohen's d with ${percent}% confidence intervals`),
    svgElement("desc", { id: "forest-svg-desc" }, description),
    svgElement("rect", { x: 0, y: 0, width, height, style: paint("background") }),
    svgElement("text", { x: left, y: 20, "font-size": 13, "font-weight": "bold", style: paint("text") }, "Study"),
    svgElement("text", { x: plotRight + 12, y: 20, "font-size": 13, "font-weight": "bold", style: paint("text") },
      `d, ${percent}% CI`),
    svgElement("line", {
      x1: px(0).toFixed(2), x2: px(0).toFixed(2), y1: top - 4, y2: axisY, style: paint("none", "muted"),
      "stroke-dasharray": "4 4",
    }),
  );
  items.forEach((item, i) => {
    const y = top + i * row + row / 2;
    svg.append(svgElement("text", { x: left, y: y + 4, "font-size": 13, style: paint("text") }, shortened(item.name)));
    if (item.d !== null) {
      if (item.lower !== null && item.upper !== null) {
        svg.append(svgElement("line", {
          x1: px(item.lower).toFixed(2), x2: px(item.upper).toFixed(2), y1: y, y2: y,
          style: paint("none", "control"), "stroke-width": 2,
        }));
      }
      const at = px(item.d);
      svg.append(svgElement("rect", {
        x: (at - 5).toFixed(2), y: y - 5, width: 10, height: 10, style: paint("control"),
      }));
    }
    svg.append(svgElement("text", {
      x: plotRight + 12, y: y + 4, "font-size": 12.5, style: paint(item.d === null ? "muted" : "text"),
    }, item.text));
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
  svg.append(svgElement("text", {
    x: ((plotLeft + plotRight) / 2).toFixed(2), y: axisY + 38, "text-anchor": "middle", "font-size": 13,
    style: paint("text"),
  }, "Cohen's d"));
  frame.replaceChildren(svg);
  caption.textContent = `Cohen's d of rows ${grouped(first + 1)} to ${grouped(first + rows.length)} with ` +
    `${percent}% confidence intervals (squares and lines); the dashed line marks d = 0.`;
  download.disabled = false;
}

/**
 * Starts reading a new table: pasted text or a file's bytes.
 * @param {string | Uint8Array} input
 * @param {string} name the file's name, "" when pasted
 */
function openTable(input, name) {
  studies.input = input;
  studies.name = name;
  byId("table-source").textContent = name === "" ? "The pasted table." : `The file ${name}, read in this page.`;
  readTable();
}

/**
 * Opens a file chosen or dropped: its bytes as they are, for talvern-cli's
 * reader knows UTF-16 and passes other bytes through.
 * @param {File} file
 */
async function openFile(file) {
  openTable(new Uint8Array(await file.arrayBuffer()), file.name);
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

/** The CSV talvern-cli writes for the table and options, as a download. */
function downloadCsv() {
  const module = calculator.module;
  if (!module || studies.input === null) return;
  const written = module.tableCsv(studies.input, tableOptions());
  if (written.error !== "") {
    showTableError(written.error);
    return;
  }
  const base = studies.name === "" ? "table" : studies.name.replace(/\.[^.]*$/, "");
  downloadFile(new Blob([written.bytes], { type: "text/csv" }), base + "-effect-sizes.csv");
}

talvernReady.then((module) => {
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
    if (text.trim() !== "") openTable(text, "");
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
  // The extras' method and correction change the CSV alone, written when it is downloaded.
  for (const id of ["table-delimiter", "table-decimal-comma", "table-window-rules", "table-extras", "table-level",
    "table-mean-ci-level"]) {
    byId(id).addEventListener("change", () => readTable());
  }
  tableInput("table-only-messages").addEventListener("change", () => {
    studies.first = 0;
    showRows();
  });
  byId("table-previous").addEventListener("click", () => {
    studies.first = Math.max(0, studies.first - rowsPerPage);
    showRows();
  });
  byId("table-next").addEventListener("click", () => {
    studies.first += rowsPerPage;
    showRows();
  });
  byId("table-download").addEventListener("click", downloadCsv);
  byId("download-forest").addEventListener("click", () => {
    const text = svgFileText(document.querySelector("#forest-frame svg"));
    if (text !== "") downloadFile(new Blob([text], { type: "image/svg+xml" }), "talvern-forest-plot.svg");
  });
  document.documentElement.dataset.tableReady = "true";
});
