'use strict';

// The page as an app, where it is served over http or https: it names its manifest (a browser
// may then install it), and it has a service worker (service-worker.js) keep its files, so that
// it loads and plays with no network after one visit. A new release on the server reaches the
// player whole: its worker fetches and checks all of its files, and takes over only once this
// page has loaded all of its own, so that no load mixes two releases; the next load is the new
// release. Opened from disk the page is neither: a browser would refuse to read the manifest
// there, and it needs no worker. Served over plain http from anywhere but this machine, it can
// have no worker (browsers give one only to a secure page): it says so from the first (words.js),
// and that https is needed. load.js makes it so once the page's first game has started.
//
// Gives keepOffline, its last statement (load.js). Takes no other script's globals.

// Where the page cannot be kept offline (its files on the server are not those its worker
// names: an upload not yet finished, a host that rewrites files), it says so in a line of its
// own, quietly: a player may still play, online.
const offline = document.getElementById('offline');
const sayNotKept = (message) => {
    offline.textContent = offline.dataset[message];
};

async function registerWorker() {
    const registration = await navigator.serviceWorker.register('service-worker.js');
    // A browser looks for a new release by itself a while after a load, or later still while
    // the old worker is busy: asked now, the next load has it.
    registration.update().catch(() => {}); // offline, the release kept plays on
    const takeOver = (worker) => worker?.postMessage('take over');
    const watched = new WeakSet();
    // A new worker either installs (it has kept its release) or fails and is dropped.
    const watch = (worker) => {
        if (worker === null || watched.has(worker)) return;
        watched.add(worker);
        let kept = false;
        worker.addEventListener('statechange', () => {
            if (worker.state === 'installed') {
                kept = true;
                takeOver(worker);
            } else if (worker.state === 'redundant' && !kept) {
                sayNotKept(registration.active === null ? 'notKept' : 'updateNotKept');
            }
        });
    };
    takeOver(registration.waiting);
    watch(registration.installing);
    registration.addEventListener('updatefound', () => watch(registration.installing));
}

function nameManifest() {
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'manifest.webmanifest';
    document.head.append(link);
}

// None of this is needed for the first game: it waits until the page has loaded and its main
// thread is idle, so as not to compete with the game's start for the network or the processor.
function whenIdle(task) {
    const idle = window.requestIdleCallback ?? ((callback) => setTimeout(callback, 200));
    if (document.readyState === 'complete') {
        idle(task);
    } else {
        window.addEventListener('load', () => idle(task));
    }
}

function keepOffline() {
    if (!/^https?:$/.test(location.protocol)) {
        return;
    }
    whenIdle(() => {
        nameManifest();
        if (window.isSecureContext && 'serviceWorker' in navigator) {
            registerWorker().catch((error) => {
                console.warn('The page cannot be kept offline:', error);
                sayNotKept('notKept');
            });
        }
    });
}
