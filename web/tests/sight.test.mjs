// The page as a player who sees poorly has it, in one engine (Chromium or Firefox): in a contrast
// theme (Windows' forced colours), dark and light; zoomed to 400 % and 200 %; in larger text; with
// the text spacing WCAG names; in a light and a dark scheme; on every screen it supports. Each
// measured on the page's layout while a game is played, and on the screen's pixels where what is
// drawn is the question (the terminal's rows and cursor, a focus ring); the contrast themes and
// 400 % kept as pictures.
// Usage: node sight.test.mjs ENGINE PAGE_FOLDER PICTURE_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { startDisplay } from './desktop.mjs';
import { contrastTheme, holdScripts, launch, PROMPT, serve } from './engines.mjs';
import { secondDrawing } from './draw.mjs';
import {
    assertReaderRowsUnseen,
    cellStandingOut,
    contrast,
    readPng,
    screenshot,
} from './pixels.mjs';

const [engine, pageFolder, pictures] = [process.argv[2], resolve(process.argv[3]), process.argv[4]];
const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const later = (ms) => new Promise((done) => setTimeout(done, ms));

// How each engine is told of a player's settings: Chromium by the DevTools protocol, page by
// page, or by its profile's preferences (preferences), a browser for each; Firefox by its
// preferences, a browser for each.
const settings = {
    contrast: contrastTheme,
    scheme: (scheme) => ({
        chromium: {
            'Emulation.setEmulatedMedia': {
                features: [{ name: 'prefers-color-scheme', value: scheme }],
            },
        },
        firefox: { 'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1 },
    }),
    // The browser's text twice its usual size: Chromium's font size setting (as a phone's font
    // scale acts too), Firefox's zoom of text only (as the system's text scale is applied).
    largerText: () => ({
        chromium: { preferences: { webkit: { webprefs: { default_font_size: 32 } } } },
        firefox: { 'ui.textScaleFactor': 200, 'browser.display.os-zoom-behavior': 2 },
    }),
    // The browser's own text size at 32 pixels, or another size: Chromium's as above, Firefox's
    // (its settings' Fonts, for Latin and for Traditional Chinese).
    largerFontSize: (size = 32) => ({
        chromium: { preferences: { webkit: { webprefs: { default_font_size: size } } } },
        firefox: { 'font.size.variable.x-western': size, 'font.size.variable.zh-TW': size },
    }),
    // The main pointer a finger, with another setting or none: Chromium's screen is touched
    // where the viewport has touch, Firefox's by its preferences.
    touch: (other = settings.none()) => ({
        chromium: other.chromium,
        firefox: { ...other.firefox, 'ui.primaryPointerCapabilities': 1 },
    }),
    none: () => ({ chromium: {}, firefox: {} }),
};

let chromium;
let firefox = null; // the last launched, and the preferences it was launched with
let chromiumProfiled = null; // likewise, a Chromium with a profile of its own
let server;
before(async () => {
    if (engine === 'chromium') chromium = await launch('chromium', pageFolder);
    server = await serve(pageFolder);
});
after(async () => {
    await chromium?.close();
    await firefox?.browser.close();
    await chromiumProfiled?.close();
    await server?.stop();
});

// A Chromium whose profile has these preferences, as its settings page writes them: the last
// one launched, if it has them.
async function chromiumWith(preferences) {
    const wanted = JSON.stringify(preferences);
    if (chromiumProfiled?.preferences !== wanted) {
        await chromiumProfiled?.close();
        const profile = mkdtempSync(join(tmpdir(), 'sight-profile-'));
        mkdirSync(join(profile, 'Default'));
        writeFileSync(join(profile, 'Default', 'Preferences'), wanted);
        const browser = await launch('chromium', pageFolder, [`--user-data-dir=${profile}`]);
        chromiumProfiled = {
            preferences: wanted,
            browser,
            close: async () => {
                await browser.close();
                rmSync(profile, { recursive: true, force: true });
            },
        };
    }
    return chromiumProfiled.browser;
}

// A Firefox with these preferences: the last one launched, if it has them.
async function firefoxWith(prefs) {
    const wanted = JSON.stringify(prefs);
    if (firefox?.prefs !== wanted) {
        await firefox?.browser.close();
        firefox = { prefs: wanted, browser: await launch('firefox', pageFolder, [], prefs) };
    }
    return firefox.browser;
}

// The page opened on a screen (a viewport as puppeteer has it; Firefox has no touch) with a
// player's setting, and a game started: the secret is 3560. With scriptsHeld, the page as it is
// shown before its scripts come: they come once the test calls its scriptsCome().
async function opened(setting, viewport, languages = 'en-US', scriptsHeld = false) {
    const { preferences, ...asked } = setting[engine];
    const browser =
        engine === 'chromium'
            ? preferences
                ? await chromiumWith(preferences)
                : chromium
            : await firefoxWith(asked);
    const { hasTouch, isMobile, ...firefoxViewport } = viewport;
    const page = await browser.open(server.page, {
        clock: secondDrawing('3560'),
        languages,
        viewport: engine === 'chromium' ? viewport : firefoxViewport,
        devTools: engine === 'chromium' ? asked : undefined,
        prepare: scriptsHeld ? holdScripts : undefined,
    });
    if (scriptsHeld) {
        page.scriptsCome = async () => {
            await page.until('load.js asking for the scripts', () => 'letScriptsCome' in window);
            await page.evaluate(() => window.letScriptsCome());
        };
        return page;
    }
    try {
        await screenEndsWith(page, 'the first prompt', PROMPT);
    } catch (error) {
        await page.close();
        throw error;
    }
    return page;
}

// Waits until the screen ends with text, in rows as wide as it has room for.
function screenEndsWith(page, what, text) {
    return page.until(
        what,
        (text) =>
            [...document.querySelectorAll('.xterm-rows > div')]
                .map((row) => row.textContent.trimEnd())
                .join('')
                .replace(/\u00a0/g, ' ')
                .endsWith(text),
        text,
    );
}

// A guess answered and the next being typed: on the keypad where the screen is touched (from
// where the page is scrolled to), on the keyboard elsewhere.
async function typeGuesses(page, viewport) {
    if (viewport.hasTouch) {
        await page.keypad('1234', 'enter', '98');
    } else {
        await page.type('1234');
        await page.press('Enter');
        await page.type('98');
    }
    await screenEndsWith(page, 'the guess answered and the next typed', `0A1B${PROMPT}98`);
}

// Run in the page: what a player sees of it. Each box as { left, top, right, bottom } in the
// viewport; colours as [red, green, blue, alpha].
function layout() {
    const box = (element) => {
        const { left, top, right, bottom } = element.getBoundingClientRect();
        return { left, top, right, bottom };
    };
    const colour = (text) => {
        const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
        return [r, g, b, a];
    };
    const style = (element) => getComputedStyle(element);
    // Whether an element is painted at all: shown, not transparent, not moved out of sight.
    const seen = (element) => {
        for (let at = element; at; at = at.parentElement) {
            const { opacity, visibility, display } = style(at);
            if (opacity === '0' || visibility === 'hidden' || display === 'none') return false;
            if (at.classList.contains('heard-only')) return false;
        }
        const { right, bottom, left, top } = box(element);
        return right > 0 && bottom > 0 && left < innerWidth && top < innerHeight && right > left;
    };
    const terminal = document.getElementById('terminal');
    // The terminal's text as painted: every text of it that is seen, in a colour that shows.
    const paintedText = [];
    const walker = document.createTreeWalker(terminal, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (node.textContent.trim() && seen(element) && colour(style(element).color)[3] > 0) {
            paintedText.push(node.textContent);
        }
    }
    const rows = [...document.querySelectorAll('.xterm-rows > div')].map((row) => {
        const range = document.createRange();
        range.selectNodeContents(row);
        return {
            text: row.textContent.trimEnd().replace(/\u00a0/g, ' '),
            box: box(row),
            // Where its characters are drawn: their line, and their size within it.
            line: box(range),
            textSize: parseFloat(style(row).fontSize),
        };
    });
    const cursor = document.querySelector('.xterm-cursor');
    const controls = [...document.querySelectorAll('button, summary')].map((control) => ({
        name: control.textContent.trim() || control.getAttribute('aria-label'),
        box: box(control),
        // Its inside, within its border.
        inside: (() => {
            const { left } = control.getBoundingClientRect();
            const start = left + control.clientLeft;
            return { left: start, right: start + control.clientWidth };
        })(),
        // Where its words, or its sign, are drawn.
        label: (() => {
            const range = document.createRange();
            range.selectNodeContents(control);
            return box(range);
        })(),
        seen: seen(control),
        textColour: colour(style(control).color),
        ground: colour(style(control).backgroundColor),
        border: [style(control).borderTopStyle, parseFloat(style(control).borderTopWidth)],
        borderColour: colour(style(control).borderTopColor),
        clipped: control.scrollWidth > control.clientWidth + 1,
    }));
    const focused = document.activeElement;
    return {
        viewport: { width: innerWidth, height: innerHeight },
        scrollWidth: document.documentElement.scrollWidth,
        clientWidth: document.documentElement.clientWidth, // the viewport less its scroll bar
        scrollHeight: document.documentElement.scrollHeight,
        forced: matchMedia('(forced-colors: active)').matches,
        pageColour: colour(style(document.body).backgroundColor),
        textColour: colour(style(document.body).color),
        textSize: parseFloat(style(document.body).fontSize),
        terminal: {
            box: box(terminal),
            ground: colour(style(terminal).backgroundColor),
            outline: [style(terminal).outlineStyle, parseFloat(style(terminal).outlineWidth)],
            outlineColour: colour(style(terminal).outlineColor),
            textSize: parseFloat(style(document.querySelector('.xterm-rows > div')).fontSize),
            textColour: colour(style(document.querySelector('.xterm-rows')).color),
        },
        paintedText,
        rows,
        cursor: cursor && {
            box: box(cursor),
            fill: colour(style(cursor).backgroundColor),
            outline: [style(cursor).outlineStyle, parseFloat(style(cursor).outlineWidth)],
            outlineColour: colour(style(cursor).outlineColor),
        },
        controls,
        rules: (() => {
            const summary = document.querySelector('summary');
            return {
                colour: colour(style(summary).color),
                ground: colour(style(summary).backgroundColor),
            };
        })(),
        focused: focused && {
            id: focused.id || focused.dataset.key,
            outline: [style(focused).outlineStyle, parseFloat(style(focused).outlineWidth)],
        },
        heading: box(document.querySelector('h1')),
        headingClipped: (() => {
            const heading = document.querySelector('h1');
            return heading.scrollWidth > heading.clientWidth + 1;
        })(),
    };
}

// A colour as painted: a transparent one is the page's ground.
const opaque = (colour, ground) => (colour[3] === 0 ? ground : colour);

const overlap = (a, b) =>
    a.left < b.right - 0.5 &&
    b.left < a.right - 0.5 &&
    a.top < b.bottom - 0.5 &&
    b.top < a.bottom - 0.5;

// Nothing wider than the screen, nothing over anything else, no words cut short.
function assertNothingClippedOrOverlapping(seen, where) {
    assert.ok(
        seen.scrollWidth <= seen.clientWidth,
        `${where}: the page scrolls sideways, ${seen.scrollWidth} pixels wide in ${seen.clientWidth}`,
    );
    const boxes = [
        { name: 'heading', box: seen.heading },
        { name: 'terminal', box: seen.terminal.box },
        ...seen.controls,
    ];
    for (const [i, one] of boxes.entries()) {
        assert.ok(one.box.right <= seen.viewport.width + 0.5, `${where}: ${one.name} cut off`);
        for (const other of boxes.slice(i + 1)) {
            assert.ok(!overlap(one.box, other.box), `${where}: ${one.name} over ${other.name}`);
        }
    }
    const clipped = seen.controls
        .filter(
            ({ clipped, label, inside }) =>
                clipped || label.left < inside.left - 0.5 || label.right > inside.right + 0.5,
        )
        .map(({ name }) => name);
    assert.deepEqual(clipped, [], `${where}: words cut short`);
    assert.ok(!seen.headingClipped, `${where}: the heading cut short`);
}

// The terminal's rows drawn whole: each row's characters (the square of their size, in the
// middle of their line) within the row and the terminal, and as wide as the row's cells make
// them (a cell at least 0.45 of the text's size, a wide character two), not run together.
function assertRowsWhole(seen, where) {
    for (const { text, box, line, textSize } of seen.rows.filter((row) => row.text)) {
        const top = line.top + (line.bottom - line.top - textSize) / 2;
        assert.ok(
            top >= box.top - 0.5 && top + textSize <= box.bottom + 0.5,
            `${where}: the row "${text}" drawn from ${top} to ${top + textSize}, beyond its ` +
                `row (${box.top} to ${box.bottom})`,
        );
        assert.ok(line.right <= seen.terminal.box.right, `${where}: the row "${text}" cut off`);
        const cells = [...text].reduce((sum, c) => sum + (c.charCodeAt(0) > 0x2e80 ? 2 : 1), 0);
        assert.ok(
            line.right - line.left >= cells * 0.45 * textSize,
            `${where}: the row "${text}" drawn ${line.right - line.left} pixels wide`,
        );
    }
}

for (const scheme of ['dark', 'light']) {
    test(`${engine}: a contrast theme, ${scheme}`, async () => {
        const viewport = { width: 800, height: 600 };
        const page = await opened(settings.contrast(scheme), viewport);
        try {
            await typeGuesses(page, viewport);
            await later(300); // for the cursor to be drawn where it now is
            await page.page.screenshot({
                path: join(pictures, `contrast-${scheme}-${engine}.png`),
            });
            const seen = await page.evaluate(layout);
            assert.ok(seen.forced, 'no contrast theme');
            const ground = seen.pageColour;
            // Every row drawn once: the terminal's text as painted is its screen's, once.
            const screen = await page.screenText();
            const painted = seen.paintedText.join('').replace(/\s/g, '');
            assert.equal(painted, screen.replace(/\s/g, ''), 'rows drawn other than once');
            // The terminal outlined in the theme's text colour.
            assert.notEqual(seen.terminal.outline[0], 'none', 'the terminal has no outline');
            assert.ok(seen.terminal.outline[1] >= 1, 'the terminal has no outline');
            assert.ok(contrast(seen.terminal.outlineColour, ground) >= 3, 'an outline unseen');
            // The caret, where the next digit goes: just after 98, in a colour that shows.
            const cursor = seen.cursor;
            assert.ok(cursor, 'no caret');
            const lastRow = seen.rows.findLast((row) => row.text);
            assert.ok(lastRow.text.endsWith('98'));
            assert.ok(
                cursor.box.top >= lastRow.box.top - 1 &&
                    cursor.box.bottom <= lastRow.box.bottom + 1,
                'the caret is not on the row being typed',
            );
            const shown =
                contrast(opaque(cursor.fill, seen.terminal.ground), seen.terminal.ground) >= 3 ||
                (cursor.outline[0] !== 'none' &&
                    cursor.outline[1] >= 1 &&
                    contrast(cursor.outlineColour, seen.terminal.ground) >= 3);
            assert.ok(shown, 'the caret cannot be seen');
            // As the screen shows them: the caret, and each row drawn once, the copy of the rows
            // for a screen reader over them adding no pixel.
            await assertCursorSeen(page, `a ${scheme} contrast theme`);
            await assertReaderRowsUnseen(assert, page, `a ${scheme} contrast theme`);
            // The keypad's keys and the button outlined; "How to play" readable.
            for (const control of seen.controls.filter(
                (control) => control.name !== 'How to play',
            )) {
                assert.ok(
                    control.border[0] !== 'none' &&
                        control.border[1] >= 1 &&
                        contrast(control.borderColour, ground) >= 3,
                    `${control.name} has no outline`,
                );
            }
            const rules = seen.rules;
            assert.ok(
                contrast(rules.colour, opaque(rules.ground, ground)) >= 7,
                'the rules unread',
            );
            // A ring around the control the keyboard has reached.
            await page.press('Tab');
            const focused = (await page.evaluate(layout)).focused;
            assert.equal(focused.id, '1', 'Tab from the terminal goes to the keypad');
            assert.ok(focused.outline[0] !== 'none' && focused.outline[1] >= 1, 'no focus ring');
            // What the mouse selects in the terminal (its first row, dragged over), to be copied.
            const row = seen.rows[0].line;
            const middle = (row.top + row.bottom) / 2;
            await page.page.mouse.move(row.left + 2, middle);
            await page.page.mouse.down();
            await page.page.mouse.move(row.right - 2, middle, { steps: 5 });
            await page.page.mouse.up();
            await page.until(
                'the selection drawn',
                () => document.querySelector('.xterm-rows .xterm-decoration-top') !== null,
            );
            // In the theme's own colours for a selection, as the player's system shows them.
            const selected = await page.evaluate(() => {
                const character = document.querySelector('.xterm-rows .xterm-decoration-top');
                const probe = document.createElement('span');
                probe.style.backgroundColor = 'Highlight';
                probe.style.color = 'HighlightText';
                document.body.append(probe);
                const [painted, theme] = [character, probe].map((element) => {
                    const { backgroundColor, color } = getComputedStyle(element);
                    return { backgroundColor, color };
                });
                probe.remove();
                return { painted, theme };
            });
            assert.deepEqual(selected.painted, selected.theme, "not the theme's selection");
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
        }
    });
}

// Zoomed in: a screen of 1280 by 1024 at 400 % and 200 %, and a window of 1024 by 1024 at 400 %,
// where the keypad has no room for six keys a row. The page may scroll down, never sideways;
// scrolled to its foot, the answer, the prompt and the guess being typed are on the screen with
// every key of the keypad.
for (const [zoom, viewport] of [
    [400, { width: 320, height: 256, deviceScaleFactor: 4 }],
    [400, { width: 256, height: 256, deviceScaleFactor: 4 }],
    [200, { width: 640, height: 512, deviceScaleFactor: 2 }],
]) {
    const window = `${viewport.width * (zoom / 100)} by ${viewport.height * (zoom / 100)}`;
    test(`${engine}: zoomed to ${zoom} % in ${window}`, async () => {
        const page = await opened(settings.none(), viewport);
        try {
            await typeGuesses(page, viewport);
            await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
            await later(100);
            if (window === '1280 by 1024' && zoom === 400) {
                await page.page.screenshot({ path: join(pictures, `zoom-400-${engine}.png`) });
            }
            const seen = await page.evaluate(layout);
            assertNothingClippedOrOverlapping(seen, `at ${zoom} %`);
            const onScreen = (box) =>
                box.top >= -0.5 && box.bottom <= seen.viewport.height + 0.5 && box.left >= 0;
            const within = (box, outer) => box.top >= outer.top && box.bottom <= outer.bottom;
            const shown = seen.rows.filter(
                (row) => onScreen(row.box) && within(row.box, seen.terminal.box),
            );
            // The answer on a row, then the prompt and the guess, on one row or more.
            const texts = shown.map((row) => row.text);
            const answer = texts.lastIndexOf('0A1B');
            assert.ok(answer >= 0, `the answer not on the screen: ${JSON.stringify(texts)}`);
            assert.equal(texts.slice(answer + 1).join(''), `${PROMPT}98`, 'not on the screen');
            const keys = seen.controls.filter((control) => /^[\d⌫⏎]$/.test(control.name));
            assert.equal(keys.length, 12);
            for (const key of keys) assert.ok(onScreen(key.box), `${key.name} off the screen`);
            // The rules opened, to be read: two of their lines at the least shown under their
            // heading, in their box, the rest to be scrolled to there.
            const shownOfRules = await page.evaluate(() => {
                const rules = document.getElementById('how-to-play');
                rules.open = true;
                const heading = rules.querySelector('summary').getBoundingClientRect();
                const { lineHeight } = getComputedStyle(rules.querySelector('p'));
                return (
                    (rules.getBoundingClientRect().bottom - heading.bottom) / parseFloat(lineHeight)
                );
            });
            assert.ok(shownOfRules >= 2 - 0.05, `${shownOfRules} lines of the rules shown`);
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
        }
    });
}

// The browser's text twice its size (its text size, and in Firefox its zoom of text only too), and
// one and a half times, on every screen the page supports: the page's words grow, and the
// terminal's with them, as large at the least, its rows drawn whole; and without a scroll of the
// page, the last answer, the prompt and the guess being typed are in view in the terminal, with
// every key of the keypad. On the smallest phone turned, where the page has not the room at twice
// the size, they are once it is scrolled to its foot.
test(`${engine}: larger text`, async () => {
    const phone = { isMobile: true, hasTouch: true };
    const screens = [
        [{ width: 360, height: 640, ...phone }],
        [{ width: 320, height: 568, ...phone }],
        [{ width: 640, height: 360, ...phone }],
        [{ width: 568, height: 320, ...phone }, 'scrolled'],
        [{ width: 768, height: 1024, ...phone }],
        [{ width: 1280, height: 800 }],
    ];
    // Chromium's two are one; there the player's text size is changed while a game goes on too,
    // as its settings page changes it. In either, the text size one and a half times its own
    // too (24 pixels), which even the smallest phone turned has room for.
    const ways =
        engine === 'chromium'
            ? ['largerFontSize', 'changedWhilePlaying', 'largerFontSize 24']
            : ['largerFontSize', 'largerText', 'largerFontSize 24'];
    for (const way of ways) {
        const changed = way === 'changedWhilePlaying';
        const [name, asked] = way.split(' ');
        const size = Number(asked ?? 32);
        for (const [viewport, scrolledAtTwice] of screens) {
            const scrolled = scrolledAtTwice && size === 32;
            const where = `${way} at ${viewport.width} by ${viewport.height}`;
            const setting = changed ? settings.none() : settings[name](size);
            const page = await opened(setting, viewport);
            try {
                await typeGuesses(page, viewport);
                if (changed) {
                    const session = await page.page.createCDPSession();
                    await session.send('Page.setFontSizes', {
                        fontSizes: { standard: 32, fixed: 26 },
                    });
                    await page.until(
                        'the text grown',
                        () => getComputedStyle(document.body).fontSize === '32px',
                    );
                    await later(500); // for the terminal to have measured and drawn anew
                }
                if (scrolled) {
                    await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
                }
                await later(100);
                const seen = await page.evaluate(layout);
                assert.equal(seen.textSize, size, `${where}: the page's words did not grow`);
                assert.ok(
                    seen.terminal.textSize >= seen.textSize,
                    `${where}: the terminal's text at ${seen.terminal.textSize} pixels`,
                );
                assertRowsWhole(seen, where);
                assertNothingClippedOrOverlapping(seen, where);
                assert.ok(
                    scrolled || seen.scrollHeight <= seen.viewport.height,
                    `${where}: the page scrolls, ${seen.scrollHeight} pixels high`,
                );
                const inView = (box) => box.top >= -0.5 && box.bottom <= seen.viewport.height + 0.5;
                const terminal = seen.terminal.box;
                const shown = seen.rows
                    .filter(
                        (row) =>
                            inView(row.box) &&
                            row.box.top >= terminal.top - 0.5 &&
                            row.box.bottom <= terminal.bottom + 0.5,
                    )
                    .map((row) => row.text);
                const answer = shown.lastIndexOf('0A1B');
                assert.ok(answer >= 0, `${where}: no answer in view: ${JSON.stringify(shown)}`);
                assert.equal(shown.slice(answer + 1).join(''), `${PROMPT}98`, where);
                const keys = seen.controls.filter((control) => /^[\d⌫⏎]$/.test(control.name));
                assert.equal(keys.length, 12);
                for (const key of keys) assert.ok(inView(key.box), `${where}: ${key.name} unseen`);
                await page.assertNoFaults(assert);
            } finally {
                await page.close();
            }
        }
    }
});

// Run in the page: the rows of text a player sees in the terminal's box, as the engine has laid
// them out, each with where it begins: the first prompt the page shows before its scripts have
// come, or, once it is gone, the terminal's own rows.
function rowsShown() {
    const early = document.getElementById('first-prompt');
    const rows = early ? [early] : [...document.querySelectorAll('.xterm-rows > div')];
    const shown = [];
    for (const row of rows) {
        const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            for (let at = 0; at < node.length; at++) {
                const range = document.createRange();
                range.setStart(node, at);
                range.setEnd(node, at + 1);
                const character = node.data[at].replace(/\u00a0/, ' ');
                const { left, top, right } = range.getBoundingClientRect();
                const line = shown.at(-1);
                if (line === undefined || Math.abs(top - line.top) > 2) {
                    shown.push({ text: character, left, top, right });
                } else {
                    line.text += character;
                    line.right = right;
                }
            }
        }
    }
    return shown
        .map((line) => ({ ...line, text: line.text.trimEnd() }))
        .filter((line) => line.text !== '');
}

