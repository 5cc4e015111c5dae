// Writes the page's service worker: service-worker.js with the release written in, its name
// and the SHA-256 hash of each of the page's files. The name is a hash of those, so a release
// whose files differ in a single byte has a cache of its own.
// Usage: node make-worker.mjs SERVICE-WORKER.js PAGE_FOLDER [FILE...]
// The files are named relative to the page's folder; by default, every file in it but the
// worker.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const [template, folder, ...named] = process.argv.slice(2);
const worker = basename(template);
const files = (named.length > 0 ? named : readdirSync(folder))
    .filter((name) => name !== worker)
    .sort();

const hash = (bytes) => createHash('sha256').update(bytes).digest('base64');
const hashes = Object.fromEntries(
    files.map((name) => [name, hash(readFileSync(join(folder, name)))]),
);
const name = `1a2b-${createHash('sha256').update(JSON.stringify(hashes)).digest('hex').slice(0, 16)}`;

const source = readFileSync(template, 'utf8');
const blank = "const release = { name: '', files: {} };";
if (!source.includes(blank)) {
    throw new Error(`${template} has no release to write in`);
}
const written = `const release = ${JSON.stringify({ name, files: hashes }, null, 4)};`;
writeFileSync(join(folder, worker), source.replace(blank, written));
