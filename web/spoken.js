'use strict';

// What a screen reader says of a game, beside what the terminal shows: a region of the page that
// only a screen reader heeds (a live region), in its reader's language. The terminal's own region
// would read out all that is written, each result joined to the long prompt after it, and its
// Chinese in whatever voice the reader has: the page silences it (terminal.js), and this says, as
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
// an answer given while the player types on is lost. The newest answer is always said first, as
// soon as it comes; an answer that a key may have cut short is said again, naming its guess,
// after the next answer, or once the keyboard has been quiet for a moment (keyPressed), the
// latest first; one heard whole is not said again.
//
// Gives createNarrator, its last statement (load.js). Takes no other script's globals: game-run.js
// hands it its region and its list of answers.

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

// How long eSpeak NG, the voice of Orca (and NVDA's first), takes at its usual rate (175 words a
// minute) to say a message, piece by piece, in English and in its voice for Chinese (cmn), as
// measured with `espeak-ng -v en --stdout TEXT | wc -c` (16-bit samples, 22,050 a second) over a
// thousand messages given here: within a fifth of a second for nine in ten.
//
//   milliseconds                                          English      Chinese
//   a result with its stop: "0A2B." "0A2B，"                 900          900
//   a guess from 0, digit by digit, with its colon: "0123:"  1500         1200
//   another guess, "4567:": its thousands                    1200          800
//     and its hundreds, tens and units, each but a 0     650, 300, 300  450, 450, 250
//   another digit                                             600          400
//   a letter of a word                                         40           40
//   a Chinese character                                                    400
//   a stop: . , : ! ? and 。，：！？                           600          250
//
// So "0123: 0A2B." is reckoned 2.4 s (said in 2.25), "4567: 2A0B." 3.35 (3.52), "0A2B. Next
// guess." 1.86 (1.88); "0123：0A2B。" 2.1 (2.14), "4567：2A0B。" 2.85 (2.90), "0A2B，請再猜。"
// 2.35 (2.38). Longer than a voice takes is an answer said again that was heard; shorter, one
// never heard whole.
const voices = {
    english: {
        result: 900,
        guessFromZero: 1500,
        guess: [1200, 650, 300, 300],
        digit: 600,
        letter: 40,
        character: 0,
        stop: 600,
    },
    chinese: {
        result: 900,
        guessFromZero: 1200,
        guess: [800, 450, 450, 250],
        digit: 400,
        letter: 40,
        character: 400,
        stop: 250,
    },
};
const pieces = new RegExp(
    [
        '(?<result>[0-4]A[0-4]B[.,:，：。]?)',
        '(?<guess>\\d{4}[:：]?)',
        '(?<digit>\\d)',
        '(?<character>\\p{Script=Han})',
        '(?<letter>\\p{L})',
        '(?<stop>[.,:!?，：。！？])',
    ].join('|'),
    'gu',
);
function speakingTime(message, voice) {
    let time = 0;
    for (const { groups } of message.matchAll(pieces)) {
        const [kind, text] = Object.entries(groups).find(([, piece]) => piece !== undefined);
        if (kind !== 'guess') {
            time += voice[kind];
        } else if (text[0] === '0') {
            time += voice.guessFromZero;
        } else {
            const [thousands, ...places] = voice.guess;
            time += places.reduce(
                (sum, place, i) => (text[i + 1] === '0' ? sum : sum + place),
                thousands,
            );
        }
    }
    return time;
}
// A screen reader says the key before a message first, as its echo ("return", "5": 0.8 s; Space,
// which presses a button of the keypad, is "空白" to a Chinese reader: 1.12 s), and hands a
// message to its voice a little after it comes (Orca: 0.17 to 0.45 s).
const echoTime = 800;
const spaceEchoTimes = { english: 800, chinese: 1150 };
const handOverTime = 200;
// How long the keyboard must be quiet before an answer cut short is said again.
const quietTime = 1000;

if (typeof module === 'object') {
    module.exports = { createNarrator };
}