// The first prompt the page shows before its scripts have come, in larger text, on a phone and
// zoomed to 400 %: in rows where the terminal then draws it, each row whole in its box, cut at
// the same character; nothing moves as the terminal takes its place.
test(`${engine}: the first prompt in larger text, as the terminal then draws it`, async () => {
    const phone = { isMobile: true, hasTouch: true };
    for (const [setting, viewport] of [
        ['largerFontSize', { width: 360, height: 640, ...phone }],
        ['largerFontSize', { width: 412, height: 915, ...phone }],
        ['largerFontSize', { width: 640, height: 360, ...phone }],
        ['none', { width: 256, height: 256, deviceScaleFactor: 4 }],
        ['none', { width: 270, height: 256, deviceScaleFactor: 4 }],
        ['none', { width: 1024, height: 768 }],
    ]) {
        const where = `${setting} at ${viewport.width} by ${viewport.height}`;
        const page = await opened(settings[setting](), viewport, 'zh-TW', true);
        try {
            await page.until(
                'the first prompt',
                () => document.getElementById('first-prompt') !== null,
            );
            const early = await page.evaluate(rowsShown);
            const box = await page.evaluate(() => {
                const { left, right } = document.getElementById('terminal').getBoundingClientRect();
                return { left, right };
            });
            for (const row of early) {
                assert.ok(row.right <= box.right - 4, `${where}: "${row.text}" cut off early`);
            }
            await page.scriptsCome();
            await screenEndsWith(page, 'the first prompt', PROMPT);
            await page.until(
                'the first prompt gone',
                () => !document.getElementById('first-prompt'),
            );
            const drawn = await page.evaluate(rowsShown);
            assert.deepEqual(
                early.map((row) => row.text),
                drawn.map((row) => row.text),
                `${where}: the prompt's rows`,
            );
            for (const [i, row] of drawn.entries()) {
                assert.ok(
                    Math.abs(row.left - early[i].left) < 1 && Math.abs(row.top - early[i].top) < 1,
                    `${where}: "${row.text}" moved from ${early[i].left}, ${early[i].top} to ` +
                        `${row.left}, ${row.top}`,
                );
            }
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
        }
    }
});

