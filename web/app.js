'use strict';

// The page as an app, where it is served over http or https: it names its manifest (a browser
// may then install it), and it has a service worker (service-worker.js) keep its files, so that
// it loads and plays with no network after one visit. A new release on the server reaches the
// player whole: its worker fetches and checks all of its files, and takes over only once this
// page has loaded all of its own, so that no load mixes two releases; the next load is the new
// release. Opened from disk the page is neither: a browser would refuse to read the manifest
// there, and it needs no worker.

async function keepOffline() {
    const registration = await navigator.serviceWorker.register('service-worker.js');
    const takeOver = (worker) => worker?.postMessage('take over');
    takeOver(registration.waiting);
    registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker.addEventListener('statechange', () => {
            if (worker.state === 'installed') {
                takeOver(worker);
            }
        });
    });
}

function nameManifest() {
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'manifest.webmanifest';
    document.head.append(link);
}

if (/^https?:$/.test(location.protocol)) {
    nameManifest();
    if ('serviceWorker' in navigator) {
        window.addEventListener('load', () =>
            keepOffline().catch((error) => console.warn('The page cannot be kept offline:', error)),
        );
    }
}
