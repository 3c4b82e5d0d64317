// The overlap picture: the two groups' normal curves in the entered units,
// the shared area shaded, the means marked, and d, U3, the overlap and the
// CLES written on it; described in words beside it. The densities and every
// number written come from the module; this script only draws them.
"use strict";

const svgNamespace = "http://www.w3.org/2000/svg";
const pictureSize = { width: 640, left: 24, right: 24, bottom: 44 };
const curvePoints = 241;

/**
 * @param {string} name
 * @param {Record<string, string | number>} attributes
 * @param {string} [text]
 */
function svgElement(name, attributes, text) {
  const element = document.createElementNS(svgNamespace, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  if (text !== undefined) element.textContent = text;
  return element;
}

/**
 * Colours by the page's variables, so that the picture follows the colour
 * scheme and print; a download writes the values in use.
 * @param {string} fill
 * @param {string} [stroke]
 */
function paint(fill, stroke = "none") {
  const value = (/** @type {string} */ v) => (v === "none" ? "none" : `var(--${v})`);
  return `fill: ${value(fill)}; stroke: ${value(stroke)}`;
}

/**
 * Tick marks at 1, 2 or 5 times a power of ten, about `count` across [low, high].
 * @param {number} low
 * @param {number} high
 * @param {number} [count]
 */
function ticks(low, high, count = 5) {
  const rough = (high - low) / count;
  const power = Math.pow(10, Math.floor(Math.log10(rough)));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough) ?? 10 * power;
  const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  const mask = decimals === 0 ? "#" : "#." + "0".repeat(decimals);
  const values = [];
  for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9; v += step) values.push(v);
  return { values, mask };
}

/**
 * The words that say what the picture shows.
 * @param {Curves} c
 * @param {Intervals} x
 */
function describe(c, x) {
  const d = x.cohenD ?? "";
  const direction = d.startsWith("-") ? "below" : "above";
  const start = `Two normal curves. Control group: mean ${c.mean1Text}, standard deviation ${c.sd1Text}. ` +
    `Experimental group: mean ${c.mean2Text}, standard deviation ${c.sd2Text}. ` +
    `Cohen's d is ${d}: the experimental mean lies ${d.replace(/^[-+]/, "")} pooled standard deviations ${direction} ` +
    "the control mean. ";
  if (c.equalSDs) {
    return start + `U3 is ${x.u3}: the share of the experimental group above the control mean. ` +
      `The curves overlap by ${x.overlap} of their area (shaded). CLES is ${x.cles}: the chance that a score ` +
      "from the group with the higher mean beats one from the other group.";
  }
  return start + "The standard deviations differ: each curve is drawn with its own, while d, its U3 and its " +
    `overlap (${x.u3} and ${x.overlap} in the intervals) assume one pooled standard deviation. ` +
    `Of the curves as drawn: U3 is ${c.drawnU3}, the share of the experimental curve above the control mean; ` +
    `the curves overlap by ${c.drawnOverlap} of their area (shaded); CLES is ${c.drawnCles}, the chance that a ` +
    "score from the curve with the higher mean beats one from the other curve.";
}

/**
 * The width the picture is laid out for: the frame's, between a phone's and
 * the full picture's, so that its text stays as large as the page's at any
 * width and zoom.
 * @param {HTMLElement} frame
 */
function pictureWidth(frame) {
  const available = frame.clientWidth || pictureSize.width;
  return Math.round(Math.min(pictureSize.width, Math.max(300, available - 2)));
}

/**
 * `text` broken into lines of about `room` pixels at `size`.
 * @param {string} text
 * @param {number} room
 * @param {number} size the font size
 */
function wrapped(text, room, size) {
  const perLine = Math.max(10, Math.floor(room / (size * 0.6)));
  /** @type {string[]} */
  const lines = [];
  for (const word of text.split(" ")) {
    const last = lines.length - 1;
    if (last >= 0 && (lines[last] + " " + word).length <= perLine) lines[last] += " " + word;
    else lines.push(word);
  }
  return lines;
}