// The text zoomed while a game goes on, as a player zooms it (Firefox's View > Zoom > Zoom Text
// Only, then Ctrl and +, here to 200 %), which only a browser in a window of its own takes:
// the terminal lays its characters out anew at their new size, each row whole, and ⌫ keeps to
// its key. Firefox on a desktop of its own; the page typed at as the game goes on.
if (engine === 'firefox') {
    test('firefox: the text zoomed while a game goes on', async () => {
        const environment = { PATH: process.env.PATH };
        const display = await startDisplay(environment);
        const zooming = await launch(
            'firefox',
            pageFolder,
            [],
            // Its zoom of text alone, by steps of a whole size.
            { 'browser.zoom.full': false, 'toolkit.zoomManager.zoomValues': '.5,1,2,3' },
            environment.DISPLAY,
        );
        try {
            const viewport = { width: 1024, height: 768 };
            // In the browser's own window, as its first tab: the keys zoom the tab shown.
            const [blank] = await zooming.browser.pages();
            const page = await zooming.open(server.page, {
                clock: secondDrawing('3560'),
                languages: 'en-US',
                viewport,
                browserProfile: true,
            });
            await blank.close();
            await screenEndsWith(page, 'the first prompt', PROMPT);
            await page.type('1234');
            await page.press('Enter');
            await screenEndsWith(page, 'the answer', `0A1B${PROMPT}`);
            const xdotool = (...args) =>
                spawnSync('xdotool', args, { env: environment, encoding: 'utf8' });
            const window = xdotool('search', '--onlyvisible', '--class', 'firefox')
                .stdout.trim()
                .split('\n')
                .at(-1);
            xdotool('windowfocus', '--sync', window);
            xdotool('key', '--window', window, 'ctrl+plus');
            await page.until(
                'the text zoomed',
                () => getComputedStyle(document.body).fontSize === '32px',
            );
            await later(500); // for the terminal to have measured and drawn anew
            await page.type('98');
            await screenEndsWith(page, 'the guess typed', `${PROMPT}98`);
            const seen = await page.evaluate(layout);
            assert.ok(seen.terminal.textSize >= 32, "the terminal's text did not grow");
            assertRowsWhole(seen, 'with the text zoomed');
            assertNothingClippedOrOverlapping(seen, 'with the text zoomed');
            await page.assertNoFaults(assert);
            await page.close();
        } finally {
            await zooming.close();
            await display.stop();
        }
    });
}

