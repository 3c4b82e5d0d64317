// Arms combined into one group: each arm's mean, SD and size, combined by
// the module as talvern-cli's --arm combines them, and put into the
// calculator's entries of the group chosen.
"use strict";

const armCells = ["Mean", "SD", "Size"];

/** Adds a row of entries for one more arm. */
function addArm() {
  const body = byId("arms-table").querySelector("tbody");
  if (!body) return;
  const arm = body.rows.length + 1;
  const row = document.createElement("tr");
  const name = Object.assign(document.createElement("th"), { scope: "row", textContent: String(arm) });
  row.append(name);
  armCells.forEach((cell, i) => {
    const input = document.createElement("input");
    input.id = `arm-${arm - 1}-${i}`;
    input.type = "text";
    input.inputMode = i === 2 ? "numeric" : "decimal";
    input.autocomplete = "off";
    input.spellcheck = false;
    input.addEventListener("input", clearArms);
    const label = Object.assign(document.createElement("label"), {
      htmlFor: input.id, className: "visually-hidden", textContent: `Arm ${arm}: ${cell}`,
    });
    const td = document.createElement("td");
    td.append(label, input);
    row.append(td);
  });
  body.append(row);
}

function clearArms() {
  const refusal = byId("arms-refusal");
  refusal.hidden = true;
  refusal.textContent = "";
  byId("arms-result").textContent = "";
  for (const input of document.querySelectorAll("#arms-table input")) input.removeAttribute("aria-invalid");
}

function combineArms() {
  const module = calculator.module;
  if (!module) return;
  clearArms();
  const rows = Array.from(byId("arms-table").querySelectorAll("tbody tr"));
  const arms = rows.map((row) => Array.from(row.querySelectorAll("input"), (input) => input.value));
  const combined = module.combineArms(arms);
  if (!combined.computed) {
    const refusal = byId("arms-refusal");
    refusal.textContent = combined.message;
    refusal.hidden = false;
    const input = document.getElementById(`arm-${combined.arm}-${combined.cell}`);
    if (input) {
      input.setAttribute("aria-invalid", "true");
      input.focus();
    }
    return;
  }
  const first = Number(/** @type {HTMLSelectElement} */ (byId("arms-group")).value);
  [combined.m, combined.sd, combined.n].forEach((text, i) => {
    const field = entryFields[first + i];
    field.value = text ?? "";
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  const group = /** @type {HTMLSelectElement} */ (byId("arms-group")).selectedOptions[0].text;
  const said = `Combined into ${group}: mean ${combined.m}, SD ${combined.sd}, size ${combined.n}.`;
  byId("arms-result").textContent = said;
}

addArm();
addArm();
addArm();
byId("arms-add").addEventListener("click", addArm);
talvernReady.then(() => {
  byId("arms-entries").addEventListener("submit", (event) => {
    event.preventDefault();
    combineArms();
  });
  /** @type {HTMLButtonElement} */ (byId("arms-combine")).disabled = false;
});
