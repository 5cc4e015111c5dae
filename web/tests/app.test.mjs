// The page as an app, served, in Chromium: it can be installed, it plays whole games offline
// after one visit, and a new release put on its server reaches the player within two loads,
// each load all of one release.
// Usage: node app.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, PAUSE, PROMPT, serve, WIN, workerReady } from './engines.mjs';
import { secondDrawing } from './draw.mjs';

const pageFolder = resolve(process.argv[2]);
const lines = (...rows) => rows.join('\n');

let browser;
let server;
let address;
before(async () => {
    browser = await launch('chromium', pageFolder);
    server = await serve(pageFolder);
    address = server.page;
});
after(async () => {
    await browser?.close();
    server?.close();
});

test('the page is installable: its manifest parses clean and Chromium finds no fault', async () => {
    const page = await browser.open(address, { browserProfile: true }); // none installs privately
    try {
        await page.screenBecomes(assert, PROMPT);
        assert.equal(await workerReady(page), 'activated');
        const session = await page.page.createCDPSession();
        const manifest = await session.send('Page.getAppManifest');
        assert.deepEqual(manifest.errors, []);
        assert.equal(manifest.url, `${address}manifest.webmanifest`);
        const parsed = JSON.parse(manifest.data);
        assert.equal(parsed.display, 'standalone');
        assert.deepEqual(
            parsed.icons.map((icon) => [icon.sizes, icon.purpose ?? 'any']),
            [
                ['192x192', 'any'],
                ['512x512', 'any'],
                ['512x512', 'maskable'],
                ['any', 'any'],
            ],
        );
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

test('after one visit the page loads and plays whole games with the network gone', async () => {
    const page = await browser.open(address, { clock: secondDrawing('3560') });
    try {
        await page.screenBecomes(assert, PROMPT);
        await workerReady(page);
        await page.page.setOfflineMode(true);
        const response = await page.page.reload();
        assert.ok(response.fromServiceWorker(), 'the page did not come from its worker');
        for (const [secret, clock] of [
            ['3560', null],
            ['9876', secondDrawing('9876', 1767225600 + 86400)],
        ]) {
            if (clock !== null) {
                await page.setClock(clock);
                await page.click('#new-game');
            }
            await page.screenBecomes(assert, PROMPT);
            await page.type(`${secret}`);
            await page.press('Enter');
            await page.screenBecomes(assert, lines(PROMPT + secret, '4A0B', WIN, PAUSE));
            await page.press('y');
            await page.gameOver();
        }
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

// A copy of the page, with its program's loader and the page's script each saying which
// release they are of, and its worker written anew for its files as the build writes it.
function release(name) {
    const folder = mkdtempSync(join(tmpdir(), `release-${name}-`));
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

test('a new release on the server reaches the player within two loads, each load whole', async () => {
    const first = release('first');
    const second = release('second');
    server.folder = first.folder;
    const page = await browser.open(address);
    // Which releases the scripts of this load came from.
    const loaded = async () => {
        await page.screenBecomes(assert, PROMPT);
        return [...new Set(await page.evaluate(() => window.releases))];
    };
    try {
        assert.deepEqual(await loaded(), ['first']);
        await workerReady(page);
        await page.page.reload();
        assert.deepEqual(await loaded(), ['first']);

        server.folder = second.folder;
        await page.page.reload();
        const firstLoad = await loaded();
        assert.equal(firstLoad.length, 1, `one load took two releases: ${firstLoad}`);
        await page.until(
            'the new release to take over',
            async (cache) => (await caches.keys()).join() === cache,
            second.cache,
        );
        await page.page.reload();
        assert.deepEqual(await loaded(), ['second']);
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
        server.folder = pageFolder;
        rmSync(first.folder, { recursive: true });
        rmSync(second.folder, { recursive: true });
    }
});
