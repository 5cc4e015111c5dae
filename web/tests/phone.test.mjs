// The page on a phone's screen (360 by 640 CSS pixels, touch), served, in Chromium: it fits the
// screen, a game of ten guesses on the keypad keeps the latest prompt and the whole keypad in
// view with no scrolling of the page, the keypad never brings up the phone's keyboard while a
// tap on the terminal does, a touch keyboard types as a person types, and the line editing rubs
// out exactly what it showed on a row this narrow. It leaves a picture of the won game.
// Usage: node phone.test.mjs PAGE_FOLDER SCREENSHOT.png
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { launch, PAUSE, PROMPT, serve, WIN } from './engines.mjs';
import { secondDrawing } from './draw.mjs';

const [pageFolder, screenshot] = process.argv.slice(2).map((path) => resolve(path));
const { cellWidth } = createRequire(import.meta.url)('../cell-width.js');
const phone = { width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const languages = ['zh-TW']; // the players' own

let browser;
let server;
before(async () => {
    browser = await launch('chromium', pageFolder);
    server = await serve(pageFolder);
});
after(async () => {
    await browser?.close();
    server?.close();
});

// The page on the phone, served, its secret 3560.
const openOnPhone = (viewport = phone, readerLanguages = languages) =>
    browser.open(server.page, {
        clock: secondDrawing('3560'),
        viewport,
        languages: readerLanguages,
    });

const lines = (...rows) => rows.join('\n');
// Types as a paste arrives: all of it at once, as the terminal hands a paste on to the page's keys.
const paste = (page, text) => page.evaluate((text) => typeKeys(text), text);

// How many cells the terminal's rows have: as many as a long line shows on its first row.
async function columnsOf(page) {
    await paste(page, '1'.repeat(200));
    await page.until('a long line', () =>
        document.querySelector('.xterm-rows').textContent.includes('1'.repeat(50)),
    );
    const first = (await page.screenText()).split('\n')[0];
    await page.ctrl('u');
    await page.screenBecomes(assert, PROMPT);
    const cells = [...PROMPT].reduce(
        (sum, character) => sum + cellWidth(character.codePointAt(0)),
        0,
    );
    return cells + first.length - PROMPT.length;
}

// Where things are on the screen: the page's scrolling, the keypad, the latest prompt, and what
// has the focus.
function layout() {
    const typedAfter = (row) => {
        let line = '';
        for (let next = row; next !== null; next = next.nextElementSibling) {
            line += next.textContent.trimEnd();
        }
        return line;
    };
    const box = (element) => element.getBoundingClientRect().toJSON();
    const prompts = [...document.querySelectorAll('.xterm-rows > div')].filter((row) =>
        row.textContent.startsWith('請猜'),
    );
    return {
        screen: { width: innerWidth, height: innerHeight },
        page: {
            width: document.documentElement.scrollWidth,
            height: document.documentElement.scrollHeight,
        },
        scrolled: { x: scrollX, y: scrollY },
        terminal: box(document.getElementById('terminal')),
        keypad: box(document.getElementById('keypad')),
        keys: [...document.querySelectorAll('#keypad button')].map(box),
        prompt: prompts.length > 0 ? box(prompts.at(-1)) : null,
        // The latest prompt's row and the rows after it, as one line: what is typed may wrap.
        typed: prompts.length > 0 ? typedAfter(prompts.at(-1)) : undefined,
        rules: box(document.getElementById('how-to-play')),
        rulesOpen: document.getElementById('how-to-play').open,
        focused: document.activeElement?.className,
    };
}

const within = (inner, outer) =>
    inner.left >= outer.left - 0.5 &&
    inner.right <= outer.right + 0.5 &&
    inner.top >= outer.top - 0.5 &&
    inner.bottom <= outer.bottom + 0.5;

function assertInView(seen, when) {
    const screen = { left: 0, top: 0, right: seen.screen.width, bottom: seen.screen.height };
    const said = `${when}: ${JSON.stringify(seen)}`;
    assert.ok(seen.page.width <= seen.screen.width, `the page scrolls sideways ${said}`);
    assert.ok(seen.page.height <= seen.screen.height, `the page scrolls ${said}`);
    assert.deepEqual(seen.scrolled, { x: 0, y: 0 }, `the page has scrolled ${said}`);
    assert.ok(within(seen.keypad, screen), `the keypad is not all in view ${said}`);
    assert.ok(seen.prompt !== null && within(seen.prompt, screen), `no prompt in view ${said}`);
    assert.ok(within(seen.prompt, seen.terminal), `the prompt is outside the terminal ${said}`);
    assert.notEqual(seen.focused, 'xterm-helper-textarea', `the phone's keyboard came up ${said}`);
}

test('a game of ten guesses on the keypad alone, all in view, without the phone keyboard', async () => {
    const page = await openOnPhone();
    try {
        await page.screenBecomes(assert, PROMPT);
        const keys = (await page.evaluate(layout)).keys;
        for (const key of keys) {
            assert.ok(key.width >= 44 && key.height >= 44, `a key too small for a thumb: ${key}`);
        }
        assertInView(await page.evaluate(layout), 'at the start');
        const wrong = ['1234', '1243', '1324', '1342', '1423', '1432', '2134', '2143', '2314'];
        for (const guess of wrong) {
            await page.keypad(guess, 'enter');
            await page.until(
                'the next prompt',
                (guess) => {
                    const rows = [...document.querySelectorAll('.xterm-rows > div')]
                        .map((row) => row.textContent.trimEnd())
                        .filter((row) => row !== '');
                    return rows.at(-3)?.endsWith(guess) && /^\dA\dB$/.test(rows.at(-2));
                },
                guess,
            );
            assertInView(await page.evaluate(layout), `after ${guess}`);
        }
        await page.keypad('3560', 'enter');
        await page.until(
            'the win',
            (pause) => document.querySelector('.xterm-rows').textContent.includes(pause),
            PAUSE,
        );
        const screen = await page.screenText();
        assert.ok(screen.endsWith(lines(PROMPT + '3560', '4A0B', WIN, PAUSE)), screen);
        await page.page.screenshot({ path: screenshot });
        await page.keypad('enter');
        await page.gameOver();
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

test('the keypad and the line being typed stay in view, whatever the screen, the language and the rules', async () => {
    // A small phone's prompt fills its row to the end, and the rules opened then resize the
    // terminal: what is typed next goes to the next row, and the prompt stays whole.
    const screens = {
        'a phone under its address bar': { ...phone, height: 560 },
        'a phone': phone,
        'a phone turned': { ...phone, width: 640, height: 360 },
        'a small phone': { ...phone, width: 320, height: 568 },
        'a small phone turned': { ...phone, width: 568, height: 320 },
    };
    const readers = { Chinese: ['zh-TW'], English: ['en-US'] };
    for (const [screen, viewport] of Object.entries(screens)) {
        for (const [reader, readerLanguages] of Object.entries(readers)) {
            const page = await openOnPhone(viewport, readerLanguages);
            try {
                await page.screenBecomes(assert, PROMPT);
                for (const rulesOpen of [false, true]) {
                    const when = `on ${screen}, in ${reader}, the rules ${rulesOpen ? 'open' : 'closed'}`;
                    if ((await page.evaluate(layout)).rulesOpen !== rulesOpen) {
                        await page.click('#how-to-play summary');
                    }
                    await page.keypad('12');
                    await page.until(
                        'the digits typed',
                        (typed) =>
                            document.querySelector('.xterm-rows').textContent.includes(typed),
                        PROMPT + '12',
                    );
                    const seen = await page.evaluate(layout);
                    assert.equal(seen.rulesOpen, rulesOpen, when);
                    assert.equal(seen.typed, PROMPT + '12', when);
                    assertInView(seen, when);
                    const summary = { ...seen.rules, bottom: seen.rules.top + 24 };
                    assert.ok(seen.rules.height >= 24, `the rules have no room ${when}`);
                    assert.ok(summary.top >= 0, `the rules' heading is out of view ${when}`);
                    await page.keypad('backspace', 'backspace');
                }
                // With the longest of the quiet line's words under the keypad, the rules folded
                // as a phone first shows them. (Open, they show two lines of themselves at the
                // least, and on a small phone turned the page then scrolls to its keypad.)
                if ((await page.evaluate(layout)).rulesOpen) {
                    await page.click('#how-to-play summary');
                }
                await page.evaluate(() => {
                    const line = document.getElementById('offline');
                    line.textContent = line.dataset.needsHttps;
                });
                assertInView(
                    await page.evaluate(layout),
                    `on ${screen}, in ${reader}, with a word`,
                );
                await page.assertNoFaults(assert);
            } finally {
                await page.close();
            }
        }
    }
});

// Types as a phone's touch keyboard does, each character in one go: a key that names no key
// (code 229), the character put into the focused text field (an input event), the key's
// release. The terminal reads the field in a task of its own, which a thumb never outpaces.
async function touchType(page, text) {
    for (const character of text) {
        await page.evaluate(async (character) => {
            const textarea = document.querySelector('.xterm-helper-textarea');
            const key = { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true };
            textarea.dispatchEvent(new KeyboardEvent('keydown', key));
            textarea.setRangeText(character, textarea.selectionStart, textarea.selectionEnd, 'end');
            const typed = {
                inputType: 'insertText',
                data: character,
                bubbles: true,
                composed: true,
            };
            textarea.dispatchEvent(new InputEvent('input', typed));
            textarea.dispatchEvent(new KeyboardEvent('keyup', key));
            await new Promise((later) => setTimeout(later));
        }, character);
    }
}

test('a tap on the terminal brings up the phone keyboard, and a game is typed on it', async () => {
    const page = await openOnPhone();
    try {
        await page.screenBecomes(assert, PROMPT);
        assert.notEqual((await page.evaluate(layout)).focused, 'xterm-helper-textarea');
        await page.page.tap('#terminal');
        assert.equal((await page.evaluate(layout)).focused, 'xterm-helper-textarea');
        for (const guess of ['1234', '3560']) {
            await touchType(page, guess);
            await page.press('Enter'); // a touch keyboard's Enter is a key like any
        }
        await page.screenBecomes(
            assert,
            lines(PROMPT + '1234', '0A1B', PROMPT + '3560', '4A0B', WIN, PAUSE),
        );
        await touchType(page, 'y');
        await page.gameOver();
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});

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

test('Backspace and Ctrl-U rub out exactly what the echo showed, across rows, whatever the width', async () => {
    const page = await openOnPhone();
    try {
        await page.screenBecomes(assert, PROMPT);
        await page.page.tap('#terminal');
        const cols = await columnsOf(page);
        // Digits up to the last cell of the row, then a wide character, which goes to the next.
        const toRowEnd = '1234567890'.repeat(2).slice(0, cols - 30);
        // What is typed, the rub-outs, and what is left of it: on the screen as in the line.
        const cases = [
            ['1234 1234 1234', 3, '1234 1234 1'], // longer than the row
            ['1234 1234 1234', 14, ''],
            [toRowEnd + '數數', 1, toRowEnd + '數'],
            [toRowEnd + '數數', 2, toRowEnd],
            ['1😀', 1, '1'], // an emoji takes two cells
            ['1😀', 3, ''],
            ['１２', 1, '１'], // full-width digits too
            ['ae\u0301', 1, 'a'], // an accent joins its letter's cell
            ['ae\u0301', 2, ''],
        ];
        for (const [typed, rubOuts, left] of cases) {
            await paste(page, typed);
            await page.screenBecomes(assert, rowsOf(PROMPT + typed, cols));
            for (let i = 0; i < rubOuts; i++) {
                await page.press('Backspace');
            }
            await page.screenBecomes(assert, rowsOf(PROMPT + left, cols));
            await page.ctrl('u');
            await page.screenBecomes(assert, PROMPT);
        }
        await paste(page, '１😀e\u0301 1234 1234 1234');
        await page.ctrl('u');
        await page.screenBecomes(assert, PROMPT);
        // The program gets what the screen shows: nothing but the guess typed now.
        await page.type('3560');
        await page.press('Enter');
        await page.screenBecomes(assert, lines(PROMPT + '3560', '4A0B', WIN, PAUSE));
        await page.assertNoFaults(assert);
    } finally {
        await page.close();
    }
});
