'use strict';

// The page around the game: a terminal and a keypad, and in the terminal each game a fresh run
// of the program, which draws its own secret. Between games the terminal takes no keys; the
// button starts the next. load.js starts it (startPage) once all its scripts have run.

// A moment for the browser to do what else it has to (paint, take a key) between two steps of
// the page's start, so that no step holds a slow phone's processor for long.
const nextTask = () => new Promise((later) => setTimeout(later));

// The terminal's screen, written to through here, and fitted to its room. Fitted, the terminal
// rewraps the rows above its cursor to their new width, but leaves those of the line its cursor
// is on (the prompt and what is being typed after it) to the program, as a terminal leaves them
// to a shell: cut short when it narrows, not joined when it widens, a cursor past the end of a
// full row no longer going on to the next. The page is that program here: once all written
// before is on the screen, it writes that line anew.
function screenOf(terminal, fit) {
    let unshown = 0; // writes the terminal has yet to put on its screen

    function write(data) {
        unshown++;
        terminal.write(data, () => unshown--);
    }

    // The line at the cursor, as written up to the cursor, and how many rows above its own it
    // begins: each character once (a wide one takes two cells, the second empty), and none for
    // the cell that a wide character left empty at the end of a row it did not fit.
    function lineAtCursor() {
        const buffer = terminal.buffer.active;
        const cursorRow = buffer.baseY + buffer.cursorY;
        let first = cursorRow;
        while (first > 0 && buffer.getLine(first).isWrapped) first--;
        const characters = [];
        const rowStarts = []; // where each row's characters begin among them
        for (let row = first; row <= cursorRow; row++) {
            rowStarts.push(characters.length);
            characters.push(...charactersOf(row, row === cursorRow ? buffer.cursorX : undefined));
        }
        return { characters, rowStarts, rowsAbove: cursorRow - first };
    }

    // The characters a row shows, up to a column (its end, unless told).
    function charactersOf(row, end = terminal.cols) {
        const line = terminal.buffer.active.getLine(row);
        const characters = [];
        for (let column = 0; column < end; column++) {
            const character = line?.getCell(column)?.getChars() ?? '';
            if (character !== '') characters.push(character);
        }
        return characters;
    }

    // The line is written anew from its first row, or, where that has scrolled above the
    // screen (a line taller than a short terminal), from the screen's first row on, going on
    // from what the last row above it shows: the cursor cannot go up past the screen's top.
    // (Those rows keep their old width: widened, they still show all they showed; narrowed,
    // what they held past the new width is gone, as at a terminal.)
    function refit() {
        if (unshown > 0) {
            terminal.write('', refit);
            return;
        }
        const [columns, rows] = [terminal.cols, terminal.rows];
        const { characters, rowStarts, rowsAbove } = lineAtCursor();
        const start = terminal.registerMarker(-rowsAbove); // the line's first row, as it moves
        fit.fit();
        if (terminal.cols !== columns || terminal.rows !== rows) {
            const { baseY, cursorY } = terminal.buffer.active;
            const cursorRow = baseY + cursorY;
            const first = start?.isDisposed === false ? start.line : cursorRow - rowsAbove;
            let from = 0; // the first character to write
            if (first < baseY) {
                const above = baseY - first; // the line's rows above the screen
                from =
                    cursorRow - first === rowsAbove
                        ? rowStarts[above - 1] + charactersOf(baseY - 1).length
                        : rowStarts[Math.min(above, rowStarts.length - 1)];
            }
            const up = Math.min(cursorRow - first, cursorY);
            // Written over the rows, then the rest of the screen cleared: a row cleared first
            // would no longer go on from the row above it.
            write(`\r${up > 0 ? `\x1b[${up}A` : ''}${characters.slice(from).join('')}\x1b[J`);
        }
        start?.dispose();
    }

    return { write, fit: refit };
}

// Whether a Ctrl key's code is that of the letter its line's control is named for: the terminal
// builds a Ctrl key's byte from it. Firefox leaves it 0 where the layout gives a letter of
// another script alone (a Russian keyboard's К, in R's place).
const codeNames = (event, control) => event.keyCode === control.charCodeAt(0) + 64;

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

// Starts the page and its first game, a step at a time. Resolves once the page has started, with
// a promise that a game asks for its first guess (rejected if the first game cannot start: the
// page then says so, and its button tries again); rejects if the page itself cannot start.
async function startPage() {
    const terminalBox = document.getElementById('terminal');
    // The field that took the keyboard's keys until now (keys.js) names the terminal's, as a
    // screen reader says it.
    const typing = document.getElementById('typing');
    Terminal.strings.promptLabel = typing.getAttribute('aria-label');
    // Its font is page.css's, which the first prompt the page shows by itself is drawn in too.
    // Its size is told in the pixels of the style the page's policy knows it by (index.html):
    // page.css draws and measures its characters in the player's text size.
    const terminalStyle = getComputedStyle(terminalBox);
    // Where the main pointer is a finger, the phone's own keyboard would come up with the
    // terminal's focus and cover half the screen: there the keypad types, and a tap on the
    // terminal brings up the keyboard for whoever wants it. Its cursor is then a block, as a
    // focused terminal's: the keypad types where it is.
    const touchFirst = matchMedia('(pointer: coarse)').matches;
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
        terminal.open(terminalBox);
    } finally {
        window.OffscreenCanvas = OffscreenCanvas;
    }
    const textZoomed = () =>
        terminalBox.classList.toggle(
            'text-zoomed',
            terminalStyle.fontSize !== `${terminal.options.fontSize}px`,
        );
    textZoomed();
    const measured = terminalBox.querySelector('.xterm-char-measure-element');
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
    // Its screen-reader mode keeps its rows for a screen reader to read. It comes once the
    // terminal has drawn, and so knows the height of a row: before, its rows would stand one on
    // another, unseen, and their move into place would count as the page's layout shifting. It
    // comes with the focus where that is sooner (a page left for another tab as it starts draws
    // only once it is shown again): only in that mode do the keys typed reach the terminal's
    // field, where a screen reader hears them.
    const drawn = terminal.onRender(readable);
    function readable() {
        if (!terminal.options.screenReaderMode) {
            drawn.dispose();
            terminal.options.screenReaderMode = true;
            // What it would say of the dialogue as it comes the page says itself, as a player
            // needs it (spoken.js).
            terminalBox.querySelector('.live-region')?.setAttribute('aria-live', 'off');
            // Nor does a screen reader read its rows, Chinese in any voice and each a control:
            // going back over the game, a player hears its answers, in the page's words
            // (spoken.js). Nor does it, or Tab, stop at its scrolling area (which a browser lets
            // the keyboard scroll once it has lines to scroll), a control of no words: the
            // terminal's field is the one place for the keys.
            terminalBox.querySelector('.xterm-accessibility')?.setAttribute('aria-hidden', 'true');
            const scrolling = terminalBox.querySelector('.xterm-viewport');
            scrolling?.setAttribute('aria-hidden', 'true');
            scrolling?.setAttribute('tabindex', '-1');
        }
    }
    // The terminal takes the keys the game has a use for; the rest stay the browser's, as a
    // keyboard's user expects: Tab leaves for the keypad, F5 reloads, Ctrl+L finds the address.
    // Over text selected in it, Ctrl+C copies it (the terminal hands the browser its
    // selection), and ends no game.
    terminal.attachCustomKeyEventHandler((event) => {
        const control = lineControl(event);
        if (control === '\x03' && terminal.hasSelection()) {
            copySelection(event);
            return false;
        }
        // A line's control the terminal would send wrong or not at all: the page types it.
        if (control !== undefined && !codeNames(event, control)) {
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
    await nextTask();
    fit.fit();
    // What is typed into the terminal goes where keys.js sends the rest.
    terminal.onData(typeKeys);

    // The page shows the game's first prompt before this runs (index.html): it gives way once the
    // terminal has drawn anything of its own, or the program has failed to start.
    const firstPrompt = document.getElementById('first-screen');
    const firstDrawn = terminal.onRender(() => {
        if (terminal.buffer.active.getLine(0)?.translateToString(true) !== '') {
            firstDrawn.dispose();
            firstPrompt.remove();
        }
    });
    // The terminal takes what room the page leaves it, on any screen, and again whenever that
    // changes (a phone turned, the rules opened).
    new ResizeObserver(screen.fit).observe(terminalBox);

    const newGame = document.getElementById('new-game');
    const problem = document.getElementById('problem'); // read out at once: it is assertive
    const spoken = document.getElementById('spoken');
    const history = document.getElementById('history');
    let current = null; // the game on the terminal, until another replaces it
    // A screen reader stops speaking at a key: the game's narrator hears of each.
    let lastKey = -Infinity;
    addEventListener(
        'keydown',
        (event) => {
            lastKey = performance.now();
            current?.narrator.keyPressed(event.key);
        },
        true,
    );
    // Once the keyboard has been quiet for as long as the program's closing wait gives the rest
    // of a paste at a terminal.
    const keysQuiet = 400; // milliseconds
    function whenKeysQuiet(then) {
        const wait = lastKey + keysQuiet - performance.now();
        if (wait > 0) {
            setTimeout(() => whenKeysQuiet(then), wait);
        } else {
            then();
        }
    }

    const describeTerminal = () => {
        if (!terminal.textarea.hasAttribute('aria-describedby')) {
            terminal.textarea.setAttribute('aria-describedby', 'asking');
        }
    };

    function play() {
        const first = current === null;
        current?.end();
        current?.narrator.replacedByNext();
        keepKeysForNextGame();
        let over = false;
        let asked = false;
        let started = false;
        // What a screen reader says of the game, as it goes.
        // A game's question is the terminal's description until its first line (index.html),
        // said with the terminal by a screen reader as the focus comes to it: not a message,
        // which Orca in Chromium drops while the page loads. Where the focus does not go to the
        // terminal (a touch screen), it is a message.
        if (!touchFirst) {
            describeTerminal();
        }
        const narrator = createNarrator(spoken, { askedAlready: !touchFirst, history });
        const said = new TextDecoder();
        const heard = {
            rubbedOut: narrator.rubbedOut,
            reprinted: narrator.reprinted,
            waits: narrator.programWaits,
            handedOver: (line) => {
                terminal.textarea.removeAttribute('aria-describedby');
                narrator.lineHandedOver(line);
            },
        };
        const discipline = createLineDiscipline({
            show: (text) => current === game && screen.write(text),
            interrupt: end,
            cellWidth,
            tell: (what, text) => current === game && heard[what](text),
        });
        const game = { end, narrator };
        current = game;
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
                if (current === game) {
                    dropKeys();
                    whenKeysQuiet(() => {
                        if (current === game) {
                            newGame.focus();
                            if (started) {
                                narrator.gameOver();
                            }
                            // The next game's question, given the terminal now, while the
                            // focus is away: given as the focus comes to it, a screen reader
                            // would say it twice, for the focus and for the change.
                            if (!touchFirst) {
                                describeTerminal();
                            }
                        }
                    });
                }
            }
        }

        // The keys, into the game's line; one tapped on the keypad told to the narrator, which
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
                            if (current !== game) {
                                return;
                            }
                            started = true;
                            narrator.programWrote(said.decode(bytes, { stream: true }));
                            if (!asked) {
                                asked = true;
                                giveKeysTo(typeIntoGame);
                                pageStarted.resolve();
                            }
                        },
                        isKeyboard: () => true,
                        awaitKey: () => {
                            if (current === game) {
                                narrator.awaitingKey();
                            }
                            return discipline.awaitKey();
                        },
                    },
                }),
            ),
        )
            .then(async (program) => {
                await nextTask();
                if (current === game) {
                    return program.ccall('main', 'number', [], [], { async: true });
                }
            })
            .catch((error) => {
                console.error(error);
                pageStarted.reject(error);
                if (current === game) {
                    firstPrompt.remove();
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
                if (current === game && !over) {
                    readable();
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
    }

    // The first game to ask for a guess has started the page; a failure before then has not.
    let pageStarted;
    const started = new Promise((resolve, reject) => (pageStarted = { resolve, reject }));
    newGame.addEventListener('click', play);
    await nextTask();
    play();
    return { firstGuess: started };
}
