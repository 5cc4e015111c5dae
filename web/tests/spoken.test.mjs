// What the page's narrator says of a game, as a screen reader is handed it: the browser
// edition's program played under node through the page's line editing, typed at as a person
// types (a key at a time, at a given pace) or pasted, on a clock the test moves. Each answer is
// said once it comes, naming its guess where that is not the line just typed; digits left
// waiting in the game are said; an answer that the next key may have cut short is said again,
// after the next answer or once the keyboard is quiet, and one heard whole is not; the answers
// are listed, briefly, for a player going back over the game. Players typing on at their own
// rhythms are listened to as Orca says what it is handed, in eSpeak NG's own time.
// Usage: node spoken.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import vm from 'node:vm';

import { answersIn, checkAnswersHeard, espeakVoice, listenAsOrca } from './answers-heard.mjs';
import { secondDrawing } from './draw.mjs';

const pageFolder = resolve(process.argv[2]);
const require = createRequire(import.meta.url);
const { createLineDiscipline } = require(join(pageFolder, 'line-discipline.js'));
const { cellWidth } = require(join(pageFolder, 'cell-width.js'));
const { createNarrator } = require(join(pageFolder, 'spoken.js'));
const create1a2b = require(join(pageFolder, '1a2b.js'));
vm.runInThisContext(readFileSync(join(pageFolder, '1a2b.wasm.js'), 'utf8'));

// The narrator's words, as the page has them: Chinese in its region's attributes, English from
// words.js (run with just enough of a page around it to give its table).
const index = readFileSync(join(pageFolder, 'index.html'), 'utf8');
const regionTag = index.match(/<div id="spoken"[^>]*>/)[0];
const chinese = Object.fromEntries(
    [...regionTag.matchAll(/data-([a-z-]+)="([^"]*)"/g)].map(([, name, value]) => [
        name.replace(/-([a-z])/g, (_, letter) => letter.toUpperCase()),
        value,
    ]),
);
const wordsPage = vm.createContext({
    location: { protocol: 'file:' },
    navigator: { languages: ['zh-TW'] },
    document: {
        addEventListener() {},
        documentElement: { style: { getPropertyValue: () => '', setProperty() {} } },
        head: { style: { removeProperty() {} } },
    },
    matchMedia: () => ({ matches: false }),
    getComputedStyle: () => ({ fontSize: '100px' }),
    MutationObserver: class {
        observe() {}
    },
});
vm.runInContext(readFileSync(join(pageFolder, 'words.js'), 'utf8'), wordsPage);
const english = { ...chinese, ...vm.runInContext('english.message', wordsPage) };

// The narrator's clock, which the test moves: its timers run as their time comes, each once the
// program has done all it had to do before then. (The program's clock, Date, draws the secret.)
const timers = new Map();
let now = 0;
let nextTimer = 1;
globalThis.setTimeout = (run, ms = 0) => {
    timers.set(nextTimer, { at: now + ms, run });
    return nextTimer++;
};
globalThis.clearTimeout = (id) => timers.delete(id);
Object.defineProperty(globalThis, 'performance', { value: { now: () => now } });
async function settle() {
    for (let i = 0; i < 10; i++) await new Promise((done) => setImmediate(done));
}
async function pass(ms) {
    const end = now + ms;
    for (;;) {
        await settle();
        const [id, due] =
            [...timers].reduce(
                (first, timer) =>
                    first === undefined || timer[1].at < first[1].at ? timer : first,
                undefined,
            ) ?? [];
        if (due === undefined || due.at > end) break;
        timers.delete(id);
        now = Math.max(now, due.at);
        due.run();
    }
    now = end;
}

