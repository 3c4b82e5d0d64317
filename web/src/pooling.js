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
