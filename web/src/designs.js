// The calculator's designs: two groups from their means, SDs and sizes (the
// six entries), or another design given by the cells a table would hold for
// it (paired measures, a two-by-two table or an odds ratio, a point-biserial
// r, or two groups from what a paper reports). The module computes a row of
// it as talvern-cli computes a table's row; this script places the texts.
// It comes before table.js, whose rows take their designs' text from here:
// the module may be ready before a later script has run.
"use strict";

const designState = {
  /** @type {PageDesign[]} */
  designs: [],
  /** @type {Map<string, PageDesign>} */
  byId: new Map(),
};

/** @returns {PageDesign | undefined} the design chosen, none for the six entries */
function chosenDesign() {
  return designState.byId.get(/** @type {HTMLSelectElement} */ (byId("design")).value);
}

/** @returns {HTMLInputElement[]} the inputs of the design chosen */
function designInputs() {
  return Array.from(document.querySelectorAll("#design-fields input"));
}

function clearDesignResults() {
  const refusal = byId("design-refusal");
  refusal.hidden = true;
  refusal.textContent = "";
  for (const input of designInputs()) {
    input.removeAttribute("aria-invalid");
    input.removeAttribute("aria-describedby");
  }
  byId("design-results").querySelector("tbody")?.replaceChildren();
  byId("design-results").hidden = true;
  byId("design-summary").textContent = "";
  byId("design-message").textContent = "";
  byId("design-report").textContent = "";
}

/** Lays out the inputs of the design chosen, or shows the six entries. */
function showDesign() {
  const design = chosenDesign();
  byId("groups-calculator").hidden = design !== undefined;
  byId("design-calculator").hidden = design === undefined;
  byId("design-hint").textContent = design ? design.hint
    : "Each group's mean, standard deviation and size; the first group is the control group.";
  clearDesignResults();
  if (!design) return;
  const fields = design.keys.map(({ key, label }) => {
    const item = document.createElement("div");
    item.className = "entry";
    const name = document.createElement("label");
    name.htmlFor = "design-" + key;
    name.append(label + " ", Object.assign(document.createElement("code"), { textContent: key }));
    const input = document.createElement("input");
    input.id = "design-" + key;
    input.type = "text";
    input.dataset.key = key;
    input.autocomplete = "off";
    input.spellcheck = false;
    input.inputMode = key === "direction" ? "text" : "decimal";
    input.addEventListener("input", clearDesignResults);
    item.append(name, input);
    return item;
  });
  byId("design-fields").replaceChildren(...fields);
}

/** Says what the measure chosen holds. */
function showMeasure() {
  const module = calculator.module;
  const name = /** @type {HTMLSelectElement} */ (byId("design-measure")).value;
  const info = module?.measures().find((m) => m.name === name);
  byId("design-measure-says").textContent = info ? `${info.name}: ${info.holds} (${info.reference}).`
    : "The design's first measure on the d scale, as talvern-cli's default: SMD, SMDH, SMD1, SMCR, SMCC, OR2DL, " +
      "OR2DN in that order, so that a table of mixed designs stays on one scale.";
}

/**
 * A row of the results' table.
 * @param {string} label
 * @param {string} value
 * @param {string} interval
 * @param {string} [column] talvern-cli's name for it
 */
function designResultRow(label, value, interval, column) {
  const tr = document.createElement("tr");
  const th = document.createElement("th");
  th.scope = "row";
  th.textContent = label;
  tr.append(th, Object.assign(document.createElement("td"), { textContent: value }),
    Object.assign(document.createElement("td"), { textContent: interval }));
  if (column) tr.dataset.column = column;
  return tr;
}

function calculateDesign() {
  const module = calculator.module;
  const design = chosenDesign();
  if (!module || !design) return;
  clearDesignResults();
  /** @type {[string, string][]} */
  const cells = designInputs().map((input) => [input.dataset.key ?? "", input.value]);
  const measure = /** @type {HTMLSelectElement} */ (byId("design-measure")).value;
  const percent = Number(/** @type {HTMLSelectElement} */ (byId("design-level")).value);
  const row = module.designRow(cells, measure, percent);
  if (row.refused) {
    const refusal = byId("design-refusal");
    refusal.textContent = row.message;
    refusal.hidden = false;
    const input = row.key ? document.getElementById("design-" + row.key) : null;
    if (input instanceof HTMLInputElement) {
      input.setAttribute("aria-invalid", "true");
      input.setAttribute("aria-describedby", "design-refusal");
      input.focus();
    }
    return;
  }
  byId("design-interval-heading").textContent = row.level + "% CI";
  byId("design-summary").textContent = `Design: ${row.design}; source: ${row.source}; ` +
    (row.measure ? `yi and vi hold ${row.measure}.` : "no measure for yi and vi.");
  byId("design-message").textContent = row.message;
  const body = row.statistics.map((s) => designResultRow(s.label, s.value, s.interval, s.column));
  if (row.measure) {
    body.push(designResultRow(`yi (${row.measure})`, row.yi, row.yiInterval, "yi"),
      designResultRow(`vi (${row.measure})`, row.vi, "", "vi"));
  }
  byId("design-results").querySelector("tbody")?.replaceChildren(...body);
  byId("design-results").hidden = false;
  byId("design-report").textContent = row.report;
  announce("Results: " + row.statistics.map((s) => `${s.label} ${s.value}`).join(", ") + "." +
    (row.message ? " " + row.message : ""));
}

