// Generated players on the page, every game checked against the game itself. fast-check makes each
// player: a screen (a phone's to a desktop's, touch or not, in a contrast theme, dark or light, or
// in none), a language, where the page is opened (from disk, served, or over plain http from
// another machine), a processor as fast as this one or a phone's (Chromium), and games of actions
// at generated times from the first paint on: characters typed a key at a time (digits, others,
// characters of several bytes and of several code points), guesses typed or tapped at a rhythm
// (keys 30 to 900 ms apart, the next action 0 to 6 s after Enter: 0 types the next guess ahead of
// the answer), Backspace, Ctrl-U, Ctrl-R, Ctrl-C, Ctrl-D, Enter, pastes of several lines, keypad
// taps, Tab away and back, a resize or a phone turned, pauses; each game ended by a win and a
// key, Ctrl-C, Ctrl-D, or left for "New game" or a reload. Most players at a keyboard type
// through the X server (x-keys.mjs), into a browser's window on a desktop of its own, each key
// under the layout it names (US, Dvorak, French, Russian, Hebrew: a player switches), Caps Lock
// on or off: there also keys typed with the focus on a key of the keypad (Tab takes it there) or
// on the page, the line's Ctrl keys among them, and Ctrl+C over text selected in the terminal or
// the rules, which copies it and is no key of the game's; the rest type made-up key events. As
// many as the time given allows; a failure is shrunk to its shortest form and printed with the
// seed and path that replay the run.
//
// What must hold after every game, against oracles that are not the page's own code: what the
// program received is what a terminal's line editing (a model of it here) hands it for the
// player's keys; the terminal's text, line by line but for its blanks, is what the native
// program writes when fed those lines through a pipe with a clock that draws the same secret
// (players.py --lines), among the echo of the keys (a real key's what its layout types); what
// Ctrl+C copied, the clipboard as another program reads it (xclip); the screen reader is told
// each answer, in order and before any told again, naming its guess where that is not the line
// just typed and never another's, again where a key may have cut it short and only where a key
// or a message may have, and nothing in another language than the page's; and what the player
// hears of it through a model of Orca in eSpeak NG's own time (checkHeard): the first answer
// after each Enter is that guess's, begun within a second; none heard whole more than twice;
// and in a game whose player rests at its end until the keys have been quiet for as long as what
// is owed takes to say (one in three, and each left for "New game": the others are judged as
// soon as all holds, or a Chinese game's speech would take most of the minute), every answer
// heard whole; nothing moves but by an input (measured in Chromium: Firefox reports no layout
// shifts); no error on the page; the focus where a keyboard player expects it. And on the
// screen's pixels: the terminal's rows drawn once (the same without its copy of them for a
// screen reader), and while a game waits, its cursor where the next digit goes.
// Usage: node players.test.mjs ENGINE PAGE_FOLDER NATIVE_PROGRAM PLAYERS_PY [--seconds N]
//        [--seed N] [--path P] [--shrink-seconds N] [--player JSON]
// (--player plays one player, as a failure prints it.)
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { pathToFileURL } from 'node:url';

import fc from 'fast-check';

import { startDisplay } from './desktop.mjs';
import { contrastTheme, launch, PAUSE, serve } from './engines.mjs';
import {
    answersIn,
    checkAnswersHeard,
    espeakVoice,
    listenAsOrca,
    orcaEcho,
    speakingTime,
} from './answers-heard.mjs';
import { nativeSecondDrawing, secondDrawing } from './draw.mjs';
import { assertReaderRowsUnseen, cellStandingOut, screenshot } from './pixels.mjs';
import { keyboard, realTypist } from './x-keys.mjs';

const [engine, pageFolder, nativeProgram, playersPy, ...options] = process.argv.slice(2);
const option = (name, otherwise) => {
    const at = options.indexOf(`--${name}`);
    return at === -1 ? otherwise : options[at + 1];
};
const later = (ms) => new Promise((done) => setTimeout(done, ms));

// ---- The oracle: the native program, a line at a time. ----

// The native program (the UTF-8 edition), its clock drawing secret, through a pipe.
async function nativeGame(secret) {
    const clock = new Date(nativeSecondDrawing(secret) * 1000).toISOString();
    const child = spawn(
        '/usr/bin/python3',
        [playersPy, '--utf8', nativeProgram, '--lines', clock.replace('T', ' ').slice(0, 19)],
        { stdio: ['pipe', 'pipe', 'inherit'] },
    );
    const answers = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
    const next = async () => {
        const { written, status } = JSON.parse((await answers.next()).value);
        return { written: Buffer.from(written, 'hex').toString('utf8'), status };
    };
    const said = [await next()]; // its start, then its answer to each line
    return {
        first: said[0].written,
        // What it writes after the index-th line (null: the end of input), and its status if it
        // then ends; asked in order, once each.
        async answer(index, line) {
            while (said.length <= index + 1) {
                const asked = said.length === index + 1 ? line : null;
                child.stdin.write(
                    `${JSON.stringify(asked && Buffer.from(asked).toString('hex'))}\n`,
                );
                said.push(await next());
            }
            return said[index + 1];
        },
        stop: () => child.kill(),
    };
}

// ---- The model: a terminal's line editing, the game's reading, the screen. ----

const encoder = new TextEncoder();
// A character of no width joins the one before it on the screen, and goes with it.
const joins = (character) => /^\p{M}$/u.test(character);

