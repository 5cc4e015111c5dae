// Each game on the page is a fresh start of the program, in Chromium: any number of quick
// presses of "new game" leave one game, a game replaced before its program was ready never
// starts, and a program that cannot start says so in the page's words while "new game" still
// works.
// Usage: node start.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launch, PAUSE, PROMPT, WIN } from './engines.mjs';
import { secondDrawing } from './draw.mjs';

const pageFolder = resolve(process.argv[2]);
const address = pathToFileURL(join(pageFolder, 'index.html')).href;
const lines = (...rows) => rows.join('\n');

let browser;
before(async () => {
    browser = await launch('chromium', pageFolder);
});
after(() => browser?.close());

// The program's module takes a while to be made ready, as on a slow phone; window.runs counts
// the runs of the program that have started.
function slowStart() {
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = (...args) =>
        new Promise((later) => setTimeout(later, 300)).then(() => instantiate(...args));
    const create = create1a2b;
    window.runs = 0;
    create1a2b = (...args) =>
        create(...args).then((program) => {
            const call = program.ccall;
            program.ccall = (...args) => (window.runs++, call(...args));
            return program;
        });
}

test('quick presses of new game leave one game, and a game replaced before it began never starts', async () => {
    const page = await browser.open(address, { clock: secondDrawing('5678') });
    try {
        await page.screenBecomes(assert, PROMPT);
        await page.evaluate(slowStart);
        await page.type('12');
        let runs = 0;
        for (const presses of [1, 2, 5]) {
            await page.evaluate((presses) => {
                for (let i = 0; i < presses; i++) document.getElementById('new-game').click();
            }, presses);
            await page.screenBecomes(assert, PROMPT);
            await new Promise((later) => setTimeout(later, 1000)); // for any other to start
            await page.screenBecomes(assert, PROMPT);
            assert.equal(await page.evaluate(() => window.runs), ++runs);
        }
        await page.type('5678');
        await page.press('Enter');
        await page.screenBecomes(assert, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
        await page.press('y');
        await page.gameOver();
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

// The first prompt that the page shows before its scripts have run: its text and where its
// text lies, or null when it is gone.
function firstPromptShown() {
    const shown = document.getElementById('first-prompt');
    if (shown === null) return null;
    const { x, y, width } = shown.getBoundingClientRect();
    return { text: shown.textContent.trimEnd(), x, y, width };
}

// Where the terminal's first row shows its text (the cursor's cell with it), and what it says.
function firstRowShown() {
    const row = document.querySelector('.xterm-rows > div');
    const text = document.createRange();
    text.selectNodeContents(row);
    const { x, y, width } = text.getBoundingClientRect();
    return { text: row.textContent.trimEnd(), x, y, width };
}

test('the first prompt is on screen before any script has run, where the terminal then draws it', async () => {
    // A phone's screen, where the rules stay folded with or without scripts.
    const viewport = { width: 360, height: 640 };
    const page = await browser.open(address, { viewport, languages: ['zh-TW'] });
    try {
        await page.page.setJavaScriptEnabled(false);
        await page.page.reload();
        const early = await page.evaluate(firstPromptShown);
        assert.equal(early?.text, PROMPT);
        await page.page.setJavaScriptEnabled(true);
        await page.page.reload();
        await page.screenBecomes(assert, PROMPT);
        assert.equal(await page.evaluate(firstPromptShown), null);
        const drawn = await page.evaluate(firstRowShown);
        assert.equal(drawn.text, PROMPT);
        assert.ok(Math.abs(drawn.x - early.x) < 0.5 && Math.abs(drawn.y - early.y) < 0.5, 'moved');
        // No wider than the early one, which is then the largest text painted, and first.
        const cell = drawn.width / 30;
        assert.ok(drawn.width <= early.width && early.width - drawn.width < 2 * cell, 'resized');
    } finally {
        await page.close();
    }
});

test('keys typed and tapped before the scripts have run go to the first game', async () => {
    // The page's scripts come a second late, as on a slow network.
    const slowScripts = () => {
        const frame = window.requestAnimationFrame;
        let first = true;
        window.requestAnimationFrame = (callback) => {
            const later = first ? () => setTimeout(callback, 1000) : callback;
            first = false;
            return frame(later);
        };
    };
    const page = await browser.open(address, {
        clock: secondDrawing('5678'),
        prepare: slowScripts,
    });
    try {
        await page.until(
            'the page without its scripts',
            () => window.typedAhead === '' && typeof Terminal === 'undefined',
        );
        await page.type('56');
        await page.keypad('78', 'enter');
        assert.equal(await page.evaluate(() => typeof Terminal), 'undefined', 'too late');
        await page.screenBecomes(assert, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
        await page.press('y');
        await page.gameOver();
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

test('a program that cannot start says so, and new game tries again', async (t) => {
    const causes = {
        'no WebAssembly in the browser': () => delete globalThis.WebAssembly,
        'a module refused once': () => {
            const instantiate = WebAssembly.instantiate;
            WebAssembly.instantiate = (...args) => {
                WebAssembly.instantiate = instantiate;
                return Promise.reject(new Error('refused'));
            };
        },
    };
    const problem = () => document.getElementById('problem').textContent;
    for (const [cause, prepare] of Object.entries(causes)) {
        await t.test(cause, async () => {
            const page = await browser.open(address, {
                clock: secondDrawing('5678'),
                languages: ['zh-TW'],
                prepare,
            });
            try {
                await page.gameOver();
                const said = await page.evaluate(problem);
                assert.match(said, /^遊戲程式無法在這個瀏覽器執行/);
                assert.equal(await page.evaluate(firstPromptShown), null, 'a prompt of no game');
                await page.assertAnnounced(assert, [said]);
                const faults = await page.faults();
                assert.ok(
                    faults.length > 0 && faults.every((fault) => fault.startsWith('console error')),
                    faults,
                );

                await page.click('#new-game');
                if (cause === 'a module refused once') {
                    await page.screenBecomes(assert, PROMPT);
                    assert.equal(await page.evaluate(problem), '');
                    await page.type('5678');
                    await page.press('Enter');
                    await page.screenBecomes(assert, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
                } else {
                    await page.gameOver();
                    assert.equal(await page.evaluate(problem), said);
                }
            } finally {
                await page.close();
            }
        });
    }
});
