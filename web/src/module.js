// The library's interface to the page, with its types. Every number and
// every text shown comes from the WebAssembly module (bindings.cpp).
"use strict";

/**
 * @typedef {object} Calculation
 * @property {boolean} refused   the entries were refused
 * @property {number} entry      the entry at fault (0..5, check order), -1 if none
 * @property {string} message    the refusal's message, as the window shows it
 * @property {boolean} complete  all eight statistics are filled
 * @property {string[]} results  the eight texts, "" where the outcome fills none
 * @property {string} note       what a partial outcome left out and why, "" otherwise
 */

/**
 * @typedef {object} Intervals
 * @property {boolean} available
 * @property {string} [level]              "95"
 * @property {string} [cohenD]
 * @property {string} [cohenDInterval]     "[+0.025, +1.300]", "(none)" when none
 * @property {string} [unbiasedD]
 * @property {string} [unbiasedDInterval]
 * @property {string} [method]
 * @property {string} [u3]
 * @property {string} [overlap]
 * @property {string} [cles]
 * @property {string} [report]             "d = 0.67, 95% CI [0.03, 1.30]"
 */

/**
 * @typedef {object} Curves
 * @property {boolean} available
 * @property {number[]} [x]
 * @property {number[]} [control]        the control group's density at each x
 * @property {number[]} [experimental]
 * @property {number[]} [shared]        the smaller of the two densities at each x
 * @property {number} [mean1]
 * @property {number} [mean2]
 * @property {string} [mean1Text]
 * @property {string} [mean2Text]
 * @property {string} [sd1Text]
 * @property {string} [sd2Text]
 * @property {boolean} [equalSDs]      the curves have one SD, as d assumes
 * @property {string} [drawnOverlap]   the overlap of the curves as drawn, each with its own SD
 * @property {string} [drawnU3]        the experimental curve's share above the control mean
 * @property {string} [drawnCles]      the CLES of the curves as drawn
 */

/**
 * A design the calculator offers, with the table's keys it reads.
 * @typedef {object} PageDesign
 * @property {string} id
 * @property {string} label
 * @property {string} hint
 * @property {{key: string, label: string}[]} keys
 */

/**
 * @typedef {object} DesignStatistic
 * @property {string} label
 * @property {string} column    talvern-cli's column (or measure) name
 * @property {string} value
 * @property {string} interval  "" where there is none
 * @property {number} number    the value itself
 */

/**
 * One comparison of another design, as talvern-cli computes a table's row.
 * @typedef {object} DesignRow
 * @property {boolean} refused
 * @property {string} key       the cell at fault, "" if none
 * @property {string} message
 * @property {string} kind
 * @property {string} source
 * @property {string} design
 * @property {string} measure
 * @property {string} yi
 * @property {string} vi
 * @property {string} yiInterval
 * @property {string} report
 * @property {string} level
 * @property {DesignStatistic[]} statistics
 */

/**
 * A table's options, as talvern-cli's: --delimiter ("" for auto, ",", "\t",
 * ";"), --decimal-comma, --window-rules, --extras with --ci and --correction,
 * --level and --mean-ci-level (percentages), and --map KEY=NAME for the keys
 * that read another column.
 * @typedef {object} TableOptions
 * @property {string} delimiter
 * @property {boolean} decimalComma
 * @property {boolean} windowRules
 * @property {boolean} extras
 * @property {string} ci          a --ci name
 * @property {string} correction  a --correction name, "" for talvern-cli's default
 * @property {number} level
 * @property {number} meanCiLevel  --mean-ci-level, a percentage
 * @property {[string, string][]} map
 * @property {string} [measure]  --measure, "" for talvern-cli's default
 * @property {boolean} spreadsheetSafe  --spreadsheet-safe
 */

/**
 * @typedef {object} TableChoices  talvern-cli's names and defaults for --ci, --correction, --mean-ci-level
 * @property {string[]} ci
 * @property {string[]} correction
 * @property {string} ciDefault
 * @property {string} correctionDefault  under the window's rules or not, as asked
 * @property {string} meanCiLevelDefault  a percentage, "95"
 */

/**
 * @typedef {object} TableHeader
 * @property {string} delimiter  the one used: given, or chosen from the header line
 * @property {string[]} columns  the header's names (blank ones left out)
 * @property {string[]} byName   for each key, the column that goes by its name, or ""
 */

/**
 * What talvern-cli says of a whole table.
 * @typedef {object} TableResult
 * @property {string} error   why the table cannot be read (or reading stopped), "" if it can
 * @property {boolean} metaforNames  the header has metafor's names, which do not say which group is the control
 * @property {number} rows
 * @property {Record<string, number>} counts  rows by kind: Complete, PooledSDOnly, MeanDiffOnly, Rejected
 * @property {number} disagreeing  rows whose sources disagree
 */

/**
 * A table read: how many rows have a message, and how many hold text that is not UTF-8.
 * @typedef {TableResult & {withMessage: number, notUtf8: number}} TableRead
 */

/**
 * What the table's worker tells while it reads or writes: bytes read so far
 * or rows so far (null for the one not told), and the input's size.
 * @typedef {{bytes: number | null, rows: number | null, total: number}} TableProgress
 */

/**
 * Where the table's functions take bytes from and give them to (the worker's).
 * @typedef {{read: (size: number) => Uint8Array | null}} TableReader
 * @typedef {{write: (bytes: Uint8Array) => void}} TableWriter
 * @typedef {{rows: (count: number) => void}} TableRowsTold
 */

