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
    // What is said within one task is one message: a region's text replaced twice before the
    // browser tells the screen reader would be heard once, as its last.
    let alternate = false;
    let waiting = [];
    function say(text) {
        waiting.push(text);
        if (waiting.length === 1) {
            setTimeout(() => {
                const message = waiting.join(' ');
                waiting = [];
                alternate = !alternate;
                region.textContent = alternate ? message : `${message}\u200b`;
            });
        }
    }

    let prompt = null; // the program's first words
    let written = ''; // what it has written since its last prompt
    let unanswered = 0; // lines handed over, and not yet answered
    const resultIn = (text) => /[0-4]A[0-4]B/.exec(text)?.[0];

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
                return;
            }
            // Each prompt ends an answer: a paste of several lines, or a line of several
            // guesses, has several.
            for (let end = written.indexOf(prompt); end !== -1; end = written.indexOf(prompt)) {
                const result = resultIn(written.slice(0, end));
                written = written.slice(end + prompt.length);
                if (result) {
                    say(words('result', { result }));
                } else if (unanswered > 0) {
                    say(words('notTaken'));
                }
                unanswered = Math.max(0, unanswered - 1);
            }
        },
        // The program waits for the key that ends it: it has won.
        awaitingKey() {
            const said = written.replace(/^[^\n]*\n/, '').replace(/[\s.]+$/, '');
            unanswered = 0;
            say(words('won', { result: resultIn(written), said: said.replace(/\n/g, ' ') }));
        },
        lineHandedOver() {
            unanswered += 1;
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