// WCAG's text spacing, on a desktop's screen and a phone's, with the rules open: no words lost.
test(`${engine}: text spacing`, async () => {
    for (const viewport of [
        { width: 1024, height: 768 },
        { width: 360, height: 640, isMobile: true, hasTouch: true },
    ]) {
        const page = await opened(settings.none(), viewport);
        try {
            await page.evaluate(() => {
                // As a player's own style (a bookmarklet, an extension) adds it; here to the
                // page's own, for its policy allows no other.
                const sheet = [...document.styleSheets].at(-1);
                sheet.insertRule(`* { line-height: 1.5 !important;
                    letter-spacing: 0.12em !important; word-spacing: 0.16em !important; }`);
                sheet.insertRule('p { margin-bottom: 2em !important; }');
                document.getElementById('how-to-play').open = true;
            });
            await typeGuesses(page, viewport);
            const seen = await page.evaluate(layout);
            const where = `with text spacing at ${viewport.width} by ${viewport.height}`;
            assertNothingClippedOrOverlapping(seen, where);
            // The rules, open, in their own box: all of them there, to be scrolled to.
            const rulesCut = await page.evaluate(() => {
                const rules = document.querySelector('#how-to-play p');
                return rules.scrollWidth > rules.clientWidth + 1;
            });
            assert.ok(!rulesCut, `${where}: the rules cut short`);
            // The terminal's rows: every character of the screen in its row.
            const screen = await page.screenText();
            assert.equal(
                seen.rows
                    .map((row) => row.text)
                    .join('\n')
                    .trimEnd(),
                screen,
                `${where}: the terminal's rows`,
            );
            assertRowsWhole(seen, where);
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
        }
    }
});

