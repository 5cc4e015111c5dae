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
//
// The game reads a stream of digits, not lines: an answer may be to a guess other than the line
// just typed (12345 is the guess 1234, and its 5 waits for the next), and then it names its
// guess; digits left waiting are said, and counted on request. Each answer is also kept in a
// list for a player going back over the game (history), briefly ("1234: 0A1B").
//
// A screen reader stops what it is saying, and drops what it has not yet begun, at the next key:
// an answer given while the player types on is lost. An answer that a key may have cut short is
// said again, naming its guess, with the next answer, or once the keyboard has been quiet for a
// moment (keyPressed).

// The game's reading, for what it takes as a guess: after any blanks, four digits, and whatever
// follows the fourth is where the next guess begins; a character that is neither ends the guess,
// with the rest of its line. Returns what one reading takes of stream, as its characters but
// the blanks, and what it leaves.
function readGuess(stream) {
    const isBlank = (character) => ' \t\n\v\f\r'.includes(character);
    let taken = '';
    for (let at = 0, digits = 0; at < stream.length; at++) {
        const character = stream[at];
        if (isBlank(character)) continue;
        taken += character;
        if (character < '0' || character > '9') {
            const lineEnd = stream.indexOf('\n', at);
            const end = lineEnd === -1 ? stream.length : lineEnd + 1;
            taken += [...stream.slice(at + 1, end)].filter((c) => !isBlank(c)).join('');
            return { taken, rest: stream.slice(end) };
        }
        if (++digits === 4) return { taken, rest: stream.slice(at + 1) };
    }
    return { taken, rest: '' };
}

// About how long a screen reader takes to say a message, and the echo of the key before it, at
// its voice's usual rate (eSpeak NG's, Orca's own and NVDA's first): a digit is a word to it, and
// four of them a number ("four thousand five hundred sixty-seven"), half a second each; a
// Chinese character four tenths; a mark of Chinese punctuation a pause of two; any other
// letter or sign, a tenth. Longer than a voice takes is an answer said again that was heard;
// shorter, one never heard whole.
const speakingTime = (message) =>
    [...message].reduce((time, character) => {
        if (/\d/.test(character)) return time + 500;
        if (/[\u3400-\u9fff]/.test(character)) return time + 400;
        if (/[\u3000-\u303f\uff00-\uffef]/.test(character)) return time + 200;
        return /\s/.test(character) ? time : time + 100;
    }, 800);
// How long the keyboard must be quiet before an answer cut short is said again.
const quietTime = 1000;

if (typeof module === 'object') {
    module.exports = { createNarrator };
}

