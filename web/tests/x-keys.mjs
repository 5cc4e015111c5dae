// Keys typed through the X server (xdotool) into a browser's window on a desktop of its own
// (desktop.mjs), under the keyboard layout the display is set to (setxkbmap), with Caps Lock on
// or off, as a person's keyboard types them; and the desktop's clipboard as another program on
// it reads it (xclip).
import { spawn, spawnSync } from 'node:child_process';

const later = (ms) => new Promise((done) => setTimeout(done, ms));

// Each layout as setxkbmap sets it; where its keys for the line's controls give other than those
// Latin letters, their X names (the Russian and the Hebrew keyboards' letters in the places a US
// keyboard has C, D, H, R and U); and characters typed otherwise than by a key of their own name:
// the key in X's place on a Russian or a Hebrew keyboard, a French keyboard's own é, each with
// the character it types without Caps Lock and with it (on a Hebrew keyboard, a Latin capital).
export const layouts = {
    us: { setting: ['-layout', 'us'] },
    dvorak: { setting: ['-layout', 'us', '-variant', 'dvorak'] },
    fr: { setting: ['-layout', 'fr'], keys: { é: ['eacute', 'é', 'É'] } },
    ru: {
        setting: ['-layout', 'ru'],
        letters: {
            c: 'Cyrillic_es',
            d: 'Cyrillic_ve',
            h: 'Cyrillic_er',
            r: 'Cyrillic_ka',
            u: 'Cyrillic_ghe',
        },
        keys: { x: ['Cyrillic_che', 'ч', 'Ч'] },
    },
    il: {
        setting: ['-layout', 'il'],
        letters: {
            c: 'hebrew_bet',
            d: 'hebrew_gimel',
            h: 'hebrew_yod',
            r: 'hebrew_resh',
            u: 'hebrew_waw',
        },
        keys: { x: ['hebrew_samech', 'ס', 'X'] },
    },
};

// The X names of keys that type no character of that name.
const named = { ' ': 'space', '\r': 'Return', Enter: 'Return', Backspace: 'BackSpace', Tab: 'Tab' };

