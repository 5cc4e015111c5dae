'use strict';

// The page around the game: a terminal and a keypad, and in the terminal each game a fresh run
// of the program, which draws its own secret. Between games the terminal takes no keys; the
// button starts the next. load.js starts it (startPage) once all its scripts have run.
//
// Gives startPage, its last statement (load.js). Takes openTerminal (terminal.js) and runGame
// (game-run.js).

// A moment for the browser to do what else it has to (paint, take a key) between two steps of
// the page's start, so that no step holds a slow phone's processor for long.
const nextTask = () => new Promise((later) => setTimeout(later));

// Starts the page and its first game, a step at a time. Resolves once the page has started, with
// a promise that a game asks for its first guess (rejected if the first game cannot start: the
// page then says so, and its button tries again); rejects if the page itself cannot start.
async function startPage() {
    const terminalBox = document.getElementById('terminal');
    // The field that took the keyboard's keys until now (keys.js) names the terminal's, as a
    // screen reader says it.
    const typing = document.getElementById('typing');
    // Where the main pointer is a finger, the phone's own keyboard would come up with the
    // terminal's focus and cover half the screen: there the keypad types, and a tap on the
    // terminal brings up the keyboard for whoever wants it.
    const touchFirst = matchMedia('(pointer: coarse)').matches;
    const { terminal, screen, turnOnScreenReaderMode } = await openTerminal(terminalBox, {
        label: typing.getAttribute('aria-label'),
        touchFirst,
        nextTask,
    });

    // The page shows the game's first prompt before this runs (index.html): it gives way once the
    // terminal has drawn anything of its own, or the program has failed to start.
    const firstScreen = document.getElementById('first-screen');
    const firstDrawn = terminal.onRender(() => {
        if (terminal.buffer.active.getLine(0)?.translateToString(true) !== '') {
            firstDrawn.dispose();
            firstScreen.remove();
        }
    });
    // The terminal takes what room the page leaves it, on any screen, and again whenever that
    // changes (a phone turned, the rules opened).
    new ResizeObserver(screen.fit).observe(terminalBox);

    const newGame = document.getElementById('new-game');
    let current = null; // the game on the terminal, until another replaces it
    // A screen reader stops speaking at a key: the game's narrator hears of each.
    let lastKey = -Infinity;
    addEventListener(
        'keydown',
        (event) => {
            lastKey = performance.now();
            current?.keyPressed(event.key);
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

    // What each game runs in (game-run.js).
    const page = {
        terminal,
        screen,
        turnOnScreenReaderMode,
        touchFirst,
        newGame,
        problem: document.getElementById('problem'), // read out at once: it is assertive
        spoken: document.getElementById('spoken'),
        history: document.getElementById('history'),
        typing,
        firstScreen,
        whenKeysQuiet,
        nextTask,
    };
    function play() {
        const first = current === null;
        current?.replacedByNext();
        current = runGame(page, { first, pageStarted });
    }

    // The first game to ask for a guess has started the page; a failure before then has not.
    let pageStarted;
    const firstGuess = new Promise((resolve, reject) => (pageStarted = { resolve, reject }));
    newGame.addEventListener('click', play);
    await nextTask();
    play();
    return { firstGuess };
}