// What the page must do with one game's key events (each a key, or a paste), as a Unix
// terminal's line editing in canonical mode does, as the page says it does: Backspace and
// Ctrl-U mend the line, Enter hands it over, Ctrl-D hands over a line so far or ends the input,
// Ctrl-C ends the game, Ctrl-R shows the line again; a line holds at most 255 bytes; a line the
// program has written over is shown again before it changes; after the win, the next key ends
// the game. Returns what the program is handed, the screen's text, and the answers.
async function modelGame(native, events) {
    const game = {
        state: 'playing', // 'waiting' at the closing wait, 'over'
        handed: [],
        screen: native.first,
        answers: [], // { guess, kind, result, lastLine }
    };
    let line = [];
    let writtenOver = false;
    let stream = '';
    let lastLine = null;
    let asked = 0;
    const showLineAgain = () => {
        if (writtenOver) {
            writtenOver = false;
            game.screen += line.join('');
        }
    };
    for (const data of events) {
        if (game.state === 'over') break;
        if (game.state === 'waiting') {
            game.state = 'over';
            game.screen += '\n';
            break;
        }
        // A key that a terminal sends as an escape sequence (an arrow, Escape, Delete) is no
        // part of a line; at the closing wait, above, it is a key like any other.
        if (data.startsWith('\x1b')) continue;
        const lines = [];
        for (const character of data) {
            if (character === '\r' || character === '\n') {
                showLineAgain();
                game.screen += '\n';
                lines.push(`${line.join('')}\n`);
                line = [];
            } else if (character === '\x7f' || character === '\b' || character === '\x15') {
                showLineAgain();
                const count = character === '\x15' ? line.length : Math.min(1, line.length);
                const rubbed = line.splice(line.length - count).join('');
                game.screen = game.screen.slice(0, game.screen.length - rubbed.length);
            } else if (character === '\x12') {
                writtenOver = false;
                game.screen += `^R\n${line.join('')}`;
            } else if (character === '\x04') {
                if (line.length > 0) showLineAgain();
                lines.push(line.length > 0 ? line.join('') : null);
                line = [];
            } else if (character === '\x03') {
                game.screen += '^C';
                game.state = 'over';
                lines.length = 0;
                break;
            } else if (character >= ' ' && !(character >= '\x7f' && character <= '\x9f')) {
                showLineAgain();
                if (encoder.encode(line.join('') + character).length > 255) continue;
                if (joins(character)) {
                    if (line.length === 0) continue;
                    line[line.length - 1] += character;
                } else {
                    line.push(character);
                }
                game.screen += character;
            }
        }
        for (const handed of lines) {
            if (game.state !== 'playing') break;
            if (handed !== null) {
                game.handed.push(handed);
                stream += handed;
                lastLine = handed.replace(/\s/g, '');
            }
            const { written, status } = await native.answer(asked++, handed);
            game.screen += written;
            if (written !== '') writtenOver = line.length > 0;
            // Each prompt but the first ends a reading; the win ends the last. What each reading
            // took of the stream is its guess.
            const parts = written.split(native.first);
            const readings = status === 0 ? parts : parts.slice(0, -1);
            readings.forEach((part, i) => {
                const read = readGuess(stream);
                stream = read.rest;
                const won = status === 0 && i === readings.length - 1;
                const result = /[0-4]A[0-4]B/.exec(part)?.[0];
                const kind = won ? 'won' : result ? 'result' : 'notTaken';
                game.answers.push({ guess: read.taken, kind, result, lastLine });
            });
            if (status === 0) {
                game.state = 'waiting';
                game.screen += PAUSE;
                line = [];
            } else if (status !== null) {
                game.state = 'over';
            }
        }
    }
    game.line = line.join('');
    game.writtenOver = writtenOver;
    game.prompt = native.first;
    return game;
}

// The game's reading, for what it takes as a guess: four digits after any blanks; a character
// of any other kind ends the guess, with the rest of its line.
function readGuess(stream) {
    let taken = '';
    let digits = 0;
    let at = 0;
    for (; at < stream.length && digits < 4; at++) {
        const character = stream[at];
        if (/\s/.test(character)) continue;
        taken += character;
        if (!/[0-9]/.test(character)) {
            const end = stream.indexOf('\n', at);
            const rest = stream.slice(at + 1, end === -1 ? undefined : end);
            return {
                taken: taken + rest.replace(/\s/g, ''),
                rest: end === -1 ? '' : stream.slice(end + 1),
            };
        }
        digits++;
    }
    return { taken, rest: stream.slice(at) };
}

// ---- The players. ----

const SECRETS = ['3560', '9876', '0123', '5147'];
const digit = fc.constantFrom(...'0123456789');
// Characters a player types, each a key: digits most, and others: a blank, a letter, characters
// of two and three bytes (as keyboards of other languages type them), a full-width digit.
const character = fc.oneof(
    { weight: 8, arbitrary: digit },
    { weight: 2, arbitrary: fc.constantFrom(' ', 'x', 'é', '數', '７') },
);
const text = fc.array(character, { minLength: 1, maxLength: 9 }).map((c) => c.join(''));
// A pasted line may also hold a character of two code points (a letter and its accent).
const pasted = fc
    .array(fc.oneof({ weight: 9, arbitrary: character }, fc.constant('e\u0301')), {
        minLength: 1,
        maxLength: 9,
    })
    .map((c) => c.join(''));
const line = fc.oneof(
    pasted,
    fc.array(digit, { minLength: 4, maxLength: 8 }).map((d) => d.join('')),
);
// A player's rhythm: keys 30 to 900 ms apart, most of them quicker than 250; pauses, and the
// next guess after Enter, up to 6 s, most of them shorter than 2 (a player of many long pauses
// would take the time of many players).
const keyGap = fc.oneof(
    { weight: 6, arbitrary: fc.integer({ min: 30, max: 250 }) },
    fc.constantFrom(30, 900),
    fc.integer({ min: 30, max: 900 }),
);
const pause = fc.oneof(
    { weight: 3, arbitrary: fc.constantFrom(0, 50, 200, 600, 1500) },
    { weight: 2, arbitrary: fc.integer({ min: 0, max: 2000 }) },
    fc.integer({ min: 0, max: 6000 }),
);
// The next guess after Enter: at once (typed ahead of the answer), up to 6 s after, and most
// often while the answer is being said.
const nextGuess = fc.oneof(
    fc.constant(0),
    { weight: 3, arbitrary: fc.integer({ min: 500, max: 3000 }) },
    fc.integer({ min: 0, max: 6000 }),
);

// Screens: those of common phones and tablets, either way up, a laptop's, and any other.
const screenSize = fc.oneof(
    fc.constantFrom(
        ...[
            [320, 568],
            [360, 640],
            [390, 844],
            [412, 915],
            [768, 1024],
            [800, 1280],
        ].flatMap(([width, height]) => [
            { width, height },
            { width: height, height: width },
        ]),
    ),
    fc.record({
        width: fc.integer({ min: 320, max: 1280 }),
        height: fc.integer({ min: 320, max: 900 }),
    }),
);

// What a player does during a game; touch: on a touch screen (no Ctrl keys there: the
// terminal's field, which takes them, has no focus); real: at a real keyboard (typing through
// the X server, under the layout each action names).
function action(touch, real) {
    const keys = [
        fc.record({ type: fc.constant('type'), text, gap: keyGap }),
        // A guess of four different digits at a rhythm, by keys or the keypad, Enter, and the
        // next action that long after (0: the next guess typed ahead of the answer).
        ...Array(5).fill(
            fc.record({
                type: fc.constant('guess'),
                digits: fc.shuffledSubarray([...'0123456789'], { minLength: 4, maxLength: 4 }),
                gap: keyGap,
                by: fc.constantFrom('keys', 'keys', 'keypad'),
                wait: nextGuess,
            }),
        ),
        fc.record({
            type: fc.constant('press'),
            key: fc.constantFrom(
                'Enter',
                'Enter',
                'Backspace',
                'ArrowUp',
                'ArrowLeft',
                'Escape',
                'Delete',
            ),
        }),
        fc.record({
            type: fc.constant('paste'),
            text: fc
                .array(line, { minLength: 1, maxLength: 3 })
                .map((lines) => `${lines.join('\n')}\n`),
        }),
        fc.record({
            type: fc.constant('keypad'),
            keys: fc.array(fc.oneof(digit, fc.constantFrom('backspace', 'enter')), {
                minLength: 1,
                maxLength: 6,
            }),
        }),
        fc.record({ type: fc.constant('resize'), size: screenSize }),
        fc.record({ type: fc.constant('turn') }),
        fc.record({ type: fc.constant('pause'), ms: pause }),
    ];
    if (!touch) {
        // The line's Ctrl keys often: under a layout of another script they come by the key's
        // place, not its letter.
        keys.push(
            {
                weight: real ? 4 : 1,
                arbitrary: fc.record({
                    type: fc.constant('ctrl'),
                    key: fc.constantFrom('u', 'r', 'd', 'h'),
                }),
            },
            fc.record({ type: fc.constant('tabAway') }),
        );
    }
    if (!real) return fc.oneof(...keys);
    keys.push(...realKeyboardActions);
    return fc.tuple(fc.oneof(...keys), layout).map(([act, layout]) => ({ ...act, layout }));
}

