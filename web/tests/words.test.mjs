// The page's own words in its reader's language, in Chromium: Traditional Chinese for a reader
// who asks for any Chinese, English for any other, while the game in the terminal speaks
// Chinese and says so to a screen reader. Each page has no violation of WCAG 2.2 A and AA that
// axe-core finds, at a desktop's and a phone's size, and a screen reader going back over the
// game reads its answers in the reader's language.
// Usage: node words.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launch, PAUSE, PROMPT } from './engines.mjs';
import { secondDrawing } from './draw.mjs';

const pageFolder = resolve(process.argv[2]);
const address = pathToFileURL(join(pageFolder, 'index.html')).href;
const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const phone = { width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

let browser;
before(async () => {
    browser = await launch('chromium', pageFolder);
});
after(() => browser?.close());

// The page's words as a reader meets them.
function words() {
    const label = (selector) => document.querySelector(selector).getAttribute('aria-label');
    return {
        lang: document.documentElement.lang,
        title: document.title,
        description: document.querySelector('meta[name="description"]').content,
        heading: document.querySelector('h1').textContent,
        newGame: document.getElementById('new-game').textContent,
        howToPlay: document.querySelector('summary').textContent,
        keypad: label('#keypad'),
        keys: [...document.querySelectorAll('#keypad button')].map(
            (key) => key.getAttribute('aria-label') ?? key.textContent,
        ),
        cannotStart: document.getElementById('problem').dataset.cannotStart,
        notKept: document.getElementById('offline').dataset.notKept,
        updateNotKept: document.getElementById('offline').dataset.updateNotKept,
        needsHttps: document.getElementById('offline').dataset.needsHttps,
        terminalLang: document.getElementById('terminal').lang,
    };
}

const digits = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'];
const readers = {
    'Traditional Chinese': {
        languages: ['zh-TW', 'en-US'],
        words: {
            lang: 'zh-Hant',
            title: '1A2B 猜數字',
            heading: '1A2B 猜數字',
            newGame: '新遊戲',
            howToPlay: '怎麼玩',
            keypad: '數字鍵',
            keys: [...digits, '倒退', '送出'],
            description: /^1A2B 猜數字：電腦想好四個不同的數字/,
            cannotStart: /^遊戲程式無法在這個瀏覽器執行/,
            notKept: /^這個網頁無法保存下來離線玩/,
            updateNotKept: /^網站上的新版本無法保存下來離線玩/,
            needsHttps: /^這個網頁在這裡無法保存下來離線玩.*https/,
            terminalLang: 'zh-Hant',
        },
    },
    'Chinese of any kind': { languages: ['en-GB', 'zh-CN'], lang: 'zh-Hant' },
    English: {
        languages: ['en-US'],
        words: {
            lang: 'en',
            title: '1A2B: guess the number',
            heading: '1A2B: guess the number',
            newGame: 'New game',
            howToPlay: 'How to play',
            keypad: 'Digit keys',
            keys: [...digits, 'Backspace', 'Enter'],
            description: /^1A2B, guess the number: the computer draws/,
            cannotStart: /^The game cannot run in this browser/,
            notKept: /^This page cannot be kept for playing offline/,
            updateNotKept: /^A new version on this site cannot be kept/,
            needsHttps: /^This page cannot be kept for playing offline here.*https/,
            terminalLang: 'zh-Hant',
        },
    },
    'any other language': { languages: ['de-DE', 'ja'], lang: 'en' },
};

for (const [reader, { languages, words: expected, lang }] of Object.entries(readers)) {
    test(`a reader of ${reader}`, async () => {
        const page = await browser.open(address, { clock: secondDrawing('3560'), languages });
        try {
            await page.screenBecomes(assert, PROMPT);
            const seen = await page.evaluate(words);
            if (expected === undefined) {
                assert.equal(seen.lang, lang);
                return;
            }
            const { description, cannotStart, notKept, updateNotKept, needsHttps, ...fixed } =
                expected;
            for (const [message, pattern] of Object.entries({
                description,
                cannotStart,
                notKept,
                updateNotKept,
                needsHttps,
            })) {
                assert.match(seen[message], pattern);
                delete seen[message];
            }
            assert.deepEqual(seen, fixed);

            for (const viewport of [{ width: 800, height: 600 }, phone]) {
                await page.page.setViewport(viewport);
                await page.evaluate(axe);
                const { violations } = await page.evaluate(() =>
                    axe.run(document, {
                        runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'],
                        preload: false, // it would fetch the styles, which the page's policy forbids
                    }),
                );
                const found = violations.map(({ id, nodes }) => ({
                    id,
                    where: nodes.map((node) => node.target.join(' ')),
                }));
                assert.deepEqual(found, [], `at ${viewport.width} by ${viewport.height}`);
            }

            // Out of a phone's screen: puppeteer loads the page anew, and the game starts again.
            await page.page.setViewport({ width: 800, height: 600 });
            await page.screenBecomes(assert, PROMPT);
            await page.type('1234');
            await page.press('Enter');
            await page.type('3560');
            await page.press('Enter');
            // Going back over the game, a screen reader reads its answers, briefly, in the
            // reader's language, and none of the terminal's rows.
            const answers = ['1234', '3560'].map(
                (guess, i) =>
                    `${guess}${expected.lang === 'en' ? ': ' : '：'}${['0A1B', '4A0B'][i]}`,
            );
            const texts = await page.accessibleTexts((texts) =>
                answers.every((answer) => texts.includes(answer)),
            );
            assert.deepEqual(
                texts.filter((text) => answers.includes(text)),
                answers,
            );
            const rows = texts.filter((text) => text.includes(PROMPT) || text.includes(PAUSE));
            assert.deepEqual(rows, [], "the terminal's rows are read");
            await page.assertNoFaults(assert);
        } finally {
            await page.close();
        }
    });
}
