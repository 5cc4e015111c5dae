'use strict';

// What a screen reader says of a game, beside what the terminal shows: a region of the page that
// only a screen reader heeds (a live region), in its reader's language. The terminal's own region
// would read out all that is written, each result joined to the long prompt after it, and its
// Chinese in whatever voice the reader has: the page silences it (page.js), and this says, as
// each comes, the result first and then a short word that the game waits for the next guess; a
// guess not taken; the win, and the key that ends the game; the end of the game; a character
// rubbed out; the line so far, on request (Ctrl-R); a key of the keypad, which a screen reader
// does not echo as it echoes a keyboard's. Its words, with {name} for what each one says, are the
// region's data attributes: Chinese in index.html, English from words.js.

// askedAlready: the game's first prompt is said already (as the page opens, index.html).
function createNarrator(region, { askedAlready = false } = {}) {
    const words = (name, values = {}) =>
        region.dataset[name].replace(/\{(\w+)\}/g, (_, key) => values[key]);

    // A message the same as the one before is taken by a screen reader for an echo of it, and
    // dropped (Orca does so): every other one ends with a zero-width space, which no voice says.
    let alternate = false;
    function say(text) {
        alternate = !alternate;
        region.textContent = alternate ? text : `${text}\u200b`;
    }

    let prompt = null; // the program's first words
    let written = ''; // what it has written since the line it is answering
    let answering = false; // a line has been handed over, and not yet answered
    const result = () => /[0-4]A[0-4]B/.exec(written)?.[0];

    return {
        // What the program writes, as text.
        programWrote(text) {
            written += text;
            if (prompt === null) {
                prompt = written;
                written = '';
                if (!askedAlready) {
                    say(words('firstPrompt', { prompt: prompt.replace(/[\s\p{P}]+$/u, '') }));
                }
            } else if (answering && written.endsWith(prompt)) {
                answering = false;
                say(result() ? words('result', { result: result() }) : words('notTaken'));
            }
        },
        // The program waits for the key that ends it: it has won.
        awaitingKey() {
            const said = written.replace(/^[^\n]*\n/, '').replace(/[\s.]+$/, '');
            answering = false;
            say(words('won', { result: result(), said: said.replace(/\n/g, ' ') }));
        },
        lineHandedOver() {
            written = '';
            answering = true;
        },
        rubbedOut(text) {
            say(words('rubbedOut', { text }));
        },
        reprinted(line) {
            say(line === '' ? words('nothingTyped') : words('typedSoFar', { text: line }));
        },
        keypadTyped(key) {
            say(key);
        },
        gameOver() {
            say(words('gameOver'));
        },
    };
}