// The layouts a player at a real keyboard types under, each action under one (as a player of
// two languages switches), those of other scripts than the Latin more often: their keys give
// other key codes.
const layout = fc.constantFrom('us', 'dvorak', 'fr', 'ru', 'ru', 'il', 'il');

// At a real keyboard, too, and often: keys typed with the focus away from the terminal, on a
// key of the keypad (Tab reaches it) or on the page (a click on its heading), the line's Ctrl
// keys most, Ctrl-C too, digits and Backspace among them (where the page, not the terminal,
// takes them: a browser's shortcut is a key away); and Ctrl+C over text selected in the
// terminal (from there, or from the keypad) or on the page (the rules), which copies it and is
// no key of the game's.
const realKeyboardActions = [
    {
        weight: 16,
        arbitrary: fc.record({
            type: fc.constant('away'),
            where: fc.constantFrom('keypad', 'keypad', 'keypad', 'page'),
            keys: fc.array(
                fc.oneof(digit, fc.constant('Backspace'), {
                    weight: 8,
                    arbitrary: fc
                        .constantFrom('u', 'r', 'd', 'h', 'c')
                        .map((letter) => ({ ctrl: letter })),
                }),
                { minLength: 1, maxLength: 5 },
            ),
        }),
    },
    fc.record({
        type: fc.constant('copy'),
        from: fc.constantFrom('terminal', 'keypad', 'rules'),
    }),
];

// How a game ends: won and a key, Ctrl-C or Ctrl-D (at a keyboard), or left as it is.
function ending(touch, real) {
    const ways = [
        fc.record({
            type: fc.constant('win'),
            by: fc.constantFrom('keys', 'keypad', 'paste'),
            key: fc.constantFrom('y', 'Enter', 'keypad'),
        }),
        fc.record({ type: fc.constant('left') }),
    ];
    if (!touch) ways.push(fc.record({ type: fc.constantFrom('ctrlC', 'ctrlD') }));
    if (!real) return fc.oneof(...ways);
    return fc.tuple(fc.oneof(...ways), layout).map(([way, layout]) => ({ ...way, layout }));
}

// Most players at a keyboard type through the X server, with Caps Lock on or off, starting
// under a layout of their own (for the keys typed before the first guess); not where the page
// is another machine's. The rest type made-up key events.
const realKeyboard = fc.option(fc.record({ layout, capsLock: fc.boolean() }), {
    nil: null,
    freq: 6,
});
const atRealKeyboard = (screen) =>
    screen.keyboard !== null && !screen.touch && screen.place !== 'school';

const players = fc
    .record({
        size: screenSize,
        touch: fc.oneof({ weight: 3, arbitrary: fc.constant(false) }, fc.constant(true)),
        contrast: fc.constantFrom('dark', 'light', null), // a contrast theme, or none
        language: fc.constantFrom('zh-TW', 'en-US'),
        place: fc.constantFrom(
            // (Another machine's page, one in five: none types there at a real keyboard.)
            ...(engine === 'chromium'
                ? ['disk', 'served', 'disk', 'served', 'school']
                : ['disk', 'served']),
        ),
        cpu: engine === 'chromium' ? fc.constantFrom(1, 1, 4, 6) : fc.constant(1),
        keyboard: realKeyboard,
    })
    .chain((screen) =>
        fc.record({
            screen: fc.constant(screen),
            games: fc.array(
                fc.record({
                    start: fc.constantFrom('newGame', 'reload'), // how the game after the first starts
                    secret: fc.constantFrom(...SECRETS),
                    // Typed from the first paint on (keys of a keyboard's own: a browser
                    // driven by a test types others as text put in place, not as keys), Enter
                    // among them.
                    early: fc.option(
                        fc
                            .array(fc.constantFrom(...'0123456789 x\r'), {
                                minLength: 1,
                                maxLength: 9,
                            })
                            .map((keys) => keys.join('')),
                        { nil: null },
                    ),
                    actions: fc.array(action(screen.touch, atRealKeyboard(screen)), {
                        maxLength: 7,
                    }),
                    ending: ending(screen.touch, atRealKeyboard(screen)),
                    // The player rests at the end until all is said (judged: one in three).
                    rests: fc.oneof(
                        { weight: 2, arbitrary: fc.constant(false) },
                        fc.constant(true),
                    ),
                }),
                { minLength: 1, maxLength: 3 },
            ),
        }),
    )
    .filter(({ games }) => games.reduce((sum, game) => sum + rhythmTime(game), 0) <= 25_000);

// How long a game's rhythm waits (ms), its pauses and the time between keys: a player may pause
// long, but not so often that one player takes the time of many.
function rhythmTime({ actions }) {
    const waits = {
        type: ({ text, gap }) => text.length * gap,
        guess: ({ gap, wait }) => 4 * gap + wait,
        pause: ({ ms }) => ms,
    };
    return actions.reduce((sum, act) => sum + (waits[act.type]?.(act) ?? 0), 0);
}

// ---- Playing. ----

