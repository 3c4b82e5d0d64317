// The numbers needed to treat beside the calculator's results: Kraemer &
// Kupfer's, and Furukawa's for the control event rate entered, with their
// intervals at the level chosen, as talvern-cli's text says them. The
// module computes and words them; this script places them.
"use strict";

function showNnt() {
  const module = calculator.module;
  const list = byId("nnt");
  const refusal = byId("nnt-refusal");
  const cer = /** @type {HTMLInputElement} */ (byId("cer"));
  list.replaceChildren();
  refusal.hidden = true;
  refusal.textContent = "";
  cer.removeAttribute("aria-invalid");
  if (!module || calculator.shown === null) return;
  const percent = Number(/** @type {HTMLSelectElement} */ (byId("level")).value);
  const nnt = module.nnt(calculator.shown, percent, windowRules(), cer.value);
  if (nnt.message) {
    refusal.textContent = nnt.message;
    refusal.hidden = false;
    cer.setAttribute("aria-invalid", "true");
    return;
  }
  list.replaceChildren(...nnt.lines.flatMap(({ label, value }) => [
    Object.assign(document.createElement("dt"), { textContent: label.trim() }),
    Object.assign(document.createElement("dd"), { textContent: value }),
  ]));
}

calculator.listeners.push(showNnt);
byId("level").addEventListener("change", showNnt);
byId("cer").addEventListener("input", showNnt);
