// The page behind a real web server (nginx or Apache httpd, from Debian), in Chromium, in each
// of the ways hosts run one: as its defaults have it; as the hosting guide has it (the
// project's snippets, included where the page's folder is served, in a server with Debian's own
// modules and what the guide enables), in a folder served by an alias from elsewhere, among the
// host's own headers, with and without brotli; with clean addresses; with every file cached for
// a year; and in a subfolder beside another copy. As the guide has it, the answers keep the
// host's headers, ask for every file of the page (and no other) to be checked again, and a file
// checked again is "not modified", so a second visit without the worker moves little. In each
// way: a whole game on the first visit, Chromium finds it installable, the next release put on
// the server arrives whole within two loads, and after that with the server stopped it plays
// from its worker alone.
// Usage: node hosts.test.mjs nginx|apache PAGE_FOLDER
import assert from 'node:assert/strict';
import { cpSync, readdirSync, utimesSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { launch, PROMPT, workerReady } from './engines.mjs';
import { secondDrawing } from './draw.mjs';
import { hostHeaders, startHost } from './hosts.mjs';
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

// Puts release name of the page into each of the page's folders, file by file over what is there,
// as an upload does; returns the release of each. The servers tell a changed file by its time to
// the second and its size, which two releases here may share: each upload's files are stamped a
// minute after the last's, as real uploads are far apart. Their age also has browsers cache them
// for a while where the server says nothing (a tenth of it).
let uploads = 0;
function upload(pages, name) {
    const time = new Date(Date.now() - 3600 * 1000 + ++uploads * 60 * 1000);
    return pages.map(({ folder }) => {
        const made = release(pageFolder, name, freshFolder(`release-${name}`));
        for (const file of readdirSync(made.folder)) {
            utimesSync(join(made.folder, file), time, time);
        }
        cpSync(made.folder, folder, { recursive: true, preserveTimestamps: true });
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

// The ways hosts serve the page. pages are the page's folders: their addresses under the site's
// root, and whether their files are elsewhere on disk (served by an alias); the rest are
// startHost's settings.
const ways = {
    'as its defaults have it': {},
    "as the guide has it, in a folder served by an alias, with the host's own headers": {
        guide: true,
        brotli: true,
        hostHeaders: true,
        pages: [{ address: 'games/1a2b/', elsewhere: true }],
    },
    'as the guide has it, without brotli': {
        guide: true,
        ownHeader: server === 'nginx', // in the page's own location, beside the snippet
        pages: [{ address: '1a2b/' }],
    },
    'with clean addresses': { guide: true, brotli: true, cleanAddresses: true },
    'with every file cached for a year': { yearLong: true },
    'in a subfolder, beside another copy': {
        guide: true,
        brotli: true,
        pages: [{ address: 'games/1a2b/' }, { address: 'games/beta/' }],
    },
};

// The page's files whose answers are checked, text (compressed) and not.
const textFiles = ['', 'index.html', 'page.css', 'xterm.js', 'manifest.webmanifest', 'icon.svg'];
const otherFiles = ['icon-192.png'];

// What the server answers for the page's files as the guide has it: text compressed (brotli for a
// browser that asks for it, as browsers do over https, where the server has it; gzip for one
// that asks for that alone), the manifest as a manifest, every file to be checked again before
// each use, and checked again, "not modified"; the host's own headers kept, on the page's files
// and on the site's others, which the snippet does not reach.
async function assertAnswers(host, settings) {
    const expectedHeaders = {
        ...(settings.hostHeaders ? hostHeaders : {}),
        ...(settings.ownHeader ? { 'x-frame-options': 'SAMEORIGIN' } : {}),
    };
    for (const file of [...textFiles, ...otherFiles]) {
        for (const [asked, expected] of [
            ['br, gzip', settings.brotli ? 'br' : 'gzip'],
            ['gzip', 'gzip'],
        ]) {
            const address = host.page[0] + file;
            const said = `${file || 'the folder'} asked with ${asked}`;
            const response = await fetch(address, { headers: { 'Accept-Encoding': asked } });
            assert.equal(response.status, 200, said);
            assert.equal(response.headers.get('cache-control'), 'no-cache', said);
            for (const [name, value] of Object.entries(expectedHeaders)) {
                assert.equal(response.headers.get(name), value, `${said}: ${name}`);
            }
            const encoding = textFiles.includes(file) ? expected : null;
            assert.equal(response.headers.get('content-encoding'), encoding, said);
            if (file === 'manifest.webmanifest') {
                assert.equal(response.headers.get('content-type'), 'application/manifest+json');
            }
            const again = await fetch(address, {
                headers: {
                    'Accept-Encoding': asked,
                    'If-None-Match': response.headers.get('etag'),
                    'If-Modified-Since': response.headers.get('last-modified'),
                },
            });
            assert.equal(again.status, 304, `${said}, checked again`);
        }
    }
    if (new URL(host.page[0]).pathname === '/') {
        return; // the page is the whole site
    }
    const others = await fetch(new URL('/elsewhere.html', host.page[0]));
    assert.equal(others.status, 200);
    assert.notEqual(others.headers.get('cache-control'), 'no-cache', "the site's other files");
    for (const [name, value] of Object.entries(settings.hostHeaders ? hostHeaders : {})) {
        assert.equal(others.headers.get(name), value, `the site's other files: ${name}`);
    }
}

// What a second visit moves over the network, and the first, in bytes, where no worker keeps
// the page (a browser without one, or before it has installed): each file checked again, and
// "not modified".
async function visitsMove(address) {
    const page = await browser.open('about:blank');
    try {
        const session = await page.page.createCDPSession();
        await session.send('Network.enable');
        await session.send('Network.setBypassServiceWorker', { bypass: true });
        let moved = 0;
        session.on(
            'Network.loadingFinished',
            ({ encodedDataLength }) => (moved += encodedDataLength),
        );
        const visit = async () => {
            moved = 0;
            await page.page.goto(address);
            await page.screenBecomes(assert, PROMPT);
            await new Promise((later) => setTimeout(later, 500)); // for the files after the prompt
            return moved;
        };
        return { first: await visit(), second: await visit() };
    } finally {
        await page.close();
    }
}

for (const [way, { pages: pageList = [{ address: '' }], ...settings }] of Object.entries(ways)) {
    test(`${server} ${way}`, async () => {
        const root = freshFolder('site');
        writeFileSync(
            join(root, 'elsewhere.html'),
            "<!DOCTYPE html>\n<title>The host's own</title>\n",
        );
        const pages = pageList.map(({ address, elsewhere }) => ({
            address,
            folder: elsewhere ? freshFolder('elsewhere') : join(root, address),
        }));
        upload(pages, 'first');
        const host = await startHost(server, root, pages, settings);
        // The browser's own profile, in which a page can be installed: each server's origin
        // (its port) is new to it.
        const page = await browser.open(host.page[0], {
            clock: secondDrawing('3560'),
            browserProfile: true,
        });
        page.own = new URL('/', host.page[0]).href;
        try {
            if (settings.guide) {
                await assertAnswers(host, settings);
                const { first, second } = await visitsMove(host.page[0]);
                assert.ok(second < first / 10, `a second visit moved ${second} bytes of ${first}`);
            }
            for (const address of host.page) {
                await page.page.goto(address);
                assert.deepEqual(await loaded(page), ['first']);
                await playWhole(page, '3560');
                await assertInstallable(page);
                await workerReady(page);
            }

            const second = upload(pages, 'second');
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
