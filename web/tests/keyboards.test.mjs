// The page typed at through a real keyboard: keys sent through the X server (xdotool), under the
// layout the display is set to (setxkbmap: US, Dvorak, French, Russian, Hebrew), into the
// browser's window on a desktop of its own, as a person's keyboard sends them. Only such keys meet
// the browser's own shortcuts (Ctrl+R reloads, Ctrl+U opens the page's source) and the key codes
// a layout gives; only a real selection and the desktop's clipboard show what Ctrl+C copied.
// Judged by the terminal's screen, the focus, the browser's tabs and the clipboard as another
// program reads it (xclip).
// Usage: node keyboards.test.mjs ENGINE PAGE_FOLDER
// ENGINE is chromium or firefox.
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { startDisplay } from './desktop.mjs';
import { secondDrawing } from './draw.mjs';
import { launch, PAUSE, PROMPT, serve, WIN } from './engines.mjs';
import { ctrl, keyboard, layouts } from './x-keys.mjs';

const [engine, pageFolder] = process.argv.slice(2);

const later = (ms) => new Promise((done) => setTimeout(done, ms));
const lines = (...rows) => rows.join('\n');

const environment = { PATH: process.env.PATH };
let display;
let server;
const slowFiles = {}; // the server's files that come late, for the case at hand
// The desktop's keyboard and clipboard (x-keys.mjs), once it is there.
let xdotool, press, setLayout, layoutSet, focusBrowser, holdingClipboard, copied;

// A test that has lost its page (to a browser's dialog, say) fails, and the next goes on.
const patience = { timeout: 120000 };

before(async () => {
    display = await startDisplay(environment);
    ({ xdotool, press, setLayout, layoutSet, focusBrowser, holdingClipboard, copied } =
        keyboard(environment));
    server = await serve(resolve(pageFolder), { slowFiles });
});
after(async () => {
    server?.close();
    await display?.stop();
});

// Plays the page (its secret 5678) in a browser of its own, started on the display with the
// layout named, in the browser's window, as its one tab, the keyboard in the terminal: a
// browser's shortcut that a case meets (a sidebar opened, a dialog) stays with that case.
// play(page, browser) is given the page once it asks for a guess; with beforeTerminal, while
// the terminal is still on its way (its script comes seconds late), the keyboard in the field
// that takes the keys until then.
async function inBrowser(layout, play, { beforeTerminal = false } = {}) {
    setLayout(layout);
    if (beforeTerminal) slowFiles['xterm.js'] = 3000;
    const browser = await launch(
        engine,
        resolve(pageFolder),
        ['--window-position=0,0', '--window-size=1024,768'],
        {},
        environment.DISPLAY,
    );
    try {
        const [blank] = await browser.browser.pages();
        const page = await browser.open(server.page, {
            clock: secondDrawing('5678'),
            languages: 'en-US',
            viewport: { width: 1000, height: 700 },
            browserProfile: true,
        });
        await blank.close();
        focusBrowser();
        if (beforeTerminal) {
            await page.until(
                'the first field focused',
                () => document.activeElement?.id === 'typing',
            );
            const terminal = await page.evaluate(() => typeof Terminal);
            assert.equal(terminal, 'undefined', 'the terminal came too soon');
        } else {
            await page.screenBecomes(assert, PROMPT);
            await page.until('the terminal focused', () =>
                document.activeElement?.classList.contains('xterm-helper-textarea'),
            );
        }
        await page.evaluate(() => (window.firstLoad = true));
        const named = layouts[layout].setting.filter((_, index) => index % 2 === 1);
        assert.equal(layoutSet(), named.join(' '), 'the display lost its layout');
        await play(page, browser);
        await page.assertNoFaults(assert);
    } finally {
        delete slowFiles['xterm.js'];
        await browser.close();
    }
}

// The page is the one first loaded, and still the one tab: Ctrl+R did not reload it, nor
// Ctrl+U open its source beside it.
async function stillTheGamesPage(page, browser, what) {
    assert.equal(await page.evaluate(() => window.firstLoad), true, `${what}: the page reloaded`);
    assert.equal((await browser.browser.pages()).length, 1, `${what}: another tab opened`);
}

