'use strict';

// The page's terminal, opened: its options and its measure of characters, its characters
// measured anew under a text-only zoom, its screen-reader mode, which keys it takes (and those
// the page types into it itself), and Ctrl+C copying what is selected in it.
//
// Gives openTerminal, its last statement (load.js). Takes Terminal (xterm.js), FitAddon
// (addon-fit.js), unicodeProvider (cell-width.js), screenOf (terminal-screen.js), and
// lineControl, copySelection and typeKeys (keys.js); the page hands it the rest.

// Whether a Ctrl key's code is that of the letter its line's control is named for: the terminal
// builds a Ctrl key's byte from it. Firefox leaves it 0 where the layout gives a letter of
// another script alone (a Russian keyboard's К, in R's place).
const keyCodeIsLetterOf = (event, control) => event.keyCode === control.charCodeAt(0) + 64;

// Whether the game has a use for a key typed into the terminal: characters, Enter, Backspace,
// Escape and the arrows (which end the wait for a key), and the line's controls (Ctrl-C, -D, -H,
// -R, -U).
function isGameKey(event) {
    if (event.ctrlKey && !event.altKey && !event.metaKey) {
        return lineControl(event) !== undefined; // not with Shift: Ctrl+Shift+R reloads
    }
    if (event.altKey || event.metaKey) {
        return event.ctrlKey && event.altKey && event.key.length === 1; // AltGr's characters
    }
    return event.key !== 'Tab' && !/^F\d+$/.test(event.key);
}

// The terminal's characters, drawn in another size than its own (the player's text size, a
// text-only zoom), measured as drawn and again whenever that size changes (openTerminal says why);
// terminalStyle, the style of box, names the size they are drawn in.
function measureAnewOnTextZoom(terminal, box, terminalStyle, screen) {
    const textZoomed = () =>
        box.classList.toggle(
            'text-zoomed',
            terminalStyle.fontSize !== `${terminal.options.fontSize}px`,
        );
    textZoomed();
    const measured = box.querySelector('.xterm-char-measure-element');
    let measuredWidth = measured?.offsetWidth;
    const textZoomWatch = new ResizeObserver(() => {
        if (measured.offsetWidth !== measuredWidth) {
            measuredWidth = measured.offsetWidth;
            textZoomed();
            // The same font, named with a blank more or less: the terminal measures anew.
            const { fontFamily } = terminal.options;
            terminal.options.fontFamily = fontFamily.endsWith(' ')
                ? fontFamily.trimEnd()
                : `${fontFamily} `;
            screen.fit();
        }
    });
    if (measured !== null) {
        textZoomWatch.observe(measured);
    }
}

// The terminal's screen-reader mode keeps its rows for a screen reader to read. It comes once the
// terminal has drawn, and so knows the height of a row: before, its rows would stand one on
// another, unseen, and their move into place would count as the page's layout shifting. It comes
// with the focus where that is sooner (a page left for another tab as it starts draws only once
// it is shown again): only in that mode do the keys typed reach the terminal's field, where a
// screen reader hears them. Returns what turns it on at once.
function screenReaderModeOnceDrawn(terminal, box) {
    const drawn = terminal.onRender(turnOnScreenReaderMode);
    function turnOnScreenReaderMode() {
        if (!terminal.options.screenReaderMode) {
            drawn.dispose();
            terminal.options.screenReaderMode = true;
            // What it would say of the dialogue as it comes the page says itself, as a player
            // needs it (spoken.js).
            box.querySelector('.live-region')?.setAttribute('aria-live', 'off');
            // Nor does a screen reader read its rows, Chinese in any voice and each a control:
            // going back over the game, a player hears its answers, in the page's words
            // (spoken.js). Nor does it, or Tab, stop at its scrolling area (which a browser lets
            // the keyboard scroll once it has lines to scroll), a control of no words: the
            // terminal's field is the one place for the keys.
            box.querySelector('.xterm-accessibility')?.setAttribute('aria-hidden', 'true');
            const scrolling = box.querySelector('.xterm-viewport');
            scrolling?.setAttribute('aria-hidden', 'true');
            scrolling?.setAttribute('tabindex', '-1');
        }
    }
    return turnOnScreenReaderMode;
}

