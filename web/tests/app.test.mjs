// The page as an app, served, in Chromium: it can be installed; after one visit it plays whole
// games with its server gone, also behind a host that redirects index.html to its folder, and
// beside a copy of it in another folder of the same site; a new release put on its server
// reaches the player within two loads, each load all of one release; a release whose files on
// the server are not all its own is never kept, and the page says so.
// Usage: node app.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { launch, PROMPT, serve, workerReady } from './engines.mjs';
import { secondDrawing } from './draw.mjs';
import {
    cacheNames,
    loaded,
    loadFromWorker,
    playWhole,
    release as releaseOf,
    scratchFolders,
    takenOver,
} from './releases.mjs';

const pageFolder = resolve(process.argv[2]);

let browser;
const scratch = scratchFolders();
const freshFolder = scratch.fresh;
before(async () => {
    browser = await launch('chromium', pageFolder);
});
after(async () => {
    await browser?.close();
    scratch.removeAll();
});

const release = (name, folder = freshFolder(`release-${name}`)) =>
    releaseOf(pageFolder, name, folder);

test('the page is installable: its manifest parses clean and Chromium finds no fault', async () => {
    const server = await serve(pageFolder);
    const page = await browser.open(server.page, { browserProfile: true }); // none installs privately
    try {
        await page.screenBecomes(assert, PROMPT);
        assert.equal(await workerReady(page), 'activated');
        const session = await page.page.createCDPSession();
        const manifest = await session.send('Page.getAppManifest');
        assert.deepEqual(manifest.errors, []);
        assert.equal(manifest.url, `${server.page}manifest.webmanifest`);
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
        await server.stop();
    }
});

// Each offline load below is made with the server stopped: only the worker can answer.
const hosts = {
    'any static host': {},
    'a host that redirects index.html to its folder': { cleanAddresses: true },
};
for (const [host, options] of Object.entries(hosts)) {
    test(`after one visit to ${host}, the page plays whole games with its server gone`, async () => {
        const server = await serve(pageFolder, options);
        const folder = server.page;
        const page = await browser.open(`${folder}index.html`, { clock: secondDrawing('3560') });
        try {
            await playWhole(page, '3560');
            await workerReady(page);
            await loadFromWorker(page, folder); // online, through the worker
            await playWhole(page, '3560');
            await server.stop();
            for (const address of [
                folder,
                `${folder}index.html`,
                `${folder}?from=home-screen`,
                `${folder}index.html?from=home-screen`,
            ]) {
                await loadFromWorker(page, address);
                await page.screenBecomes(assert, PROMPT);
            }
            await page.setClock(secondDrawing('9876', 1767225600 + 86400));
            await page.click('#new-game');
            await playWhole(page, '9876');
            assert.equal(
                await page.evaluate(() => document.getElementById('offline').textContent),
                '',
            );
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
            await server.stop();
        }
    });
}

test('two copies of the page in two folders of one site each keep their own release', async () => {
    const root = freshFolder('site');
    const copies = { stable: 'first', beta: 'second' };
    for (const [name, releaseName] of Object.entries(copies)) {
        mkdirSync(join(root, name));
        release(releaseName, join(root, name));
    }
    const server = await serve(root);
    const page = await browser.open(`${server.page}stable/`, { clock: secondDrawing('3560') });
    page.own = server.page; // both copies are the page's own
    try {
        for (const name of Object.keys(copies)) {
            await page.page.goto(`${server.page}${name}/`);
            await page.screenBecomes(assert, PROMPT);
            await workerReady(page);
        }
        assert.equal((await cacheNames(page)).length, 2, 'not one cache for each copy');
        await server.stop();
        for (const [name, releaseName] of Object.entries(copies)) {
            await loadFromWorker(page, `${server.page}${name}/`);
            assert.deepEqual(await loaded(page), [releaseName]);
            await playWhole(page, '3560');
        }
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
        await server.stop();
    }
});

// Releases up to 1.3 named their caches for no folder: the new release drops such a cache
// that holds its own folder's page, and no other. Runs in the page.
async function keepAsReleasesDid(name, folder) {
    const cache = await caches.open(name);
    await cache.put(new URL('index.html', folder).href, new Response('a page of 1.3'));
}

