// What the inlined page has before its own scripts run: the module's
// factory (emscripten's output) and its WebAssembly as base64.
declare function createTalvern(options: {
  wasmBinary?: Uint8Array;
  instantiateWasm?: (imports: WebAssembly.Imports,
                     done: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void) => object;
}): Promise<Talvern>;
// The table's worker reads its input synchronously, a block at a time.
declare class FileReaderSync {
  readAsArrayBuffer(blob: Blob): ArrayBuffer;
}
declare const talvernWasm: string;
