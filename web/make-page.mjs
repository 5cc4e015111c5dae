// Writes the page's index.html: the source's, with the program's first prompt written into it,
// as the page shows it before any of its scripts has run and as a screen reader says it then.
// The prompt is what the built program itself writes first (run here under node, its input
// ended at once), so the two cannot differ; each run of wide characters in it is drawn two cells
// a character (page.css), as the terminal draws it, by the same measure (cell-width.js).
// Usage: node make-page.mjs INDEX.html PAGE_FOLDER
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import vm from 'node:vm';

const [source, folder] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { cellWidth } = require('./cell-width.js');

// What the program writes before it first reads.
async function firstWords() {
    const create1a2b = require(resolve(folder, '1a2b.js'));
    vm.runInThisContext(readFileSync(join(folder, '1a2b.wasm.js'), 'utf8'));
    const written = [];
    let reading = false;
    const program = await create1a2b({
        wasmBinary: globalThis.wasm1a2b,
        terminal: {
            read: () => ((reading = true), Promise.resolve(new Uint8Array(0))),
            write: (bytes) => reading || written.push(...bytes),
            isKeyboard: () => false,
            awaitKey: () => Promise.resolve(),
        },
    });
    await program.ccall('main', 'number', [], [], { async: true });
    return new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array(written));
}

const escape = (text) =>
    text.replace(/[&<>]/g, (character) => `&${{ '&': 'amp', '<': 'lt', '>': 'gt' }[character]};`);

// The text as markup, each run of wide characters in a span of its own.
function drawn(text) {
    const runs = [];
    for (const character of text) {
        const wide = cellWidth(character.codePointAt(0)) === 2;
        if (runs.length > 0 && runs.at(-1).wide === wide) {
            runs.at(-1).text += character;
        } else {
            runs.push({ wide, text: character });
        }
    }
    return runs
        .map(({ wide, text }) =>
            wide ? `<span class="wide">${escape(text)}</span>` : escape(text),
        )
        .join('');
}

const marker = /<!-- the program's first prompt, written in as the page is built[^>]*-->/;
const heardMarker = /<!-- what a screen reader says of the terminal as the page opens[^>]*-->/;
const page = readFileSync(source, 'utf8');
if (!marker.test(page) || !heardMarker.test(page)) {
    throw new Error(`${source} has no place for the first prompt`);
}
const prompt = await firstWords();
if (prompt === '' || prompt.includes('\n')) {
    throw new Error(`the program's first words are not a prompt: ${JSON.stringify(prompt)}`);
}
// Heard: the page's name, then the prompt as a sentence of its own.
const title = /<title>([^<]*)<\/title>/.exec(page)[1];
const heard = `${title}。${prompt.replace(/[\s\p{P}]+$/u, '')}。`;
writeFileSync(
    join(folder, 'index.html'),
    page.replace(marker, drawn(prompt)).replace(heardMarker, escape(heard)),
);
