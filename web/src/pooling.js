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
  drawFunnel();
  showLeaveOneOut();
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
  byId("download-funnel").addEventListener("click", () => {
    const text = svgFileText(document.querySelector("#funnel-frame svg"));
    if (text !== "") downloadFile(new Blob([text], { type: "image/svg+xml" }), "talvern-funnel-plot.svg");
  });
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

// --- the funnel plot and the leave-one-out table --------------------------------

const funnelSize = { width: 640, height: 400, left: 64, right: 24, top: 24, bottom: 76 };

/** The whole table's record of the pooling shown, or null. */
function wholeRecord() {
  const first = pooling.shown?.jsonl?.split("\n")[0];
  return first ? JSON.parse(first) : null;
}

/** Egger's test as talvern-cli's text says it ("Egger's test t(1) = 1.87, p = .312"), "" without one. */
const eggerLine = () => /Egger's test [^;]*/.exec((pooling.shown?.text ?? "").split("\n")[1] ?? "")?.[0] ?? "";

/**
 * The funnel plot: each study's yi against its standard error (0 at the
 * top), the regions where a study is significant at 90, 95 and 99% around 0
 * shaded, the pooled estimate's line, trim-and-fill's filled studies hollow,
 * and Egger's test under it.
 */
function drawFunnel() {
  const frame = byId("funnel-frame");
  const caption = byId("funnel-description");
  const download = /** @type {HTMLButtonElement} */ (byId("download-funnel"));
  const module = calculator.module;
  const funnel = pooling.shown?.funnel;
  const whole = wholeRecord();
  if (!module || !funnel || funnel.yi.length === 0 || !whole || whole.estimate === null) {
    frame.replaceChildren();
    const limit = pooling.shown?.limits.funnel ?? 0;
    caption.textContent = pooling.shown && !funnel
      ? `The funnel plot is drawn for up to ${grouped(limit)} studies; this table pools more.` : "";
    download.disabled = true;
    return;
  }
  const { width, height, left, right, top, bottom } = funnelSize;
  const widest = funnel.contours[funnel.contours.length - 1].z;
  const seMax = Math.max(...funnel.se, ...funnel.filledSe) * 1.05;
  const values = [...funnel.yi, ...funnel.filledYi, whole.estimate, widest * seMax, -widest * seMax];
  const low = Math.min(...values);
  const high = Math.max(...values);
  /** @param {number} v */
  const px = (v) => left + ((v - low) / (high - low)) * (width - left - right);
  /** @param {number} se */
  const py = (se) => top + (se / seMax) * (height - top - bottom);
  const bottomY = py(seMax);
  const egger = eggerLine();
  const filled = funnel.filledYi.length;
  const description = `Funnel plot of ${funnel.yi.length} studies' yi against their standard errors; ` +
    "around 0, a study in the plain middle is not significant at 90%, in the darker band significant at 90% " +
    "but not 95%, in the lighter band at 95% but not 99%, and outside the funnel at 99%; " +
    `the solid line marks the pooled estimate, ${module.format(whole.estimate, "#.00")}` +
    (filled > 0 ? `; ${filled} studies filled in by trim-and-fill are hollow` : "") +
    (egger !== "" ? `. ${egger}.` : ".");
  const svg = svgElement("svg", {
    xmlns: svgNamespace, viewBox: `0 0 ${width} ${height}`, role: "img",
    "aria-labelledby": "funnel-svg-title funnel-svg-desc", "font-family": "DejaVu Sans, sans-serif",
  });
  svg.append(
    svgElement("title", { id: "funnel-svg-title" }, "Funnel plot"),
    svgElement("desc", { id: "funnel-svg-desc" }, description),
    svgElement("rect", { x: 0, y: 0, width, height, style: paint("background") }),
  );
  // The regions, widest first, each a triangle from 0 at SE 0 that covers
  // the one before: plain inside the narrowest (not significant at its
  // level), a band shaded darker for each level narrower than the widest.
  const shades = [0.2, 0.45];
  [...funnel.contours].reverse().forEach((contour, i) => {
    const points = [[px(0), py(0)], [px(-contour.z * seMax), bottomY], [px(contour.z * seMax), bottomY]]
      .map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(" ");
    svg.append(svgElement("polygon", {
      points, style: paint("background", i === 0 ? "muted" : "none"), class: "contour", "data-percent": contour.percent,
    }));
    if (i < shades.length) {
      svg.append(svgElement("polygon", { points, style: paint("muted"), "fill-opacity": shades[i] }));
    }
  });
  svg.append(svgElement("line", {
    x1: px(whole.estimate).toFixed(2), x2: px(whole.estimate).toFixed(2), y1: py(0), y2: bottomY,
    style: paint("none", "text"), "stroke-width": 1.5, class: "pooled-estimate",
  }));
  funnel.yi.forEach((yi, i) => svg.append(svgElement("circle", {
    cx: px(yi).toFixed(2), cy: py(funnel.se[i]).toFixed(2), r: 4.5, style: paint("control", "control"),
    class: "study",
  })));
  funnel.filledYi.forEach((yi, i) => svg.append(svgElement("circle", {
    cx: px(yi).toFixed(2), cy: py(funnel.filledSe[i]).toFixed(2), r: 4.5, style: paint("background", "control"),
    "stroke-width": 1.5, class: "filled",
  })));
  svg.append(svgElement("line", { x1: left, x2: width - right, y1: bottomY, y2: bottomY, style: paint("none", "muted") }));
  const axis = ticks(low, high);
  for (const value of axis.values) {
    const at = px(value).toFixed(2);
    svg.append(
      svgElement("line", { x1: at, x2: at, y1: bottomY, y2: bottomY + 5, style: paint("none", "muted") }),
      svgElement("text", { x: at, y: bottomY + 19, "text-anchor": "middle", "font-size": 12, style: paint("text") },
        module.format(value, axis.mask)),
    );
  }
  const seAxis = ticks(0, seMax, 4);
  for (const value of seAxis.values) {
    svg.append(svgElement("text", {
      x: left - 8, y: (py(value) + 4).toFixed(2), "text-anchor": "end", "font-size": 12, style: paint("text"),
    }, module.format(value, seAxis.mask)));
  }
  svg.append(
    svgElement("text", { x: left, y: bottomY + 38, "font-size": 13, style: paint("text") },
      "yi (x) against its standard error (y, 0 at the top)"),
    svgElement("text", { x: left, y: bottomY + 58, "font-size": 13, style: paint("text"), class: "egger" },
      egger === "" ? "Egger's test: needs 3 studies or more" : egger),
  );
  frame.replaceChildren(svg);
  caption.textContent = description;
  download.disabled = false;
}