// A keyboard on a desktop: environment is that of the desktop's programs (DISPLAY set).
export function keyboard(environment) {
    const run = (command, ...args) => {
        const done = spawnSync(command, args, { env: environment, encoding: 'utf8' });
        if (done.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${done.stderr}`);
        return done.stdout;
    };
    const xdotool = (...args) => run('xdotool', ...args);
    const clipboard = () =>
        spawnSync('xclip', ['-o', '-selection', 'clipboard'], {
            env: environment,
            encoding: 'utf8',
        }).stdout;
    const capsLocked = () => /Caps Lock:\s+on/.test(run('xset', 'q'));
    return {
        xdotool,
        // Keys by their X names, one after another as a person types them.
        press: (...keys) => xdotool('key', '--delay', '40', ...keys),
        setLayout(name, { capsLock = false } = {}) {
            run('setxkbmap', ...layouts[name].setting);
            if (capsLocked() !== capsLock) xdotool('key', 'Caps_Lock');
            if (capsLocked() !== capsLock) throw new Error('Caps Lock did not change');
        },
        // The layout the display has, as setxkbmap names it ("ru", "us dvorak").
        layoutSet() {
            const query = run('setxkbmap', '-query');
            const setting = (name) => new RegExp(`^${name}:\\s*(\\S+)`, 'm').exec(query)?.[1];
            return [setting('layout'), setting('variant')].filter(Boolean).join(' ');
        },
        capsLocked,
        // The browser's window, the last shown (a new one for each private window), focused;
        // where pid is given, that of the browser of that process.
        focusBrowser(pid) {
            const which = pid === undefined ? ['--class', 'chromium|firefox'] : ['--pid', `${pid}`];
            const shown = xdotool('search', '--onlyvisible', ...which);
            xdotool('windowfocus', '--sync', shown.trim().split('\n').at(-1));
        },
        clipboard,
        // Runs play() while the clipboard holds something else, until the browser takes it.
        async holdingClipboard(play) {
            const holder = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], {
                env: environment,
                stdio: ['pipe', 'ignore', 'ignore'],
            });
            holder.stdin.end('nothing copied');
            try {
                for (let tries = 0; clipboard() !== 'nothing copied'; tries++) {
                    if (tries > 100) throw new Error('the clipboard was not set');
                    await later(50);
                }
                return await play();
            } finally {
                holder.kill();
            }
        },
        // What Ctrl+C copied, once the clipboard holds it.
        async copied() {
            for (let tries = 0; clipboard() === 'nothing copied' && tries < 100; tries++) {
                await later(50);
            }
            return clipboard();
        },
    };
}

// Ctrl and the key that gives letter in the layout, as the layout's own keysym names it.
export const ctrl = (layout, letter) => `ctrl+${layouts[layout].letters?.[letter] ?? letter}`;

// The key that types character (or that a key's name names: Enter, Backspace) under the layout,
// by its X name, and what it types with Caps Lock on or off; undefined where the layout has no
// such key (數, a full-width ７).
export function keyFor(layout, character, capsLock) {
    if (named[character] !== undefined) return { key: named[character], data: undefined };
    const [key, typed, capital] = layouts[layout].keys?.[character] ?? [];
    // With Caps Lock, Chromium names the French keyboard's é key é, and so the terminal types
    // that, where its own fields take É: left out until the page mends it.
    if (key !== undefined && capsLock && typed === 'é') return undefined;
    if (key !== undefined) return { key, data: capsLock ? capital : typed };
    if (/^[0-9]$/.test(character)) return { key: character, data: character };
    if (/^[a-z]$/.test(character) && layouts[layout].letters === undefined) {
        return { key: character, data: capsLock ? character.toUpperCase() : character };
    }
    return undefined;
}

// ---- The page's players at a real keyboard (players.test.mjs). ----

// Run in the page before its own scripts: the keys let go of (but modifiers), counted, for a
// key typed through the X server to be known to have reached the page before the next step.
function countKeysUp() {
    window.keysUp = 0;
    addEventListener(
        'keyup',
        (event) => {
            if (!/^(Shift|Control|Alt|AltGraph|Meta|CapsLock)$/.test(event.key)) window.keysUp++;
        },
        true,
    );
}

// A player's keys on page (engines.mjs's, puppeteer's, its window focused) through the X server,
// on the desktop keys is (keyboard()), Caps Lock on or off, under the layout each key names; what no key of
// the layout types, made up by madeUp(character). Each of type, press and ctrl resolves, once the
// page has had the key, with what the game is to take of it.
export async function realTypist(page, keys, { capsLock, madeUp }) {
    await page.page.evaluateOnNewDocument(countKeysUp);
    await page.evaluate(countKeysUp);
    keys.focusBrowser(page.page.browser().process()?.pid);
    await page.until('the page focused', () => document.hasFocus());
    let layoutNow;
    // The keys by their X names, each in turn until the page has let go of it: a reload or a
    // new tab (a browser's shortcut the page let through) has it never, which the game's screen
    // then shows.
    const typeKeys = async (layout, ...names) => {
        if (layout !== layoutNow) {
            keys.setLayout(layout, { capsLock });
            layoutNow = layout;
        }
        for (const name of names) {
            const before = await page.evaluate(() => window.keysUp);
            keys.press(name);
            const gone = Date.now() + 3000;
            while ((await page.evaluate(() => window.keysUp).catch(() => before)) === before) {
                if (Date.now() > gone) return;
                await later(10);
            }
        }
    };
    const typist = {
        async type(character, layout) {
            const key = keyFor(layout, character, capsLock);
            if (key === undefined) {
                await madeUp(character);
                return character;
            }
            await typeKeys(layout, key.key);
            return key.data ?? character;
        },
        async press(name, layout) {
            const xName = { ArrowUp: 'Up', ArrowLeft: 'Left', Backspace: 'BackSpace' }[name];
            await typeKeys(layout, xName ?? (name === 'Enter' ? 'Return' : name));
        },
        ctrl: (letter, layout) => typeKeys(layout, ctrl(layout, letter)),
        tab: ({ shift = false } = {}) => typeKeys(layoutNow ?? 'us', shift ? 'shift+Tab' : 'Tab'),
        // Keys typed with the focus away from the terminal (act: players.test.mjs's), on a key
        // of the keypad or on the page; then the focus in the terminal again, if a game still
        // runs. Resolves with what the game is to take of them.
        async away(act) {
            if (act.where === 'keypad') {
                await typist.tab();
                await page.until('a keypad key focused', () =>
                    document.activeElement?.matches('#keypad button'),
                );
            } else {
                await page.click('h1');
                await page.until(
                    'the page focused',
                    () => document.activeElement === document.body,
                );
            }
            const taken = [];
            for (const key of act.keys) {
                if (key.ctrl !== undefined) {
                    await typist.ctrl(key.ctrl, act.layout);
                    taken.push(controlBytes[key.ctrl]);
                } else if (key === 'Backspace') {
                    await typist.press(key, act.layout);
                    taken.push('\x7f');
                } else {
                    taken.push(await typist.type(key, act.layout));
                }
            }
            await backToTerminal();
            return taken;
        },
        // Text selected with the mouse, in the terminal (a row of it) or in the rules (their
        // first words; the heading's, where they are folded away), and Ctrl+C typed over it,
        // in the terminal, on a key of the keypad (Tab reaches it, the selection kept) or on the
        // page: the clipboard, as another program reads it, holds what was selected. The key is
        // the browser's, none of the game's.
        copy: (act) =>
            keys.holdingClipboard(async () => {
                const selected = await page.evaluate(selectText, act.from === 'rules');
                const { mouse } = page.page;
                await mouse.move(selected.from.x, selected.y);
                await mouse.down();
                await mouse.move((selected.from.x + selected.to.x) / 2, selected.y, { steps: 4 });
                await mouse.move(selected.to.x, selected.y, { steps: 4 });
                await mouse.up();
                const text =
                    act.from === 'rules'
                        ? await page.evaluate(() => String(document.getSelection()))
                        : selected.text;
                if (text === '') throw new Error(`nothing selected in the ${act.from}`);
                if (act.from === 'keypad') {
                    await typist.tab();
                    await page.until('a keypad key focused', () =>
                        document.activeElement?.matches('#keypad button'),
                    );
                }
                await typist.ctrl('c', act.layout);
                const copied = await keys.copied();
                if (copied !== text) {
                    throw new Error(
                        `Ctrl+C over ${JSON.stringify(text)} selected in the ${act.from} ` +
                            `copied ${JSON.stringify(copied)}`,
                    );
                }
                if (act.from === 'rules') await page.click('h1'); // the selection gone
                await backToTerminal();
            }),
    };
    // A click on the terminal, while a game runs: its focus, its selection gone.
    async function backToTerminal() {
        if (await page.evaluate(() => keysFor.game === undefined)) return;
        await page.click('.xterm-screen');
        await page.until('the terminal focused', () =>
            document.activeElement?.classList.contains('xterm-helper-textarea'),
        );
    }
    return typist;
}

// The line's controls, by the letters they are named for.
const controlBytes = { u: '\x15', r: '\x12', d: '\x04', c: '\x03', h: '\b' };

// Run in the page: where the mouse is to drag to select text, in CSS pixels, and the text, as the
// page holds it. In the terminal, the first row it shows that is not blank, from its first cell
// to past its last character (the terminal's own text of it); in the rules, their first words.
function selectText(inRules) {
    const range = document.createRange();
    let text = '';
    if (inRules) {
        const words =
            document.querySelector('#how-to-play[open] p') ?? document.querySelector('h1');
        words.scrollIntoView({ block: 'nearest' });
        range.setStart(words.firstChild, 0);
        range.setEnd(words.firstChild, Math.min(8, words.firstChild.length));
    } else {
        const terminal = window.played.terminals.at(-1);
        const rows = [...document.querySelectorAll('.xterm-rows > div')];
        const at = rows.findIndex((row) => row.textContent.trim() !== '');
        rows[at].scrollIntoView({ block: 'nearest' });
        range.selectNodeContents(rows[at]);
        const buffer = terminal.buffer.active;
        text = buffer.getLine(buffer.viewportY + at).translateToString(true);
    }
    const { left, right, top, height } = range.getBoundingClientRect();
    const y = top + height / 2;
    return { from: { x: left + 1 }, to: { x: inRules ? right - 1 : right + 3 }, y, text };
}
