// Plays the page in one browser engine as a person would, opened from disk and served from
// 127.0.0.1: typing at the terminal, and tapping its keypad. The program's clock is pinned, so
// the secret is known. Any console error, failed request, request beyond the page's own files
// or Content-Security-Policy violation fails the test it happens in.
// Usage: node page.test.mjs ENGINE PAGE_FOLDER [SCREENSHOT.png]
// ENGINE is chromium, firefox or webkit; the screenshot is of a won game, served.
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launch, PAUSE, PROMPT, serve, WIN } from './engines.mjs';
import { secondDrawing } from './draw.mjs';

const [engine, pageFolder, screenshot] = process.argv.slice(2);

let browser;
let server;
before(async () => {
    browser = await launch(engine, resolve(pageFolder));
    server = await serve(browser.folder);
});
after(async () => {
    await browser?.close();
    server?.close();
});

const lines = (...rows) => rows.join('\n');

// Types at the terminal as a pasted text arrives: all of it at once, as the terminal hands a
// paste on to the page's keys (the engines differ in the clipboard events a test may make).
function paste(page, text) {
    return page.evaluate((text) => typeKeys(text), text);
}

// An English reader's page on a desktop's screen, where the rules are open: the page is first
// shown as it stays, in English with its rules open, and its terminal does not move once the
// game has started (the page's words and the rules are settled before the first paint, in
// every engine), even when the script that settles them comes late.
test(`${engine}: the page is first shown as it stays`, async () => {
    const slowServer = await serve(browser.folder, { slowFiles: { 'words.js': 500 } });
    const page = await browser.open(slowServer.page, {
        languages: 'en-US',
        watchLayout: true,
        viewport: { width: 1024, height: 768 },
    });
    try {
        await page.screenBecomes(assert, PROMPT);
        await page.evaluate(() => new Promise((painted) => requestAnimationFrame(painted)));
        const layouts = (await page.evaluate(() => window.layouts)).map((l) => JSON.parse(l));
        assert.ok(layouts.length > 0, 'no frame showed the terminal');
        assert.equal(layouts[0].lang, 'en');
        assert.equal(layouts[0].heading, '1A2B: guess the number');
        assert.equal(layouts[0].rulesOpen, true);
        assert.deepEqual(layouts, [layouts[0]], 'the page moved after it was first shown');
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
        await slowServer.stop();
    }
});

// Nor does anything in it move as it starts, when a slow link cuts it in two and the engine shows
// the first part, and has its scripts, before the rest comes: on a phone and on a desktop, on a
// processor four times slower (in Chromium). The game starts once the page is whole; once any of
// it is shown, the keypad stays where it is; and nothing moves, seen or not, as Lighthouse counts
// a layout shift (where the engine tells of them: Chromium).
describe(`${engine}: nothing on the page moves as it starts, cut by a slow link`, () => {
    const cuts = {
        'in the middle of its keypad': '<button type="button" data-key="7">',
        'before its quiet line': '<p id="offline"',
    };
    const screens = {
        'a phone': { width: 412, height: 823, isMobile: true, hasTouch: true },
        'a desktop': { width: 1024, height: 768 },
    };
    for (const [where, cut] of Object.entries(cuts)) {
        let slowLink;
        before(async () => {
            slowLink = await serve(browser.folder, { splitFiles: { 'index.html': cut } });
        });
        after(() => slowLink.stop());
        for (const [screen, viewport] of Object.entries(screens)) {
            test(`${where}, on ${screen}`, async () => {
                const page = await browser.open(slowLink.page, {
                    viewport,
                    watchLayout: true,
                    cpuSlowdown: engine === 'chromium' ? 4 : undefined,
                });
                try {
                    await page.screenBecomes(assert, PROMPT);
                    await new Promise((settled) => setTimeout(settled, 500));
                    await page.evaluate(() => new Promise((shown) => requestAnimationFrame(shown)));
                    const tops = await page.evaluate(() => window.keypadTops);
                    assert.equal(tops.length, 1, `the keypad moved: ${tops.join(' -> ')}`);
                    const layouts = await page.evaluate(() => window.layouts);
                    assert.equal(layouts.length, 1, `the terminal moved: ${layouts.join(' -> ')}`);
                    if (engine === 'chromium') {
                        assert.deepEqual(await page.evaluate(() => window.shifts), []);
                    }
                    await page.assertNoFaults(assert);
                } finally {
                    await page.close();
                }
            });
        }
    }
});

