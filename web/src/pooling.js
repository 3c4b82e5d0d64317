// The table's studies pooled: the model, test and subgroup column chosen
// here, the table read with the table's options, and the result computed in
// the table's worker by talvern-cli's own code (bindings_pooling.cpp), so
// that the pooled CSV downloaded is talvern-cli's --pool output and the line
// shown its --report apa text. A change of a choice pools again at once.
"use strict";

const pooling = {
  /** @type {Pooled | null} the last result shown */
  shown: null,
  /** counts the poolings asked for: an answer for an earlier one is dropped */
  generation: 0,
  /** true while the worker pools, for the page and its tests */
  busy: false,
};

/** @param {string} id */
const poolSelect = (id) => /** @type {HTMLSelectElement} */ (byId(id));

/** The choices made, as the module takes them. @returns {PoolChosen} */
const poolChosen = () => ({
  model: poolSelect("pool-model").value,
  test: poolSelect("pool-test").value,
  subgroup: poolSelect("pool-subgroup").value,
});

/** The subgroup column's choices: none, or a column of the table read; the choice kept when it still applies. */
function offerSubgroups() {
  const select = poolSelect("pool-subgroup");
  const kept = select.value;
  select.replaceChildren(new Option("None", ""));
  for (const column of studies.columns) select.append(new Option(column, column));
  select.value = studies.columns.includes(kept) ? kept : "";
}

/**
 * Shows a pooling, or none with `error` saying why.
 * @param {Pooled | null} pooled
 * @param {string} error
 */
function showPooled(pooled, error) {
  pooling.shown = pooled && pooled.error === "" ? pooled : null;
  const message = pooled ? pooled.error : error;
  const refusal = byId("pool-error");
  refusal.hidden = message === "";
  refusal.textContent = message;
  const shown = pooling.shown;
  byId("pool-apa").textContent = shown?.apa?.trimEnd() ?? "";
  byId("pool-text").textContent = shown?.text?.trimEnd() ?? "";
  byId("pool-notes").replaceChildren(...(shown?.notes ?? []).map((note) => {
    const item = document.createElement("li");
    item.textContent = note;
    return item;
  }));
  /** @type {HTMLButtonElement} */ (byId("pool-copy")).disabled = !shown?.valid;
  /** @type {HTMLButtonElement} */ (byId("pool-download")).disabled = !shown;
}

/** Pools the table read with the choices made, or hides the pooling when there is no table. */
async function poolStudies() {
  const generation = ++pooling.generation;
  const read = studies.read;
  byId("pool").hidden = !read;
  if (!read || studies.input === null) {
    pooling.busy = false;
    showPooled(null, "");
    return;
  }
  if (poolSelect("pool-subgroup").options.length !== studies.columns.length + 1) offerSubgroups();
  pooling.busy = true;
  try {
    const reply = await askTableWorker({ type: "pool", input: studies.input, options: tableOptions(),
      pool: poolChosen() });
    if (generation !== pooling.generation) return;
    showPooled(reply.pooled, "");
    showRows();
  } catch (error) {
    if (generation !== pooling.generation) return;
    showPooled(null, error instanceof Error ? error.message : String(error));
  }
  pooling.busy = false;
}

/** Copies the pooled line, as the calculator copies its report. */
async function copyPooled() {
  const text = byId("pool-apa").textContent ?? "";
  if (text === "") return;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const range = document.createRange();
    range.selectNodeContents(byId("pool-apa"));
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
    document.execCommand("copy");
  }
  announce("Pooled line copied: " + text);
}

function downloadPooled() {
  const csv = pooling.shown?.csv;
  if (csv === undefined) return;
  const base = studies.name === "" ? "table" : studies.name.replace(/\.[^.]*$/, "");
  downloadFile(new Blob([csv], { type: "text/csv" }), base + "-pooled.csv");
}

talvernReady.then((module) => {
  const choices = module.poolChoices();
  const model = poolSelect("pool-model");
  for (const name of choices.models) model.append(new Option(choiceText(name, choices.modelDefault), name));
  model.value = choices.modelDefault;
  const test = poolSelect("pool-test");
  for (const name of choices.tests) test.append(new Option(choiceText(name, choices.testDefault), name));
  test.value = choices.testDefault;
  offerSubgroups();
  for (const id of ["pool-model", "pool-test", "pool-subgroup", "table-level"]) {
    byId(id).addEventListener("change", () => poolStudies());
  }
  byId("pool-copy").addEventListener("click", copyPooled);
  byId("pool-download").addEventListener("click", downloadPooled);
});

// --- the pooled rows of the forest plot ---------------------------------------

/**
 * @typedef {{name: string, estimate: number, lower: number, upper: number, piLower: number | null,
 *            piUpper: number | null, whole: boolean}} PooledRow
 */

