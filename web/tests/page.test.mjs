// Plays the page in headless Chromium as a person would: typing at the terminal, opened from
// disk and served from 127.0.0.1, and once on a phone's screen. The program's clock is pinned,
// so the secret is known. Any console error, failed request, request beyond the page's own
// files or Content-Security-Policy violation fails the test it happens in.
// Usage: node page.test.mjs PAGE_FOLDER SCREENSHOT.png
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchChromium, PAUSE, pinClock, PROMPT, serve, WIN } from './browser.mjs';
import { secondDrawing } from './draw.mjs';

const [pageFolder, screenshot] = process.argv.slice(2).map((path) => resolve(path));
const { cellWidth } = createRequire(import.meta.url)('../cell-width.js');

let browser;
let server;
before(async () => {
    browser = await launchChromium();
    server = await serve(pageFolder);
});
after(async () => {
    await browser?.close();
    server?.close();
});

// The page at address, in a browser context of its own, its program's clock pinned to
// seconds; what goes wrong on it is gathered in faults. setClock(seconds) moves the clock.
async function openPage(address, seconds, viewport = { width: 800, height: 600 }) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    const faults = [];
    const own = address.startsWith('file:') ? new URL('.', address).href : new URL(address).origin;
    page.on('console', (message) => {
        if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
    });
    page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
    page.on('requestfailed', (request) => faults.push(`request failed: ${request.url()}`));
    page.on('request', (request) => {
        if (!request.url().startsWith(own))
            faults.push(`request beyond the page: ${request.url()}`);
    });
    await page.exposeFunction('reportViolation', (what) => faults.push(`CSP violation: ${what}`));
    await pinClock(page, seconds);
    await page.evaluateOnNewDocument(() => {
        document.addEventListener('securitypolicyviolation', (event) =>
            window.reportViolation(`${event.violatedDirective} ${event.blockedURI}`),
        );
        // The terminal's screen: its rows without trailing blanks, and without the empty rows
        // below.
        window.screenText = () =>
            [...document.querySelectorAll('.xterm-rows > div')]
                .map((row) => row.textContent.trimEnd())
                .join('\n')
                .trimEnd();
    });
    await page.goto(address);
    return { page, faults, close: () => context.close() };
}

async function screenBecomes(page, expected) {
    try {
        await page.waitForFunction(
            (expected) => window.screenText() === expected,
            {
                polling: 'mutation',
                timeout: 10000,
            },
            expected,
        );
    } catch {
        const shown = await page.evaluate(() => window.screenText());
        assert.equal(shown, expected, 'the terminal never showed this');
    }
}

const lines = (...rows) => rows.join('\n');

// The program has ended and the page offers the next game.
async function assertGameOver(page) {
    await page.waitForFunction(() => document.activeElement?.id === 'new-game', { timeout: 10000 });
}

// The browser's accessibility tree holds every text (what a screen reader can announce).
async function assertAnnounced(page, texts) {
    let heard = [];
    for (let tries = 0; tries < 50; tries++) {
        heard = [];
        (function walk(node) {
            if (node.role === 'StaticText') heard.push(node.name);
            (node.children ?? []).forEach(walk);
        })(await page.accessibility.snapshot());
        if (texts.every((text) => heard.some((name) => name.includes(text)))) return;
        await new Promise((later) => setTimeout(later, 100));
    }
    assert.fail(`not in the accessibility tree: ${texts}; it holds ${JSON.stringify(heard)}`);
}

// Types at the terminal as a pasted text arrives: all of it in one event.
function paste(page, text) {
    return page.$eval(
        '.xterm-helper-textarea',
        (textarea, text) => {
            const clipboardData = new DataTransfer();
            clipboardData.setData('text/plain', text);
            textarea.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true }));
        },
        text,
    );
}

