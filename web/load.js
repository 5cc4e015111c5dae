'use strict';

// Loads the page's scripts once it has first been shown, and starts it; or says that it cannot.
// The page shows all a player first needs by itself (the game's first prompt among it), so its
// first paint waits for no script but the small ones in its head; the terminal and the game then
// come in order, without competing with that paint for a slow network.
//
// A page whose scripts are not all there, or not whole (a first visit during an upload, a host
// that mangles files), would look ready and be dead: it says instead that it cannot start, and
// its "new game" loads it again. Until this has run to its end (scripts off, or this file
// missing or cut short), the page's style says so in place of the prompt.
//
// Each of the page's scripts gives the page what it gives as its last statement, and so gives
// nothing if it did not load, did not run, or was cut short: the page starts once all of them
// have given theirs.
//
// Gives nothing: its last statement begins the loading. Takes what each script gives, startPage
// (page.js) and keepOffline (app.js) among them.
const headScripts = { 'words.js': 'settleWords', 'keys.js': 'typeKeys' };
// The rest, loaded after the first paint in the order they run.
const pageScripts = {
    'xterm.js': 'Terminal',
    'addon-fit.js': 'FitAddon',
    'cell-width.js': 'cellWidth',
    'line-discipline.js': 'createLineDiscipline',
    'spoken.js': 'createNarrator',
    '1a2b.js': 'create1a2b',
    '1a2b.wasm.js': 'wasm1a2b',
    'terminal-screen.js': 'screenOf',
    'terminal.js': 'openTerminal',
    'game-run.js': 'runGame',
    'page.js': 'startPage',
    'app.js': 'keepOffline',
};

// Scripts that could not be loaded, those of the page's head among them (keys.js, words.js).
const failedScripts = [];
window.addEventListener(
    'error',
    (event) => {
        if (event.target instanceof HTMLScriptElement) {
            failedScripts.push(event.target.src);
        }
    },
    true,
);

function cannotStart() {
    document.getElementById('first-screen')?.remove();
    const problem = document.getElementById('problem'); // read out at once: it is assertive
    if (problem !== null) {
        problem.textContent = problem.dataset.cannotStart;
    }
    // Its files may all be there by now: the next load may start.
    document.getElementById('new-game')?.addEventListener('click', () => location.reload());
}

function startLoadedPage() {
    const expected = [...Object.values(headScripts), ...Object.values(pageScripts)];
    const missing = expected.filter((name) => window[name] === undefined);
    if (failedScripts.length > 0 || missing.length > 0) {
        console.error('The page cannot start, for want of', ...failedScripts, ...missing);
        cannotStart();
        return;
    }
    startPage().then(
        // A game that cannot start says so itself.
        ({ firstGuess }) => firstGuess.then(keepOffline, () => {}),
        (error) => {
            console.error(error);
            cannotStart();
        },
    );
}

// Each script is asked for in a task of its own: asking costs the browser a few milliseconds,
// which on a slow phone's processor would add up to a long task. The next task is a message the
// page sends itself, taken as soon as the browser is free: a timer set from a timer's task waits,
// past the fifth, at least 4 ms (the browsers' rule for nested timers), which would hold the
// page's start back by some 20 ms, and timers due together may run in one task.
function loadScripts() {
    const sources = Object.keys(pageScripts);
    const asking = new MessageChannel();
    const askForNext = () => {
        askFor(sources.shift());
        if (sources.length > 0) {
            asking.port2.postMessage(null);
        }
    };
    asking.port1.onmessage = askForNext;
    askForNext();
}

function askFor(source) {
    const script = document.createElement('script');
    script.src = source;
    script.async = false; // run in this order, each once all before it have run
    script.addEventListener('load', settle);
    script.addEventListener('error', settle);
    document.head.append(script);
}

// The page starts once it has been read to its end, too: a slow link may bring the rest of it
// after the scripts, which would start a page without its keypad or its lines. A link that
// dropped the rest leaves the page being read for good, in Chromium: if the rest has not come
// a few seconds after the scripts, which are many times its size, the page says it cannot start
// (its files not all there), and its "new game" loads it again; a rest that comes later still
// changes nothing.
const restOfPageWait = 5000; // milliseconds
let settledScripts = 0;
function settle() {
    if (++settledScripts === Object.keys(pageScripts).length) {
        if (document.readyState === 'loading') {
            let givenUp = false;
            const waiting = setTimeout(() => {
                givenUp = true;
                cannotStart();
            }, restOfPageWait);
            document.addEventListener('DOMContentLoaded', () => {
                clearTimeout(waiting);
                if (!givenUp) {
                    startLoadedPage();
                }
            });
        } else {
            startLoadedPage();
        }
    }
}

// The page is scripted: its style shows the prompt it painted, and its scripts load once it has
// first been shown.
function begin() {
    document.documentElement.classList.add('scripted');
    requestAnimationFrame(() => setTimeout(loadScripts));
}

// The last statement, which runs only if this script is whole.
begin();
