// What the browser edition costs, measured in headless Chromium against its targets.
//
// Usage: node bench/web.mjs [--ci]
//
// Builds the web preset, then measures:
//   weight    served, what the first visit to the page loads, each file gzipped (-9), and of it
//             the game's own program (its loader and its module), the terminal component being
//             most of the rest; and what the page's worker keeps for offline play (all its
//             files, icons included), which it fetches once more as it installs
//   start-up  opened from disk, the time from navigation to the prompt on screen, against the
//             same page with a stand-in for the program that writes the prompt into the same
//             terminal at once: the median of the ratios of paired loads
//   offline   served, a repeat visit with the server gone (the page from its worker) against
//             the first visit, side by side in one profile: the median of the ratios
//   waiting   the JavaScript the page runs over a second of waiting for a guess, and for the
//             closing key: none, for nothing polls (its main thread only paints the blinking
//             caret of the focused field that takes the keys, as the browser does for any)
//   Lighthouse  served by nginx as the hosting guide has it, Lighthouse's scores and the
//             page's Largest Contentful Paint and Cumulative Layout Shift, with the mobile and the
//             desktop presets, side by side with the terminal alone; and the ratio of their Total
//             Blocking Times, with the mobile preset as it is and on a processor four times slower
//             still, from enough runs to hold steady, with the same ratio in each half of the
//             runs, which shows how steady it is (web/tests/lighthouse.mjs)
//
// Prints a table like bench/run's and exits 1 when a target is missed. With --ci the start-up
// ratios and Lighthouse's timed figures, which a busy machine makes noisy, are printed but not
// held to their targets, and Lighthouse runs fewer times.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import {
    instrument,
    launchChromium,
    PAUSE,
    PROMPT,
    serve,
    workerReady,
} from '../web/tests/engines.mjs';
import { secondDrawing } from '../web/tests/draw.mjs';
import { lighthouseRows, measureLighthouse, runsOf } from '../web/tests/lighthouse.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const pageFolder = join(root, 'build', 'web', 'page');
const PAIRS = 15;
const KiB = 1024;

function build() {
    for (const step of [
        ['--preset', 'web'],
        ['--build', '--preset', 'web'],
    ]) {
        execFileSync('cmake', step, { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] });
    }
}

// The time since navigation at which the terminal first shows text, kept in the page.
function watchForText(text) {
    const seen = () => document.querySelector('.xterm-rows')?.textContent.includes(text);
    new MutationObserver((changes, observer) => {
        if (seen()) {
            window.shownAt = performance.now();
            observer.disconnect();
        }
    }).observe(document, { subtree: true, childList: true, characterData: true });
}

// Opens address in a fresh profile and waits for the prompt; loaded lists what the page asked
// for, again() loads it anew in the same profile.
async function open(browser, address, { clock } = {}) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const loaded = [];
    page.on('request', (request) => loaded.push(request.url()));
    await page.evaluateOnNewDocument(instrument, { clock, engineReports: true });
    await page.evaluateOnNewDocument(watchForText, PROMPT);
    const shown = () => page.waitForFunction(() => window.shownAt !== undefined, { polling: 10 });
    await page.goto(address);
    await shown();
    const again = async () => {
        await page.reload();
        await shown();
    };
    return { page, loaded, again, close: () => context.close() };
}

const address = (folder) => pathToFileURL(join(folder, 'index.html')).href;
const gzipped = (file) => gzipSync(readFileSync(file), { level: 9 }).length;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const shownKiB = (bytes) => `${(bytes / KiB).toFixed(1)} KiB`;

// Each measure gives [figure, shown figure, target, shown target, compared with].

async function measureWeight(browser, served) {
    const { page, loaded, close } = await open(browser, served);
    await workerReady(page);
    await close();
    const file = (url) => {
        const path = new URL(url).pathname.slice(1);
        return path === '' ? 'index.html' : path;
    };
    const sizes = Object.fromEntries(
        loaded.map((url) => [file(url), gzipped(join(pageFolder, file(url)))]),
    );
    const sum = (names) => names.reduce((total, name) => total + (sizes[name] ?? 0), 0);
    const all = sum(Object.keys(sizes));
    const game = sum(['1a2b.js', '1a2b.wasm.js']);
    const terminal = sum(['xterm.js', 'xterm.css', 'addon-fit.js']);
    const worker = readFileSync(join(pageFolder, 'service-worker.js'), 'utf8');
    const kept = Object.keys(JSON.parse(worker.match(/const release = ({[^;]*});/)[1]).files);
    const offline = kept.reduce((total, name) => total + gzipped(join(pageFolder, name)), 0);
    return [
        [all, shownKiB(all), 150 * KiB, '<= 150 KiB', `terminal: ${shownKiB(terminal)}`],
        [game, shownKiB(game), 40 * KiB, '<= 40 KiB', ''],
        [offline, shownKiB(offline), 160 * KiB, '<= 160 KiB', `${kept.length} files`],
    ];
}

// The same page, its program replaced by one that writes the prompt and waits for ever.
function pageWithoutGame() {
    const folder = mkdtempSync(join(tmpdir(), 'page-without-game-'));
    cpSync(pageFolder, folder, { recursive: true });
    writeFileSync(
        join(folder, '1a2b.js'),
        `function create1a2b({ terminal }) {
    const prompt = new TextEncoder().encode(${JSON.stringify(PROMPT)});
    return Promise.resolve({ ccall: () => (terminal.write(prompt), new Promise(() => {})) });
}\n`,
    );
    writeFileSync(join(folder, '1a2b.wasm.js'), 'var wasm1a2b = null;\n');
    return folder;
}