// A game's narrator, saying the game into region (a live region of the page).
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

    // The voice that says the region's words: the Chinese one for Chinese words.
    const chineseVoice = /\p{Script=Han}/u.test(region.dataset.notTaken);
    const voice = chineseVoice ? voices.chinese : voices.english;
    const spaceEchoTime = chineseVoice ? spaceEchoTimes.chinese : spaceEchoTimes.english;
    // How many answers the game has given: each answer's number is its place among them.
    let answerCount = 0;

    // An answer in a message: a result, a guess not taken, or the win; with what follows it where
    // it is the game's latest (that the game waits for the next guess; the win's own words), and
    // its guess named where the message asks. Said again, the win is only its result: the key
    // that ends the game has come.
    function answerWords(answer, { named, withWhatFollows = true }) {
        const latest = withWhatFollows && answer.number === answerCount;
        let said;
        if (answer.kind === 'notTaken') {
            said = words('notTaken');
        } else if (answer.kind === 'won' && latest && !answer.repeated) {
            said = words('won', answer);
        } else {
            said = words(latest && answer.kind === 'result' ? 'result' : 'earlier', answer);
        }
        return named ? words('named', { guess: answer.guess, said }) : said;
    }

    // What is said within one task is one message: a region's text replaced twice before the
    // browser tells the screen reader would be heard once, as its last. A message the same as
    // the one before is taken by a screen reader for an echo of it, and dropped (Orca does so):
    // every other one ends with a zero-width space, which no voice says.
    let alternate = false;
    let nextMessage = null; // the message to come: its answers, which come first, and the rest
    let toRepeat = []; // answers a key may have cut short, to be said again
    let lastMessageAnswers = []; // the last message's answers, each until when it is said
    let speakingUntil = -Infinity; // until when the voice is saying the last message
    let lastKey = -Infinity;
    let echoEnd = -Infinity; // until when the voice is saying the last key
    let quietTimer = null;
    let replaced = false; // another game has taken the region: nothing more is said of this one
    let awaitingTheKey = false; // won, the game waits for the key that ends it
    // An answer or a remark for the message to come, and whether that message says the answers
    // to repeat (repeats): they go with the next answer, the end of the game, or a quiet moment,
    // not with the echo of a key, which the next key would cut short again.
    function say({ answer, remark, repeats = Boolean(answer) } = {}) {
        if (replaced) return;
        if (nextMessage === null) {
            nextMessage = { answers: [], remarks: [], repeats: false };
            setTimeout(sendMessage);
        }
        if (answer) nextMessage.answers.push(answer);
        if (remark) nextMessage.remarks.push(remark);
        nextMessage.repeats ||= repeats;
    }
    // The answers to repeat are said once the keys have been quiet for a moment and the voice
    // has said the message before, if nothing says them first.
    function repeatWhenQuiet() {
        clearTimeout(quietTimer);
        if (toRepeat.length > 0) {
            const at = Math.max(lastKey + quietTime, speakingUntil);
            quietTimer = setTimeout(() => say({ repeats: true }), at - performance.now());
        }
    }
    // A message still being said is cut short by the next key, or by the next message (a key of
    // the keypad, say): the answers in it that the voice has yet to reach, or to finish, are
    // to be said again.
    function cutShort() {
        if (replaced) return;
        const now = performance.now();
        const cut = lastMessageAnswers.filter(({ until }) => now < until);
        if (cut.length > 0) {
            toRepeat = cut.map(({ answer }) => ({ ...answer, repeated: true }));
        }
        lastMessageAnswers = [];
        speakingUntil = Math.min(speakingUntil, now);
    }
    // A key: the voice stops for it, and says it.
    function keyCame(echo) {
        lastKey = performance.now();
        echoEnd = echo === undefined ? Math.max(echoEnd, lastKey + echoTime) : lastKey + echo;
        cutShort();
        repeatWhenQuiet();
    }
    // A message: the new answers, in the game's order, the first at once; then the answers to
    // repeat, the latest first, each naming its guess; then the rest.
    function sendMessage() {
        // The next game has the region now: what this one had yet to say is not said in it.
        if (replaced) return;
        cutShort();
        const newAnswers = nextMessage.answers;
        const repeatedAnswers = nextMessage.repeats
            ? [...toRepeat].sort((a, b) => b.number - a.number)
            : [];
        const newNamed = newAnswers.length > 1 || newAnswers[0]?.guess !== lastLine;
        // Sentences follow one another after a blank, but for one that ends in a full-width
        // stop, as Chinese ones do. An answer is heard once the voice has said its result (and
        // not what follows it: that the game waits for the next guess, say), after the echo of
        // the key that brought it.
        const now = performance.now();
        const start = Math.max(now + handOverTime, echoEnd);
        const after = (said, part) =>
            (said === '' || /[。，：！]$/.test(said) ? said : `${said} `) + part;
        let message = '';
        const answersSaid = [];
        const add = (answer, named) => {
            const throughResult = after(
                message,
                answerWords(answer, { named, withWhatFollows: false }),
            );
            answersSaid.push({ answer, until: start + speakingTime(throughResult, voice) });
            message = after(message, answerWords(answer, { named }));
        };
        newAnswers.forEach((answer) => add(answer, newNamed));
        repeatedAnswers.forEach((answer) => add(answer, true));
        nextMessage.remarks.forEach((remark) => (message = after(message, remark)));
        const { repeats } = nextMessage;
        nextMessage = null;
        if (message === '') return;
        if (repeats) toRepeat = [];
        lastMessageAnswers = answersSaid;
        speakingUntil = start + speakingTime(message, voice);
        repeatWhenQuiet();
        alternate = !alternate;
        region.textContent = alternate ? message : `${message}\u200b`;
    }

    // The game has answered its guess: what it took of the stream for it is the guess.
    function answered(answer) {
        const { taken, rest } = readGuess(stream);
        stream = rest;
        answer.guess = taken;
        answer.number = ++answerCount;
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
        // A key, by its name (a KeyboardEvent's key): it may cut short the message being said.
        keyPressed(key) {
            keyCame(key === ' ' ? spaceEchoTime : echoTime);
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
            keyCame();
            if (/^\d$/.test(key) && !awaitingTheKey) say({ remark: key });
        },
        gameOver() {
            say({ remark: words('gameOver'), repeats: true });
        },
        // The next game has begun: what this one had yet to say again is not said in it.
        replacedByNext() {
            replaced = true;
            clearTimeout(quietTimer);
        },
    };
}