// What the page takes from here, createNarrator, comes last (load.js).
// askedAlready: the game's first prompt is said already (as the page opens, index.html).
// history: an element that lists the game's answers, one paragraph each.
function createNarrator(region, { askedAlready = false, history = null } = {}) {
    const words = (name, values = {}) =>
        region.dataset[name].replace(/\{(\w+)\}/g, (_, key) => values[key]);

    history?.replaceChildren();
    let prompt = null; // the program's first words
    let written = ''; // what it has written since its last prompt
    let stream = ''; // what the game has been handed and has not yet taken for an answer
    let lastLine = null; // the line handed over last, but its blanks
    const withoutBlanks = (text) => text.replace(/\s/g, '');

    // An answer in a message: a result, a guess not taken, or the win; its guess named where it
    // is not the line just typed, where the message says more than one, and where it is said
    // again. Said again, the win is only its result: the key that ends the game has come.
    function told(answer, { last, named }) {
        let said;
        if (answer.kind === 'notTaken') {
            said = words('notTaken');
        } else if (answer.kind === 'won' && last && !answer.again) {
            said = words('won', answer);
        } else {
            said = words(last && answer.kind === 'result' ? 'result' : 'earlier', answer);
        }
        return named ? words('named', { guess: answer.guess, said }) : said;
    }

    // What is said within one task is one message: a region's text replaced twice before the
    // browser tells the screen reader would be heard once, as its last. A message the same as
    // the one before is taken by a screen reader for an echo of it, and dropped (Orca does so):
    // every other one ends with a zero-width space, which no voice says.
    let alternate = false;
    let pending = null; // the message to come: its answers, which come first, and what follows
    let owed = []; // answers a key may have cut short, to be said again
    let lastGiven = []; // the last message's answers, and until when each is being said
    let quiet = null;
    let replaced = false; // another game has taken the region: nothing more is said of this one
    let awaitingTheKey = false; // won, the game waits for the key that ends it
    // An answer owed goes with the next answer, the end of the game, or a quiet moment (owing):
    // not with the echo of a key, which the next key would cut short again.
    function say({ answer, remark, owing = Boolean(answer) } = {}) {
        if (replaced) return;
        if (pending === null) {
            pending = { answers: [], remarks: [], owing: false };
            setTimeout(give);
        }
        if (answer) pending.answers.push(answer);
        if (remark) pending.remarks.push(remark);
        pending.owing ||= owing;
    }
    // A message still being said is cut short by the next key, or by the next message (a key of
    // the keypad, say): the answers in it that the voice has yet to reach, or to finish, are
    // owed, and said once the keys have been quiet for a moment, if nothing says them first.
    function cutShort() {
        if (replaced) return;
        const now = performance.now();
        const cut = lastGiven.filter(({ until }) => now < until);
        if (cut.length > 0) {
            owed = cut.map(({ answer }) => ({ ...answer, again: true }));
        }
        lastGiven = [];
        if (owed.length > 0) {
            clearTimeout(quiet);
            quiet = setTimeout(() => say({ owing: true }), quietTime);
        }
    }
    function give() {
        cutShort();
        const all = [...(pending.owing ? owed : []), ...pending.answers];
        const named =
            all.some((answer) => answer.again) || all.length > 1 || all[0]?.guess !== lastLine;
        // Sentences follow one another after a blank, but for one that ends in a full-width
        // stop, as Chinese ones do. An answer is heard once the voice has said its result (and
        // not what follows it: that the game waits for the next guess, say).
        const now = performance.now();
        const after = (said, part) =>
            (said === '' || /[。，：！]$/.test(said) ? said : `${said} `) + part;
        let message = '';
        const given = [];
        const add = (part) => (message = after(message, part));
        all.forEach((answer, i) => {
            const result = after(message, told(answer, { last: false, named }));
            given.push({ answer, until: now + speakingTime(result) });
            add(told(answer, { last: i === all.length - 1, named }));
        });
        pending.remarks.forEach(add);
        const { owing } = pending;
        pending = null;
        if (message === '') return;
        if (owing) {
            owed = [];
            clearTimeout(quiet);
        }
        lastGiven = given;
        alternate = !alternate;
        region.textContent = alternate ? message : `${message}\u200b`;
    }

    // The game has answered its guess: what it took of the stream for it is the guess.
    function answered(answer) {
        const { taken, rest } = readGuess(stream);
        stream = rest;
        answer.guess = taken;
        say({ answer });
        if (history !== null) {
            const entry = history.ownerDocument.createElement('p');
            const brief = answer.kind === 'notTaken' ? words('notTakenBriefly') : answer.result;
            entry.textContent = words('named', { guess: taken, said: brief });
            history.append(entry);
        }
    }

    return {
        // What the program writes, as text.
        programWrote(text) {
            written += text;
            if (prompt === null) {
                prompt = written;
                written = '';
                if (!askedAlready) {
                    const question = prompt.replace(/[\s\p{P}]+$/u, '');
                    say({ remark: words('firstPrompt', { prompt: question }) });
                }
                return;
            }
            // Each prompt but the first ends a guess's reading: its answer, a result or none.
            for (let end = written.indexOf(prompt); end !== -1; end = written.indexOf(prompt)) {
                const result = /[0-4]A[0-4]B/.exec(written.slice(0, end))?.[0];
                written = written.slice(end + prompt.length);
                answered(result ? { kind: 'result', result } : { kind: 'notTaken' });
            }
        },
        // The program waits for the key that ends it: it has won.
        awaitingKey() {
            awaitingTheKey = true;
            const said = written.replace(/^[^\n]*\n/, '').replace(/[\s.]+$/, '');
            const result = /[0-4]A[0-4]B/.exec(written)?.[0];
            answered({ kind: 'won', result, said: said.replace(/\n/g, ' ') });
            stream = ''; // what was typed ahead goes: the wait takes a key of its own
        },
        // A line handed to the game, its line end with it.
        lineHandedOver(line) {
            stream += line;
            lastLine = withoutBlanks(line);
        },
        // The game waits for more: what it has been handed so far and not taken waits with it.
        programWaits() {
            const waiting = withoutBlanks(stream);
            if (waiting !== '') say({ remark: words('typedSoFar', { text: waiting }) });
        },
        // A key: it may cut short the message being said.
        keyPressed() {
            cutShort();
        },
        rubbedOut(text) {
            say({ remark: words('rubbedOut', { text }) });
        },
        // The line so far, on request, after what waits for it in the game.
        reprinted(line) {
            const text = withoutBlanks(stream) + line;
            say({ remark: text === '' ? words('nothingTyped') : words('typedSoFar', { text }) });
        },
        // A key of the keypad, tapped: a screen reader says each as it is reached, which cuts
        // short what it was saying, as a key does; a digit is said again as it types (the key
        // that ends the game types nothing).
        keypadTapped(key) {
            cutShort();
            if (/^\d$/.test(key) && !awaitingTheKey) say({ remark: key });
        },
        gameOver() {
            say({ remark: words('gameOver'), owing: true });
        },
        // The next game has begun: what this one owes is not said in it.
        replacedByNext() {
            replaced = true;
            clearTimeout(quiet);
        },
    };
}