async function measureStartup(browser) {
    const without = pageWithoutGame();
    try {
        const shownAfter = async (folder) => {
            const { page, close } = await open(browser, address(folder));
            const shownAt = await page.evaluate(() => window.shownAt);
            await close();
            return shownAt;
        };
        await shownAfter(without); // the first load of all warms the browser up
        const ratios = [];
        const times = [];
        for (let pair = 0; pair < PAIRS; pair++) {
            const [game, terminal] = [await shownAfter(pageFolder), await shownAfter(without)];
            ratios.push(game / terminal);
            times.push(terminal);
        }
        const ratio = median(ratios);
        return [
            ratio,
            `${ratio.toFixed(2)}x`,
            1.3,
            '<= 1.30x',
            `terminal alone: ${median(times).toFixed(0)} ms`,
        ];
    } finally {
        rmSync(without, { recursive: true });
    }
}

// The repeat visit is made with the page's server stopped: only its worker can answer.
async function measureOffline(browser) {
    const ratios = [];
    const times = [];
    for (let pair = 0; pair < PAIRS; pair++) {
        const server = await serve(pageFolder);
        const { page, again, close } = await open(browser, server.page);
        const first = await page.evaluate(() => window.shownAt);
        await workerReady(page);
        await server.stop();
        await again();
        const repeat = await page.evaluate(() => window.shownAt);
        await close();
        ratios.push(repeat / first);
        times.push(first);
    }
    const ratio = median(ratios);
    return [
        ratio,
        `${ratio.toFixed(2)}x`,
        1.0,
        '<= 1.00x',
        `first visit: ${median(times).toFixed(0)} ms`,
    ];
}

// What the page spends over a second, in ms: running JavaScript (its own code, the terminal's
// and the program's), and its main thread's work in all, which also paints the blinking caret
// of the focused text field that takes the keys.
async function spentOverASecond(page) {
    const session = await page.createCDPSession();
    await session.send('Performance.enable');
    const times = async () => {
        const { metrics } = await session.send('Performance.getMetrics');
        const value = (name) => metrics.find((metric) => metric.name === name).value * 1000;
        return { script: value('ScriptDuration'), task: value('TaskDuration') };
    };
    // The terminal tidies up after its last output (its screen reader text) within a second.
    await new Promise((later) => setTimeout(later, 1000));
    const before = await times();
    await new Promise((later) => setTimeout(later, 1000));
    const after = await times();
    await session.detach();
    return { script: after.script - before.script, task: after.task - before.task };
}

async function measureWaiting(browser) {
    const { page, close } = await open(browser, address(pageFolder), {
        clock: secondDrawing('3560'),
    });
    const guess = await spentOverASecond(page);
    await page.keyboard.type('3560\r');
    await page.waitForFunction(
        (pause) => document.querySelector('.xterm-rows').textContent.includes(pause),
        {},
        PAUSE,
    );
    const key = await spentOverASecond(page);
    await close();
    const shown = (spent) => spent.toFixed(1);
    return [
        Math.max(guess.script, key.script),
        `${shown(guess.script)} ms for a guess, ${shown(key.script)} ms for the key`,
        0.05,
        '0 ms',
        `main thread: ${shown(guess.task)} ms, ${shown(key.task)} ms`,
    ];
}

async function main() {
    const ci = process.argv.includes('--ci');
    build();
    const browser = await launchChromium();
    const server = await serve(pageFolder);
    const served = server.page;
    let rows;
    try {
        const [weight, gameWeight, offlineWeight] = await measureWeight(browser, served);
        rows = [
            ['first load, gzipped', weight, true],
            ['game program, gzipped', gameWeight, true],
            ['offline copy, gzipped', offlineWeight, true],
            ['start-up to the prompt', await measureStartup(browser), !ci],
            ['repeat visit offline', await measureOffline(browser), !ci],
            ['JavaScript while waiting', await measureWaiting(browser), true],
        ];
        // In CI, where the timed figures are not held to their targets, fewer runs: what is
        // held (the layout's shift, the scores, the audits) is the same in every run.
        const runs = ci ? { mobile: 3, 'mobile, 4x slower': 2, desktop: 1 } : runsOf;
        for (const [name, figures, timed] of lighthouseRows(
            await measureLighthouse(browser, pageFolder, runs),
        )) {
            rows.push([name, figures, !(ci && timed)]);
        }
    } finally {
        await browser.close();
        server.close();
    }
    let missed = 0;
    console.log(
        `${'figure'.padEnd(30)} ${'measured'.padStart(38)}  ${'target'.padStart(14)}  compared with`,
    );
    for (const [name, [value, shown, target, shownTarget, floor], enforced] of rows) {
        const met = value <= target;
        missed += !met && enforced;
        const verdict = met ? 'ok' : enforced ? 'MISSED' : 'missed, not enforced';
        console.log(
            `${name.padEnd(30)} ${shown.padStart(38)}  ${shownTarget.padStart(14)}  ${floor}  ${verdict}`,
        );
    }
    process.exitCode = missed ? 1 : 0;
}

await main();