// A game against secret, wired as the page wires it; returns what a screen reader was handed,
// what the page lists for going back, and the ways to type.
async function play(secret, words) {
    const said = [];
    const messages = []; // what was said, and when
    const keys = []; // each key press, and when
    const region = {
        dataset: words,
        set textContent(text) {
            said.push(text.replace(/\u200b$/, ''));
            messages.push({ time: now, text: said.at(-1) });
        },
    };
    const entries = [];
    const history = {
        ownerDocument: { createElement: () => ({ textContent: '' }) },
        replaceChildren() {},
        append: (entry) => entries.push(entry.textContent),
    };
    const narrator = createNarrator(region, { askedAlready: true, history });
    const heard = {
        rubbedOut: narrator.rubbedOut,
        reprinted: narrator.reprinted,
        waits: narrator.programWaits,
        handedOver: narrator.lineHandedOver,
    };
    const discipline = createLineDiscipline({
        show() {},
        interrupt() {},
        cellWidth,
        tell: (what, text) => heard[what](text),
    });
    const decoder = new TextDecoder();
    const program = await create1a2b({
        wasmBinary: globalThis.wasm1a2b,
        terminal: {
            read: (size) => discipline.read(size),
            write: (bytes) => {
                discipline.write(bytes);
                narrator.programWrote(decoder.decode(bytes, { stream: true }));
            },
            isKeyboard: () => true,
            awaitKey: () => {
                narrator.awaitingKey();
                return discipline.awaitKey();
            },
        },
    });
    // The clock the program reads as it starts draws secret.
    Date.now = () => secondDrawing(secret) * 1000;
    const ended = program.ccall('main', 'number', [], [], { async: true }).finally(() => {
        narrator.gameOver();
    });
    await pass(0);
    return {
        said,
        messages,
        keys,
        entries,
        ended,
        // Keys one at a time, ms apart, each a key press the screen reader hears.
        async type(typed, ms = 0) {
            for (const key of typed) {
                keys.push({ time: now, key });
                narrator.keyPressed(key);
                discipline.type(key);
                await pass(ms);
            }
        },
        // Keys of the keypad, each pressed by Space with its focus, ms apart.
        async press(typed, ms = 0) {
            for (const key of typed) {
                keys.push({ time: now, key: ' ' });
                narrator.keyPressed(' ');
                narrator.keypadTapped(key);
                discipline.type(key);
                await pass(ms);
            }
        },
        // A key of the keypad, tapped: no key press, but the key said as it is reached.
        async tap(key) {
            narrator.keypadTapped(key);
            discipline.type(key);
            await pass(0);
        },
        // The key that presses "New game", and the next game begun.
        async nextGame() {
            narrator.keyPressed();
            narrator.replacedByNext();
            await pass(0);
        },
        // "New game" tapped with the keys quiet: the page ends this game, which tells its end at
        // once, and the next game, begun, takes the region in the same task.
        async tapNewGame() {
            narrator.gameOver();
            narrator.replacedByNext();
            await pass(0);
        },
        // A paste: one key press, many keys.
        async paste(text) {
            narrator.keyPressed();
            discipline.type(text);
            await pass(0);
        },
        pass,
    };
}