// The line being typed stays on the screen, whole, when the terminal is resized (a phone turned,
// a window narrowed or widened), which leaves that line to the page to write anew: after the
// resize its prompt and its keys are there, wrapped to the new width, Backspace rubs out only
// what was typed, and the game gets the guess typed after.
describe(`${engine}: the line being typed, as the terminal is resized`, () => {
    const phone = { isMobile: true, hasTouch: true };
    const cases = {
        'a phone turned upright': {
            from: { width: 568, height: 320, ...phone },
            to: { width: 320, height: 568, ...phone },
            typed: '12',
        },
        'a window narrowed': {
            from: { width: 1000, height: 700 },
            to: { width: 300, height: 700 },
        },
        // Where the prompt and the keys now fit a row, they are on one.
        'a window widened': {
            from: { width: 300, height: 700 },
            to: { width: 1000, height: 700 },
            oneRow: true,
        },
        'a line of several rows, narrowed': {
            from: { width: 1000, height: 700 },
            to: { width: 300, height: 700 },
            typed: '1234567890'.repeat(6),
        },
    };
    // The screen shows text, as one line but for its blanks: where its rows break depends on the
    // font.
    async function shows(page, text) {
        const unwrapped = () =>
            document.querySelector('.xterm-rows')?.textContent.replace(/\s/g, '') ?? '';
        const expected = text.replace(/\s/g, '');
        const deadline = Date.now() + page.patience;
        while ((await page.evaluate(unwrapped)) !== expected && Date.now() < deadline) {
            await new Promise((later) => setTimeout(later, 50));
        }
        assert.equal(await page.evaluate(unwrapped), expected);
    }
    // A line taller than a short terminal (the prompt again and again, for lines not taken,
    // pasted at once) has its start above the screen, where the cursor cannot go: a resize
    // writes the rest of it anew after what the rows above still show, each prompt once (the
    // page players found one prompt twice). Widened, the text of every line stays as it was;
    // narrowed, the rows above the screen lose what no longer fits them, and the screen shows
    // the line's end.
    for (const [name, from, to, whole] of [
        ['a line taller than the terminal, widened', 323, 420, true],
        ['a line taller than the terminal, narrowed', 420, 323, false],
    ]) {
        if (engine === 'webkit') break;
        test(name, async () => {
            const page = await browser.open(server.page, {
                viewport: { width: from, height: 325 },
                clock: secondDrawing('0123'),
                prepare: () => {
                    let Shown;
                    Object.defineProperty(window, 'Terminal', {
                        configurable: true,
                        get: () => Shown,
                        set(Terminal) {
                            Shown = class extends Terminal {
                                constructor(...options) {
                                    super(...options);
                                    window.shownTerminal = this;
                                }
                            };
                        },
                    });
                },
            });
            // The terminal's lines, its scrolled-off rows too, and those on the screen, but for
            // their blanks; and whether the line at the cursor begins above the screen.
            const buffer = () => {
                const { cols, rows, buffer } = window.shownTerminal;
                const { baseY, cursorY, length } = buffer.active;
                let text = '';
                let inView = '';
                for (let row = 0; row < length; row++) {
                    const line = buffer.active.getLine(row);
                    text += (row > 0 && !line.isWrapped ? '\n' : '') + line.translateToString();
                    if (row >= baseY && row < baseY + rows) inView += line.translateToString();
                }
                let first = baseY + cursorY;
                while (first > 0 && buffer.active.getLine(first).isWrapped) first--;
                const unblank = (text) => text.replace(/ /g, '').trimEnd();
                return {
                    text: unblank(text),
                    inView: unblank(inView),
                    aboveScreen: first < baseY,
                    cols,
                };
            };
            // Until the terminal holds text (whole), or shows its end with nothing twice.
            async function buffered(text, whole = true) {
                const holds = (shown) =>
                    whole
                        ? shown.text === text
                        : text.replace(/\n/g, '').endsWith(shown.inView) &&
                          shown.text.length <= text.length;
                const deadline = Date.now() + page.patience;
                let shown;
                while (!holds((shown = await page.evaluate(buffer)))) {
                    if (Date.now() > deadline) break;
                    await new Promise((later) => setTimeout(later, 50));
                }
                if (whole) assert.equal(shown.text, text);
                else assert.ok(holds(shown), `the terminal holds ${shown.text}`);
                return shown;
            }
            try {
                await shows(page, PROMPT);
                await paste(page, '51é25\n7317406\n4056é490\nx\nx\n');
                const lines = `${PROMPT}51é25\n7317406\n4056é490\nx\nx\n${PROMPT.repeat(6)}`;
                const { aboveScreen, cols } = await buffered(lines.replace(/ /g, ''));
                assert.ok(aboveScreen, 'the line at the cursor fits the screen');
                await page.resize({ width: to, height: 325 });
                await page.until('new columns', (cols) => window.shownTerminal.cols !== cols, cols);
                await new Promise((later) => setTimeout(later, 500));
                await buffered(lines.replace(/ /g, ''), whole);
                await page.type('0123');
                await page.press('Enter');
                const won = `${lines}0123\n4A0B\n${WIN}\n${PAUSE}`;
                await buffered(won.replace(/ /g, '').trimEnd(), whole);
                await page.assertNoFaults(assert);
            } finally {
                await page.close();
            }
        });
    }
    for (const [name, { from, to, typed = '5566', oneRow }] of Object.entries(cases)) {
        test(name, async () => {
            const page = await browser.open(server.page, {
                viewport: from,
                clock: secondDrawing('3456'),
            });
            // On a touch screen the keypad types, elsewhere the keyboard.
            async function type(...keys) {
                for (const key of keys) {
                    if (from.hasTouch) await page.keypad(key.toLowerCase());
                    else if (/^\d+$/.test(key)) await page.type(key);
                    else await page.press(key);
                }
            }
            try {
                await shows(page, PROMPT);
                await type(typed);
                await shows(page, PROMPT + typed);
                // The terminal takes its new size a moment after the window's, and only then
                // cuts the line being typed, which the page then writes anew: until that moment
                // the screen shows the line as it was.
                const width = () => document.querySelector('.xterm-screen').offsetWidth;
                const before = await page.evaluate(width);
                await page.resize(to);
                await page.until(
                    'the terminal to take its new size',
                    (before) => document.querySelector('.xterm-screen').offsetWidth !== before,
                    before,
                );
                await shows(page, PROMPT + typed);
                // Its rows are joined once the page has laid itself out anew, which a busy
                // processor does a while after the text is first there.
                if (oneRow) await page.screenBecomes(assert, PROMPT + typed);
                await type(...Array(typed.length).fill('Backspace'));
                await shows(page, PROMPT);
                await type('3456', 'Enter');
                await shows(page, PROMPT + '3456' + '4A0B' + WIN + PAUSE);
                await page.assertNoFaults(assert);
            } finally {
                await page.close();
            }
        });
    }
});