// Types as a phone's touch keyboard does, each character in one go: a key that names no key
// (code 229), the character put into the focused text field (an input event), the key's
// release. The terminal reads the field in a task of its own, which a thumb never outpaces.
async function touchType(page, text) {
    for (const character of text) {
        await page.$eval(
            '.xterm-helper-textarea',
            async (textarea, character) => {
                const key = { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true };
                textarea.dispatchEvent(new KeyboardEvent('keydown', key));
                textarea.setRangeText(
                    character,
                    textarea.selectionStart,
                    textarea.selectionEnd,
                    'end',
                );
                const typed = {
                    inputType: 'insertText',
                    data: character,
                    bubbles: true,
                    composed: true,
                };
                textarea.dispatchEvent(new InputEvent('input', typed));
                textarea.dispatchEvent(new KeyboardEvent('keyup', key));
                await new Promise((later) => setTimeout(later));
            },
            character,
        );
    }
}

async function ctrl(page, key) {
    await page.keyboard.down('Control');
    await page.keyboard.press(key);
    await page.keyboard.up('Control');
}
const ctrlD = (page) => ctrl(page, 'd');

// text as the terminal's rows show it, cols cells wide: a character that does not fit in the
// row goes to the next, leaving the rest of the row blank.
function rowsOf(text, cols) {
    const rows = [''];
    let used = 0;
    for (const character of text) {
        const cells = cellWidth(character.codePointAt(0));
        if (used + cells > cols) {
            rows.push('');
            used = 0;
        }
        rows[rows.length - 1] += character;
        used += cells;
    }
    return rows.map((row) => row.trimEnd()).join('\n');
}

const places = {
    'opened from disk': () => pathToFileURL(join(pageFolder, 'index.html')).href,
    'served over http': () => `http://127.0.0.1:${server.address().port}/`,
};

