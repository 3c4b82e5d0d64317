// The calculator: six entries, Calculate (or Enter), Clear, the eight
// results, the intervals at a chosen level and the report line.
"use strict";

/** @param {string} id */
function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error("no element " + id);
  return element;
}

const entryCount = 6;
/** @type {HTMLInputElement[]} */
const entryFields = Array.from({ length: entryCount }, (_, i) => /** @type {HTMLInputElement} */ (byId("entry-" + i)));

/** The page's state, for the picture and the tests. */
const calculator = {
  /** @type {Talvern | null} */
  module: null,
  /** @type {string[] | null} the entries of the results shown */
  shown: null,
  /** whether results (or a refusal) stand for the entries, to compute again when the rules change */
  calculated: false,
  /** @type {((entries: string[] | null) => void)[]} told when results appear or go */
  listeners: [],
};

function entryTexts() {
  return entryFields.map((field) => field.value);
}

/** Whether the window's rules are chosen (otherwise the research rules). */
function windowRules() {
  return /** @type {HTMLInputElement} */ (byId("rules-window")).checked;
}

/** @param {string} text */
function announce(text) {
  const status = byId("status");
  // The same text twice is announced twice only if it changes in between.
  status.textContent = "";
  window.setTimeout(() => { status.textContent = text; }, 50);
}

function clearRefusal() {
  const refusal = byId("refusal");
  refusal.hidden = true;
  refusal.textContent = "";
  for (const field of entryFields) {
    field.removeAttribute("aria-invalid");
    field.removeAttribute("aria-describedby");
  }
}

/** "CI method:" while no results stand: it says why there is no interval rather than standing empty. */
const methodBeforeResults = "none: not calculated yet";

function clearOutputs() {
  for (const value of document.querySelectorAll("#results dd")) value.textContent = "";
  for (const cell of document.querySelectorAll("#intervals td[data-field]")) cell.textContent = "";
  byId("report").textContent = "";
  byId("method").textContent = methodBeforeResults;
  byId("outcome-note").textContent = "";
  calculator.calculated = false;
  /** @type {HTMLButtonElement} */ (byId("copy")).disabled = true;
  if (calculator.shown !== null) {
    calculator.shown = null;
    for (const listener of calculator.listeners) listener(null);
  }
}

function showIntervals() {
  const module = calculator.module;
  if (!module || calculator.shown === null) return;
  const percent = Number(/** @type {HTMLSelectElement} */ (byId("level")).value);
  const x = module.intervals(calculator.shown, percent, windowRules());
  byId("interval-heading").textContent = (x.level ?? String(percent)) + "% CI";
  for (const cell of document.querySelectorAll("#intervals td[data-field]")) {
    const field = /** @type {HTMLElement} */ (cell).dataset.field ?? "";
    const value = x.available ? /** @type {Record<string, string>} */ (/** @type {unknown} */ (x))[field] : "";
    cell.textContent = value ?? "";
  }
  byId("report").textContent = x.available ? x.report ?? "" : "";
  byId("method").textContent = x.method ?? "";
  /** @type {HTMLButtonElement} */ (byId("copy")).disabled = !x.available;
}

function calculate() {
  const module = calculator.module;
  if (!module) return;
  clearRefusal();
  clearOutputs();
  const texts = entryTexts();
  const rules = windowRules();
  const c = module.calculate(texts, rules);
  calculator.calculated = true;
  if (c.refused) {
    byId("method").textContent = module.intervals(texts, 95, rules).method ?? "";
    const refusal = byId("refusal");
    refusal.textContent = c.message;
    refusal.hidden = false;
    const field = entryFields[c.entry];
    field.setAttribute("aria-invalid", "true");
    field.setAttribute("aria-describedby", "refusal");
    field.focus();
    field.select();
    return;
  }
  const values = document.querySelectorAll("#results dd");
  const names = module.statistics();
  const spoken = [];
  for (let i = 0; i < values.length; ++i) {
    values[i].textContent = c.results[i];
    if (c.results[i] !== "") spoken.push(names[i].label + " " + c.results[i]);
  }
  byId("outcome-note").textContent = c.note;
  calculator.shown = texts;
  showIntervals();
  for (const listener of calculator.listeners) listener(texts);
  announce("Results: " + spoken.join(", ") + "." + (c.note ? " " + c.note : ""));
}

function clearAll() {
  for (const field of entryFields) field.value = "";
  clearRefusal();
  clearOutputs();
  entryFields[0].focus();
}

async function copyReport() {
  const text = byId("report").textContent ?? "";
  if (text === "") return;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const range = document.createRange();
    range.selectNodeContents(byId("report"));
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
    document.execCommand("copy");
  }
  announce("Report copied: " + text);
}

byId("method").textContent = methodBeforeResults;

talvernReady.then((module) => {
  calculator.module = module;
  const labels = module.entryLabels();
  for (let i = 0; i < entryCount; ++i) {
    const label = document.querySelector('label[for="entry-' + i + '"]');
    if (label) label.textContent = labels[i];
  }
  const results = byId("results");
  for (const statistic of module.statistics()) {
    const term = document.createElement("dt");
    term.id = "result-" + statistic.column;
    term.textContent = statistic.label;
    const value = document.createElement("dd");
    value.setAttribute("aria-labelledby", term.id);
    value.dataset.column = statistic.column;
    results.append(term, value);
  }
  byId("entries").addEventListener("submit", (event) => {
    event.preventDefault();
    calculate();
  });
  byId("clear").addEventListener("click", clearAll);
  // Results never stand beside changed entries.
  for (const field of entryFields) {
    field.addEventListener("input", () => {
      clearRefusal();
      clearOutputs();
    });
  }
  byId("level").addEventListener("change", showIntervals);
  // Other rules, other results: computed again where there were any.
  for (const id of ["rules-window", "rules-research"]) {
    byId(id).addEventListener("change", () => {
      if (calculator.calculated) calculate();
    });
  }
  byId("copy").addEventListener("click", copyReport);
  /** @type {HTMLButtonElement} */ (byId("calculate")).disabled = false;
  document.documentElement.dataset.ready = "true";
  performance.mark("talvern-ready");
});
