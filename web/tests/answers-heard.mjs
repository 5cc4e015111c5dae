// What a blind player heard of the answers while typing on at their own rhythm, judged from what
// a voice said and how far it came before it was cut off: the narrator under node with a model
// of Orca (spoken.test.mjs), and Orca itself (heard.test.mjs). Times are eSpeak NG's own, as
// Orca's voice says it at its usual rate.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

// eSpeak NG's voice for each language Orca asks for.
export const espeakVoice = (language) => (/^zh/.test(language) ? 'cmn' : 'en');

// How long eSpeak NG takes to say text (ms): the length of the sound it makes (16-bit samples,
// 22,050 a second, after a 44-byte header). Asked of eSpeak NG 1.51 each time; what it said:
//
//   milliseconds                        en (English)    cmn (Chinese)
//   a digit: "0" "5" "7"                738, 726, 739   675, 579, 612
//   "0123: 0A2B." / "0123：0A2B。"          2255            2140
//   "4567: 2A0B."                           3515
//   "0A2B. Next guess." / "0A2B，請再猜。"  1883            2384
//   "Not taken: guess four different digits." / "這次不算：請猜四個不同的數字。"
//                                           2592            5823
//   the echo of Enter, "return"             782             747
//   the echo of Space, "space" / "空白"     696            1120
//   "backspace", "control", "tab"      863, 928, 637
const spokenTimes = new Map();
export function speakingTime(text, voice) {
    const key = `${voice}\t${text}`;
    if (!spokenTimes.has(key)) {
        const { stdout, status } = spawnSync('espeak-ng', ['-v', voice, '--stdout', '--', text], {
            maxBuffer: 1 << 26,
        });
        assert.equal(status, 0, `espeak-ng -v ${voice} says ${text}`);
        spokenTimes.set(key, ((stdout.length - 44) / 44100) * 1000);
    }
    return spokenTimes.get(key);
}

export const score = (secret, guess) => {
    const a = [...guess].filter((digit, i) => secret[i] === digit).length;
    const b = [...guess].filter((digit) => secret.includes(digit)).length - a;
    return `${a}A${b}B`;
};

// The answers in what was said: utterances [{ at, till, text, written }] (begun at, cut off at
// till, or Infinity where said whole; written when the page wrote it, where known, or else when
// it was begun), said in voice; an answer names its guess, or else is the line typed last before
// it was written (lines: [{ guess, enter }], enter the time of its Enter). Returns each answer the
// voice came to, in order, as { at, till, guess, result, heardBy, written }: at when the voice
// came to it, heardBy when it had said its result.
export function answersIn(utterances, lines, voice) {
    const answers = [];
    const answer = /(?:(\d{4}) ?[:：] ?)?([0-4]A[0-4]B)[.,:，：。]?/g;
    for (const { at: begun, till, text, written = begun } of utterances) {
        for (const found of text.matchAll(answer)) {
            const [through, named, result] = found;
            const before = text.slice(0, found.index);
            const at = begun + (before.trim() === '' ? 0 : speakingTime(before, voice));
            if (at >= till) break;
            const guess = named ?? lines.filter(({ enter }) => enter <= written).at(-1)?.guess;
            const heardBy = begun + speakingTime(before + through, voice);
            answers.push({ at, till, guess, result, heardBy, written });
        }
    }
    return answers;
}

// What Orca echoes of a key pressed, by its KeyboardEvent key, as listenAsOrca takes it: a
// character itself, Enter as "return" and Space as its word (listenAsOrca), another key by its
// name ("backspace", "control"); the arrows, which Orca does not echo by default, stop its
// speech but say nothing ('').
export function orcaEcho(key) {
    if (key === 'Enter') return '\r';
    if (key.length === 1 || /^\p{L}\p{M}*$/u.test(key)) return key;
    if (key.startsWith('Arrow')) return '';
    return key.toLowerCase();
}