// The terminal takes the keys the game has a use for; the rest stay the browser's, as a
// keyboard's user expects: Tab leaves for the keypad, F5 reloads, Ctrl+L finds the address. Over
// text selected in it, Ctrl+C copies it (the terminal hands the browser its selection), and ends
// no game.
function takeGameKeys(terminal) {
    terminal.attachCustomKeyEventHandler((event) => {
        const control = lineControl(event);
        if (control === '\x03' && terminal.hasSelection()) {
            copySelection(event);
            return false;
        }
        // A line's control the terminal would send wrong or not at all: the page types it.
        if (control !== undefined && !keyCodeIsLetterOf(event, control)) {
            event.preventDefault(); // nor the browser's: Ctrl+R would reload
            if (event.type === 'keydown') {
                terminal.input(control);
            }
            return false;
        }
        return isGameKey(event);
    });
    // Text selected in the terminal stays selected, and shown, as the focus leaves it (Tab to
    // the keypad): Ctrl+C copies it from there too, and ends no game (keys.js leaves a key taken
    // here alone). Text selected on the page since is what Ctrl+C copies.
    const copiesTerminal = (event) =>
        event.target !== terminal.textarea &&
        terminal.hasSelection() &&
        document.getSelection()?.isCollapsed !== false;
    addEventListener(
        'keydown',
        (event) => {
            if (lineControl(event) === '\x03' && copiesTerminal(event)) {
                event.preventDefault();
                document.execCommand('copy');
            }
        },
        true,
    );
    document.addEventListener('copy', (event) => {
        if (copiesTerminal(event)) {
            event.clipboardData.setData('text/plain', terminal.getSelection());
            event.preventDefault();
        }
    });
}

// Opens the terminal in box, a step at a time, nextTask() between two steps; what is typed into
// it then goes where keys.js sends the rest. label: the name a screen reader says of it.
// touchFirst: the main pointer is a finger, and the keypad types. Resolves with the terminal,
// its screen (screenOf), and turnOnScreenReaderMode(), which a game calls as it gives the
// terminal the focus (game-run.js), if its first drawing has not turned it on already.
async function openTerminal(box, { label, touchFirst, nextTask }) {
    Terminal.strings.promptLabel = label;
    // Its font is page.css's, which the first prompt the page shows by itself is drawn in too.
    // Its size is given in the pixels of the style the page's policy knows it by (index.html):
    // page.css draws and measures its characters in the player's text size.
    const terminalStyle = getComputedStyle(box);
    // Where the main pointer is a finger, the terminal seldom has the focus: its cursor is a
    // block there, as a focused terminal's, for the keypad types where it is.
    const terminal = new Terminal({
        allowProposedApi: true, // for unicodeProvider: the terminal's measure of characters
        convertEol: true, // a line end goes to the start of the next line, as a terminal's does
        cursorBlink: false, // a blinking cursor would keep the page busy while it waits
        cursorInactiveStyle: touchFirst ? 'block' : 'outline',
        fontFamily: terminalStyle.getPropertyValue('--terminal-font').trim(),
        fontSize: 16,
    });
    terminal.unicode.register(unicodeProvider);
    terminal.unicode.activeVersion = unicodeProvider.version;
    const fit = new FitAddon.FitAddon();
    terminal.loadAddon(fit);
    const screen = screenOf(terminal, fit);
    await nextTask();
    // The player's text size, and a text-only zoom (Firefox's, WebKit's), draw the terminal's
    // characters in another size than its own, and the terminal, measuring them on a canvas,
    // would lay them out too close, over one another, or too far apart. It measures them as
    // drawn, on the page (it does so where it has no canvas for it), and again whenever what it
    // measures on changes its size: the player may change the text's size at any time.
    const { OffscreenCanvas } = window;
    window.OffscreenCanvas = undefined;
    try {
        terminal.open(box);
    } finally {
        window.OffscreenCanvas = OffscreenCanvas;
    }
    measureAnewOnTextZoom(terminal, box, terminalStyle, screen);
    const turnOnScreenReaderMode = screenReaderModeOnceDrawn(terminal, box);
    takeGameKeys(terminal);
    await nextTask();
    fit.fit();
    // What is typed into the terminal goes where keys.js sends the rest.
    terminal.onData(typeKeys);
    return { terminal, screen, turnOnScreenReaderMode };
}
