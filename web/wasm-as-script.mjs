// Writes a WebAssembly module as a classic script that defines its bytes as a global, for the
// page to hand to the program's loader: a page opened from disk cannot fetch a .wasm file, and
// one served may not (its Content-Security-Policy allows no requests but for its own files).
// Usage: node wasm-as-script.mjs MODULE.wasm NAME SCRIPT.js
import { readFileSync, writeFileSync } from 'node:fs';

const [module, name, script] = process.argv.slice(2);
const base64 = readFileSync(module).toString('base64');
// Decoded by a plain loop, which a slow phone runs several times faster than Uint8Array.from
// with a function called for each byte.
writeFileSync(
    script,
    `var ${name} = (function (text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
})(atob('${base64}'));\n`,
);
