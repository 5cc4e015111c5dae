'use strict';

// One game on the page's terminal: a fresh run of the program, which draws its own secret; the
// line editing between the keys and the program (line-discipline.js); the narrator, which says
// the game to a screen reader as it goes (spoken.js); and the game's end.
//
// Gives runGame, its last statement (load.js). Takes create1a2b (1a2b.js), wasm1a2b
// (1a2b.wasm.js), createLineDiscipline (line-discipline.js), cellWidth (cell-width.js),
// createNarrator (spoken.js), and keepKeysForNextGame, giveKeysTo and dropKeys (keys.js); the
// page hands it the rest.

// A game's question is the terminal's description until its first line (index.html), said with
// the terminal by a screen reader as the focus comes to it: not a message, which Orca in
// Chromium drops while the page loads. Where the focus does not go to the terminal (a touch
// screen), it is a message.
function describeTerminal(terminal) {
    if (!terminal.textarea.hasAttribute('aria-describedby')) {
        terminal.textarea.setAttribute('aria-describedby', 'asking');
    }
}

// Starts a game in place of the one before, which the page has replaced (replacedByNext). What
// the game runs in, from the page (page.js):
//   terminal, screen        the terminal (terminal.js) and its screen (terminal-screen.js)
//   turnOnScreenReaderMode  the terminal's, for when it takes the focus (terminal.js)
//   touchFirst              the main pointer is a finger, and the keypad types
//   newGame, problem, spoken, history, typing, firstScreen: the page's elements (index.html)
//   whenKeysQuiet(then)     calls then once the keyboard has been quiet for a moment
//   nextTask()              a moment for the browser between two steps
// first: the page's first game. pageStarted: resolved once the game asks for its first guess,
// rejected if it cannot start. Returns the game, for the page to tell it of each key pressed
// anywhere on the page (keyPressed), and that the next game has taken its place
// (replacedByNext): nothing of this one reaches the terminal or a screen reader after that.
function runGame(page, { first, pageStarted }) {
    const { terminal, screen, touchFirst, newGame, problem, typing } = page;
    keepKeysForNextGame();
    let replaced = false;
    let over = false;
    let asked = false; // the program has asked for its first guess
    let started = false; // the program has written
    // What a screen reader says of the game, as it goes.
    if (!touchFirst) {
        describeTerminal(terminal);
    }
    const narrator = createNarrator(page.spoken, {
        askedAlready: !touchFirst,
        history: page.history,
    });
    const decoder = new TextDecoder(); // the program's bytes, as text
    // What the narrator does with each thing the line editing reports.
    const narratorFor = {
        rubbedOut: narrator.rubbedOut,
        reprinted: narrator.reprinted,
        waits: narrator.programWaits,
        handedOver: (line) => {
            terminal.textarea.removeAttribute('aria-describedby');
            narrator.lineHandedOver(line);
        },
    };
    const discipline = createLineDiscipline({
        show: (text) => !replaced && screen.write(text),
        interrupt: end,
        cellWidth,
        tell: (what, text) => !replaced && narratorFor[what](text),
    });
    problem.textContent = '';
    if (!first) {
        terminal.reset(); // the first game has a terminal fresh as after a reset
    }
    // Reverse wraparound, for the line editing's rub-outs; and the normal screen, which it
    // is on already: the terminal then draws its cursor, which it does otherwise only once
    // it has had the focus, never on a touch screen.
    screen.write('\x1b[?45h\x1b[?47l');

    // The game over, "New game" takes the focus, and the game is said to be over, once the
    // keyboard is quiet: keys typed on past its end (the rest of a paste, a quick typist's
    // next guess) go nowhere, as they would at a terminal's closing wait, and not to the
    // button (Enter among them would start the next game, and a screen reader, in its
    // browse mode there, would take the digits for commands).
    function end() {
        if (!over) {
            over = true;
            if (!replaced) {
                dropKeys();
                page.whenKeysQuiet(() => {
                    if (!replaced) {
                        newGame.focus();
                        if (started) {
                            narrator.gameOver();
                        }
                        // The next game's question, given the terminal now, while the
                        // focus is away: given as the focus comes to it, a screen reader
                        // would say it twice, for the focus and for the change.
                        if (!touchFirst) {
                            describeTerminal(terminal);
                        }
                    }
                });
            }
        }
    }

    // The keys, into the game's line; one tapped on the keypad named to the narrator, which
    // a screen reader, saying the key as it is reached, has stopped for.
    function typeIntoGame(data, fromKeypad) {
        // A key typed takes the terminal's selection away, wherever it was typed: Ctrl+C is
        // the game's again.
        terminal.clearSelection();
        if (!over) {
            if (fromKeypad) {
                narrator.keypadTapped(data);
            }
            discipline.type(data);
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
                    // The program's first words are its first prompt: keys kept for it
                    // come after them, as typeahead does at a terminal.
                    write: (bytes) => {
                        discipline.write(bytes);
                        if (replaced) {
                            return;
                        }
                        started = true;
                        narrator.programWrote(decoder.decode(bytes, { stream: true }));
                        if (!asked) {
                            asked = true;
                            giveKeysTo(typeIntoGame);
                            pageStarted.resolve();
                        }
                    },
                    isKeyboard: () => true,
                    awaitKey: () => {
                        if (!replaced) {
                            narrator.awaitingKey();
                        }
                        return discipline.awaitKey();
                    },
                },
            }),
        ),
    )
        .then(async (program) => {
            await page.nextTask();
            if (!replaced) {
                return program.ccall('main', 'number', [], [], { async: true });
            }
        })
        .catch((error) => {
            console.error(error);
            pageStarted.reject(error);
            if (!replaced) {
                page.firstScreen.remove();
                problem.textContent = problem.dataset.cannotStart;
            }
        })
        .finally(end);

    if (touchFirst) {
        newGame.blur(); // a key of a keyboard would press it again
        typing.remove(); // never focused here: the terminal's own field is the one
    } else {
        // The field that took the keys until now gives way to the terminal's. For the page's
        // first game in a moment: its start is no shorter for a keyboard that comes with it.
        // For a new game at once: until then "New game" has the focus, and a Space or Enter
        // typed right after pressing it would press it again, a key meant for the game.
        const focusTerminal = () => {
            if (!replaced && !over) {
                page.turnOnScreenReaderMode();
                terminal.focus();
                typing.remove();
            }
        };
        if (first) {
            setTimeout(focusTerminal);
        } else {
            focusTerminal();
        }
    }

    return {
        keyPressed: (key) => narrator.keyPressed(key),
        // Its end, as far as it had not come, and no word more of it.
        replacedByNext() {
            end();
            narrator.replacedByNext();
            replaced = true;
        },
    };
}