for (const [place, address] of Object.entries(places)) {
    describe(`the page ${place}`, () => {
        // Opens the page with the secret pinned, plays, and fails on any fault on the page.
        function game(name, secret, play) {
            test(name, async () => {
                const opened = await openPage(address(), secondDrawing(secret));
                try {
                    await screenBecomes(opened.page, PROMPT);
                    await play(opened.page, opened);
                    assert.deepEqual(opened.faults, []);
                } finally {
                    await opened.close();
                }
            });
        }

        game(
            'a whole game to 4A0B, a key, and a new game with a new draw',
            '3560',
            async (page) => {
                const replies = [
                    ['1123', []], // a repeated digit: only the prompt again
                    ['1234', ['0A1B']],
                    ['0356', ['0A4B']],
                    ['3506', ['2A2B']],
                    ['3560', ['4A0B', WIN, PAUSE]],
                ];
                const rows = [];
                for (const [guess, reply] of replies) {
                    await page.keyboard.type(guess);
                    await page.keyboard.press('Enter');
                    rows.push(PROMPT + guess, ...reply);
                    await screenBecomes(
                        page,
                        reply.includes(WIN) ? lines(...rows) : lines(...rows, PROMPT),
                    );
                }
                await assertAnnounced(page, [PROMPT, '0A1B', '2A2B', '4A0B', WIN, PAUSE]);
                await page.keyboard.press('y');
                await assertGameOver(page);
                await screenBecomes(page, lines(...rows)); // the key is not echoed
                if (place === 'served over http') {
                    await page.screenshot({ path: screenshot });
                }

                // A fresh run of the program, which draws again from the clock.
                const later = secondDrawing('9876', 1767225600 + 86400);
                await page.evaluate((seconds) => window.setClock(seconds), later);
                await page.click('#new-game');
                await screenBecomes(page, PROMPT);
                await page.keyboard.type('9876\r');
                await screenBecomes(page, lines(PROMPT + '9876', '4A0B', WIN, PAUSE));
                await page.keyboard.press('Enter');
                await assertGameOver(page);
            },
        );

        game(
            'a stray character drops its line, and a fifth digit begins the next guess',
            '5678',
            async (page) => {
                await page.keyboard.type('12x4 5678\r');
                await screenBecomes(page, lines(PROMPT + '12x4 5678', PROMPT));
                await page.keyboard.type('12345\r');
                await screenBecomes(
                    page,
                    lines(PROMPT + '12x4 5678', PROMPT + '12345', '0A0B', PROMPT),
                );
                await page.keyboard.type('678\r');
                await screenBecomes(
                    page,
                    lines(
                        PROMPT + '12x4 5678',
                        PROMPT + '12345',
                        '0A0B',
                        PROMPT + '678',
                        '4A0B',
                        WIN,
                        PAUSE,
                    ),
                );
            },
        );

        game('Backspace mends the line until Enter', '5678', async (page) => {
            await page.keyboard.type('5679');
            await screenBecomes(page, PROMPT + '5679');
            await page.keyboard.press('Backspace');
            await page.keyboard.press('Backspace');
            await screenBecomes(page, PROMPT + '56');
            await page.keyboard.type('78');
            await page.keyboard.press('Enter');
            await screenBecomes(page, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
        });

        game('Ctrl-D on an empty line ends the game', '5678', async (page) => {
            await page.keyboard.type('12');
            await ctrlD(page); // hands over the line so far, as a terminal does
            await page.keyboard.type('34\r');
            await screenBecomes(page, lines(PROMPT + '1234', '0A0B', PROMPT));
            await ctrlD(page);
            await assertGameOver(page);
            await screenBecomes(page, lines(PROMPT + '1234', '0A0B', PROMPT));
        });

        game('keys typed before the closing wait began do not end it', '5678', async (page) => {
            // Echoed as typed, as a terminal does, before the replies that follow.
            const screens = {
                '\n': lines(PROMPT + '5678', '', '4A0B', WIN, PAUSE),
                x: lines(PROMPT + '5678', 'x4A0B', WIN, PAUSE),
            };
            for (const [ahead, screen] of Object.entries(screens)) {
                await paste(page, `5678\n${ahead}`);
                await screenBecomes(page, screen);
                await new Promise((later) => setTimeout(later, 300));
                const focused = await page.evaluate(() => document.activeElement?.id);
                assert.notEqual(focused, 'new-game', `${JSON.stringify(ahead)} ended the wait`);
                await page.keyboard.press('y');
                await assertGameOver(page);
                await page.click('#new-game');
                await screenBecomes(page, PROMPT);
            }
        });
    });
}

test('on a phone: the terminal fits the screen, a tap brings up the keyboard, and a game is typed on it', async () => {
    const opened = await openPage(places['served over http'](), secondDrawing('3560'), phone);
    const { page } = opened;
    try {
        await screenBecomes(page, PROMPT);
        const widths = await page.evaluate(() => ({
            page: document.documentElement.scrollWidth,
            screen: window.innerWidth,
            terminal: document.querySelector('.xterm-screen').getBoundingClientRect().right,
        }));
        assert.ok(
            widths.page <= widths.screen,
            `the page scrolls sideways: ${JSON.stringify(widths)}`,
        );
        assert.ok(
            widths.terminal <= widths.screen,
            `the terminal is wider than the screen: ${JSON.stringify(widths)}`,
        );

        await page.evaluate(() => document.activeElement.blur());
        await page.tap('#terminal');
        const focused = await page.evaluate(() => document.activeElement?.className);
        assert.equal(focused, 'xterm-helper-textarea', 'a tap left the keyboard down');

        for (const guess of ['1234', '3560']) {
            await touchType(page, guess);
            await page.keyboard.press('Enter'); // a touch keyboard's Enter is a key like any
        }
        await screenBecomes(
            page,
            lines(PROMPT + '1234', '0A1B', PROMPT + '3560', '4A0B', WIN, PAUSE),
        );
        await touchType(page, 'y');
        await assertGameOver(page);
        assert.deepEqual(opened.faults, []);
    } finally {
        await opened.close();
    }
});

const phone = { width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

test('Backspace and Ctrl-U rub out exactly what the echo showed, across rows, whatever the width', async () => {
    const opened = await openPage(places['served over http'](), secondDrawing('3560'), phone);
    const { page } = opened;
    try {
        await screenBecomes(page, PROMPT);
        const cols = await page.evaluate(() => terminal.cols);
        // What is typed, the rub-outs, and what is left of it: on the screen as in the line.
        const cases = [
            ['1234 1234 1234', 3, '1234 1234 1'], // longer than the row
            ['1234 1234 1234', 14, ''],
            ['1234567890'.slice(0, cols - 30) + '數數', 1, '1234567890'.slice(0, cols - 30) + '數'],
            ['1😀', 1, '1'], // an emoji takes two cells
            ['1😀', 3, ''],
            ['１２', 1, '１'], // full-width digits too
            ['ae\u0301', 1, 'a'], // an accent joins its letter's cell
            ['ae\u0301', 2, ''],
        ];
        for (const [typed, rubOuts, left] of cases) {
            await paste(page, typed);
            await screenBecomes(page, rowsOf(PROMPT + typed, cols));
            for (let i = 0; i < rubOuts; i++) {
                await page.keyboard.press('Backspace');
            }
            await screenBecomes(page, rowsOf(PROMPT + left, cols));
            await ctrl(page, 'u');
            await screenBecomes(page, PROMPT);
        }
        await paste(page, '１😀e\u0301 1234 1234 1234');
        await ctrl(page, 'u');
        await screenBecomes(page, PROMPT);
        // The program gets what the screen shows: nothing but the guess typed now.
        await page.keyboard.type('3560\r');
        await screenBecomes(page, lines(PROMPT + '3560', '4A0B', WIN, PAUSE));
        assert.deepEqual(opened.faults, []);
    } finally {
        await opened.close();
    }
});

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
    const opened = await openPage(places['opened from disk'](), secondDrawing('5678'));
    const { page } = opened;
    try {
        await screenBecomes(page, PROMPT);
        await page.evaluate(slowStart);
        await page.keyboard.type('12');
        let runs = 0;
        for (const presses of [1, 2, 5]) {
            await page.evaluate((presses) => {
                for (let i = 0; i < presses; i++) document.getElementById('new-game').click();
            }, presses);
            await screenBecomes(page, PROMPT);
            await new Promise((later) => setTimeout(later, 1000)); // for any other to start
            await screenBecomes(page, PROMPT);
            assert.equal(await page.evaluate(() => window.runs), ++runs);
        }
        await page.keyboard.type('5678\r');
        await screenBecomes(page, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
        await page.keyboard.press('y');
        await assertGameOver(page);
        assert.deepEqual(opened.faults, []);
    } finally {
        await opened.close();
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
    for (const [cause, prepare] of Object.entries(causes)) {
        await t.test(cause, async () => {
            const opened = await openPage(places['opened from disk'](), secondDrawing('5678'));
            const { page, faults } = opened;
            try {
                await page.evaluateOnNewDocument(prepare);
                await page.reload();
                await assertGameOver(page);
                const said = await page.$eval('#problem', (problem) => problem.textContent);
                assert.match(said, /遊戲程式無法在這個瀏覽器執行/);
                await assertAnnounced(page, [said]);
                assert.ok(
                    faults.every((fault) => fault.startsWith('console error')),
                    faults,
                );

                await page.click('#new-game');
                if (cause === 'a module refused once') {
                    await screenBecomes(page, PROMPT);
                    assert.equal(
                        await page.$eval('#problem', (problem) => problem.textContent),
                        '',
                    );
                    await page.keyboard.type('5678\r');
                    await screenBecomes(page, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
                } else {
                    await assertGameOver(page);
                    assert.equal(
                        await page.$eval('#problem', (problem) => problem.textContent),
                        said,
                    );
                }
            } finally {
                await opened.close();
            }
        });
    }
});
