'use strict';

// Keeps the page's files for it, so that after one visit it loads and plays with no network.
// The files are those of one release, named with their SHA-256 hashes below (make-worker.mjs
// writes them in as it builds the page). A new release comes with a new worker, which fetches
// its files from the server, checks each against its hash and keeps them in a cache of its own:
// a cache never holds files of two releases, and a release whose files on the server are not all
// its own (half uploaded, or rewritten by the host) is not kept at all. The new worker takes over
// when a page that has all its files asks (app.js); it then deletes the caches of its own older
// releases, and every load after is the new release. Its caches are named for the folder it
// serves: a copy of the page in another folder of the same site keeps its own. Requests for
// anything but the page's own files go on as usual.

const release = { name: '', files: {} }; // the release: written in by make-worker.mjs

const folder = new URL('./', self.location).href;
const addresses = new Set(Object.keys(release.files).map((name) => new URL(name, folder).href));
const ourCaches = `1a2b ${folder} `;
const cacheName = ourCaches + release.name;

async function hashOf(bytes) {
    const digest = await crypto.subtle.digest('SHA-256', bytes);
    return btoa(String.fromCharCode(...new Uint8Array(digest)));
}

// What the server answered, with its body, as a response of the page's own: a browser refuses a
// redirected response for a page load, so none is kept as it came (a host may redirect
// index.html to its folder).
function asKept({ status, statusText, headers }, body) {
    return new Response(body, { status, statusText, headers });
}

async function keepRelease() {
    const cache = await caches.open(cacheName);
    try {
        await Promise.all(
            Object.entries(release.files).map(async ([name, hash]) => {
                const address = new URL(name, folder).href;
                // Past the browser's own cache, which may hold an older release's file.
                const response = await fetch(address, { cache: 'reload' });
                const body = await response.arrayBuffer();
                if (!response.ok || (await hashOf(body)) !== hash) {
                    throw new Error(`${name} on the server is not the file of ${release.name}`);
                }
                await cache.put(address, asKept(response, body));
            }),
        );
    } catch (error) {
        await caches.delete(cacheName);
        throw error;
    }
}

// Whether a cache is one of this folder's older releases: named for this folder, or named as
// releases up to 1.3 named theirs (for no folder) and holding this folder's page.
async function isOlderRelease(name) {
    if (name === cacheName) {
        return false;
    }
    if (name.startsWith(ourCaches)) {
        return true;
    }
    return (
        /^1a2b-[0-9a-f]{16}$/.test(name) &&
        (await (await caches.open(name)).match(new URL('index.html', folder).href)) !== undefined
    );
}

async function dropOlderReleases() {
    for (const name of await caches.keys()) {
        if (await isOlderRelease(name)) {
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
    const cache = await caches.open(cacheName);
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
