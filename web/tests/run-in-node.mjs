// Runs the browser edition's program under node with standard input and output as its
// terminal, which is no keyboard: as 1a2b-utf8 runs with pipes, for the tests to play it.
// Usage: node run-in-node.mjs [--clock SECONDS] PAGE/1a2b.js
// --clock pins the time the program reads, and so the secret it draws. Exits with the program's
// status.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import vm from 'node:vm';

const args = process.argv.slice(2);
const program = args.pop();
if (args[0] === '--clock') {
    const pinned = Number(args[1]) * 1000;
    Date.now = () => pinned;
}

// The page's own two scripts: the loader, and the module's bytes.
const create1a2b = createRequire(import.meta.url)(resolve(program));
vm.runInThisContext(readFileSync(join(dirname(program), '1a2b.wasm.js'), 'utf8'));

const input = process.stdin[Symbol.asyncIterator]();
let unread = new Uint8Array(0);
process.stdout.on('error', () => {}); // output nobody reads is dropped, as the game drops it

const game = await create1a2b({
    wasmBinary: globalThis.wasm1a2b,
    terminal: {
        async read(size) {
            if (unread.length === 0) {
                const { value, done } = await input.next();
                unread = done ? new Uint8Array(0) : value;
            }
            const bytes = unread.subarray(0, size);
            unread = unread.subarray(bytes.length);
            return bytes;
        },
        write: (bytes) => process.stdout.write(bytes),
        isKeyboard: () => false,
        awaitKey: () => Promise.resolve(),
    },
});
process.exitCode = await game.ccall('main', 'number', [], [], { async: true });
process.stdin.destroy();