// Each of the line's controls, in the terminal and with the focus on a key of the keypad (which
// Tab reaches from the terminal), under each layout: Ctrl-H rubs out a digit, Ctrl-R shows the
// line again, Ctrl-U rubs it out, Ctrl-D hands over what is typed (a guess in two parts), Ctrl-C
// ends the game.
for (const layout of Object.keys(layouts)) {
    test(`${engine}, ${layout}: the line's Ctrl keys`, patience, async (t) => {
        for (const place of ['terminal', 'keypad']) {
            const on = place === 'keypad' ? 'a key of the keypad' : 'the terminal';
            await t.test(`on ${on}`, () =>
                inBrowser(layout, async (page, browser) => {
                    if (place === 'keypad') {
                        press('Tab');
                        await page.until('a keypad key focused', () =>
                            document.activeElement?.matches('#keypad button'),
                        );
                    }
                    const steps = [
                        [['1', '2', '3', ctrl(layout, 'h')], PROMPT + '12'],
                        [[ctrl(layout, 'r')], lines(PROMPT + '12^R', '12')],
                        [[ctrl(layout, 'u')], PROMPT + '12^R'],
                        [
                            ['1', '2', ctrl(layout, 'd'), '3', '4', ctrl(layout, 'd')],
                            lines(PROMPT + '12^R', '12340A0B', PROMPT),
                        ],
                        [
                            ['9', ctrl(layout, 'c')],
                            lines(PROMPT + '12^R', '12340A0B', PROMPT + '9^C'),
                        ],
                    ];
                    for (const [keys, screen] of steps) {
                        press(...keys);
                        await page.screenBecomes(assert, screen);
                        await stillTheGamesPage(page, browser, keys.join(' '));
                    }
                    await page.gameOver();
                }),
            );
        }
    });
}

// After the win, the key that ends the run and the keys typed on after it, on a key of the
// keypad, before the focus goes to "New game": those go nowhere, Ctrl's too (Ctrl+R would reload
// the page, the game's screen gone with it).
for (const layout of ['us', 'ru']) {
    test(`${engine}, ${layout}: Ctrl keys on the keypad past the win`, patience, () =>
        inBrowser(layout, async (page, browser) => {
            press('5', '6', '7', '8', 'Return');
            const won = lines(PROMPT + '5678', '4A0B', WIN, PAUSE);
            await page.screenBecomes(assert, won);
            press('Tab');
            await page.until('a keypad key focused', () =>
                document.activeElement?.matches('#keypad button'),
            );
            press('1', ...['r', 'u', 'h'].map((letter) => ctrl(layout, letter)));
            await page.gameOver();
            await later(500);
            await page.screenBecomes(assert, won);
            await stillTheGamesPage(page, browser, 'Ctrl keys past the win');
        }),
    );
}

// Keys typed as the page opens, before the terminal is there, Ctrl's among them: the game has
// them all once it asks, and the browser none (Ctrl+R would reload the page, Ctrl+U show its
// source, Ctrl+H its history).
for (const layout of ['us', 'ru']) {
    test(`${engine}, ${layout}: Ctrl keys typed before the terminal is there`, patience, () =>
        inBrowser(
            layout,
            async (page, browser) => {
                const letters = ['h', 'r', 'u'].map((letter) => ctrl(layout, letter));
                press('1', '2', '3', ...letters, '4', '5');
                await stillTheGamesPage(page, browser, 'typed before the terminal');
                await page.screenBecomes(assert, lines(PROMPT + '12^R', '45'));
                await stillTheGamesPage(page, browser, 'typed before the terminal');
            },
            { beforeTerminal: true },
        ),
    );
}

// On the page's other controls Ctrl's keys stay the browser's: Ctrl+R on "How to play" (which
// Shift+Tab reaches from the terminal) reloads the page.
test(`${engine}: Ctrl+R on "How to play" is the browser's`, patience, () =>
    inBrowser('us', async (page) => {
        press('1', '2');
        await page.screenBecomes(assert, PROMPT + '12');
        press('shift+Tab');
        await page.until('"How to play" focused', () =>
            document.activeElement?.matches('#how-to-play summary'),
        );
        const reloaded = page.page.waitForNavigation();
        press('ctrl+r');
        await reloaded;
        await page.screenBecomes(assert, PROMPT);
        assert.equal(await page.evaluate(() => window.firstLoad), undefined);
    }),
);

// The mouse dragged over text on the page: that of the element selector names (the index-th
// such), or of its first characters where told, from cells "from" to "to" of the width of a
// character, as that text's length gives it. Where the mouse is on the page a move of it tells.
async function dragOver(page, selector, { index = 0, characters, length, from, to }) {
    await page.evaluate(() => {
        addEventListener('mousemove', (event) => (window.pointer = event), { once: true });
    });
    xdotool('mousemove', '0', '0', 'mousemove', '500', '400');
    await page.until('the mouse seen', () => window.pointer !== undefined);
    const text = await page.evaluate(
        (selector, index, characters, length) => {
            const element = document.querySelectorAll(selector)[index];
            const text = document.createRange();
            text.selectNodeContents(element);
            if (characters !== undefined) text.setEnd(element.firstChild, characters);
            const { left, top, width, height } = text.getBoundingClientRect();
            const { screenX, screenY, clientX, clientY } = window.pointer;
            return {
                x: screenX - clientX + left,
                y: screenY - clientY + top + height / 2,
                cell: width / (characters ?? length),
            };
        },
        selector,
        index,
        characters,
        length,
    );
    const at = (cells) => String(Math.round(text.x + cells * text.cell));
    const y = String(Math.round(text.y));
    // Done once the page has had the button let go: what is selected is read after that.
    await page.evaluate(() => {
        window.mouseLetGo = false;
        addEventListener('mouseup', () => (window.mouseLetGo = true), {
            once: true,
            capture: true,
        });
    });
    xdotool('mousemove', at(from), y, 'mousedown', '1');
    xdotool('mousemove', at((from + to) / 2), y);
    xdotool('mousemove', at(to), y, 'mouseup', '1');
    await page.until('the mouse let go', () => window.mouseLetGo);
}