/**
 * The pooled estimates to draw under the studies: each subgroup's with a
 * result, then the whole table's with its prediction interval; none without
 * a pooling.
 * @returns {PooledRow[]}
 */
function pooledRows() {
  const shown = pooling.shown;
  if (!shown?.jsonl) return [];
  const records = shown.jsonl.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));
  const model = poolSelect("pool-model").value;
  /** @type {PooledRow[]} */
  const rows = records.filter((r) => r.estimate !== null && r.ci_lb !== null && r.ci_ub !== null).map((r) => ({
    name: r.group === "" ? `Pooled (${model}, k = ${r.k})` : `${r.group} (k = ${r.k})`,
    estimate: r.estimate, lower: r.ci_lb, upper: r.ci_ub,
    piLower: r.group === "" ? r.pi_lb : null, piUpper: r.group === "" ? r.pi_ub : null, whole: r.group === "",
  }));
  // The whole table's last, under its subgroups'.
  return [...rows.filter((r) => !r.whole), ...rows.filter((r) => r.whole)];
}

/**
 * The heterogeneity of the whole table, as talvern-cli's text says it:
 * "tau² = 0.287, I² = 74%; Q(2) = 8.45, p = .015", "" without one.
 */
function heterogeneityLine() {
  const lines = (pooling.shown?.text ?? "").split("\n");
  const spread = /tau² = [^;]*/.exec(lines[0] ?? "")?.[0];
  const q = /Q\(\d+\) = [^;]*/.exec(lines[1] ?? "")?.[0];
  return [spread, q].filter((part) => part !== undefined).join("; ");
}

/** How many rows of the forest plot the pooled estimates take (the heterogeneity line included). */
const pooledRowCount = (/** @type {PooledRow[]} */ rows) =>
  rows.length === 0 ? 0 : rows.length + 1 + (heterogeneityLine() === "" ? 0 : 1);

/**
 * Draws the pooled estimates under the studies: a diamond each (its width the
 * interval), the whole table's prediction interval as a line through its
 * diamond, and the heterogeneity line. Returns their description in words.
 * @param {SVGElement} svg
 * @param {PooledRow[]} rows
 * @param {{top: number, row: number, left: number, textX: number, px: (v: number) => number,
 *          symbol: string, percent: number}} at
 */
function drawPooledRows(svg, rows, at) {
  const module = calculator.module;
  if (!module || rows.length === 0) return "";
  const { row, left, textX, px, symbol, percent } = at;
  svg.append(svgElement("line", {
    x1: left, x2: textX + 230, y1: at.top + row / 2, y2: at.top + row / 2, style: paint("none", "muted"),
  }));
  const said = [];
  rows.forEach((pooled, i) => {
    const y = at.top + (i + 1) * row + row / 2;
    const text = module.reportLine(symbol, pooled.estimate, pooled.lower, pooled.upper, percent / 100);
    if (pooled.piLower !== null && pooled.piUpper !== null &&
        (pooled.piLower !== pooled.lower || pooled.piUpper !== pooled.upper)) {
      svg.append(svgElement("line", {
        x1: px(pooled.piLower).toFixed(2), x2: px(pooled.piUpper).toFixed(2), y1: y, y2: y,
        style: paint("none", "text"), "stroke-width": 1.5, "stroke-dasharray": "6 3", class: "prediction-interval",
      }));
      said.push(`its prediction interval [${module.format(pooled.piLower, "#.00")}, ` +
        `${module.format(pooled.piUpper, "#.00")}] (dashed)`);
    }
    const half = row * 0.32;
    const points = [[px(pooled.lower), y], [px(pooled.estimate), y - half], [px(pooled.upper), y],
      [px(pooled.estimate), y + half]].map(([x, yy]) => `${x.toFixed(2)},${yy.toFixed(2)}`).join(" ");
    svg.append(
      svgElement("polygon", { points, style: paint(pooled.whole ? "text" : "control", "text"), class: "diamond" }),
      svgElement("text", { x: left, y: y + 4, "font-size": 13, "font-weight": pooled.whole ? "bold" : "normal",
        style: paint("text") }, pooled.name),
      svgElement("text", { x: textX, y: y + 4, "font-size": 12.5, style: paint("text") }, text),
    );
    said.unshift(`${pooled.name}: ${text} (a diamond)`);
  });
  const heterogeneity = heterogeneityLine();
  if (heterogeneity !== "") {
    svg.append(svgElement("text", {
      x: left, y: at.top + (rows.length + 1) * row + row / 2 + 4, "font-size": 12.5, style: paint("text"),
      class: "heterogeneity",
    }, "Heterogeneity: " + heterogeneity));
    said.push("heterogeneity: " + heterogeneity);
  }
  return " " + said.join("; ") + ".";
}