// The player's light or dark scheme: the page and its terminal follow it, and every text and
// control has the enhanced contrast of WCAG (AAA) that axe-core measures.
for (const scheme of ['light', 'dark']) {
    test(`${engine}: a ${scheme} scheme`, async () => {
        for (const [viewport, languages] of [
            [{ width: 800, height: 600 }, 'en-US'],
            [{ width: 360, height: 640, isMobile: true, hasTouch: true }, 'zh-TW'],
        ]) {
            const page = await opened(settings.scheme(scheme), viewport, languages);
            try {
                await typeGuesses(page, viewport);
                const seen = await page.evaluate(layout);
                const dark = (colour) =>
                    contrast(colour, [0, 0, 0]) < contrast(colour, [255, 255, 255]);
                assert.equal(dark(seen.pageColour), scheme === 'dark', 'the page');
                assert.equal(dark(seen.terminal.ground), scheme === 'dark', 'the terminal');
                assert.ok(contrast(seen.terminal.textColour, seen.terminal.ground) >= 7);
                // Every control's words or sign too, which axe leaves aside for the keypad's
                // signs (⌫ and ⏎ are no text to it).
                for (const control of seen.controls) {
                    const ground = opaque(control.ground, seen.pageColour);
                    assert.ok(
                        contrast(control.textColour, ground) >= 7,
                        `${control.name} at ${contrast(control.textColour, ground).toFixed(2)}:1`,
                    );
                }
                await page.evaluate(axe);
                const { violations } = await page.evaluate(() =>
                    axe.run(document, {
                        runOnly: [
                            'wcag2a',
                            'wcag2aa',
                            'wcag2aaa',
                            'wcag21a',
                            'wcag21aa',
                            'wcag22aa',
                        ],
                        preload: false, // it would fetch the styles, which the page's policy forbids
                    }),
                );
                const found = violations.map(({ id, nodes }) => ({
                    id,
                    where: nodes.map((node) => node.target.join(' ')),
                }));
                assert.deepEqual(found, [], `at ${viewport.width} by ${viewport.height}`);
                await page.assertNoFaults(assert);
            } finally {
                await page.close();
            }
        }
    });
}