// A model of Orca listening to the page: game.keys [{ time, key }] and game.messages
// [{ time, text }] as the page wrote them. A key stops what it was saying, drops what it was
// handed and has not yet said, and is echoed ("return"); a message is handed over handOver ms
// after it was written (unless a key comes first), said after the echo, each sentence in as long
// as eSpeak NG takes to say it. Returns the utterances as answersIn takes them.
const sentences = (text) => text.match(/[^.!?。！？]+(?:[.!?](?=\s|$)|[。！？]|$)\s*/g) ?? [];
export function listenAsOrca(game, voice, handOver) {
    const keyTimes = game.keys.map(({ time }) => time);
    const handed = game.messages
        .filter(({ time }) => !keyTimes.some((key) => key > time && key < time + handOver))
        .map(({ time, text }) => ({ time: time + handOver, text, written: time }));
    const happenings = [...game.keys, ...handed].sort((a, b) => a.time - b.time);
    const utterances = [];
    let echoEnd = -Infinity;
    let saying = [];
    const stop = (time) => {
        for (const said of saying.filter(({ at }) => at < time)) {
            utterances.push({ ...said, till: said.end <= time ? Infinity : time });
        }
        saying = [];
    };
    for (const happening of happenings) {
        stop(happening.time);
        if (happening.key !== undefined) {
            const names = { '\r': 'return', ' ': voice === 'cmn' ? '空白' : 'space' };
            const echo = names[happening.key] ?? happening.key;
            echoEnd = happening.time + (echo === '' ? 0 : speakingTime(echo, voice));
        } else {
            const { written } = happening;
            let at = Math.max(happening.time, echoEnd);
            saying = sentences(happening.text).map((text) => {
                const said = { at, text, written, end: at + speakingTime(text, voice) };
                at = said.end;
                return said;
            });
        }
    }
    stop(Infinity);
    return utterances;
}

// An answer whose result was said so little before a key that the page cannot tell whether the
// voice got to its end may be said again.
const closeToAKey = 300;

// What must hold at any rhythm, for lines typed against secret, keys the times of every key
// pressed, answers as answersIn gives them, in the order they were begun: every answer said is
// its guess's; the first said after an Enter is that guess's, and it begins within a second,
// unless the next key comes first (a line with together set came with the one before it, as a
// paste's lines do, and is answered after it); an answer said again is said only once every
// newer one has been begun; every answer is heard whole, and none is said again once it has
// been, or, given wholeAtMost, none is heard whole more than that many times (for each time
// its guess was typed). allHeard false: the voice may not have come to the end.
export function checkAnswersHeard({
    secret,
    lines,
    keys,
    answers,
    where,
    wholeAtMost,
    allHeard = true,
}) {
    const place = (guess) => lines.findIndex((line) => line.guess === guess);
    for (const { guess, result } of answers) {
        assert.ok(place(guess) !== -1, `an answer to ${guess}, never typed, ${where}`);
        assert.equal(result, score(secret, guess), `${guess}'s answer, ${where}`);
    }
    for (const { guess, enter } of lines.filter(({ together }) => !together)) {
        const nextKey = keys.find((time) => time > enter) ?? Infinity;
        // (A message the page wrote before this Enter, said after it, is of what came before.)
        const first = answers.find(({ at, written }) => at >= enter && written >= enter);
        if (first?.at < nextKey) {
            assert.equal(first.guess, guess, `the first answer after ${guess}'s Enter, ${where}`);
        }
        if (nextKey > enter + 1000) {
            const after = first ? `${Math.round(first.at - enter)} ms` : 'never';
            assert.ok(
                first?.at <= enter + 1000,
                `${guess}'s answer begun ${after} after, ${where}`,
            );
        }
    }
    for (const [i, said] of answers.entries()) {
        const before = answers.slice(0, i);
        if (before.some(({ guess }) => guess === said.guess)) {
            const newer = lines.slice(place(said.guess) + 1).filter(({ enter }) => enter < said.at);
            const notBegun = newer.filter(({ guess }) => !before.some((b) => b.guess === guess));
            assert.deepEqual(
                notBegun.map(({ guess }) => guess),
                [],
                `${said.guess} said again before newer answers, ${where}`,
            );
        }
        if (wholeAtMost === undefined) {
            const heardWhole = before.filter(
                ({ guess, heardBy, till }) => guess === said.guess && heardBy <= till - closeToAKey,
            );
            assert.equal(
                heardWhole.length,
                0,
                `${said.guess} said again once heard whole, ${where}`,
            );
        }
    }
    for (const { guess } of lines) {
        const whole = answers.filter((said) => said.guess === guess && said.heardBy <= said.till);
        assert.ok(!allHeard || whole.length > 0, `${guess} never heard whole, ${where}`);
        const typed = lines.filter((line) => line.guess === guess).length;
        assert.ok(
            wholeAtMost === undefined || whole.length <= wholeAtMost * typed,
            `${guess} heard whole ${whole.length} times, ${where}`,
        );
    }
}