/**
 * The statistics written on the picture, the key and, when the SDs differ,
 * what the numbers are of: laid out from the top, wrapping at `width`.
 * @param {SVGSVGElement} svg
 * @param {Curves} c
 * @param {Intervals} x
 * @param {number} width
 * @returns {number} the height they take
 */
function drawHeading(svg, c, x, width) {
  const { left, right } = pictureSize;
  const facts = c.equalSDs
    ? [`d = ${x.cohenD}`, `U3 = ${x.u3}`, `Overlap = ${x.overlap}`, `CLES = ${x.cles}`]
    : [`d = ${x.cohenD}`, `U3 = ${c.drawnU3}`, `Overlap = ${c.drawnOverlap}`, `CLES = ${c.drawnCles}`];
  let factX = left;
  let y = 26;
  for (const fact of facts) {
    const span = fact.length * 9.5;
    if (factX > left && factX + span > width - right) {
      factX = left;
      y += 22;
    }
    svg.append(svgElement("text", { x: factX, y, "font-size": 15, "font-weight": "bold", style: paint("text") }, fact));
    factX += span + 24;
  }
  if (!c.equalSDs) {
    const note = "Each curve with its own SD: U3, overlap and CLES are the curves' as drawn; " +
      "d (and its U3 and overlap under Intervals) assumes one pooled SD.";
    for (const line of wrapped(note, width - left - right, 13)) {
      y += 18;
      svg.append(svgElement("text", { x: left, y, "font-size": 13, style: paint("text") }, line));
    }
  }
  y += 6;
  const key = [["Control group, mean " + c.mean1Text, "control", "none"],
    ["Experimental group, mean " + c.mean2Text, "experimental", "8 5"]];
  for (const [label, colour, dash] of key) {
    y += 20;
    svg.append(
      svgElement("line", {
        x1: left, x2: left + 32, y1: y - 5, y2: y - 5, style: paint("none", colour), "stroke-width": 2.5,
        "stroke-dasharray": dash,
      }),
      svgElement("text", { x: left + 40, y, "font-size": 14, style: paint("text") }, label),
    );
  }
  y += 20;
  svg.append(
    svgElement("rect", { x: left + 4, y: y - 12, width: 24, height: 14, style: paint("shared") }),
    svgElement("text", { x: left + 40, y, "font-size": 14, style: paint("text") }, "Shared area"),
  );
  return y + 22;
}

/**
 * Draws the picture for the entries shown, or takes it away.
 * @param {string[] | null} entries
 */
