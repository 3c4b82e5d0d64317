// What the inlined page has before its own scripts run: the module's
// factory (emscripten's output) and its WebAssembly as base64.
declare function createTalvern(options: { wasmBinary: Uint8Array }): Promise<Talvern>;
declare const talvernWasm: string;
