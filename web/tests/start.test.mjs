// Each game on the page is a fresh start of the program, in Chromium: any number of quick
// presses of "new game" leave one game, a game replaced before its program was ready never
// starts, and a program that cannot start says so in the page's words while "new game" still
// works.
// Usage: node start.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import vm from 'node:vm';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { holdScripts, launch, PAUSE, PROMPT, serve, WIN } from './engines.mjs';
import { secondDrawing } from './draw.mjs';

const pageFolder = resolve(process.argv[2]);
const address = pathToFileURL(join(pageFolder, 'index.html')).href;
const lines = (...rows) => rows.join('\n');
// The screen of a game whose secret is 5678 (secondDrawing('5678')) won at the first guess.
const won = lines(PROMPT + '5678', '4A0B', WIN, PAUSE);

// Guesses 5678 and waits for the win on the screen.
async function guessAndWin(page) {
    await page.type('5678');
    await page.press('Enter');
    await page.screenBecomes(assert, won);
}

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
        await guessAndWin(page);
        await page.press('y');
        await page.gameOver();
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

// The first prompt that the page shows before its scripts have run: its text and where its
// text lies, or null when it is gone or not shown.
function firstPromptShown() {
    const shown = document.getElementById('first-prompt');
    if (shown === null || shown.offsetParent === null) return null;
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

async function scriptsCome(page) {
    await page.until('load.js asking for the scripts', () => 'letScriptsCome' in window);
    await page.evaluate(() => window.letScriptsCome());
}

// The program's module is made ready only when the test lets it (moduleComes).
function slowModule() {
    const instantiate = WebAssembly.instantiate;
    const allowed = new Promise((come) => (window.letModuleCome = come));
    WebAssembly.instantiate = (...args) => allowed.then(() => instantiate(...args));
}
const moduleComes = (page) => page.evaluate(() => window.letModuleCome());

const withoutScripts = () => typeof Terminal === 'undefined';

test('the first prompt is on screen before any script has run, where the terminal then draws it', async () => {
    // A phone's screen, where the rules stay folded.
    const viewport = { width: 360, height: 640 };
    const page = await browser.open(address, {
        viewport,
        languages: ['zh-TW'],
        prepare: holdScripts,
    });
    try {
        await page.until('the page without its scripts', withoutScripts);
        const early = await page.evaluate(firstPromptShown);
        assert.equal(early?.text, PROMPT);
        assert.ok(await page.evaluate(withoutScripts), 'the scripts came before they were let');
        await scriptsCome(page);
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

// What the page's line for a problem says, by its text or (before any script has run) its style.
function problemSaid() {
    const problem = document.getElementById('problem');
    const styled = getComputedStyle(problem, '::before').content;
    return problem.textContent || (styled === 'none' ? '' : JSON.parse(styled));
}

// A page left for another tab as it starts, which the engine does not draw until it is shown
// again: once its scripts have come, its animation frames wait until the test shows it
// (window.show).
function behindOtherTabs() {
    const frame = window.requestAnimationFrame;
    const waiting = [];
    window.requestAnimationFrame = (callback) =>
        typeof Terminal === 'undefined' ? frame(callback) : waiting.push(callback);
    window.show = () => {
        window.requestAnimationFrame = frame;
        waiting.forEach((callback) => frame(callback));
    };
}

test('a page left for another tab as it starts gives its terminal the focus ready for a screen reader', async () => {
    const page = await browser.open(address, {
        clock: secondDrawing('5678'),
        prepare: behindOtherTabs,
    });
    try {
        await page.until('the terminal to have the focus', () =>
            document.activeElement?.classList.contains('xterm-helper-textarea'),
        );
        const forScreenReader = () => ({
            rows: document.querySelectorAll('.xterm-accessibility-tree > div').length,
            live: document.querySelector('.xterm .live-region')?.getAttribute('aria-live'),
        });
        const ready = await page.evaluate(forScreenReader);
        assert.ok(ready.rows > 0, 'no rows for a screen reader');
        assert.equal(ready.live, 'off');
        // Keys typed meanwhile reach the terminal's field, where a screen reader hears them.
        await page.type('56');
        assert.equal(await page.evaluate(() => document.activeElement.value), '56');
        await page.evaluate(() => window.show());
        await page.type('78');
        await page.press('Enter');
        await page.screenBecomes(assert, won);
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

test('a page whose link dropped the rest of it says it cannot start, and new game loads it again', async () => {
    const droppingLink = await serve(browser.folder, {
        droppedFiles: { 'index.html': '<button type="button" data-key="7">' },
    });
    const page = await browser.open(droppingLink.page, {
        languages: ['zh-TW'],
        clock: secondDrawing('5678'),
    });
    try {
        await page.until('the page to say it cannot start', () =>
            document.getElementById('problem')?.textContent.startsWith('遊戲程式無法'),
        );
        await page.click('#new-game');
        await page.screenBecomes(assert, PROMPT);
        await guessAndWin(page);
    } finally {
        await page.close();
        await droppingLink.stop();
    }
});

test('with scripts off, the page shows no prompt and says it cannot run', async () => {
    const page = await browser.open(address, { languages: ['zh-TW'] });
    try {
        await page.page.setJavaScriptEnabled(false);
        await page.page.reload();
        assert.equal(await page.evaluate(firstPromptShown), null);
        assert.match(await page.evaluate(problemSaid), /^遊戲程式無法在這個瀏覽器執行/);
    } finally {
        await page.close();
    }
});

// Every key reaches the game exactly once, in order, whenever it is typed or tapped from the
// first paint on; keys typed while no game runs reach none. On a slow phone's processor.
describe('every key once, on a processor six times slower', () => {
    const slow = { clock: secondDrawing('5678'), cpuSlowdown: 6 };

    async function endsWell(page) {
        await page.press('y');
        await page.gameOver();
        await page.assertNoFaults(assert);
    }

    // Before the scripts have run: the keys as a player may type and tap them meanwhile.
    const beforeTheScripts = {
        'typed and tapped': async (page) => {
            await page.type('56');
            await page.keypad('78', 'enter');
        },
        // The keypad's keys take no focus, for Enter to press them again.
        'tapped on the keypad, then Enter on the keyboard': async (page) => {
            await page.keypad('5678');
            await page.press('Enter');
        },
    };
    for (const [how, typeAndTap] of Object.entries(beforeTheScripts)) {
        test(`${how} before the scripts have run`, async () => {
            const page = await browser.open(address, { ...slow, prepare: holdScripts });
            try {
                await page.until('the page without its scripts', withoutScripts);
                await typeAndTap(page);
                assert.ok(
                    await page.evaluate(withoutScripts),
                    'the scripts came before they were let',
                );
                await scriptsCome(page);
                await page.screenBecomes(assert, won);
                await endsWell(page);
            } finally {
                await page.close();
            }
        });
    }

    test('typed and tapped after the page has its terminal, before the first prompt', async () => {
        const page = await browser.open(address, { ...slow, prepare: slowModule });
        try {
            await page.until('the terminal', () => document.querySelector('.xterm') !== null);
            await page.type('5');
            await page.keypad('6');
            await page.type('7');
            await page.keypad('8');
            await page.press('Enter');
            assert.equal(await page.screenText(), '', 'the game began before it was let');
            await moduleComes(page);
            await page.screenBecomes(assert, won);
            await endsWell(page);
        } finally {
            await page.close();
        }
    });

    test('typed and tapped while a game that could not start says so go to no game', async () => {
        const refusedOnce = () => {
            const instantiate = WebAssembly.instantiate;
            WebAssembly.instantiate = () => {
                WebAssembly.instantiate = instantiate;
                return Promise.reject(new Error('refused'));
            };
        };
        const page = await browser.open(address, { ...slow, prepare: refusedOnce });
        try {
            await page.gameOver();
            await page.keypad('9', 'enter');
            await page.click('#terminal');
            await page.type('1234');
            await page.press('Enter');
            await page.click('#new-game');
            await page.screenBecomes(assert, PROMPT);
            await new Promise((later) => setTimeout(later, 500)); // for any key to come late
            await page.screenBecomes(assert, PROMPT);
            await page.type('5678');
            await page.press('Enter');
            await page.screenBecomes(assert, won);
            await page.press('y');
            await page.gameOver();
        } finally {
            await page.close();
        }
    });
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
                const texts = await page.accessibleTexts((texts) => texts.includes(said));
                assert.ok(texts.includes(said), 'not in the accessibility tree');
                const faults = await page.faults();
                assert.ok(
                    faults.length > 0 && faults.every((fault) => fault.startsWith('console error')),
                    faults,
                );

                await page.click('#new-game');
                if (cause === 'a module refused once') {
                    await page.screenBecomes(assert, PROMPT);
                    assert.equal(await page.evaluate(problem), '');
                    await guessAndWin(page);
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

// A page whose scripts are not all there (a first visit during an upload) or not whole: the
// prompt of a game that will not come goes, the page says it cannot start, and nothing on it
// claims otherwise (no word on offline play). Its button loads it again, and then it plays.
test('a page missing any of its scripts, or with one damaged, says it cannot start', async (t) => {
    const folder = mkdtempSync(join(tmpdir(), 'page-incomplete-'));
    const server = await serve(folder);
    const scripts = readdirSync(pageFolder).filter((name) => name.endsWith('.js'));
    scripts.splice(scripts.indexOf('service-worker.js'), 1);
    const text = (name) => readFileSync(join(pageFolder, name), 'utf8');
    // Cut short where what is left still runs: before its last statement at the top level.
    const lastStatementCut = (name) => {
        const lines = text(name).split('\n');
        const cut = lines.slice(
            0,
            lines.findLastIndex((line) => /^[^\s}/)\]]/.test(line)),
        );
        const left = `${cut.join('\n')}\n`;
        assert.doesNotThrow(() => new vm.Script(left), `${name} cut short does not parse`);
        return left;
    };
    // The page's own scripts: all but the terminal's and the program's.
    const made = ['xterm.js', 'addon-fit.js', '1a2b.js', '1a2b.wasm.js'];
    const own = scripts.filter((name) => !made.includes(name));
    const ways = [
        ...scripts.map((name) => [`without ${name}`, name, null]),
        ['with xterm.js cut short', 'xterm.js', text('xterm.js').slice(0, 2000)],
        ...own.map((name) => [
            `with ${name} cut before its last statement`,
            name,
            lastStatementCut(name),
        ]),
    ];
    try {
        for (const [way, name, content] of ways) {
            await t.test(way, async () => {
                rmSync(folder, { recursive: true, force: true });
                cpSync(pageFolder, folder, { recursive: true });
                if (content === null) rmSync(join(folder, name));
                else writeFileSync(join(folder, name), content);
                const page = await browser.open(server.page, {
                    clock: secondDrawing('5678'),
                    languages: ['en'],
                });
                try {
                    await page.until('a word of the problem', problemSaid);
                    await new Promise((later) => setTimeout(later, 1000)); // for any later word
                    // Without words.js the page has only its Chinese words.
                    const cannot = /^(The game cannot run|遊戲程式無法在這個瀏覽器執行)/;
                    assert.match(await page.evaluate(problemSaid), cannot);
                    assert.equal(await page.evaluate(firstPromptShown), null);
                    const offline = () => document.getElementById('offline').textContent;
                    assert.equal(await page.evaluate(offline), '', 'a word on offline play');
                    assert.equal(await page.screenText(), '');

                    // Without load.js nothing runs: the page asks for a load of the page.
                    cpSync(pageFolder, folder, { recursive: true });
                    await Promise.all([
                        page.page.waitForNavigation(),
                        name === 'load.js' ? page.page.reload() : page.click('#new-game'),
                    ]);
                    await page.screenBecomes(assert, PROMPT);
                    await guessAndWin(page);
                } finally {
                    await page.close();
                }
            });
        }
    } finally {
        await server.stop();
        rmSync(folder, { recursive: true, force: true });
    }
});
