// Releases of the page for the tests of the app: copies of the built page that say which release
// they are, and what a player sees of them in Chromium (through puppeteer).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, chmodSync, cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { PAUSE, PROMPT, WIN } from './engines.mjs';

const lines = (...rows) => rows.join('\n');

// Fresh folders for a test file's releases and sites, which a web server's own user can read;
// removeAll() removes every one made.
export function scratchFolders() {
    const made = [];
    return {
        fresh(name) {
            const folder = mkdtempSync(join(tmpdir(), `${name}-`));
            chmodSync(folder, 0o755);
            made.push(folder);
            return folder;
        },
        removeAll() {
            for (const folder of made) rmSync(folder, { recursive: true, force: true });
        },
    };
}

// A copy of the page in pageFolder as release name in folder, with its program's loader and the
// page's script each saying which release they are of, and its worker written anew for its
// files as the build writes it; the name of the cache the worker keeps it in.
export function release(pageFolder, name, folder) {
    cpSync(pageFolder, folder, { recursive: true });
    for (const file of ['1a2b.js', 'page.js']) {
        appendFileSync(join(folder, file), `\n(window.releases ??= []).push('${name}');\n`);
    }
    execFileSync(process.execPath, [
        fileURLToPath(new URL('../make-worker.mjs', import.meta.url)),
        fileURLToPath(new URL('../service-worker.js', import.meta.url)),
        folder,
    ]);
    const worker = readFileSync(join(folder, 'service-worker.js'), 'utf8');
    return { folder, cache: worker.match(/"name": "(1a2b-[0-9a-f]+)"/)[1] };
}

// Which releases the scripts of the page's load came from, once it asks for a guess.
export async function loaded(page) {
    await page.screenBecomes(assert, PROMPT);
    return [...new Set(await page.evaluate(() => window.releases))];
}

// Plays a whole game of the secret the page's clock draws.
export async function playWhole(page, secret) {
    await page.screenBecomes(assert, PROMPT);
    await page.type(secret);
    await page.press('Enter');
    await page.screenBecomes(assert, lines(PROMPT + secret, '4A0B', WIN, PAUSE));
    await page.press('y');
    await page.gameOver();
}

// Loads address into page and returns the response, which must be the worker's.
export async function loadFromWorker(page, address) {
    const response = await page.page.goto(address);
    assert.ok(response?.fromServiceWorker(), `${address} did not come from its worker`);
    return response;
}

export const cacheNames = (page) => page.evaluate(() => caches.keys());

// Waits until release has taken over: its worker, which keeps it in its cache, is the active
// one and has finished activating (it has dropped the older releases' caches), and no other is
// on its way. Chromium looks for a new worker a moment after a load, later on a busy machine;
// what this waits for is the worker's own state, not a time.
export async function takenOver(page, release) {
    const patience = page.patience;
    page.patience = Math.max(patience, 60000);
    await page.until(
        'the new release to take over',
        async (cache) => {
            const registration = await navigator.serviceWorker.getRegistration();
            const active = registration?.active;
            if (!active || active.state !== 'activated' || registration.installing) return false;
            if (registration.waiting) return false;
            // The page's view of its registration lags behind the worker's: a new worker may
            // already have opened its cache while the page still sees no worker installing. The
            // folder's caches tell: the older release's goes only once the new one has activated.
            const ours = `1a2b ${new URL('./', active.scriptURL).href} `;
            const kept = (await caches.keys()).filter((name) => name.startsWith(ours));
            return kept.length === 1 && kept[0] === ours + cache;
        },
        release.cache,
    );
    page.patience = patience;
}
