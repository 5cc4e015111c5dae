// The page behind a real web server (nginx or Apache httpd, from Debian), in Chromium, in each
// of the ways hosts run one: as its defaults have it; as the README's guide has it (the
// project's snippet: types, compression, no long caching); with clean addresses; with every
// file cached for a year; and in a subfolder beside another copy. In each: a whole game on the
// first visit, Chromium finds it installable, the next release put on the server arrives whole
// within two loads, and after that with the server stopped it plays from its worker alone.
// Usage: node hosts.test.mjs nginx|apache PAGE_FOLDER
import assert from 'node:assert/strict';
import { cpSync, readdirSync, utimesSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { launch, workerReady } from './engines.mjs';
import { secondDrawing } from './draw.mjs';
import { startHost } from './hosts.mjs';
import {
    loaded,
    loadFromWorker,
    playWhole,
    release,
    scratchFolders,
    takenOver,
} from './releases.mjs';

const [server, pageFolder] = [process.argv[2], resolve(process.argv[3])];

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

// Puts release name of the page into each of the page's folders under root, file by file over
// what is there, as an upload does; returns the release of each. The servers tell a changed
// file by its time to the second and its size, which two releases here may share: each
// upload's files are stamped a minute after the last's, as real uploads are far apart. Their
// age also has browsers cache them for a while where the server says nothing (a tenth of it).
let uploads = 0;
function upload(root, pageFolders, name) {
    const time = new Date(Date.now() - 3600 * 1000 + ++uploads * 60 * 1000);
    return pageFolders.map((page) => {
        const made = release(pageFolder, name, freshFolder(`release-${name}`));
        for (const file of readdirSync(made.folder)) {
            utimesSync(join(made.folder, file), time, time);
        }
        cpSync(made.folder, join(root, page), { recursive: true, preserveTimestamps: true });
        return made;
    });
}

async function assertInstallable(page) {
    const session = await page.page.createCDPSession();
    const { errors } = await session.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await session.detach();
}

const ways = {
    'as its defaults have it': {},
    'as the guide has it': { guide: true },
    'with clean addresses': { cleanAddresses: true },
    'with every file cached for a year': { yearLong: true },
    'in a subfolder, beside another copy': {
        guide: true,
        pageFolders: ['games/1a2b/', 'games/beta/'],
    },
};

for (const [way, { pageFolders = [''], ...settings }] of Object.entries(ways)) {
    test(`${server} ${way}`, async () => {
        const root = freshFolder('site');
        upload(root, pageFolders, 'first');
        const host = await startHost(server, root, pageFolders, settings);
        // The browser's own profile, in which a page can be installed: each server's origin
        // (its port) is new to it.
        const page = await browser.open(host.page[0], {
            clock: secondDrawing('3560'),
            browserProfile: true,
        });
        page.own = new URL('/', host.page[0]).href;
        try {
            for (const address of host.page) {
                await page.page.goto(address);
                assert.deepEqual(await loaded(page), ['first']);
                await playWhole(page, '3560');
                await assertInstallable(page);
                await workerReady(page);
            }

            const second = upload(root, pageFolders, 'second');
            for (const [i, address] of host.page.entries()) {
                await page.page.goto(address);
                const firstLoad = await loaded(page);
                assert.equal(firstLoad.length, 1, `one load took two releases: ${firstLoad}`);
                await takenOver(page, second[i]);
                await page.page.reload();
                assert.deepEqual(await loaded(page), ['second']);
            }

            await host.stop();
            for (const address of host.page) {
                await loadFromWorker(page, address);
                assert.deepEqual(await loaded(page), ['second']);
                await playWhole(page, '3560');
            }
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
            await host.stop();
        }
    });
}

// What the guide's snippet makes of the server's answers: text compressed, with brotli for a
// browser that asks for it (as browsers do over https) and gzip for one that asks for that
// alone; the manifest as a manifest; every file to be checked again before each use.
test(`${server} as the guide has it: compressed, typed, never cached unchecked`, async () => {
    const root = freshFolder('site');
    upload(root, [''], 'first');
    const host = await startHost(server, root, [''], { guide: true });
    try {
        const text = ['', 'index.html', 'page.css', 'xterm.js', 'manifest.webmanifest', 'icon.svg'];
        for (const file of [...text, 'icon-192.png']) {
            for (const [asked, expected] of [
                ['br, gzip', 'br'],
                ['gzip', 'gzip'],
            ]) {
                const response = await fetch(host.page[0] + file, {
                    headers: { 'Accept-Encoding': asked },
                });
                const said = `${file || 'the folder'} asked with ${asked}`;
                assert.equal(response.status, 200, said);
                assert.equal(response.headers.get('cache-control'), 'no-cache', said);
                const encoding = text.includes(file) ? expected : null;
                assert.equal(response.headers.get('content-encoding'), encoding, said);
                if (file === 'manifest.webmanifest') {
                    assert.equal(response.headers.get('content-type'), 'application/manifest+json');
                }
            }
        }
    } finally {
        await host.stop();
    }
});