// In the page before its own scripts: what it does with each key and each program, kept for the
// checks. Every key press and keypad tap (when the page takes it); each run of the program (when
// it started and first wrote, what it read); what the page tells a screen reader, and when;
// the layout's shifts, and whether an input came just before; the terminal.
function recordPlay() {
    const played = (window.played = { keys: [], runs: [], said: [], shifts: [], terminals: [] });
    const now = () => performance.now();
    addEventListener('keydown', () => played.keys.push(now()), true);
    // Each key as a screen reader hears it; a tap of the keypad is no key to it.
    played.heard = [];
    played.pastes = [];
    addEventListener('keydown', (event) => played.heard.push({ t: now(), key: event.key }), true);
    addEventListener(
        'click',
        (event) => event.target.closest?.('#keypad button') && played.keys.push(now()),
        true,
    );
    let terminalClass;
    Object.defineProperty(window, 'Terminal', {
        configurable: true,
        get: () => terminalClass,
        set(value) {
            terminalClass = class extends value {
                constructor(...args) {
                    super(...args);
                    played.terminals.push(this);
                }
            };
        },
    });
    let create;
    Object.defineProperty(window, 'create1a2b', {
        configurable: true,
        get: () => create,
        set(value) {
            create = (options) => {
                const run = { firstWrite: null, received: [], writes: [] };
                const decoder = new TextDecoder();
                played.runs.push(run);
                const { terminal } = options;
                return value({
                    ...options,
                    terminal: {
                        ...terminal,
                        read: async (size) => {
                            const bytes = await terminal.read(size);
                            run.received.push(...bytes);
                            return bytes;
                        },
                        write: (bytes) => {
                            run.firstWrite ??= now();
                            const text = decoder.decode(bytes, { stream: true });
                            run.writes.push({ t: now(), text });
                            return terminal.write(bytes);
                        },
                    },
                });
            };
        },
    });
    document.addEventListener('DOMContentLoaded', () => {
        const region = document.getElementById('spoken');
        new MutationObserver(() =>
            played.said.push({ t: now(), text: region.textContent }),
        ).observe(region, { childList: true, characterData: true, subtree: true });
    });
    // Where the keypad is on the page, each frame it is drawn in (in every engine, and whether
    // or not a key was just typed: no key moves it).
    played.keypad = [];
    const watchKeypad = () => {
        const keypad = document.getElementById('keypad');
        if (keypad !== null) {
            const { top, left } = keypad.getBoundingClientRect();
            const at = `${left + scrollX},${top + scrollY}`;
            if (played.keypad.at(-1)?.at !== at) played.keypad.push({ t: now(), at });
        }
        requestAnimationFrame(watchKeypad);
    };
    requestAnimationFrame(watchKeypad);
    if (PerformanceObserver.supportedEntryTypes.includes('layout-shift')) {
        new PerformanceObserver((list) => {
            for (const { startTime, value, hadRecentInput, sources } of list.getEntries()) {
                const moved = (sources ?? []).map(({ node, previousRect, currentRect }) => {
                    const where = (r) => [r.x, r.y, r.width, r.height].map(Math.round).join(',');
                    const name = node?.id || node?.className || node?.nodeName;
                    return `${name} ${where(previousRect)} to ${where(currentRect)}`;
                });
                played.shifts.push({ t: startTime, value, hadRecentInput, moved });
            }
        }).observe({ type: 'layout-shift', buffered: true });
    }
}

// The terminal's text, all of it, its rows joined where they wrap.
function terminalText() {
    const buffer = window.played.terminals.at(-1).buffer.active;
    let text = '';
    for (let row = 0; row < buffer.length; row++) {
        const line = buffer.getLine(row);
        text += (row > 0 && !line.isWrapped ? '\n' : '') + line.translateToString(true);
    }
    return text;
}

// Types a character as the key of a keyboard that has it. Puppeteer puts a character that is not
// on a US keyboard into the focused field as text, with no key, in Chromium: there a key is
// made that types it, as a keyboard of another language, or a full-width one, makes it.
async function typeKey(page, character) {
    if (engine !== 'chromium' || /^[\x20-\x7e]$/.test(character)) {
        await page.type(character);
        return;
    }
    page.session ??= await page.page.createCDPSession();
    const key = { key: character, text: character, unmodifiedText: character };
    await page.session.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
    await page.session.send('Input.dispatchKeyEvent', { type: 'keyUp', key: character });
}

// A player's keys as made-up key events (puppeteer's); realTypist (x-keys.mjs) types them
// through the X server instead. Each resolves, once typed, with what the game is to take of it.
function madeUpTypist(page) {
    return {
        async type(character) {
            await typeKey(page, character);
            return character;
        },
        press: (key) => page.press(key),
        ctrl: (letter) => page.ctrl(letter),
        async tab({ shift = false } = {}) {
            if (shift) await page.page.keyboard.down('Shift');
            await page.press('Tab');
            if (shift) await page.page.keyboard.up('Shift');
        },
    };
}

const keyData = {
    Enter: '\r',
    Backspace: '\x7f',
    enter: '\r',
    backspace: '\x7f',
    ArrowUp: '\x1b[A',
    ArrowLeft: '\x1b[D',
    Escape: '\x1b',
    Delete: '\x1b[3~',
};
const ctrlData = { u: '\x15', r: '\x12', d: '\x04', c: '\x03', h: '\b' };
const blankless = (text) => text.replace(/\s/g, '');
// A screen's lines, each but its blanks, to its last that has any.
const lines = (text) => text.split('\n').map(blankless).join('\n').replace(/\n+$/, '');
const pageTime = (page) => page.evaluate(() => performance.now());
// With PLAYERS_DEBUG, how long each part of a player took: where the players' time goes.
function timed(what, since) {
    if (process.env.PLAYERS_DEBUG) console.log(`   ${what}: ${Date.now() - since} ms`);
    return Date.now();
}