test('a new release on the server reaches the player within two loads, each load whole', async () => {
    const first = release('first');
    const second = release('second');
    const server = await serve(first.folder);
    const page = await browser.open(server.page);
    const olderOfAnotherFolder = '1a2b-0123456789abcdef';
    try {
        assert.deepEqual(await loaded(page), ['first']);
        await workerReady(page);
        await page.evaluate(keepAsReleasesDid, '1a2b-fedcba9876543210', server.page);
        await page.evaluate(keepAsReleasesDid, olderOfAnotherFolder, `${server.page}beta/`);
        await page.page.reload();
        assert.deepEqual(await loaded(page), ['first']);

        server.folder = second.folder;
        await page.page.reload();
        const firstLoad = await loaded(page);
        assert.equal(firstLoad.length, 1, `one load took two releases: ${firstLoad}`);
        await takenOver(page, second);
        assert.deepEqual(
            (await cacheNames(page)).sort(),
            [olderOfAnotherFolder, `1a2b ${server.page} ${second.cache}`].sort(),
        );
        await page.page.reload();
        assert.deepEqual(await loaded(page), ['second']);
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
        await server.stop();
    }
});

// A release on the server whose worker names a hash that one of its files does not have: a
// page.js uploaded after it, or rewritten by the host.
function brokenRelease() {
    const broken = release('broken');
    appendFileSync(join(broken.folder, 'page.js'), '// rewritten by the host\n');
    return broken;
}

// The page's line about offline play, once it says anything.
async function offlineSays(page) {
    await page.until(
        'a word on offline play',
        () => document.getElementById('offline').textContent,
    );
    return page.evaluate(() => document.getElementById('offline').textContent);
}

test('a release whose files on the server are not its own is never kept, and the page says so', async () => {
    const first = release('first');
    const server = await serve(first.folder);
    const page = await browser.open(server.page, {
        clock: secondDrawing('3560'),
        languages: ['zh-TW'],
    });
    try {
        assert.deepEqual(await loaded(page), ['first']);
        await workerReady(page);

        server.folder = brokenRelease().folder;
        await page.page.reload();
        assert.deepEqual(await loaded(page), ['first']);
        assert.match(await offlineSays(page), /^網站上的新版本無法保存下來離線玩/);
        await page.page.reload();
        assert.deepEqual(await loaded(page), ['first']);

        await server.stop();
        await loadFromWorker(page, server.page);
        assert.deepEqual(await loaded(page), ['first']);
        await playWhole(page, '3560');
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
        await server.stop();
    }
});

test('on a first visit to such a release, the page plays online and says it cannot be kept', async () => {
    const server = await serve(brokenRelease().folder);
    const page = await browser.open(server.page, {
        clock: secondDrawing('3560'),
        languages: ['en'],
    });
    try {
        assert.match(await offlineSays(page), /^This page cannot be kept for playing offline/);
        assert.deepEqual(await cacheNames(page), []);
        await playWhole(page, '3560');
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
        await server.stop();
    }
});

// Served over plain http from another machine (a school's server, say): browsers give such a
// page no worker. It plays, and says in its reader's language that it is not kept for offline
// play there, and that https is needed: from the first, so that nothing moves once shown, on a
// phone's screen and processor.
test('served over plain http from another machine, the page says that offline play needs https', async (t) => {
    const server = await serve(pageFolder);
    const port = new URL(server.page).port;
    const school = await launch('chromium', pageFolder, [
        '--host-resolver-rules=MAP school.example 127.0.0.1',
    ]);
    const address = `http://school.example:${port}/`;
    const readers = {
        'zh-TW': /^這個網頁在這裡無法保存下來離線玩.*https/,
        en: /^This page cannot be kept for playing offline here.*https/,
    };
    try {
        for (const [language, said] of Object.entries(readers)) {
            await t.test(language, async () => {
                const page = await school.open(address, {
                    clock: secondDrawing('3560'),
                    languages: [language],
                    viewport: { width: 360, height: 640 },
                    cpuSlowdown: 4,
                    watchLayout: true,
                });
                try {
                    await playWhole(page, '3560');
                    assert.match(await offlineSays(page), said);
                    const tops = await page.evaluate(() => window.keypadTops);
                    assert.equal(tops.length, 1, `the keypad moved: ${tops.join(' -> ')}`);
                    assert.deepEqual(await page.evaluate(() => window.shifts), []);
                    assert.equal(await page.evaluate(() => 'serviceWorker' in navigator), false);
                    await page.assertNoFaults(assert);
                } finally {
                    await page.close();
                }
            });
        }
    } finally {
        await school.close();
        await server.stop();
    }
});