talvernReady.then((module) => {
  designState.designs = module.designs();
  const select = /** @type {HTMLSelectElement} */ (byId("design"));
  for (const design of designState.designs) {
    designState.byId.set(design.id, design);
    select.append(new Option(design.label, design.id));
  }
  const measure = /** @type {HTMLSelectElement} */ (byId("design-measure"));
  measure.append(new Option("The design's own (default)", ""));
  for (const m of module.measures()) measure.append(new Option(m.name, m.name));
  const level = /** @type {HTMLSelectElement} */ (byId("design-level"));
  for (const option of /** @type {HTMLSelectElement} */ (byId("level")).options) {
    level.append(new Option(option.text, option.value, false, option.selected));
  }
  select.addEventListener("change", showDesign);
  measure.addEventListener("change", () => {
    showMeasure();
    clearDesignResults();
  });
  level.addEventListener("change", clearDesignResults);
  byId("design-entries").addEventListener("submit", (event) => {
    event.preventDefault();
    calculateDesign();
  });
  byId("design-clear").addEventListener("click", () => {
    for (const input of designInputs()) input.value = "";
    clearDesignResults();
    designInputs()[0]?.focus();
  });
  showMeasure();
  showDesign();
});

// --- The table's rows: each row's design, its measure and its statistics -------

/** The heading of the table's column of the designs' statistics. */
const designColumnHeading = "Design, measure and the design's statistics";

/**
 * A number of a table's row as the calculator writes it, or null.
 * @param {Talvern} module
 * @param {TableRow} row
 * @param {string} column
 * @param {string} mask
 */
function rowNumber(module, row, column, mask) {
  const value = row[column];
  return typeof value === "number" && Number.isFinite(value) ? module.format(value, mask) : null;
}

/**
 * A statistic of a row with its interval, from talvern-cli's columns NAME,
 * NAME_ci_lower and NAME_ci_upper (or those given).
 * @param {Talvern} module
 * @param {TableRow} row
 * @param {string} label
 * @param {string} column
 * @param {string} [lowerColumn]
 * @param {string} [upperColumn]
 */
function rowStatistic(module, row, label, column, lowerColumn, upperColumn) {
  const mask = "+#.000";
  const value = rowNumber(module, row, column, mask);
  if (value === null) return null;
  const lower = rowNumber(module, row, lowerColumn ?? column + "_ci_lower", mask);
  const upper = rowNumber(module, row, upperColumn ?? column + "_ci_upper", mask);
  return `${label} ${value}` + (lower !== null && upper !== null ? ` [${lower}, ${upper}]` : "");
}

/**
 * What a row of a table with the designs' columns adds to the eight: its
 * design, its measure's yi (with its interval) and vi, and each statistic
 * of its design with its interval. "" for a table without them.
 * @param {Talvern} module
 * @param {TableRow} row
 */
function designText(module, row) {
  if (typeof row.design !== "string" || row.design === "") return "";
  const parts = [row.design];
  if (typeof row.measure === "string") {
    const yi = rowStatistic(module, row, `${row.measure} yi`, "yi", "yi_ci_lower", "yi_ci_upper");
    const vi = rowNumber(module, row, "vi", "#.0000");
    if (yi !== null) parts.push(yi + (vi !== null ? `, vi ${vi}` : ""));
  }
  const statistics = [["d", "cohen_d", "d_ci_lower", "d_ci_upper"], ["r (BESD)", "r_besd", "r_besd_ci_lower",
    "r_besd_ci_upper"], ["d_z", "d_z"], ["g_z", "g_z"], ["d_rm", "d_rm"], ["g_rm", "g_rm"], ["d_av", "d_av"],
  ["g_av", "g_av"]];
  for (const [label, column, lower, upper] of statistics) {
    const text = rowStatistic(module, row, label, column, lower, upper);
    if (text !== null) parts.push(text);
  }
  return parts.join("; ");
}

/** The measure chosen for the table's yi and vi, as --measure ("" for talvern-cli's default). */
function tableMeasure() {
  const select = document.getElementById("table-measure");
  return select instanceof HTMLSelectElement ? select.value : "";
}

talvernReady.then((module) => {
  const select = /** @type {HTMLSelectElement} */ (byId("table-measure"));
  select.append(new Option("The design's own (default)", ""));
  for (const m of module.measures()) select.append(new Option(m.name, m.name));
  select.addEventListener("change", () => readTable());
});
