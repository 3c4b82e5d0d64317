// Planning a study: the three questions (the sizes for a power, the power
// of sizes, the smallest d detectable), each answer as talvern-cli's --plan
// writes it, and the power of the answer's d over the first group's size,
// drawn, with a marker that the pointer or the arrow keys move and a readout
// of the power there. Every number comes from the module.
"use strict";

const planSize = { width: 640, height: 300, left: 52, right: 20, top: 16, bottom: 44, points: 160 };

const planState = {
  /** @type {PlanAnswer | null} the answer drawn */
  answer: null,
  /** @type {PowerCurve | null} */
  curve: null,
  /** the point the marker is on */
  at: 0,
  /** @type {{px: (n: number) => number, py: (p: number) => number, base: number} | null} the curve's axes */
  scale: null,
};

/** @returns {Record<string, string>} the question's choices and fields, by the names the module reads */
function planFields() {
  /** @type {Record<string, string>} */
  const fields = {
    question: /** @type {HTMLSelectElement} */ (byId("plan-question")).value,
    design: /** @type {HTMLSelectElement} */ (byId("plan-design")).value,
    sides: /** @type {HTMLSelectElement} */ (byId("plan-sides")).value,
  };
  for (const input of document.querySelectorAll("#plan-entries input[data-field]")) {
    const field = /** @type {HTMLInputElement} */ (input);
    fields[field.dataset.field ?? ""] = field.value;
  }
  return fields;
}

/** Shows the fields the question and the design read. */
function showPlanFields() {
  const question = /** @type {HTMLSelectElement} */ (byId("plan-question")).value;
  const paired = /** @type {HTMLSelectElement} */ (byId("plan-design")).value === "paired";
  for (const entry of document.querySelectorAll("#plan-entries .entry")) {
    const item = /** @type {HTMLElement} */ (entry);
    const asked = (item.dataset.questions ?? "").split(" ").includes(question);
    item.hidden = !asked || (paired && item.dataset.groups === "true");
  }
  clearPlan();
}

function clearPlan() {
  const refusal = byId("plan-refusal");
  refusal.hidden = true;
  refusal.textContent = "";
  for (const input of document.querySelectorAll("#plan-entries input")) {
    input.removeAttribute("aria-invalid");
    input.removeAttribute("aria-describedby");
  }
  byId("plan-results").replaceChildren();
  byId("plan-figure").hidden = true;
  byId("plan-frame").replaceChildren();
  byId("plan-readout").textContent = "";
  /** @type {HTMLButtonElement} */ (byId("download-plan")).disabled = true;
  planState.answer = null;
  planState.curve = null;
  planState.scale = null;
}

function answerPlan() {
  const module = calculator.module;
  if (!module) return;
  clearPlan();
  const result = module.plan(planFields());
  if (result.refused) {
    const refusal = byId("plan-refusal");
    refusal.textContent = result.message;
    refusal.hidden = false;
    const input = result.field ? document.getElementById("plan-" + result.field) : null;
    if (input instanceof HTMLInputElement) {
      input.setAttribute("aria-invalid", "true");
      input.setAttribute("aria-describedby", "plan-refusal");
      input.focus();
    }
    return;
  }
  // talvern-cli's text, one "name: value" line a column.
  const rows = [];
  for (const line of (result.text ?? "").split("\n")) {
    const colon = line.indexOf(": ");
    if (colon < 0) continue;
    const term = document.createElement("dt");
    term.textContent = line.slice(0, colon);
    const value = document.createElement("dd");
    value.textContent = line.slice(colon + 2);
    value.dataset.column = term.textContent;
    rows.push(term, value);
  }
  byId("plan-results").replaceChildren(...rows);
  if (result.answer) {
    planState.answer = result.answer;
    drawPowerCurve();
  }
  announce("Answer: " + (result.text ?? "").trim().split("\n").join(", ") + ".");
}

/** The sizes the curve spans: from 2 to twice the answer's first group, at least 20. */
function curveRange() {
  const n1 = planState.answer ? planState.answer.n1 : 2;
  return { from: 2, to: Math.max(20, 2 * n1) };
}