// Each case: what the player does against the secret 3560, and every message the narrator gives.
const cases = [
    {
        what: 'the line just typed: its answer alone',
        play: (game) => game.type('1234\r'),
        said: ['0A1B. Next guess.'],
    },
    {
        what: 'five digits: the guess named, and its fifth said to wait; the next line too',
        play: async (game) => {
            await game.type('12345\r');
            await game.pass(5000);
            await game.type('6789\r');
        },
        said: [
            '1234: 0A1B. Next guess. Typed so far: 5',
            '5678: 0A2B. Next guess. Typed so far: 9',
        ],
    },
    {
        what: 'a line of fewer than four digits waits, and Ctrl-R counts it',
        play: async (game) => {
            await game.type('3\r');
            await game.pass(5000);
            await game.type('45\x12');
        },
        said: ['Typed so far: 3', 'Typed so far: 345'],
    },
    {
        what: 'two guesses on one line, pasted',
        play: (game) => game.paste('56780987\r'),
        said: ['5678: 0A2B. 0987: 0A1B. Next guess.'],
    },
    {
        what: 'two lines pasted at once',
        play: (game) => game.paste('0123\r4567\r'),
        said: ['0123: 0A2B. 4567: 2A0B. Next guess.'],
    },
    {
        what: 'a guess not taken, with a digit left waiting',
        play: async (game) => {
            await game.type('1123\r');
            await game.pass(5000);
            await game.type('11234\r');
        },
        said: [
            'Not taken: guess four different digits.',
            '1123: Not taken: guess four different digits. Typed so far: 4',
        ],
    },
    {
        what: 'a stray character: the rest of its line goes too',
        play: (game) => game.type('12x4\r'),
        said: ['Not taken: guess four different digits.'],
    },
    ...[60, 250, 500].map((ms) => ({
        what: `the next guess typed over the answer, at ${ms} ms a key: said again after the next`,
        play: (game) => game.type('0123\r4567\r', ms),
        said: ['0A2B. Next guess.', '2A0B. Next guess. 0123: 0A2B.'],
    })),
    {
        what: 'an answer cut short by keys, then quiet: said again once the keyboard is',
        play: async (game) => {
            await game.type('0123\r45', 250);
            await game.pass(3000);
        },
        said: ['0A2B. Next guess.', '0123: 0A2B. Next guess.'],
    },
    {
        what: 'an answer cut short by a tap of the keypad, then quiet: said again',
        play: async (game) => {
            await game.type('0123\r');
            await game.tap('4');
            await game.pass(3000);
        },
        said: ['0A2B. Next guess.', '4', '0123: 0A2B. Next guess.'],
    },
    {
        what: "an answer cut short by the keypad's ⌫ on an empty line, which says nothing: said again",
        play: async (game) => {
            await game.type('0123\r');
            await game.tap('\x7f');
            await game.pass(3000);
        },
        said: ['0A2B. Next guess.', '0123: 0A2B. Next guess.'],
    },
    {
        what: 'an answer heard whole before the next key: said once',
        play: async (game) => {
            await game.type('0123\r');
            await game.pass(5000);
            await game.type('4567\r', 150);
        },
        said: ['0A2B. Next guess.', '2A0B. Next guess.'],
    },
    {
        what: 'the win ended at once by a tap of the keypad: no key press tells of it, nor is it echoed',
        play: async (game) => {
            await game.type('3560\r');
            await game.tap('7');
            await game.pass(100);
        },
        said: ['4A0B: right, you have won! Press any key to end.', '3560: 4A0B. The game is over.'],
    },
    {
        what: 'the end cut short by the key that begins the next game: not said in that game',
        play: async (game) => {
            await game.type('3560\r');
            await game.pass(500);
            await game.type('y');
            await game.pass(300);
            await game.nextGame();
            await game.pass(3000);
        },
        said: ['4A0B: right, you have won! Press any key to end.', '3560: 4A0B. The game is over.'],
    },
    {
        what: 'the win typed with more: named, and the rest dropped',
        play: (game) => game.type('35601\r'),
        said: ['3560: 4A0B: right, you have won! Press any key to end.'],
    },
    {
        what: 'the win ended by a key at once: said again, briefly, with the end',
        play: async (game) => {
            await game.type('3560\r');
            await game.type('y');
            await game.pass(100);
        },
        said: ['4A0B: right, you have won! Press any key to end.', '3560: 4A0B. The game is over.'],
    },
    {
        what: 'a game replaced by a tap on "New game": neither its end nor what it owes said',
        play: async (game) => {
            await game.type('1123\r5');
            await game.pass(100);
            await game.tapNewGame();
            await game.pass(5000);
        },
        said: ['Not taken: guess four different digits.'],
    },
];

for (const { what, play: player, said } of cases) {
    test(what, async () => {
        const game = await play('3560', english);
        await player(game);
        await game.pass(100);
        assert.deepEqual(game.said, said);
    });
}

test('a Chinese reader hears the same in Chinese', async () => {
    const game = await play('3560', chinese);
    await game.paste('56780987\r');
    await game.pass(9000); // for both answers to be said, in Chinese (some 8 seconds)
    await game.type('12345\r');
    await game.pass(5000);
    await game.type('1123\r');
    assert.deepEqual(game.said, [
        '5678：0A2B。0987：0A1B，請再猜。',
        '1234：0A1B，請再猜。已經輸入 5',
        '5112：這次不算：請猜四個不同的數字。已經輸入 3',
    ]);
});

test('the answers, listed briefly for a player going back over the game', async () => {
    const game = await play('3560', english);
    await game.type('1123\r');
    await game.type('56780987\r');
    await game.type('3560\r');
    await game.type('y');
    assert.equal(await game.ended, 0);
    assert.deepEqual(game.entries, ['1123: not taken', '5678: 0A2B', '0987: 0A1B', '3560: 4A0B']);
});