const places = {
    'opened from disk': () => pathToFileURL(join(browser.folder, 'index.html')).href,
    'served over http': () => server.page,
};

for (const [place, address] of Object.entries(places)) {
    describe(`${engine}: the page ${place}`, () => {
        // The line so far rubbed out (Ctrl-U) and the game won with 5678, after rows shown.
        async function rubOutAndWin(page, ...rows) {
            await page.ctrl('u');
            await page.type('5678');
            await page.press('Enter');
            await page.screenBecomes(assert, lines(...rows, '5678', '4A0B', WIN, PAUSE));
        }

        // Opens the page with the secret pinned, plays, and fails on any fault on the page.
        function game(name, secret, play) {
            test(name, async () => {
                // On a desktop's screen, where a whole game stays in view.
                const page = await browser.open(address(), {
                    clock: secondDrawing(secret),
                    viewport: { width: 1024, height: 768 },
                });
                try {
                    await page.screenBecomes(assert, PROMPT);
                    await play(page);
                    await page.assertNoFaults(assert);
                } finally {
                    await page.close();
                }
            });
        }

        game(
            'a whole game typed to 4A0B, a key, and a new game with a new draw',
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
                    await page.type(guess);
                    await page.press('Enter');
                    rows.push(PROMPT + guess, ...reply);
                    await page.screenBecomes(
                        assert,
                        reply.includes(WIN) ? lines(...rows) : lines(...rows, PROMPT),
                    );
                }
                await page.press('y');
                await page.gameOver();
                await page.screenBecomes(assert, lines(...rows)); // the key is not echoed
                if (screenshot && engine === 'chromium' && place === 'served over http') {
                    await page.page.screenshot({ path: screenshot });
                }

                // A fresh run of the program, which draws again from the clock.
                await page.setClock(secondDrawing('9876', 1767225600 + 86400));
                await page.click('#new-game');
                await page.screenBecomes(assert, PROMPT);
                await page.type('9876');
                await page.press('Enter');
                await page.screenBecomes(assert, lines(PROMPT + '9876', '4A0B', WIN, PAUSE));
                await page.press('Enter');
                await page.gameOver();
            },
        );

        game(
            'a stray character drops its line, and a fifth digit begins the next guess',
            '5678',
            async (page) => {
                await page.type('12x4 5678');
                await page.press('Enter');
                await page.screenBecomes(assert, lines(PROMPT + '12x4 5678', PROMPT));
                await page.type('12345');
                await page.press('Enter');
                await page.screenBecomes(
                    assert,
                    lines(PROMPT + '12x4 5678', PROMPT + '12345', '0A0B', PROMPT),
                );
                await page.type('678');
                await page.press('Enter');
                await page.screenBecomes(
                    assert,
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

        // A line that leaves the guess unfinished gets no answer: the next, typed before the game
        // has read on, is echoed once, under it.
        game('a guess over two lines, the second typed ahead', '5678', async (page) => {
            await paste(page, '1 2\n3 4');
            await page.screenBecomes(assert, lines(PROMPT + '1 2', '3 4'));
            await page.press('Enter');
            await page.screenBecomes(assert, lines(PROMPT + '1 2', '3 4', '0A0B', PROMPT));
        });

        game('Backspace mends the line until Enter', '5678', async (page) => {
            await page.type('5679');
            await page.screenBecomes(assert, PROMPT + '5679');
            await page.press('Backspace');
            await page.press('Backspace');
            await page.screenBecomes(assert, PROMPT + '56');
            await page.type('78');
            await page.press('Enter');
            await page.screenBecomes(assert, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
        });

        game(
            'Ctrl-D hands over the line so far, and on an empty line ends the game',
            '5678',
            async (page) => {
                await page.type('12');
                await page.ctrl('d');
                await page.type('34');
                await page.press('Enter');
                await page.screenBecomes(assert, lines(PROMPT + '1234', '0A0B', PROMPT));
                await page.ctrl('d');
                await page.gameOver();
                await page.screenBecomes(assert, lines(PROMPT + '1234', '0A0B', PROMPT));
            },
        );

        game('keys typed before the closing wait began do not end it', '5678', async (page) => {
            // Echoed as typed, as a terminal does, before the replies that follow.
            const screens = {
                '\n': lines(PROMPT + '5678', '', '4A0B', WIN, PAUSE),
                x: lines(PROMPT + '5678', 'x4A0B', WIN, PAUSE),
            };
            for (const [ahead, screen] of Object.entries(screens)) {
                await paste(page, `5678\n${ahead}`);
                await page.screenBecomes(assert, screen);
                await new Promise((later) => setTimeout(later, 300));
                const focused = await page.evaluate(() => document.activeElement?.id);
                assert.notEqual(focused, 'new-game', `${JSON.stringify(ahead)} ended the wait`);
                await page.press('y');
                await page.gameOver();
                await page.click('#new-game');
                await page.screenBecomes(assert, PROMPT);
            }
        });

        // A browser hands on a key in parts (Enter's press, then its character, then its
        // release), and a slow processor runs the game's end between them: the rest of the key
        // that ended the game must not press "New game" too. Typed where the focus is on no
        // control, as on a tablet with a keyboard, where the terminal's field has no focus.
        if (engine === 'chromium') {
            game('the key that ends the game does nothing more', '5678', async (page) => {
                await page.type('5678');
                await page.press('Enter');
                await page.screenBecomes(assert, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
                await page.evaluate(() => document.activeElement.blur());
                const session = await page.page.createCDPSession();
                const enter = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 };
                await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...enter });
                await new Promise((later) => setTimeout(later, 300));
                await session.send('Input.dispatchKeyEvent', {
                    type: 'char',
                    text: '\r',
                    ...enter,
                });
                await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...enter });
                await page.gameOver();
                await new Promise((later) => setTimeout(later, 300));
                await page.screenBecomes(assert, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
            });
        }

        // In the terminal too, a Ctrl key by its letter: with Dvorak's layout, Ctrl and the key
        // where a US keyboard has O is Ctrl-R, and where it has R, Ctrl+P, which is no control.
        if (engine === 'chromium') {
            game('a Ctrl key in the terminal by its letter', '5678', async (page) => {
                await page.type('12');
                const session = await page.page.createCDPSession();
                for (const [key, code, keyCode] of [
                    ['r', 'KeyO', 82],
                    ['p', 'KeyR', 80],
                ]) {
                    for (const type of ['rawKeyDown', 'keyUp']) {
                        await session.send('Input.dispatchKeyEvent', {
                            type,
                            key,
                            code,
                            windowsVirtualKeyCode: keyCode,
                            modifiers: 2, // Ctrl
                        });
                    }
                }
                await page.screenBecomes(assert, lines(PROMPT + '12^R', '12'));
                await rubOutAndWin(page, PROMPT + '12^R');
            });
        }

        // Until the terminal has the focus, "New game" has it: a Space or an Enter typed as it
        // is pressed, before the page has moved the focus, is the new game's, and does not
        // press it again (which would start yet another game and take the keys after for it).
        game('keys typed at once after "New game" are the new game\'s', '5678', async (page) => {
            await page.ctrl('d');
            await page.gameOver();
            await page.clickThenType('#new-game', ' 12');
            await page.type('34');
            await page.press('Enter');
            await page.screenBecomes(assert, lines(PROMPT + ' 1234', '0A0B', PROMPT));
        });

        // A quick typist's next guess, typed on past the win: its first key ends the game, and
        // the rest goes nowhere, Enter among it, which does not press "New game": the focus comes
        // to the button once the keyboard is quiet.
        game('keys typed on past the win go nowhere', '5678', async (page) => {
            const won = lines(PROMPT + '5678', '4A0B', WIN, PAUSE);
            await page.type('5678');
            await page.press('Enter');
            await page.screenBecomes(assert, won);
            await page.type('4567');
            await page.press('Enter');
            await page.gameOver();
            await new Promise((later) => setTimeout(later, 500));
            await page.screenBecomes(assert, won);
        });

        // Where the focus is on no control (a screen reader may leave it there, back from its
        // browse mode), the keys reach the game, the line's controls among them.
        game(
            "the line's controls reach the game from anywhere on the page",
            '5678',
            async (page) => {
                await page.type('12');
                await page.evaluate(() => document.activeElement.blur());
                await page.ctrl('r');
                await page.screenBecomes(assert, lines(PROMPT + '12^R', '12'));
                await rubOutAndWin(page, PROMPT + '12^R');
            },
        );

        // A Ctrl key on the page is taken by its letter, where the keyboard's layout gives a
        // Latin one, and by its place where it gives another script's; while text on the page
        // is selected, Ctrl+C is the browser's (it copies the selection, and ends no game).
        game(
            "a Ctrl key on the page by its letter, and the browser's over a selection",
            '5678',
            async (page) => {
                await page.type('12');
                await page.evaluate(() => document.activeElement.blur());
                const keys = [
                    { layout: 'Dvorak', key: 'r', code: 'KeyO', taken: true },
                    { layout: 'Caps Lock', key: 'R', code: 'KeyR', taken: true },
                    { layout: 'Russian', key: 'к', code: 'KeyR', taken: true },
                    { layout: "Dvorak's P", key: 'p', code: 'KeyR', taken: false },
                ];
                for (const { layout, key, code, taken } of keys) {
                    const prevented = await page.evaluate(
                        (key, code) =>
                            !document.body.dispatchEvent(
                                new KeyboardEvent('keydown', {
                                    key,
                                    code,
                                    ctrlKey: true,
                                    bubbles: true,
                                    cancelable: true,
                                }),
                            ),
                        key,
                        code,
                    );
                    assert.equal(prevented, taken, `${layout}: Ctrl with ${key} taken`);
                }
                const shown = lines(PROMPT + '12^R', '12^R', '12^R', '12');
                await page.screenBecomes(assert, shown);
                await page.evaluate(() =>
                    document
                        .getSelection()
                        .selectAllChildren(document.querySelector('#how-to-play p')),
                );
                await page.ctrl('c');
                await new Promise((later) => setTimeout(later, 300));
                await page.screenBecomes(assert, shown);
                await page.evaluate(() => document.getSelection().removeAllRanges());
                await rubOutAndWin(page, PROMPT + '12^R', '12^R', '12^R');
            },
        );

        game('a whole game on the keypad alone', '3560', async (page) => {
            await page.keypad('1123', 'enter');
            await page.screenBecomes(assert, lines(PROMPT + '1123', PROMPT));
            await page.keypad('1239', 'backspace', '4', 'enter');
            await page.screenBecomes(
                assert,
                lines(PROMPT + '1123', PROMPT + '1234', '0A1B', PROMPT),
            );
            await page.keypad('3560', 'enter');
            const won = lines(PROMPT + '1123', PROMPT + '1234', '0A1B', PROMPT + '3560', '4A0B');
            await page.screenBecomes(assert, lines(won, WIN, PAUSE));
            await page.keypad('7'); // any key of the keypad ends the run
            await page.gameOver();
            await page.screenBecomes(assert, lines(won, WIN, PAUSE));
        });

        game('the keypad and a keyboard type into one line', '5678', async (page) => {
            await page.type('5');
            await page.keypad('69', 'backspace');
            await page.type('78');
            await page.screenBecomes(assert, PROMPT + '5678');
            await page.press('Enter');
            await page.screenBecomes(assert, lines(PROMPT + '5678', '4A0B', WIN, PAUSE));
            const focused = await page.evaluate(() => document.activeElement?.className);
            assert.equal(focused, 'xterm-helper-textarea', 'the keypad took the focus');
        });
    });
}