/** The leave-one-out table: the whole table pooled without each study in turn. */
function showLeaveOneOut() {
  const module = calculator.module;
  const body = byId("leave-one-out").querySelector("tbody");
  const lines = (pooling.shown?.leaveOneOut ?? "").split("\n").filter((line) => line !== "");
  if (!module || !body) return;
  const limit = pooling.shown?.limits.leaveOneOut ?? 0;
  byId("leave-one-out-caption").textContent = pooling.shown && pooling.shown.leaveOneOut === undefined
    ? `Each study left out in turn: shown for up to ${grouped(limit)} studies (talvern-cli --leave-one-out ` +
      "writes it for any number)" : "Each study left out in turn";
  /** @param {number | null} value @param {string} mask */
  const shown = (value, mask) => (value === null ? "" : module.format(value, mask));
  body.replaceChildren(...lines.map((line) => {
    const r = JSON.parse(line);
    const tr = document.createElement("tr");
    const cells = [r.group, String(r.k), shown(r.estimate, "#.00"),
      r.ci_lb === null ? "" : `[${shown(r.ci_lb, "#.00")}, ${shown(r.ci_ub, "#.00")}]`, shown(r.pval, "#.000"),
      shown(r.tau2, "#.000"), r.I2 === null ? "" : shown(r.I2, "#") + "%"];
    cells.forEach((text, i) => {
      const cell = document.createElement(i === 0 ? "th" : "td");
      if (i === 0) cell.setAttribute("scope", "row");
      cell.textContent = text;
      tr.append(cell);
    });
    return tr;
  }));
}