// Plays one player, and checks every game; throws what does not hold.
async function play(player, context) {
    const { browsers, servers, fileAddress } = context;
    const { screen, games } = player;
    const viewport = {
        width: screen.size.width,
        height: screen.size.height,
        isMobile: screen.touch,
        hasTouch: screen.touch,
    };
    const address = { disk: fileAddress, served: servers.page, school: servers.school }[
        screen.place
    ];
    // A contrast theme: Chromium's set for the page, Firefox's a browser's own.
    const theme = screen.contrast && contrastTheme(screen.contrast);
    let browser = screen.place === 'school' ? browsers.school : browsers.main;
    const real = atRealKeyboard(screen);
    if (real) browser = await desktopBrowser(context, engine === 'firefox' && screen.contrast);
    else if (theme && engine === 'firefox') {
        browsers[screen.contrast] ??= await launch(engine, pageFolder, [], theme.firefox);
        browser = browsers[screen.contrast];
    }
    let secret = games[0].secret;
    // The page's clock, which draws each game's secret, only ever moves on, as a player's does:
    // the terminal times its copy of the rows for a screen reader by it, and a clock set back
    // would hold that copy back as long.
    let clock = secondDrawing(secret);
    let since = Date.now();
    const page = await browser.open(address, {
        viewport,
        languages: [screen.language],
        clock,
        cpuSlowdown: screen.cpu > 1 ? screen.cpu : undefined,
        prepare: recordPlay,
        devTools: theme && engine === 'chromium' ? theme.chromium : undefined,
    });
    page.patience = 30000;
    const opened = () => page.evaluate(() => (window.openedByTest = true));
    const resized = []; // the test's own resizes: when each began, and its first frames drawn
    try {
        page.typist = real
            ? await realTypist(page, context.desktop.keys, {
                  capsLock: screen.keyboard.capsLock,
                  madeUp: (character) => typeKey(page, character),
              })
            : madeUpTypist(page);
        await opened();
        since = timed('page opened', since);
        let run = 0; // the program's run on this page
        for (const [index, game] of games.entries()) {
            if (index > 0) {
                if (game.start === 'reload') {
                    await page.page.reload();
                    await opened();
                    resized.length = 0; // a page's times begin again with it
                    secret = games[0].secret; // the clock the page was opened with
                    clock = secondDrawing(secret);
                    run = 0;
                } else {
                    secret = game.secret;
                    clock = secondDrawing(secret, clock + 1);
                    await page.setClock(clock);
                    await page.click('#new-game');
                    run += 1;
                }
            }
            if (process.env.PLAYERS_DEBUG) console.log('  game', index);
            await page.until('the first paint', () => document.getElementById('keypad') !== null);
            const events = []; // the key events of this game, as the page is to take them
            let early = 0;
            if (game.early !== null) {
                for (const key of game.early) {
                    events.push(await page.typist.type(key, screen.keyboard?.layout));
                }
                early = game.early.length;
            }
            await page.until(
                'the game to ask for a guess',
                (run) => window.played.runs[run]?.firstWrite != null,
                run,
            );
            // Keys typed before the program first wrote were kept for it, and come as one.
            const [keyTimes, firstWrite] = await page.evaluate(
                (run) => [window.played.keys, window.played.runs[run].firstWrite],
                run,
            );
            const kept = keyTimes
                .slice(keyTimes.length - early)
                .filter((t) => t < firstWrite).length;
            events.splice(0, kept, ...(kept > 0 ? [events.slice(0, kept).join('')] : []));

            // Once the game has ended, the player's keys are for "New game", which has the
            // focus: the game's own actions end there.
            // (A page reloaded by a key has lost the test's mark, and may not have its scripts
            // yet: the check below says so.)
            for (const act of [...game.actions, game.ending]) {
                const over = () => !window.openedByTest || keysFor.game === undefined;
                if (await page.evaluate(over)) break;
                await perform(page, act, events, screen, secret, resized);
            }
            // Only the test reloads the page (a browser's shortcut that a key let through
            // would).
            if (!(await page.evaluate(() => window.openedByTest))) {
                throw new Error(`the page reloaded, in game ${JSON.stringify(events)}`);
            }
            since = timed('played', since);
            const judge = (quiet) => check(page, game, events, secret, run, screen, resized, quiet);
            // A game left for "New game" rests: what the page still owes of it is said as the
            // next begins, and would be taken for the next game's.
            const rests = game.rests || games[index + 1]?.start === 'newGame';
            const model = await judged(page, rests, screen.language, judge);
            since = timed(`judged (${rests ? 'rested' : 'at once'})`, since);
            await checkPixels(
                page,
                model,
                screen,
                `game ${JSON.stringify(events)} against ${secret}`,
            );
            since = timed('pixels', since);
        }
    } catch (error) {
        // A browser's shortcut that a key let through may have left the desktop's browser
        // otherwise (a tab, a dialog opened): the next player has another.
        if (real) {
            const name = Object.keys(browsers).find((name) => browsers[name] === browser);
            await browser.close();
            delete browsers[name];
        }
        throw error;
    } finally {
        await page.close().catch(() => {});
    }
}

// A paste, as a terminal's menu or middle button pastes: no key, but the player's input, kept
// with when it came.
const paste = (page, text) =>
    page.evaluate((text) => {
        window.played.pastes.push(performance.now());
        typeKeys(text);
    }, text);

// The browser on the desktop that players at a real keyboard type on, in a window of its own
// (in Firefox, one for each contrast theme, with its preferences); the desktop started with the
// first.
async function desktopBrowser(context, contrast) {
    if (context.desktop === undefined) {
        const environment = { PATH: process.env.PATH };
        const display = await startDisplay(environment);
        context.desktop = { display, environment, keys: keyboard(environment) };
    }
    const window = ['--window-position=0,0', '--window-size=1280,1024'];
    const display = context.desktop.environment.DISPLAY;
    const name = `desktop ${contrast || ''}`;
    const prefs = contrast ? contrastTheme(contrast).firefox : {};
    context.browsers[name] ??= await launch(engine, folder, window, prefs, display);
    return context.browsers[name];
}

async function perform(page, act, events, screen, secret, resized) {
    if (process.env.PLAYERS_DEBUG) console.log('  ', JSON.stringify(act));
    const tap = async (key) => {
        await page.keypad(key);
        events.push(keyData[key] ?? key);
    };
    switch (act.type) {
        case 'type':
            for (const key of act.text) {
                events.push(await page.typist.type(key, act.layout));
                await later(act.gap);
            }
            break;
        case 'press':
            await page.typist.press(act.key, act.layout);
            events.push(keyData[act.key]);
            break;
        case 'ctrl':
            await page.typist.ctrl(act.key, act.layout);
            events.push(ctrlData[act.key]);
            break;
        case 'away': // at a real keyboard
            events.push(...(await page.typist.away(act)));
            break;
        case 'copy': // at a real keyboard
            await page.typist.copy(act);
            break;
        case 'paste':
            await paste(page, act.text);
            events.push(act.text);
            break;
        case 'keypad':
            for (const key of act.keys) await tap(key);
            break;
        case 'tabAway':
            await page.typist.tab();
            await later(100);
            await page.typist.tab({ shift: true });
            break;
        case 'resize':
        case 'turn': {
            const now = page.page.viewport();
            const size = act.type === 'turn' ? { width: now.height, height: now.width } : act.size;
            const began = await pageTime(page);
            await page.resize({ ...now, ...size });
            // A slow processor lays the page out anew a while after: until its second frame.
            const drawn = await page.evaluate(
                () =>
                    new Promise((done) =>
                        requestAnimationFrame(() =>
                            requestAnimationFrame(() => done(performance.now())),
                        ),
                    ),
            );
            resized.push({ began, drawn });
            break;
        }
        case 'guess':
            for (const key of act.digits) {
                if (act.by === 'keypad') {
                    await tap(key);
                } else {
                    events.push(await page.typist.type(key, act.layout));
                }
                await later(act.gap);
            }
            if (act.by === 'keypad') {
                await tap('enter');
            } else {
                await page.typist.press('Enter', act.layout);
                events.push('\r');
            }
            await later(act.wait);
            break;
        case 'pause':
            await later(act.ms);
            break;
        case 'win':
            if (act.by === 'keypad') {
                for (const key of [...secret, 'enter']) await tap(key);
            } else if (act.by === 'paste') {
                await paste(page, `${secret}\n`);
                events.push(`${secret}\n`);
            } else {
                for (const key of secret) {
                    events.push(await page.typist.type(key, act.layout));
                }
                await page.typist.press('Enter', act.layout);
                events.push('\r');
            }
            await later(300);
            if (act.key === 'keypad') {
                await tap('7');
            } else if (act.key === 'Enter') {
                await page.typist.press('Enter', act.layout);
                events.push('\r');
            } else {
                events.push(await page.typist.type('y', act.layout));
            }
            break;
        case 'ctrlC':
            await page.typist.ctrl('c', act.layout);
            events.push('\x03');
            break;
        case 'ctrlD':
            await page.typist.ctrl('u', act.layout);
            await page.typist.ctrl('d', act.layout);
            events.push('\x15', '\x04');
            break;
        default: // left as it is
    }
    if (!['pause', 'type', 'guess'].includes(act.type)) await later(100);
}