/**
 * One row of talvern-cli's JSON Lines: id, kind, source, message, line, the
 * eight statistics and the extras by their columns.
 * @typedef {{id: string | null, kind: string, source: string | null, message: string | null, line: number,
 *            [column: string]: unknown}} TableRow
 */

/**
 * @typedef {{models: string[], tests: string[], modelDefault: string, testDefault: string}} PoolChoices
 * @typedef {{model: string, test: string, subgroup: string}} PoolChosen
 * @typedef {{error: string, valid?: boolean, csv?: string, jsonl?: string, apa?: string, text?: string,
 *            notes?: string[], leaveOneOut?: string, funnel?: FunnelPoints, studies?: number,
 *            limits: {leaveOneOut: number, funnel: number}}} Pooled
 * @typedef {{yi: number[], se: number[], filledYi: number[], filledSe: number[],
 *            contours: {percent: number, z: number}[]}} FunnelPoints
 */

/**
 * A planning answer's numbers (the sizes 0 where none, n2 for paired data).
 * @typedef {object} PlanAnswer
 * @property {string} design  "two_groups" or "paired"
 * @property {number} sides
 * @property {number} alpha
 * @property {number} d
 * @property {number} n1
 * @property {number} n2
 * @property {number} power
 */

/**
 * @typedef {object} PlanResult
 * @property {boolean} refused
 * @property {string} field      the field at fault ("d", "n1", ...), "" if none
 * @property {string} message    why there is no answer
 * @property {string} [text]     talvern-cli's text of the answer, a "name: value" line a column
 * @property {PlanAnswer} [answer]
 */

/** @typedef {{n1: number[], n2: number[], power: number[]}} PowerCurve */

/**
 * @typedef {object} Talvern
 * @property {() => string[]} entryLabels
 * @property {() => {column: string, label: string, mask: string}[]} statistics
 * @property {(entries: string[], windowRules: boolean) => Calculation} calculate
 * @property {(entries: string[], percent: number, windowRules: boolean) => Intervals} intervals
 *           its method says why there is none when none is available
 * @property {(entries: string[], points: number, windowRules: boolean) => Curves} curves
 * @property {() => PageDesign[]} designs  the calculator's other designs
 * @property {() => {name: string, holds: string, reference: string}[]} measures  what yi and vi may hold
 * @property {(cells: [string, string][], measure: string, percent: number) => DesignRow} designRow
 * @property {(value: number, mask: string) => string} format  "+#.000" and the like
 * @property {() => {key: string, label: string}[]} tableKeys  the keys of a table's columns, "id", "m1", ...
 * @property {(reader: TableReader, delimiter: string) => TableHeader} tableHeader
 * @property {(windowRules: boolean) => TableChoices} tableChoices
 * @property {(reader: TableReader, options: TableOptions, told: TableRowsTold) =>
 *            TableResult & {withMessage: Int32Array, notUtf8: number}} readTable  the rows with a message by index
 * @property {(reader: TableReader, options: TableOptions, indices: number[]) =>
 *            {error: string, lines: string}} tableRowsAt  talvern-cli's JSON Lines of those rows, with the extras
 * @property {(reader: TableReader, options: TableOptions, writer: TableWriter, told: TableRowsTold) =>
 *            TableResult} writeTableCsv  talvern-cli's CSV, byte for byte, a block at a time
 * @property {(symbol: string, value: number, lower: number, upper: number, level: number) => string} reportLine
 *           "SMD = 0.67, 95% CI [0.03, 1.30]" (level a fraction)
 * @property {() => PoolChoices} poolChoices  talvern-cli's names for --pool and --pool-test
 * @property {(reader: TableReader, options: TableOptions, pool: PoolChosen) => Pooled} poolTable
 *           the table pooled, as talvern-cli --pool writes it
 * @property {() => string} metaforNamesSaid  why a header of metafor's names is refused, without how to say which
 * @property {(entries: string[], percent: number, windowRules: boolean, cer: string) =>
 *            {available: boolean, message: string, lines: {label: string, value: string}[]}} nnt
 *           the numbers needed to treat as talvern-cli's --nnt (and --cer) text says them
 * @property {(arms: string[][]) => {computed: boolean, arm: number, cell: number, message: string, text?: string,
 *             m?: string, sd?: string, n?: string}} combineArms  arms' [m, sd, n] into one group, as talvern-cli's --arm
 * @property {(fields: Record<string, string>) => PlanResult} plan  a planning question, as talvern-cli's --plan
 * @property {(design: string, sides: number, alpha: number, d: number, ratio: number, from: number, to: number,
 *             points: number) => PowerCurve} powerCurve  the power over n1 from..to
 */

/** @param {string} base64 */
function decodeBase64(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * The module, ready. createTalvern (the module's factory) and talvernWasm
 * (its WebAssembly as base64) are inlined before this script; the binary is
 * handed over, so that nothing is fetched.
 */
const talvernWasmBytes = decodeBase64(talvernWasm);
/** @type {Promise<Talvern>} */
const talvernReady = createTalvern({ wasmBinary: talvernWasmBytes });
/** The same WebAssembly compiled, for the table's worker. */
const talvernCompiled = WebAssembly.compile(talvernWasmBytes);