// Every control a finger's target, 44 pixels each way or more, and nothing scrolling sideways, on
// every screen the page supports, either way up, the rules open and closed, in either language:
// down to a foldable's cover screen (280 pixels wide) and 256 pixels (a window of 1,024 zoomed to
// 400 %, and one of 1,000); and on the narrowest in larger text, where the keypad's signs have the
// least room.
test(`${engine}: targets`, async () => {
    for (const [viewport, languages, larger = false] of [
        [{ width: 320, height: 568, isMobile: true, hasTouch: true }, 'zh-TW'],
        [{ width: 568, height: 320, isMobile: true, hasTouch: true }, 'en-US'],
        [{ width: 360, height: 640, isMobile: true, hasTouch: true }, 'en-US'],
        [{ width: 768, height: 1024, isMobile: true, hasTouch: true }, 'zh-TW'],
        [{ width: 1280, height: 800 }, 'en-US'],
        [{ width: 280, height: 653, isMobile: true, hasTouch: true }, 'zh-TW'],
        [{ width: 256, height: 512, isMobile: true, hasTouch: true }, 'en-US'],
        [{ width: 256, height: 192, deviceScaleFactor: 4 }, 'en-US'],
        [{ width: 250, height: 250, deviceScaleFactor: 4 }, 'zh-TW'],
        [{ width: 320, height: 568, isMobile: true, hasTouch: true }, 'en-US', true],
    ]) {
        const setting = larger ? settings.largerText() : settings.none();
        const page = await opened(setting, viewport, languages);
        try {
            for (const open of [false, true]) {
                await page.evaluate((open) => {
                    document.getElementById('how-to-play').open = open;
                }, open);
                await later(100);
                const seen = await page.evaluate(layout);
                const where = `at ${viewport.width} by ${viewport.height}${larger ? ' in larger text' : ''}, rules ${open ? 'open' : 'closed'}`;
                for (const { name, box } of seen.controls) {
                    const [width, height] = [box.right - box.left, box.bottom - box.top];
                    assert.ok(
                        width >= 44 && height >= 44,
                        `${where}: ${name} is ${width} by ${height}`,
                    );
                }
                assertNothingClippedOrOverlapping(seen, where);
                // The keypad's signs drawn as large as its digits, where their keys have room
                // (in larger text a phone's may not).
                const keys = seen.controls.filter((control) => /^[\d⌫⏎]$/.test(control.name));
                const digit = keys.find((key) => key.name === '1');
                const height = ({ label }) => label.bottom - label.top;
                for (const key of larger ? [] : keys) {
                    assert.ok(height(key) >= height(digit) - 0.5, `${where}: ${key.name} small`);
                }
            }
        } finally {
            await page.close();
        }
    }
});