function drawPicture(entries) {
  const frame = byId("picture-frame");
  const caption = byId("picture-description");
  const download = /** @type {HTMLButtonElement} */ (byId("download-picture"));
  const module = calculator.module;
  const c = module && entries ? module.curves(entries, curvePoints, windowRules()) : null;
  const x = module && entries ? module.intervals(entries, 95, windowRules()) : null;
  if (!c || !c.available || !x || !x.available || !c.x || !c.control || !c.experimental || !c.shared) {
    frame.replaceChildren(Object.assign(document.createElement("p"), {
      className: "placeholder", textContent: "The picture appears when all eight results are computed.",
    }));
    frame.dataset.width = "";
    caption.textContent = "";
    download.disabled = true;
    return;
  }
  const { left, right, bottom } = pictureSize;
  const width = pictureWidth(frame);
  const description = describe(c, x);
  const svg = /** @type {SVGSVGElement} */ (svgElement("svg", {
    xmlns: svgNamespace, role: "img",
    "aria-labelledby": "picture-svg-title picture-svg-desc", "font-family": "DejaVu Sans, sans-serif",
  }));
  const background = svgElement("rect", { x: 0, y: 0, width, style: paint("background") });
  svg.append(
    svgElement("title", { id: "picture-svg-title" }, "Overlap of the control and experimental groups"),
    svgElement("desc", { id: "picture-svg-desc" }, description),
    background,
  );
  const top = drawHeading(svg, c, x, width);
  const height = top + Math.max(160, Math.round(width * 0.37)) + bottom;
  svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
  background.setAttribute("height", String(height));
  const xs = c.x;
  const low = xs[0];
  const high = xs[xs.length - 1];
  const peak = Math.max(...c.control, ...c.experimental);
  /** @param {number} v */
  const px = (v) => left + ((v - low) / (high - low)) * (width - left - right);
  /** @param {number} density */
  const py = (density) => height - bottom - (density / peak) * (height - top - bottom);
  /** @param {number[]} ys */
  const line = (ys) => ys.map((y, i) => (i ? "L" : "M") + px(xs[i]).toFixed(2) + " " + py(y).toFixed(2)).join(" ");
  const base = py(0).toFixed(2);
  svg.append(
    // The shared area, then the curves over it.
    svgElement("path", {
      d: `M${px(low).toFixed(2)} ${base} ` + line(c.shared).replace(/^M/, "L") + ` L${px(high).toFixed(2)} ${base} Z`,
      style: paint("shared"), "data-curve": "shared",
    }),
    svgElement("path", {
      d: line(c.control), style: paint("none", "control"), "stroke-width": 2.5, "data-curve": "control",
    }),
    svgElement("path", {
      d: line(c.experimental), style: paint("none", "experimental"), "stroke-width": 2.5, "stroke-dasharray": "8 5",
      "data-curve": "experimental",
    }),
  );
  // The means.
  /** @type {[number, string, string][]} */
  const means = [[c.mean1 ?? 0, "control", "none"], [c.mean2 ?? 0, "experimental", "8 5"]];
  for (const [mean, colour, dash] of means) {
    const at = px(mean).toFixed(2);
    svg.append(svgElement("line", {
      x1: at, x2: at, y1: base, y2: py(peak).toFixed(2), style: paint("none", colour), "stroke-width": 1.5,
      "stroke-dasharray": dash, "data-mean": colour,
    }));
  }
  // The axis in the entered units, its ticks far enough apart for their text.
  svg.append(svgElement("line", { x1: left, x2: width - right, y1: base, y2: base, style: paint("none", "muted") }));
  const axis = ticks(low, high, Math.max(2, Math.round((width - left - right) / 110)));
  for (const value of axis.values) {
    const at = px(value).toFixed(2);
    svg.append(
      svgElement("line", { x1: at, x2: at, y1: base, y2: Number(base) + 5, style: paint("none", "muted") }),
      svgElement("text", {
        x: at, y: Number(base) + 20, "text-anchor": "middle", "font-size": 13, style: paint("text"),
      }, module ? module.format(value, axis.mask) : String(value)),
    );
  }
  frame.replaceChildren(svg);
  frame.dataset.width = String(width);
  caption.textContent = description;
  download.disabled = false;
}

/**
 * A picture as a file's text, in the colours shown.
 * @param {Element | null} svg
 */
function svgFileText(svg) {
  if (!svg) return "";
  const copy = /** @type {SVGSVGElement} */ (svg.cloneNode(true));
  const painted = Array.from(svg.querySelectorAll("[style]"));
  const copies = Array.from(copy.querySelectorAll("[style]"));
  painted.forEach((element, i) => {
    const style = getComputedStyle(element);
    copies[i].removeAttribute("style");
    copies[i].setAttribute("fill", style.fill);
    copies[i].setAttribute("stroke", style.stroke);
  });
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(copy) + "\n";
}

/** The overlap picture as a file's text. */
function pictureText() {
  return svgFileText(document.querySelector("#picture-frame svg"));
}

/**
 * Saves `blob` as a file named `name`, made in the page.
 * @param {Blob} blob
 * @param {string} name
 */
function downloadFile(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

function downloadPicture() {
  const text = pictureText();
  if (text !== "") downloadFile(new Blob([text], { type: "image/svg+xml" }), "talvern-overlap.svg");
}

calculator.listeners.push(drawPicture);
// Laid out again when the frame's width changes (a phone turned, the page zoomed).
new ResizeObserver(() => {
  const frame = byId("picture-frame");
  if (frame.dataset.width && String(pictureWidth(frame)) !== frame.dataset.width) drawPicture(calculator.shown);
}).observe(byId("picture-frame"));
byId("download-picture").addEventListener("click", downloadPicture);
