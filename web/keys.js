'use strict';

// The keys a player types or taps, each handed to the game exactly once and in order, from the
// moment the page is first shown: the keypad's, and a keyboard's wherever the focus is, but for
// those typed into the page's terminal, which hands them on itself (typeKeys). A game on its way
// (the first, from the first paint; the next, from a press of "new game") gets the keys kept for
// it once it has asked for its first guess, typed after its prompt as a terminal's typeahead is;
// keys typed while no game runs (after one has ended, or when one could not start) go nowhere.
//
// Gives typeKeys, its last statement (load.js), which terminal.js hands what is typed into the
// terminal; lineControl and copySelection to terminal.js; keepKeysForNextGame, giveKeysTo and
// dropKeys to game-run.js. Takes no other script's globals: it runs in the page's head, before
// them.

// The keys that send other than their name, as a terminal's keyboard sends them, by their
// names at a keyboard and on the keypad.
const keyBytes = { Enter: '\r', Backspace: '\x7f', enter: '\r', backspace: '\x7f' };
// The line's controls: Ctrl-C, -D, -H, -R and -U.
const controlBytes = { c: '\x03', d: '\x04', h: '\b', r: '\x12', u: '\x15' };

// The line's control a key typed with Ctrl (and without Shift, Alt or Meta) stands for, if any:
// by its letter where the layout gives a Latin one, Caps Lock's capital too (Dvorak's R is
// where a US keyboard has O), and by the key's place where it gives another script's (Ctrl
// with a Russian keyboard's К is Ctrl-R), as browsers take their own shortcuts.
function lineControl(event) {
    if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) {
        return undefined;
    }
    const letter = /^[a-z]$/i.test(event.key) ? event.key : /^Key(.)$/.exec(event.code)?.[1];
    return controlBytes[letter?.toLowerCase()];
}

// Ctrl+C over text selected: the page has the browser copy it, rather than leave that to the
// browser's own shortcut, which some layouts do not reach (in Firefox, neither a Russian
// keyboard's С nor a Hebrew one's ב copies).
function copySelection(event) {
    event.preventDefault();
    if (event.type === 'keydown') {
        document.execCommand('copy');
    }
}

// Where keys go: kept for a game on its way ({ kept }), to a game that reads them ({ game }), or
// nowhere ({}).
let keysFor = { kept: '' };

// A game is on its way: keys are kept for it, with any kept already (for the page's first game,
// those typed since the page was first shown).
function keepKeysForNextGame() {
    if (keysFor.kept === undefined) {
        keysFor = { kept: '' };
    }
}

// The game has asked for its first guess: keys go to it, those kept for it first.
function giveKeysTo(game) {
    const { kept } = keysFor;
    keysFor = { game };
    if (kept) {
        game(kept);
    }
}

// No game runs.
function dropKeys() {
    keysFor = {};
}

// A keyboard's keys, typed anywhere on the page but in its terminal's own field. A key that
// presses a focused control (Enter or Space on a button) is that control's.
document.addEventListener('keydown', (event) => {
    const typing = event.target.id === 'typing';
    const onControl = Boolean(
        event.target.closest?.('button, summary, a, input, select, textarea'),
    );
    const onKeypad = Boolean(event.target.closest?.('#keypad'));
    const pressesControl = !typing && (event.key === 'Enter' || event.key === ' ') && onControl;
    const inTerminal = event.target.classList?.contains('xterm-helper-textarea');
    // A key the page has taken already (Ctrl+C copying the terminal's selection, terminal.js) is no
    // one else's.
    if (inTerminal || event.defaultPrevented) {
        return;
    }
    if (event.metaKey || event.altKey || event.isComposing) {
        return;
    }
    // The line's controls are the game's in the field that takes the keys until the terminal
    // is there, on a key of the keypad, where Tab takes a keyboard from the terminal, and where
    // the focus is on no control of the page's (a screen reader may leave it there, on the
    // answer it last read, as it goes back to its focus mode): Ctrl-R there shows the line
    // again, and does not reload the page; where no game reads it (typed on past the end of
    // one), it goes nowhere, as in the terminal. On the page's other controls ("New game", the
    // rules) Ctrl's keys stay the browser's, and so does Ctrl+C while text on the page is
    // selected: it copies it.
    if (event.ctrlKey) {
        const control = lineControl(event);
        const gamesPlace = typing || onKeypad || !onControl;
        if (control === '\x03' && document.getSelection()?.isCollapsed === false) {
            copySelection(event);
        } else if (gamesPlace && control !== undefined) {
            typeKeys(control);
            event.preventDefault();
        }
        return;
    }
    if (pressesControl) {
        return;
    }
    const data = event.key.length === 1 ? event.key : keyBytes[event.key];
    // A key a game takes is the game's alone: not the field's, which stays empty, nor, once the
    // key has ended a game, the "New game" button's that the focus goes to (a browser hands a
    // key's character on after its press, and Enter's would press the button).
    if (data !== undefined && (typeKeys(data) || typing)) {
        event.preventDefault();
    }
});

// Until the terminal is there, the keyboard types into a field of the page's own, in the
// terminal's place (index.html): with the focus there from the first moment, a screen reader
// hands every key typed to the page (its focus mode) rather than take it as a command of its
// own, and reads the field rather than the whole page. Not where the main pointer is a finger,
// where the focus would bring up the phone's keyboard.
document.addEventListener('DOMContentLoaded', () => {
    const atRest = document.activeElement === null || document.activeElement === document.body;
    if (atRest && !matchMedia('(pointer: coarse)').matches) {
        document.getElementById('typing').focus();
    }
});

// A key of the keypad leaves the focus where it was (in the terminal, for a keyboard to go on
// typing there; or nowhere, so that a phone's keyboard stays down): it never takes it.
document.addEventListener('mousedown', (event) => {
    if (event.target.closest?.('#keypad')) {
        event.preventDefault();
    }
});
document.addEventListener('click', (event) => {
    const key = event.target.closest?.('#keypad button')?.dataset.key;
    if (key !== undefined) {
        typeKeys(keyBytes[key] ?? key, { fromKeypad: true });
    }
});

// Where every key goes: what the page takes from here, last, as from each of its scripts
// (load.js). Whether a game, on its way or running, took the keys.
function typeKeys(data, { fromKeypad = false } = {}) {
    if (keysFor.game) {
        keysFor.game(data, fromKeypad);
    } else if (keysFor.kept !== undefined) {
        keysFor.kept += data;
    } else {
        return false;
    }
    return true;
}