// The terminal's row that shows the answer 0A0B, selected.
const selectAnswer = (page) =>
    dragOver(page, '.xterm-rows > div', { index: 1, length: 4, from: 0.2, to: 6 });

// Ctrl+C over the answer selected copies it, and the game goes on; a key typed takes the
// selection away, and Ctrl+C is the game's again.
async function copiesThenEnds(page, browser, layout, answered) {
    press(ctrl(layout, 'c'));
    assert.equal(await copied(), '0A0B', 'Ctrl+C did not copy the row selected');
    await later(500);
    await page.screenBecomes(assert, answered);
    const focused = await page.evaluate(() => document.activeElement?.id);
    assert.notEqual(focused, 'new-game', 'Ctrl+C over a selection ended the game');
    press('9', ctrl(layout, 'c'));
    await page.screenBecomes(assert, lines(PROMPT + '1234', '0A0B', PROMPT + '9^C'));
    await page.gameOver();
    await stillTheGamesPage(page, browser, layout);
}

// Text selected in the terminal (a row of it, the mouse dragged over it) is copied by Ctrl+C,
// which ends no game; without a selection, Ctrl+C is the game's again.
for (const layout of ['us', 'ru', 'il']) {
    test(`${engine}, ${layout}: Ctrl+C copies a selection in the terminal`, patience, () =>
        inBrowser(layout, async (page, browser) => {
            press('1', '2', '3', '4', 'Return');
            const answered = lines(PROMPT + '1234', '0A0B', PROMPT);
            await page.screenBecomes(assert, answered);
            await holdingClipboard(async () => {
                await selectAnswer(page);
                await copiesThenEnds(page, browser, layout, answered);
            });
        }),
    );
}

// Text selected in the terminal stays selected as Tab takes the focus to the keypad: Ctrl+C
// there copies it too, and ends no game; a key typed there takes the selection away.
for (const layout of ['us', 'ru', 'il']) {
    test(
        `${engine}, ${layout}: Ctrl+C on the keypad copies the terminal's selection`,
        patience,
        () =>
            inBrowser(layout, async (page, browser) => {
                press('1', '2', '3', '4', 'Return');
                const answered = lines(PROMPT + '1234', '0A0B', PROMPT);
                await page.screenBecomes(assert, answered);
                await holdingClipboard(async () => {
                    await selectAnswer(page);
                    press('Tab');
                    await page.until('a keypad key focused', () =>
                        document.activeElement?.matches('#keypad button'),
                    );
                    await copiesThenEnds(page, browser, layout, answered);
                });
            }),
    );
}

// Text selected in the rules (the mouse dragged over it, the focus then on the page): Ctrl+C
// copies it, and ends no game, but the line's other controls are still the game's: Ctrl-R shows
// the line, and does not reload the page.
for (const layout of ['us', 'ru', 'il']) {
    test(`${engine}, ${layout}: the line's Ctrl keys over a selection in the rules`, patience, () =>
        inBrowser(layout, async (page, browser) => {
            press('1', '2');
            await page.screenBecomes(assert, PROMPT + '12');
            await holdingClipboard(async () => {
                await dragOver(page, '#how-to-play p', { characters: 12, from: 0, to: 12 });
                const selected = await page.evaluate(() => String(document.getSelection()));
                assert.notEqual(selected, '', 'nothing of the rules was selected');
                press(ctrl(layout, 'r'));
                await page.screenBecomes(assert, lines(PROMPT + '12^R', '12'));
                await stillTheGamesPage(page, browser, 'Ctrl-R over a selection');
                press(ctrl(layout, 'u'), '3', ctrl(layout, 'c'));
                assert.equal(await copied(), selected, 'Ctrl+C did not copy the rules selected');
                await later(500);
                await page.screenBecomes(assert, lines(PROMPT + '12^R', '3'));
                const focused = await page.evaluate(() => document.activeElement?.id);
                assert.notEqual(focused, 'new-game', 'Ctrl+C over a selection ended the game');
                await stillTheGamesPage(page, browser, 'Ctrl-U over a selection');
            });
        }),
    );
}