/** @param {number} i the point @returns {string} what the readout says of it */
function readoutText(i) {
  const module = calculator.module;
  const curve = planState.curve;
  if (!module || !curve || curve.n1.length === 0) return "";
  const sizes = planState.answer?.design === "paired" ? `n1 = ${curve.n1[i]} pairs`
    : `n1 = ${curve.n1[i]}, n2 = ${curve.n2[i]}`;
  return `${sizes}: power ${module.format(curve.power[i], "#.0000")}`;
}

function drawPowerCurve() {
  const module = calculator.module;
  const answer = planState.answer;
  if (!module || !answer) return;
  const { from, to } = curveRange();
  const ratio = answer.design === "paired" || answer.n1 === 0 ? 1 : answer.n2 / answer.n1;
  const curve = module.powerCurve(answer.design, answer.sides, answer.alpha, answer.d, ratio, from, to,
    planSize.points);
  planState.curve = curve;
  if (curve.n1.length === 0) return;
  // The marker starts on the answer's sizes.
  let nearest = 0;
  curve.n1.forEach((n, i) => { if (Math.abs(n - answer.n1) < Math.abs(curve.n1[nearest] - answer.n1)) nearest = i; });
  planState.at = nearest;
  byId("plan-figure").hidden = false;
  const frame = byId("plan-frame");
  const width = pictureWidth(frame);
  const { height, left, right, top, bottom } = planSize;
  const px = (/** @type {number} */ n) => left + (n - from) / (to - from) * (width - left - right);
  const py = (/** @type {number} */ p) => top + (1 - p) * (height - top - bottom);
  const svg = /** @type {SVGSVGElement} */ (svgElement("svg", {
    xmlns: svgNamespace, role: "img", viewBox: `0 0 ${width} ${height}`,
    "aria-labelledby": "plan-svg-title plan-svg-desc", "font-family": "DejaVu Sans, sans-serif",
  }));
  const design = answer.design === "paired" ? "paired data" : "two groups";
  svg.append(
    svgElement("title", { id: "plan-svg-title" }, "Power over the first group's size"),
    svgElement("desc", { id: "plan-svg-desc" },
      `The power of the ${answer.sides === 1 ? "one" : "two"}-sided t test of d = ${module.format(answer.d, "#.0000")} ` +
      `at alpha ${answer.alpha} (${design}) for n1 from ${curve.n1[0]} to ${curve.n1[curve.n1.length - 1]}.`),
    svgElement("rect", { x: 0, y: 0, width, height, style: paint("background") }),
  );
  for (const p of [0, 0.2, 0.4, 0.6, 0.8, 1]) {
    svg.append(
      svgElement("line", { x1: left, x2: width - right, y1: py(p), y2: py(p), style: paint("none", "shared") }),
      svgElement("text", { x: left - 8, y: py(p) + 4, "text-anchor": "end", "font-size": 13, style: paint("text") },
        module.format(p, "#.0")),
    );
  }
  const base = py(0);
  const axis = ticks(from, to, Math.max(3, Math.round((width - left - right) / 70)));
  for (const value of axis.values) {
    svg.append(
      svgElement("line", { x1: px(value), x2: px(value), y1: base, y2: base + 5, style: paint("none", "muted") }),
      svgElement("text", { x: px(value), y: base + 20, "text-anchor": "middle", "font-size": 13, style: paint("text") },
        module.format(value, axis.mask)),
    );
  }
  svg.append(svgElement("text", { x: (left + width - right) / 2, y: height - 6, "text-anchor": "middle",
    "font-size": 13, style: paint("text") }, answer.design === "paired" ? "n1 (pairs)" : "n1 (first group's size)"));
  const path = curve.n1.map((n, i) => `${i === 0 ? "M" : "L"}${px(n).toFixed(2)},${py(curve.power[i]).toFixed(2)}`);
  svg.append(svgElement("path", { d: path.join(""), style: paint("none", "control"), "stroke-width": 2 }));
  const marker = svgElement("g", { id: "plan-marker" });
  svg.append(marker);
  frame.replaceChildren(svg);
  frame.dataset.width = String(width);
  frame.setAttribute("aria-valuemin", String(curve.n1[0]));
  frame.setAttribute("aria-valuemax", String(curve.n1[curve.n1.length - 1]));
  const scale = { px, py, base };
  planState.scale = scale;
  /** @type {HTMLButtonElement} */ (byId("download-plan")).disabled = false;
  placeMarker(nearest, scale);
}