// ---- Checking. ----

// What the player heard of the answers: the region's messages and the keys, said by a model of
// Orca (listenAsOrca) in eSpeak NG's own time, in the page's language, the messages handed over
// 170 or 450 ms after they came. A key is echoed as Orca echoes the KeyboardEvent it makes
// (orcaEcho: a digit, "return", "backspace", Space by its word); a tap of the keypad and a paste
// (put in place here as a terminal's menu or middle button pastes) make no key event: Orca
// neither stops nor says anything for them, and what is heard is the page's own message (a tapped
// digit, the answers). They are the player's inputs all the same: an answer a paste or a tap
// comes before need not have been begun. Only answers the game gave are owed: lines of a game
// ended before their answer (Ctrl-C, the page reloaded, "New game") are none, and a guess not
// taken, whose words name no result, is held by the bookkeeping below. Each answer is dated by
// the program's write that ended its reading (the next prompt; the win's result), as near to its
// Enter as the page can tell; answers written together, as a paste's, are said in their order,
// and only the first of them is the first said. Where the player rested, the game has been
// quiet for as long as the answers owed take to say (untilQuiet), so each must have been heard
// whole (unless that would take longer than the players' time can give); and none heard whole
// more than twice: the page cannot always tell whether a key cut it short.
function checkHeard(seen, model, secret, language, quiet, where) {
    const voice = espeakVoice(language);
    const prompt = blankless(model.prompt);
    let written = '';
    const writtenAt = [];
    for (const { t, text } of seen.writes) {
        const words = blankless(text);
        written += words;
        for (let i = 0; i < words.length; i++) writtenAt.push(t);
    }
    let from = written.indexOf(prompt) + prompt.length;
    const lines = [];
    let before = -Infinity;
    for (const answer of model.answers) {
        const end =
            answer.kind === 'won'
                ? written.indexOf(answer.result, from)
                : written.indexOf(prompt, from);
        assert.ok(end !== -1, `${answer.guess}'s answer among the writes, in ${where}`);
        from = end + prompt.length;
        const enter = writtenAt[end];
        if (answer.kind !== 'notTaken') {
            lines.push({ guess: answer.guess, enter, together: enter - before < 100 });
        }
        before = enter;
    }
    const since = ({ t }) => t >= seen.began;
    // The player's inputs, which may come before an answer is begun: keys, taps, pastes.
    const keys = [...seen.keys, ...seen.pastes]
        .filter((t) => t >= seen.began)
        .sort((a, b) => a - b);
    const game = {
        keys: seen.heard.filter(since).map(({ t, key }) => ({ time: t, key: orcaEcho(key) })),
        messages: seen.said
            .filter(since)
            .map(({ t, text }) => ({ time: t, text: text.replace(/\u200b/g, '') })),
    };
    for (const handOver of [170, 450]) {
        const answers = answersIn(listenAsOrca(game, voice, handOver), lines, voice);
        checkAnswersHeard({
            secret,
            lines,
            keys,
            answers,
            where: `heard through Orca taking ${handOver} ms, in ${where}: ${JSON.stringify(game)}`,
            wholeAtMost: 2,
            allHeard: quiet,
        });
    }
}

// The game judged (judge(quiet): check). A player who rests does so until all that is owed has
// been said (untilQuiet), and every answer must then have been heard whole. The others, most of
// them, go on as soon as all else holds once the keys have rested (the last may end the game,
// and what the page says of that is this game's, not the next's): checked again every half
// second until it does, judged at last as one who rested (a Chinese game can owe twenty seconds
// of speech, a minute's third). What a message says late, told again or in another language, is
// judged in the games rested.
async function judged(page, rests, language, judge) {
    const giveUp = Date.now() + 20_000;
    if (rests) return judge(await untilQuiet(page, language, giveUp));
    for (;;) {
        const { now, lastKey } = await page.evaluate(() => ({
            now: performance.now(),
            lastKey: window.played.keys.at(-1) ?? -Infinity,
        }));
        if (now >= lastKey + 1300) break;
        await later(lastKey + 1300 - now);
    }
    for (;;) {
        const quiet = await untilQuiet(page, language, giveUp, Date.now() + 500);
        if (quiet !== null) return judge(quiet);
        try {
            return await judge(false);
        } catch (error) {
            if (!(error instanceof assert.AssertionError)) throw error;
        }
    }
}

// What a message tells of answers, in order: each a result or a guess not taken, with the guess
// it names, if any.
// Quiet: the keyboard has rested, and a voice has had the time to say the last message, after
// the echo of the key before it, as eSpeak NG says it; what is told again then is told. Whether
// it came before giveUp (a paste of many lines in Chinese can take longer to say); null, where
// the wait ended first (at before).
async function untilQuiet(page, language, giveUp, before = Infinity) {
    const voice = espeakVoice(language);
    for (;;) {
        const { now, lastKey, last } = await page.evaluate(() => ({
            now: performance.now(),
            lastKey: window.played.keys.at(-1) ?? -Infinity,
            last: window.played.said.at(-1),
        }));
        // (Half a second more, and a tenth of eSpeak's time: the narrator's own reckoning of it,
        // after which it says again what is owed, may be that much longer.)
        const spoken = last ? last.t + 1500 + 1.1 * speakingTime(last.text, voice) : -Infinity;
        const due = Math.max(lastKey + 1300, spoken + 300);
        if (now >= due) return true;
        if (Date.now() >= giveUp) return false;
        if (Date.now() >= before) return null;
        await later(Math.max(0, Math.min(due - now, giveUp - Date.now(), before - Date.now())));
    }
}

function toldIn(message) {
    const told = [];
    const mention = /(?:([^\s:：。，.,!！]+) ?[:：] ?)?(?:([0-4]A[0-4]B)|(Not taken|這次不算))/g;
    for (const [, guess, result, notTaken] of message.matchAll(mention)) {
        told.push({ guess: guess ?? null, key: notTaken ? 'notTaken' : result });
    }
    return told;
}

