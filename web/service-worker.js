'use strict';

// Keeps the page's files for it, so that after one visit it loads and plays with no network.
// The files are those of one release, named with their SHA-256 hashes below (make-worker.mjs
// writes them in as it builds the page); the cache is named by the release. A new release comes
// with a new worker, which fetches its files from the server, checks each against its hash and
// keeps them in a cache of its own: a cache never holds files of two releases. It takes over
// when a page that has all its files asks (app.js); it then deletes the caches of older
// releases, and every load after is the new release. Requests for anything but the page's own
// files go on as usual.

const release = { name: '', files: {} }; // the release: written in by make-worker.mjs

const folder = new URL('./', self.location).href;
const addresses = new Set(Object.keys(release.files).map((name) => new URL(name, folder).href));

async function hashOf(response) {
    const digest = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
    return btoa(String.fromCharCode(...new Uint8Array(digest)));
}

async function keepRelease() {
    const cache = await caches.open(release.name);
    try {
        await Promise.all(
            Object.entries(release.files).map(async ([name, hash]) => {
                const address = new URL(name, folder).href;
                // Past the browser's own cache, which may hold an older release's file.
                const response = await fetch(address, { cache: 'reload' });
                if (!response.ok || (await hashOf(response.clone())) !== hash) {
                    throw new Error(`${name} on the server is not the file of ${release.name}`);
                }
                await cache.put(address, response);
            }),
        );
    } catch (error) {
        await caches.delete(release.name);
        throw error;
    }
}

async function dropOlderReleases() {
    for (const name of await caches.keys()) {
        if (name.startsWith('1a2b-') && name !== release.name) {
            await caches.delete(name);
        }
    }
    await self.clients.claim();
}

// The page's own file that request asks for, or null: the page itself for its folder, whatever
// the query of its address.
function ownFile(request) {
    const url = new URL(request.url);
    url.hash = '';
    if (request.mode === 'navigate') {
        url.search = '';
        if (url.href === folder) {
            url.href = new URL('index.html', folder).href;
        }
    }
    return request.method === 'GET' && addresses.has(url.href) ? url.href : null;
}

async function fromRelease(address, request) {
    const cache = await caches.open(release.name);
    return (await cache.match(address)) ?? fetch(request);
}

self.addEventListener('install', (event) => event.waitUntil(keepRelease()));
self.addEventListener('activate', (event) => event.waitUntil(dropOlderReleases()));
self.addEventListener('message', (event) => {
    if (event.data === 'take over') {
        self.skipWaiting();
    }
});
self.addEventListener('fetch', (event) => {
    const address = ownFile(event.request);
    if (address !== null) {
        event.respondWith(fromRelease(address, event.request));
    }
});