// Run in the page: where the next digit goes, in CSS pixels, found from the text typed (not from
// the terminal's cursor): the cell after the last character of the last row that has any, or
// where that row is full, its last (where a terminal's cursor waits for the next character, to
// go on to the next row with it); and a point of the terminal's ground, in its padding.
function nextCell() {
    const rows = [...document.querySelectorAll('.xterm-rows > div')];
    const row = rows.findLast((row) => row.textContent.trim() !== '');
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    let last = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent.trim() !== '') last = node;
    }
    const end = last.textContent.trimEnd().length;
    const range = document.createRange();
    range.setStart(last, end - 1);
    range.setEnd(last, end);
    const character = range.getBoundingClientRect();
    const rowBox = row.getBoundingClientRect();
    const width = character.width;
    let left = character.right;
    if (left + width > rowBox.right + 0.5) left = character.left;
    const terminal = document.getElementById('terminal').getBoundingClientRect();
    return {
        cell: { left, top: rowBox.top, right: left + width, bottom: rowBox.bottom },
        ground: { x: terminal.right - 2, y: terminal.top + 2 },
    };
}

// The cursor where the next digit goes, as a screenshot shows it: the cell after the guess being
// typed mostly of a colour unlike the terminal's ground.
async function assertCursorSeen(page, what) {
    const { cell, ground } = await page.evaluate(nextCell);
    const {
        all,
        unlike,
        ground: groundColour,
    } = cellStandingOut(await screenshot(page), cell, ground);
    assert.ok(all > 20, `${what}: a cell of ${all} pixels`);
    assert.ok(
        unlike / all >= 0.6,
        `${what}: ${unlike} of the ${all} pixels of the cell where the next digit goes ` +
            `stand out from the terminal's ground (${groundColour})`,
    );
}