async function check(page, game, events, secret, run, screen, resized, quiet) {
    if (process.env.PLAYERS_DEBUG) console.log('  check', JSON.stringify(events));
    const native = await nativeGame(secret);
    try {
        const model = await modelGame(native, events);
        const seen = await page.evaluate((run) => {
            const { runs, said, keys, heard, pastes, shifts, keypad } = window.played;
            const focused = document.activeElement;
            return {
                received: runs[run].received,
                began: runs[run].firstWrite,
                writes: runs[run].writes,
                heard,
                pastes,
                said,
                keys,
                shifts,
                keypad,
                focus: focused?.id || focused?.className || focused?.tagName,
            };
        }, run);
        const where = `game ${JSON.stringify(events)} against ${secret}`;

        // What the program received is what the line editing hands it.
        const received = new TextDecoder().decode(Uint8Array.from(seen.received));
        assert.equal(received, model.handed.join(''), `the program received this, in ${where}`);

        // The screen, line by line but for blanks: the native program's words among the echo of
        // the keys.
        const shown = lines(await page.evaluate(terminalText));
        assert.equal(shown, lines(model.screen), `the screen, in ${where}`);

        // What the player hears.
        checkHeard(seen, model, secret, screen.language, quiet, where);

        // The screen reader: each answer in order, naming its guess where that is not the line
        // just typed, and never another's; again where a key may have cut it short; in the
        // page's language.
        const messages = seen.said.filter(({ t }) => t >= seen.began);
        const expected = model.answers.map((a) => ({ ...a, key: a.result ?? 'notTaken' }));
        const first = []; // when each answer was first told
        const lastTold = []; // and when last
        // (What the player typed is said as typed: a rubbed-out 數 is 數 in any language.)
        const typed = new Set(events.join(''));
        for (const { t, text } of messages) {
            // (Answers, "5021：1A2B。", are said alike in both languages.)
            const words = [...text.replace(/[0-4]A[0-4]B/g, '')]
                .filter((c) => !typed.has(c))
                .join('');
            if (screen.language === 'en-US') {
                assert.doesNotMatch(
                    words,
                    /\p{Script=Han}/u,
                    `said in Chinese, in ${where}: ${text}`,
                );
            } else {
                assert.doesNotMatch(
                    words,
                    /\p{Script=Latin}/u,
                    `said in English, in ${where}: ${text}`,
                );
            }
            // A message tells the answers not told before first, then those it owes: the
            // longest run at its start that goes on from the last told is new.
            const mentions = toldIn(text);
            const fits = (mention, a) =>
                mention.key === a.key && (mention.guess ?? a.guess) === a.guess;
            let fresh = 0;
            for (let k = mentions.length; k > 0; k--) {
                const run = mentions.slice(0, k);
                const ahead = expected.slice(first.length, first.length + k);
                if (ahead.length === k && run.every((mention, i) => fits(mention, ahead[i]))) {
                    fresh = k;
                    break;
                }
            }
            const owed = mentions.slice(fresh);
            for (const mention of owed) {
                // Told again only where something may have cut it short: a key, or a message
                // (this one, which goes with the answers it cut short, among them).
                const between = (since) => (time) => time > since && time <= t;
                const earlier = expected.flatMap((a, i) =>
                    i < first.length && fits(mention, a) ? [i] : [],
                );
                assert.ok(
                    earlier.length > 0 && mention.guess !== null,
                    `told ${JSON.stringify(mention)} where the game answered ${JSON.stringify(expected[first.length])}, in ${where}: ${text}`,
                );
                const cutShort = earlier.find(
                    (i) =>
                        seen.keys.some(between(lastTold[i])) ||
                        messages.some((message) => between(lastTold[i])(message.t)),
                );
                assert.ok(
                    cutShort !== undefined,
                    `${mention.guess}'s answer told again with nothing to cut it short, in ${where}: ${text}`,
                );
                lastTold[cutShort] = t;
            }
            for (const mention of mentions.slice(0, fresh)) {
                const next = expected[first.length];
                assert.ok(
                    mention.guess !== null || next.guess === next.lastLine,
                    `${next.guess}'s answer told without its guess, in ${where}: ${text}`,
                );
                first.push(t);
                lastTold.push(t);
            }
        }
        assert.equal(first.length, expected.length, `answers never told, in ${where}`);
        first.forEach((t, i) => {
            const cut = seen.keys.some((key) => key > t && key < t + 1500);
            assert.ok(
                !cut || lastTold[i] > t,
                `${expected[i].guess}'s answer cut short and not told again, in ${where}`,
            );
        });

        // Nothing moves but by an input (or the test's own resize), and the keypad not even so.
        const ownResize = (t) => resized.some(({ began, drawn }) => t >= began && t < drawn + 1000);
        const moved = seen.shifts.filter(
            ({ t, hadRecentInput }) => !hadRecentInput && !ownResize(t),
        );
        assert.deepEqual(moved, [], `the page moved, in ${where}`);
        const keypadMoved = seen.keypad
            .slice(1)
            .map(({ t, at }, i) => ({ t, move: `${seen.keypad[i].at} to ${at}` }))
            .filter(({ t }) => !ownResize(t))
            .map(({ move }) => move);
        assert.deepEqual(keypadMoved, [], `the keypad moved, in ${where}`);
        await page.assertNoFaults(assert);

        // The focus: in the terminal while a game runs, on "New game" once it is over.
        if (!screen.touch) {
            const focus = model.state === 'over' ? 'new-game' : 'xterm-helper-textarea';
            assert.equal(seen.focus, focus, `the focus, in ${where}`);
        }
        return model;
    } finally {
        native.stop();
    }
}

// Run in the page: whether the terminal holds this text (but for blanks), and draws the rows of
// it it shows.
function heldAndDrawn(text) {
    const terminal = window.played.terminals.at(-1);
    const buffer = terminal.buffer.active;
    const rows = (from, to) => {
        let held = '';
        for (let row = from; row < to; row++) {
            held += buffer.getLine(row)?.translateToString(true) ?? '';
        }
        return held.replace(/\s/g, '');
    };
    const drawn = document.querySelector('.xterm-rows').textContent.replace(/\s/g, '');
    return (
        rows(0, buffer.length) === text &&
        rows(buffer.viewportY, buffer.viewportY + terminal.rows) === drawn
    );
}

// Run in the page: the last character the terminal draws that is not blank, as a box in CSS
// pixels; its row's box; whether it begins its row; and whether the row before it is full (a
// terminal's cursor waits on a full row's last cell for the next character, which then goes
// on to the next row). Also a point of the terminal's ground, in its padding.
function lastCharacter() {
    const rows = [...document.querySelectorAll('.xterm-rows > div')];
    const lastOf = (row) => {
        const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
        let last = null;
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (node.textContent.trim() !== '') last = node;
        }
        if (last === null) return null;
        const end = last.textContent.trimEnd().length;
        const range = document.createRange();
        range.setStart(last, end - 1);
        range.setEnd(last, end);
        const { left, top, right, bottom } = range.getBoundingClientRect();
        return { left, top, right, bottom };
    };
    const at = rows.findLastIndex((row) => row.textContent.trim() !== '');
    const character = lastOf(rows[at]);
    const { left, top, bottom } = rows[at].getBoundingClientRect();
    const cell = character.right - character.left;
    const before = at > 0 ? lastOf(rows[at - 1]) : null;
    const { cols } = window.played.terminals.at(-1);
    const terminal = document.getElementById('terminal').getBoundingClientRect();
    return {
        cell: { left: character.left, top, right: character.right, bottom },
        beginsRow: character.left - left < cell / 2,
        afterFullRow: before !== null && before.right > left + (cols - 1.5) * cell,
        ground: { x: terminal.right - 2, y: terminal.top + 2 },
    };
}

