'use strict';

// The page around the game: a terminal and a keypad, and in the terminal each game a fresh run
// of the program, which draws its own secret. Between games the terminal takes no keys; the
// button starts the next.

const terminalBox = document.getElementById('terminal');
// Its font is page.css's, which the first prompt the page shows by itself is drawn in too.
const terminalStyle = getComputedStyle(terminalBox);
const terminal = new Terminal({
    allowProposedApi: true, // for unicodeProvider: the terminal's measure of characters
    convertEol: true, // a line end goes to the start of the next line, as a terminal's output does
    cursorBlink: false, // a blinking cursor would keep the page busy while it waits
    fontFamily: terminalStyle.getPropertyValue('--terminal-font').trim(),
    fontSize: parseFloat(terminalStyle.getPropertyValue('--terminal-font-size')),
    screenReaderMode: true,
});
terminal.unicode.register(unicodeProvider);
terminal.unicode.activeVersion = unicodeProvider.version;
const fit = new FitAddon.FitAddon();
terminal.loadAddon(fit);
terminal.open(terminalBox);
fit.fit();
// The page shows the game's first prompt before this script runs (index.html): it gives way once
// the terminal has drawn anything of its own, or the program has failed to start.
const firstPrompt = document.getElementById('first-prompt');
const firstDrawn = terminal.onRender(() => {
    if (terminal.buffer.active.getLine(0)?.translateToString(true) !== '') {
        firstDrawn.dispose();
        firstPrompt.remove();
    }
});
// The terminal takes what room the page leaves it, on any screen, and again whenever that changes
// (a phone turned, the rules opened).
new ResizeObserver(() => fit.fit()).observe(terminalBox);

// Where the main pointer is a finger, the phone's own keyboard would come up with the terminal's
// focus and cover half the screen: there the keypad types, and a tap on the terminal brings up
// the keyboard for whoever wants it.
const touchFirst = matchMedia('(pointer: coarse)').matches;

const newGame = document.getElementById('new-game');
const problem = document.getElementById('problem'); // read out at once: it is an alert
const keypad = document.getElementById('keypad');
let current = null; // the game on the terminal, until another replaces it

// A click on a key leaves the focus where it was: in the terminal, for a keyboard to go on
// typing there; or nowhere, so that the phone's keyboard stays down.
keypad.addEventListener('mousedown', (event) => event.preventDefault());
keypad.addEventListener('click', (event) => {
    const key = event.target.closest('button')?.dataset.key;
    if (key !== undefined) {
        current?.type(namedKeys[key] ?? key); // as load.js names them
    }
});

// Keys typed before the page's scripts had run (load.js kept them), given to the first game
// once its prompt is written: typed then, they are echoed after it, as at a terminal.
function takeTypedAhead(game) {
    const keys = window.typedAhead;
    window.typedAhead = null;
    if (keys) {
        game.type(keys);
    }
}

function play() {
    current?.end();
    let over = false;
    const discipline = createLineDiscipline({
        show: (text) => current === game && terminal.write(text),
        interrupt: end,
        cellWidth,
    });
    // The keys of the terminal and of the keypad, while the game lasts.
    const game = { end, type: (data) => over || discipline.type(data) };
    current = game;
    problem.textContent = '';
    terminal.reset();
    terminal.write('\x1b[?45h'); // reverse wraparound, for the line editing's rub-outs

    const keys = terminal.onData(game.type);
    function end() {
        if (!over) {
            over = true;
            keys.dispose();
            if (current === game) {
                newGame.focus();
            }
        }
    }

    // A game replaced before its program is ready never starts. One that cannot start (no
    // WebAssembly in this browser, or none allowed, or a damaged file) says so beside the
    // terminal, and the button is there to try again.
    new Promise((made) =>
        made(
            create1a2b({
                wasmBinary: wasm1a2b,
                terminal: {
                    read: (size) => discipline.read(size),
                    write: (bytes) => {
                        discipline.write(bytes);
                        takeTypedAhead(game);
                    },
                    isKeyboard: () => true,
                    awaitKey: () => discipline.awaitKey(),
                },
            }),
        ),
    )
        .then((program) => {
            if (current === game) {
                return program.ccall('main', 'number', [], [], { async: true });
            }
        })
        .catch((error) => {
            console.error(error);
            if (current === game) {
                firstPrompt.remove();
                problem.textContent = problem.dataset.cannotStart;
            }
        })
        .finally(end);

    if (touchFirst) {
        newGame.blur(); // a key of a keyboard would press it again
    } else {
        terminal.focus();
    }
}

newGame.addEventListener('click', play);
play();