// A cursor where the next digit goes, on every screen: as it is shown, in a screenshot's pixels,
// the cell after the guess being typed mostly of a colour unlike the terminal's ground; and the
// terminal's rows drawn once, its pixels the same without its copy of them for a screen reader.
// Where the main pointer is a finger the terminal never has the focus, and the keypad types;
// elsewhere the keyboard types into the terminal.
test(`${engine}: the cursor where the next digit goes`, async () => {
    const phone = { width: 360, height: 640, isMobile: true, hasTouch: true };
    for (const [what, setting, viewport] of [
        ['on a touch screen', settings.touch(), phone],
        [
            'on a touch screen, in a dark contrast theme',
            settings.touch(settings.contrast('dark')),
            phone,
        ],
        [
            'on a touch screen, in a light contrast theme',
            settings.touch(settings.contrast('light')),
            phone,
        ],
        ['on a touch screen, in larger text', settings.touch(settings.largerFontSize()), phone],
        ['at a keyboard', settings.none(), { width: 800, height: 600 }],
    ]) {
        const page = await opened(setting, viewport);
        try {
            const touched = await page.evaluate(() => matchMedia('(pointer: coarse)').matches);
            assert.equal(touched, viewport.hasTouch === true, `${what}: the pointer`);
            if (touched) {
                await page.keypad('1234', 'enter', '98');
                await screenEndsWith(page, 'the guess typed', `0A1B${PROMPT}98`);
            } else {
                await typeGuesses(page, viewport);
            }
            await later(300); // for the cursor to be drawn where it now is
            await assertCursorSeen(page, what);
            await assertReaderRowsUnseen(assert, page, what);
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
        }
    }
});

// The ring of "How to play" with the keyboard on it, clear of its ▶ (or ▼), as the screen shows
// them: the ring is what a screenshot with it has that one without it has not, the marker what
// is drawn before the heading's words; the marker within the ring's inside, not touching it. On a
// desktop's screen and zoomed to 400 %, with WCAG's text spacing and without, folded and open.
test(`${engine}: the focus ring of the rules' heading`, async () => {
    const zoomed = { width: 320, height: 256, deviceScaleFactor: 4 };
    for (const [viewport, spacing, open] of [
        [{ width: 1024, height: 768 }, false, false],
        [{ width: 1024, height: 768 }, true, true],
        [zoomed, false, false],
        [zoomed, true, false],
        [zoomed, true, true],
    ]) {
        const where = `at ${viewport.width} by ${viewport.height}${spacing ? ', text spaced' : ''}${open ? ', open' : ''}`;
        const page = await opened(settings.none(), viewport);
        try {
            await page.evaluate(
                (spacing, open) => {
                    if (spacing) {
                        const sheet = [...document.styleSheets].at(-1);
                        sheet.insertRule(`* { line-height: 1.5 !important;
                            letter-spacing: 0.12em !important; word-spacing: 0.16em !important; }`);
                        sheet.insertRule('p { margin-bottom: 2em !important; }');
                    }
                    document.getElementById('how-to-play').open = open;
                },
                spacing,
                open,
            );
            await typeGuesses(page, viewport);
            for (let tries = 0; tries < 4; tries++) {
                if (await page.evaluate(() => document.activeElement?.localName === 'summary')) {
                    break;
                }
                await page.page.keyboard.down('Shift');
                await page.press('Tab');
                await page.page.keyboard.up('Shift');
            }
            assert.ok(
                await page.evaluate(() => document.activeElement.matches('summary:focus-visible')),
                `${where}: the keyboard never reached the heading`,
            );
            await later(100);
            const ringed = readPng(Buffer.from(await page.page.screenshot()));
            const heading = await page.evaluate(() => {
                const summary = document.activeElement;
                summary.blur();
                const range = document.createRange();
                range.selectNodeContents(summary);
                const { left, top, right, bottom } = summary.getBoundingClientRect();
                return { left, top, right, bottom, words: range.getBoundingClientRect().left };
            });
            await later(100);
            const plain = readPng(Buffer.from(await page.page.screenshot()));
            const scale = viewport.deviceScaleFactor ?? 1;
            const px = (css) => Math.round(css * scale);
            const boxOf = (points) =>
                points.length === 0
                    ? null
                    : {
                          left: Math.min(...points.map(([x]) => x)),
                          right: Math.max(...points.map(([x]) => x)),
                          top: Math.min(...points.map(([, y]) => y)),
                          bottom: Math.max(...points.map(([, y]) => y)),
                      };
            const ring = [];
            const marker = [];
            const ground = plain.at(px(heading.right) - 2, px((heading.top + heading.bottom) / 2));
            const [x0, x1] = [Math.max(0, px(heading.left) - 12), px(heading.right) + 12];
            const [y0, y1] = [Math.max(0, px(heading.top) - 12), px(heading.bottom) + 12];
            for (let y = y0; y < Math.min(y1, plain.height); y++) {
                for (let x = x0; x < Math.min(x1, plain.width); x++) {
                    const [a, b] = [ringed.at(x, y), plain.at(x, y)];
                    if (a.some((channel, i) => Math.abs(channel - b[i]) > 40)) ring.push([x, y]);
                    const inHeading =
                        x >= px(heading.left) &&
                        x < px(heading.words) - 1 &&
                        y >= px(heading.top) &&
                        y < px(heading.bottom);
                    if (inHeading && contrast(b, ground) >= 1.5) marker.push([x, y]);
                }
            }
            const [outer, ink] = [boxOf(ring), boxOf(marker)];
            assert.ok(outer, `${where}: no focus ring drawn`);
            assert.ok(ink, `${where}: no marker drawn`);
            const width = px(3); // the ring's own
            const inside = {
                left: outer.left + width,
                right: outer.right - width,
                top: outer.top + width,
                bottom: outer.bottom - width,
            };
            assert.ok(
                ink.left > inside.left &&
                    ink.right < inside.right &&
                    ink.top > inside.top &&
                    ink.bottom < inside.bottom,
                `${where}: the marker, at ${JSON.stringify(ink)}, on the ring around ` +
                    `${JSON.stringify(inside)}`,
            );
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
        }
    }
});