// Players who type on at their own rhythm, a key each 200 ms, without waiting for what is being
// said: the next guess 1.5 s, 3 s or 6 s after Enter, or two guesses typed one after the other
// first. They are listened to as Orca says what the page hands it (listenAsOrca), handed over
// 0.17 or 0.45 s after it was written; what must hold is in answers-heard.mjs.
const rhythms = [
    { what: 'the next guess 1.5 s after Enter', ahead: 1, wait: 1500 },
    { what: 'the next guess 3 s after Enter', ahead: 1, wait: 3000 },
    { what: 'two guesses typed ahead, then the next 1.5 s after Enter', ahead: 2, wait: 1500 },
    { what: 'two guesses typed ahead, then the next 3 s after Enter', ahead: 2, wait: 3000 },
    { what: 'two guesses typed ahead, then the next 6 s after Enter', ahead: 2, wait: 6000 },
];
for (const [language, words] of [
    ['en', english],
    ['zh-TW', chinese],
]) {
    for (const { what, ahead, wait } of rhythms) {
        test(`a player typing on, in ${language}: ${what}`, async () => {
            const game = await play('3560', words);
            const lines = [];
            for (const [i, guess] of ['0123', '4567', '7890', '5639', '3506', '1234'].entries()) {
                await game.type(guess, 200);
                lines.push({ guess, enter: now });
                await game.type('\r', i < ahead - 1 ? 200 : wait);
            }
            await game.pass(60000); // for all to be said
            const voice = espeakVoice(language);
            const keys = game.keys.map(({ time }) => time);
            for (const handOver of [170, 450]) {
                const answers = answersIn(listenAsOrca(game, voice, handOver), lines, voice);
                const where = `Orca taking ${handOver} ms: ${JSON.stringify(game.messages)}`;
                checkAnswersHeard({ secret: '3560', lines, keys, answers, where });
            }
        });
    }
}

// Two pastes a tenth of a second apart: the first's answer, written before the second came, is
// handed to the voice after it; the first answer the page wrote after the second is the
// second's.
for (const [language, words] of [
    ['en', english],
    ['zh-TW', chinese],
]) {
    test(`two pastes 0.1 s apart, in ${language}`, async () => {
        const game = await play('3560', words);
        const lines = [];
        for (const guess of ['0542', '5139']) {
            lines.push({ guess, enter: now });
            await game.paste(`${guess}\n`);
            await game.pass(100);
        }
        await game.pass(60000);
        const voice = espeakVoice(language);
        const keys = lines.map(({ enter }) => enter);
        for (const handOver of [170, 450]) {
            const answers = answersIn(listenAsOrca(game, voice, handOver), lines, voice);
            const where = `Orca taking ${handOver} ms: ${JSON.stringify(game.messages)}`;
            checkAnswersHeard({ secret: '3560', lines, keys, answers, where });
        }
    });
}

// A Chinese reader pressing the keypad's ⏎ by Space hears "空白" before the answer, longer than
// "return": the next key, soon after the answer would have been said after "return", cuts it
// short, and it is said again after the next one. (Said after the echo, it begins 1.1 s after.)
for (const wait of [1750, 1800, 1850]) {
    test(`the keypad's ⏎ by Space, a Chinese reader, the next key ${wait} ms after`, async () => {
        const game = await play('3560', chinese);
        await game.press('1234', 200);
        await game.press('\r');
        const lines = [{ guess: '1234', enter: now }];
        await game.pass(wait);
        await game.type('5678', 200);
        lines.push({ guess: '5678', enter: now });
        await game.type('\r');
        await game.pass(60000);
        for (const handOver of [170, 450]) {
            const answers = answersIn(listenAsOrca(game, 'cmn', handOver), lines, 'cmn');
            const where = `Orca taking ${handOver} ms: ${JSON.stringify(game.messages)}`;
            for (const { guess } of lines) {
                const whole = answers.filter(
                    (said) => said.guess === guess && said.heardBy <= said.till,
                );
                assert.ok(whole.length > 0, `${guess} never heard whole, ${where}`);
            }
        }
    });
}