// What the player sees of the terminal, at the end of each game: its rows drawn once (its pixels
// the same without its copy of them for a screen reader); and where a game waits for a guess,
// its cursor where the next digit goes: a digit typed there and rubbed out again, the cell it was
// drawn in was, in the screenshot before, mostly of a colour unlike the terminal's ground.
async function checkPixels(page, model, screen, where) {
    const forced = await page.evaluate(() => matchMedia('(forced-colors: active)').matches);
    assert.equal(forced, screen.contrast !== null, `a contrast theme, in ${where}`);
    await assertReaderRowsUnseen(assert, page, `in ${where}`);
    // A digit typed goes where the cursor is, unless the line is full or is to be shown again
    // first (the program has written after it).
    const room = encoder.encode(`${model.line}5`).length <= 255;
    if (model.state !== 'playing' || model.writtenOver || !room) return;
    const before = await screenshot(page);
    const text = blankless(await page.evaluate(terminalText));
    if (screen.touch) await page.keypad('5');
    else await page.type('5');
    await page.until(`the digit drawn, in ${where}`, heldAndDrawn, `${text}5`);
    const { cell, beginsRow, afterFullRow, ground } = await page.evaluate(lastCharacter);
    if (screen.touch) await page.keypad('backspace');
    else await page.press('Backspace');
    await page.until(`the digit rubbed out, in ${where}`, heldAndDrawn, text);
    // On a full row the cursor waits on its last cell: the digit then went on to the next row.
    if (beginsRow && afterFullRow) return;
    const { all, unlike, ground: groundColour } = cellStandingOut(before, cell, ground);
    assert.ok(all > 20, `a cell of ${all} pixels, in ${where}`);
    assert.ok(
        unlike / all >= 0.6,
        `${unlike} of the ${all} pixels of the cell where the next digit went stand out from ` +
            `the terminal's ground (${groundColour}), in ${where}`,
    );
    cursors++;
}

// ---- The run. ----

const seconds = Number(option('seconds', 60));
const seed = Number(option('seed', Date.now() % 2 ** 31));
const replayPath = option('path', undefined);
// Shrinking replays the failure many times over: it stops at this, with the shortest found so far.
const shrinkSeconds = Number(option('shrink-seconds', 600));
const folder = resolve(pageFolder);
const servers = await serve(folder);
const port = new URL(servers.page).port;
servers.school = `http://school.example:${port}/`;
const browsers = { main: await launch(engine, folder) };
if (engine === 'chromium') {
    browsers.school = await launch(engine, folder, [
        '--host-resolver-rules=MAP school.example 127.0.0.1',
    ]);
}
const context = { browsers, servers, fileAddress: pathToFileURL(join(folder, 'index.html')).href };
// The desktop and its browser, slow to start, before the players' time as the other browsers.
await desktopBrowser(context, null);
let tried = 0;
let actions = 0;
let cursors = 0; // cursors found in the pixels
// What failed, without the game and the values it failed for ("the page reloaded").
const failureKind = (error) => /^[^,\n"]*/.exec(String(error?.message ?? error))[0];
// Shrinking follows the failure found alone: a shorter player that fails otherwise (by its
// timing, on a loaded machine) would have it end on another failure, and the one found lost.
let following = null;
let otherFailure = null; // the first such, with its player
let playing = null; // the last player, and its play to its end
const property = fc.asyncProperty(players, async (player) => {
    tried++;
    if (process.env.PLAYERS_DEBUG) console.log(JSON.stringify(player));
    actions += player.games.reduce((sum, game) => sum + game.actions.length + 1, 0);
    playing = { player, end: play(player, context) };
    try {
        await playing.end;
    } catch (error) {
        if (following === null || failureKind(error) === following) throw error;
        otherFailure ??= { errorInstance: error, counterexample: [player] };
    }
});
const onePlayer = option('player', undefined);
if (onePlayer === undefined) {
    console.log(`players on the page in ${engine}, ${seconds} s, --seed ${seed}`);
}
if (engine === 'firefox') {
    console.log('(layout shifts are measured in Chromium only: Firefox reports none)');
}
try {
    if (onePlayer !== undefined) {
        await play(JSON.parse(onePlayer), context);
        console.log('it held');
    } else {
        await playAll();
    }
} catch (error) {
    console.log(error.message);
    process.exitCode = 1;
} finally {
    await Promise.all(Object.values(browsers).map((browser) => browser.close()));
    await context.desktop?.display.stop();
    await servers.stop();
}

async function playAll() {
    const began = Date.now();
    // First as many players as the time allows; where one fails, its run again, shrunk.
    const found = await fc.check(property, {
        seed,
        path: replayPath,
        numRuns: replayPath ? 1 : 1_000_000,
        endOnFailure: true,
        // Not fast-check's first runs of its smallest values: a player of one action or none
        // finds little, and a minute holds only a few players.
        noBias: true,
        plugins: [fc.interruptAfterTimeLimit(seconds * 1000)],
    });
    if (process.env.PLAYERS_DEBUG) console.log(found);
    // Cut short by the time given, within its first player (a slow one: several games told at a
    // screen reader's pace, or a key that took the page's focus away): it plays on to its end.
    const cutShort = found.failed && found.counterexamplePath === null;
    if (cutShort && playing === null) {
        console.log('the time given ended before the first player began: give it more (--seconds)');
        process.exitCode = 1;
    } else if (found.failed) {
        // Each failure with what failed and the player it failed for, as plain JSON.
        const report = (result) => {
            console.log(`  ${result.errorInstance?.message ?? result.error}`);
            console.log(`  player: ${JSON.stringify(result.counterexample?.[0])}`);
        };
        const path = cutShort ? (replayPath ?? '0') : found.counterexamplePath;
        if (cutShort) {
            console.log(
                `the time given ended within the first player (--seed ${seed} --path ${path})`,
            );
            const error = await playing.end.then(
                () => null,
                (error) => error,
            );
            if (error === null) {
                console.log(`played to its end, it held: ${actions} actions`);
                return;
            }
            report({ errorInstance: error, counterexample: [playing.player] });
            following = failureKind(error);
        } else {
            console.log(
                `found after ${tried} players, ${Math.round((Date.now() - began) / 1000)} s ` +
                    `(--seed ${seed} --path ${path})`,
            );
            report(found);
            following = failureKind(found.errorInstance ?? found.error);
        }
        // Played again, and shrunk if it fails again; one that holds when played again failed
        // by its timing, and the failure above stands.
        const again = await fc.check(property, {
            seed,
            path,
            numRuns: 1,
            noBias: true,
            interruptAfterTimeLimit: shrinkSeconds * 1000,
        });
        if (again.failed) {
            console.log(
                `shrunk ${again.numShrinks} times (--seed ${seed} --path ${again.counterexamplePath})`,
            );
            report(again);
        } else {
            console.log('played again, it held: the failure above came of its timing');
        }
        if (otherFailure !== null) {
            console.log('while shrinking, another failure (not followed):');
            report(otherFailure);
        }
        process.exitCode = 1;
    } else {
        console.log(`${tried} players, ${actions} actions, ${cursors} cursors seen: all held`);
    }
}
