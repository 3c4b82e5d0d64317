// The help's example table: put where a pasted table goes, and read.
"use strict";

byId("table-example").addEventListener("click", () => {
  const template = /** @type {HTMLTemplateElement} */ (byId("example-table"));
  const text = /** @type {HTMLTextAreaElement} */ (byId("table-text"));
  text.value = template.content.textContent ?? "";
  byId("table-read").click();
  text.focus();
});