/**
 * Moves the marker to point i, and says the power there.
 * @param {number} i
 * @param {{px: (n: number) => number, py: (p: number) => number, base: number}} scale
 */
function placeMarker(i, scale) {
  const curve = planState.curve;
  const marker = document.getElementById("plan-marker");
  if (!curve || !marker) return;
  planState.at = i;
  const x = scale.px(curve.n1[i]);
  const y = scale.py(curve.power[i]);
  marker.replaceChildren(
    svgElement("line", { x1: x, x2: x, y1: scale.base, y2: y, style: paint("none", "experimental"),
      "stroke-dasharray": "4 3" }),
    svgElement("circle", { cx: x, cy: y, r: 5, style: paint("experimental") }),
  );
  const text = readoutText(i);
  byId("plan-readout").textContent = text;
  const frame = byId("plan-frame");
  frame.setAttribute("aria-valuenow", String(curve.n1[i]));
  frame.setAttribute("aria-valuetext", text);
}

/** @param {PointerEvent} event */
function followPointer(event) {
  const curve = planState.curve;
  const scale = planState.scale;
  const svg = byId("plan-frame").querySelector("svg");
  if (!curve || !scale || !svg || curve.n1.length === 0) return;
  const box = svg.getBoundingClientRect();
  const viewWidth = svg.viewBox.baseVal.width || box.width;
  const x = (event.clientX - box.left) * viewWidth / box.width;
  let nearest = 0;
  curve.n1.forEach((n, i) => { if (Math.abs(scale.px(n) - x) < Math.abs(scale.px(curve.n1[nearest]) - x)) nearest = i; });
  placeMarker(nearest, scale);
}

/** @param {KeyboardEvent} event */
function moveMarker(event) {
  const curve = planState.curve;
  const scale = planState.scale;
  if (!curve || !scale) return;
  const last = curve.n1.length - 1;
  /** @type {Record<string, number>} */
  const moves = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1, PageUp: 10, PageDown: -10 };
  let i = planState.at;
  if (event.key in moves) i += moves[event.key];
  else if (event.key === "Home") i = 0;
  else if (event.key === "End") i = last;
  else return;
  event.preventDefault();
  placeMarker(Math.min(last, Math.max(0, i)), scale);
}

function downloadPlan() {
  const text = svgFileText(document.querySelector("#plan-frame svg"));
  if (text !== "") downloadFile(new Blob([text], { type: "image/svg+xml" }), "talvern-power.svg");
}

talvernReady.then(() => {
  byId("plan-entries").addEventListener("submit", (event) => {
    event.preventDefault();
    answerPlan();
  });
  for (const id of ["plan-question", "plan-design"]) byId(id).addEventListener("change", showPlanFields);
  byId("plan-sides").addEventListener("change", clearPlan);
  for (const input of document.querySelectorAll("#plan-entries input")) input.addEventListener("input", clearPlan);
  const frame = byId("plan-frame");
  frame.addEventListener("pointermove", followPointer);
  frame.addEventListener("pointerdown", followPointer);
  frame.addEventListener("keydown", moveMarker);
  byId("download-plan").addEventListener("click", downloadPlan);
  new ResizeObserver(() => {
    if (planState.answer && frame.dataset.width && String(pictureWidth(frame)) !== frame.dataset.width) {
      const at = planState.at;
      drawPowerCurve();
      if (planState.scale && planState.curve && at < planState.curve.n1.length) placeMarker(at, planState.scale);
    }
  }).observe(frame);
  showPlanFields();
  /** @type {HTMLButtonElement} */ (byId("plan-answer")).disabled = false;
});
