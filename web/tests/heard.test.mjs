// The page as a blind player hears it: Orca, the screen reader of Linux desktops, listened to
// (listening.mjs) while a whole game is played by keyboard alone in one engine, by a reader of
// Traditional Chinese (a Chinese desktop, whose voice is Chinese) and by a reader of English.
// Step by step it checks what Orca says: on opening, the page's name and that the game asks for a
// guess, with no page read aloud and no empty alert, while keys typed at once reach the game;
// each result first, once, promptly, the same result twice in a row too, then a short word that
// the game waits; a guess not taken; a digit rubbed out; the line so far on request (Ctrl-R);
// the win and the key that ends it, and a quick typist's keys after it, which go nowhere; the
// end, and "New game" with the focus; the next game's question, once; the keypad reached
// by Tab, each key by its name and what it typed. Readers typing on at their own rhythm, the
// next guess 1.5 s or 3 s after Enter, or typed ahead, quickly and slowly: the newest answer
// first, within a second; one cut short said after it; each heard whole, once. Going back over
// the game in browse mode: its answers, briefly, in the reader's language. The Chinese reader
// hears the game in Chinese, in a Chinese voice; the English reader hears what it means in
// English, and no Chinese. Prints what was heard and how long each result took to be said after
// Enter.
// Usage: node heard.test.mjs ENGINE PAGE_FOLDER
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { test } from 'node:test';

import { serve, PROMPT, WIN } from './engines.mjs';
import { answersIn, checkAnswersHeard, espeakVoice, listenAsOrca } from './answers-heard.mjs';
import { secondDrawing } from './draw.mjs';
import { startListening } from './listening.mjs';

const [engine, pageFolder] = [process.argv[2], resolve(process.argv[3])];
const later = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// What each reader is to hear, as patterns of what Orca says; voice: the language Orca asks the
// speech server for.
const readers = {
    'zh-TW': {
        voice: /^zh/,
        title: /1A2B 猜數字/,
        asked: /請猜一個 4 位數不重覆的數字/,
        next: /請再猜/,
        notTaken: /這次不算/,
        rubbedOut: (digit) => new RegExp(`刪掉 ${digit}`),
        typedSoFar: (line) => new RegExp(`已經輸入 ${line}`),
        won: /4A0B.*猜對了.*請按任意鍵繼續/,
        gameOver: /遊戲結束/,
        newGame: /新遊戲/,
        keypadKey: (key) => new RegExp(`${key} 推送按鈕`),
        browseMode: /瀏覽模式/,
        focusMode: /焦點模式/,
        entry: (guess, result) => new RegExp(`^${guess}[:：] ?${result}[.。]?$`),
        terminal: /終端機/,
        backspace: /倒退 推送按鈕/,
        enter: /送出 推送按鈕/,
        page: /怎麼玩|電腦想好了|數字鍵/,
    },
    'en-US': {
        voice: /^en/,
        title: /1A2B: guess the number/,
        asked: /The game asks for a guess: four different digits/,
        next: /Next guess/,
        notTaken: /Not taken: guess four different digits/,
        rubbedOut: (digit) => new RegExp(`${digit} deleted`),
        typedSoFar: (line) => new RegExp(`Typed so far: ${line}`),
        won: /4A0B: right, you have won! Press any key to end/,
        gameOver: /The game is over/,
        newGame: /New game/,
        keypadKey: (key) => new RegExp(`${key} push button`),
        browseMode: /Browse mode/,
        focusMode: /Focus mode/,
        entry: (guess, result) => new RegExp(`^${guess}: ${result}\\.?$`),
        terminal: /Terminal/,
        backspace: /Backspace push button/,
        enter: /Enter push button/,
        page: /How to play|The computer has drawn|Digit keys/,
    },
};

// A key of the keypad said as it types: the key alone, as a keyboard's is echoed.
const typed = (key) => new RegExp(`(^| )${key}\u200b?$`);

const screenText = () =>
    [...document.querySelectorAll('.xterm-rows > div')]
        .map((row) => row.textContent.trimEnd())
        .join('\n')
        .trimEnd();

for (const [reader, hear] of Object.entries(readers)) {
    test(`${engine}: a blind reader of ${reader} plays a whole game by keyboard`, async () => {
        const server = await serve(pageFolder);
        const listening = await startListening(engine, reader);
        const latencies = [];
        const pageTimes = [];
        const voiceTimes = [];
        const log = [];
        // Waits until pattern has been heard since a time, said to its end as a player waits
        // for it; returns the utterance that ends it. Fails if it is cut off.
        async function heard(pattern, since) {
            const found = await listening.until(pattern, since);
            for (;;) {
                const now = listening.heard(found.time);
                if (now[0].whole) return now[0];
                assert.ok(now.length === 1, `cut off: ${found.text}, by ${now[1]?.text}`);
                await later(50);
            }
        }
        try {
            // Keys typed at once, as soon as the screen reader hands them on to the page (before
            // the game has asked, as a rule), reach it all the same, once each.
            await listening.open(server.page, { clock: secondDrawing('3560') });
            await listening.readyForKeys();
            let since = listening.press('1', '1', '2', '3', 'Return');
            log.push(await heard(hear.notTaken, since));
            assert.equal(await listening.page.evaluate(screenText), `${PROMPT}1123\n${PROMPT}`);

            // Opened again, and listened to: the page's name and the game's question, said
            // whole; no alert, and not the page read aloud.
            const opened = Date.now();
            await listening.open(server.page, { clock: secondDrawing('3560') });
            await heard(new RegExp(`${hear.title.source}.*${hear.asked.source}`), opened);
            await later(3000); // for what would come after
            // Each message as the page gives it, and when, to tell its own time from the screen
            // reader's: on the machine's clock, as the keys' times are (the page's Date is
            // pinned; its time origin is not).
            // The keys too, as the page has them: xdotool may return well after its key came.
            await listening.page.evaluate(() => {
                window.messages = [];
                window.keysSeen = [];
                addEventListener(
                    'keydown',
                    (event) =>
                        window.keysSeen.push({
                            time: performance.timeOrigin + performance.now(),
                            key: event.key === 'Enter' ? '\r' : event.key,
                        }),
                    true,
                );
                const region = document.getElementById('spoken');
                new MutationObserver(() =>
                    window.messages.push({
                        time: performance.timeOrigin + performance.now(),
                        text: region.textContent.replace(/\u200b$/, ''),
                    }),
                ).observe(region, {
                    childList: true,
                    characterData: true,
                    subtree: true,
                });
            });
            const atOpening = listening.heard(opened);
            log.push(...atOpening);
            assert.ok(!atOpening.some(({ text }) => /^alert\.?$|警示/i.test(text)), 'an alert');
            const read = atOpening.filter(({ text }) => hear.page.test(text));
            assert.deepEqual(read, [], 'the page was read aloud');

            // How many times text gives result as the answer to scored: not naming its guess, or
            // naming scored (an earlier answer said again names its own guess, "0987: 0A1B.").
            const answersTo = (text, result, scored) =>
                [...text.matchAll(new RegExp(`(?:(\\d{4}) ?[:：] ?)?(?:${result})`, 'g'))].filter(
                    ([, named]) => named === undefined || named === scored,
                ).length;
            // Types a guess and Enter; the result is said first, after nothing but the key's echo,
            // whole and once, and then that the game waits (earlier answers said again may
            // follow). Keeps how long it took to begin after Enter. The guess scored is the keys
            // typed, unless digits typed before them make it up.
            async function guess(keys, result, then = hear.next, press = 'Return', scored) {
                scored ??= keys.join('');
                await later(500);
                const enter = listening.press(...keys, press);
                await heard(new RegExp(result), enter);
                await heard(then, enter);
                await later(1000); // for anything said twice
                const said = listening.heard(enter);
                log.push(...said);
                const results = said.filter(({ text }) => answersTo(text, result, scored) > 0);
                const times = results.reduce(
                    (n, { text }) => n + answersTo(text, result, scored),
                    0,
                );
                assert.equal(times, 1, `${result} said ${times} times`);
                const before = said.slice(0, said.indexOf(results[0]));
                assert.ok(
                    before.every(({ text }) => text.length <= 6), // "return"
                    `said before ${result}: ${JSON.stringify(before)}`,
                );
                const given = await listening.page.evaluate(() => window.messages.at(-1).time);
                const handed = await listening.handedOverWhen(new RegExp(result), enter);
                pageTimes.push(given - enter);
                latencies.push(handed.time - enter);
                voiceTimes.push(results[0].time - enter);
            }

            await guess(['1', '2', '3', '4'], '0A1B');
            await guess(['1', '2', '4', '3'], '0A1B'); // the same result again
            // Two guesses typed ahead in one line: each answered, each answer said.
            await later(500);
            since = listening.press(...'56780987', 'Return');
            log.push(await heard(/0A2B.*0A1B/, since));
            await later(500);
            since = listening.press('0', '3', '5', '7', 'BackSpace');
            log.push(await heard(hear.rubbedOut('7'), since));
            await guess(['6'], '0A4B', hear.next, 'Return', '0356');
            await guess(['0', '3', '5', '5'], hear.notTaken.source, hear.notTaken);

            // Readers typing on at their own rhythm, without waiting for what is said: a key each
            // 200 ms and the next guess 1.5 s or 3 s after Enter, or two guesses typed one after
            // the other and then 3 s or 6 s; and two lines typed ahead at a quick typist's pace
            // and at slower ones. A screen reader stops at each key. Judged by what the voice said and
            // how far it came before a key cut it off (answers-heard.mjs): the first answer said
            // after an Enter is that guess's, within a second, unless the next key comes first;
            // one cut short is said again only after the newer ones; once the keys are quiet,
            // each has been heard whole, and none said again once it was.
            // Two of them are the page players' own (players.test.mjs), heard there by the model
            // of Orca (listenAsOrca): here the model hears the same keys, at the times the page had
            // them, and the messages as the page gave them, and must judge as Orca's hearing
            // is judged, at either time Orca may take to hand a message over.
            const rhythms = [
                {
                    pace: 200,
                    ahead: 1,
                    wait: 1500,
                    lines: ['0123', '4567', '7890', '5639'],
                    model: true,
                },
                { pace: 200, ahead: 1, wait: 3000, lines: ['3506', '1230', '4560', '5601'] },
                {
                    pace: 200,
                    ahead: 2,
                    wait: 3000,
                    lines: ['2345', '6789', '0156', '3612'],
                    model: true,
                },
                { pace: 200, ahead: 2, wait: 6000, lines: ['0124', '5678', '9012'] },
                { pace: 60, ahead: 2, lines: ['0123', '4567'] },
                { pace: 250, ahead: 2, lines: ['1230', '4560'] },
                { pace: 500, ahead: 2, lines: ['5601', '7890'] },
            ];
            // The page's clock against this one: its time for a moment between two of ours.
            const sent = Date.now();
            const pageNow = await listening.page.evaluate(
                () => performance.timeOrigin + performance.now(),
            );
            const returned = Date.now();
            console.log(
                `# ${engine}, ${reader}: the page's clock ` +
                    `${Math.round(pageNow - (sent + returned) / 2)} ms ahead, within ` +
                    `${Math.ceil((returned - sent) / 2)} ms`,
            );
            const espeak = espeakVoice(reader);
            // Why answers fail, if they do.
            const failureOf = (lines, keys, answers, where) => {
                try {
                    checkAnswersHeard({ secret: '3560', lines, keys, answers, where });
                    return null;
                } catch (error) {
                    if (!(error instanceof assert.AssertionError)) throw error;
                    return error;
                }
            };
            // The guesses whose answers were heard whole.
            const heardWhole = (lines, answers) =>
                lines
                    .map(({ guess }) => guess)
                    .filter((guess) =>
                        answers.some((said) => said.guess === guess && said.heardBy <= said.till),
                    );
            const failures = [];
            for (const { pace, ahead, wait, lines: typing, model } of rhythms) {
                await later(500);
                const begun = Date.now();
                const lines = [];
                const pressed = [];
                for (const [i, guess] of typing.entries()) {
                    for (const digit of guess) {
                        pressed.push({ time: listening.typeAt(pace, digit), key: digit });
                    }
                    const enter = listening.typeAt(0, 'Return');
                    pressed.push({ time: enter, key: '\r' });
                    lines.push({ guess, enter });
                    if (i < typing.length - 1) await later(i < ahead - 1 ? pace : wait);
                }
                const keys = pressed.map(({ time }) => time);
                // Where the model is heard too, until all has been said, however long.
                const said = await listening.quiet(begun, model ? 60000 : undefined);
                const judged = Date.now();
                log.push(...said);
                // Cut off where the next began, or, if the voice is still saying it, where
                // stillSaying puts it.
                const heardFrom = (stillSaying) =>
                    said.map(({ time, text, whole }, i) => ({
                        at: time,
                        till: whole ? Infinity : (said[i + 1]?.time ?? stillSaying(time)),
                        text,
                    }));
                const answers = answersIn(
                    heardFrom((time) => time),
                    lines,
                    espeak,
                );
                const where = `at ${pace} ms a key, ${wait ?? 0} ms after Enter, heard ${JSON.stringify(
                    said.map(({ text, whole }) => (whole ? text : `${text} (cut off)`)),
                )}`;
                const failure = failureOf(lines, keys, answers, where);
                if (failure) failures.push(failure);
                if (!model) continue;
                // Heard whole so far: what the voice was still saying as it was judged, up to then.
                const orcaWhole = heardWhole(
                    lines,
                    answersIn(
                        heardFrom(() => judged),
                        lines,
                        espeak,
                    ),
                );
                const [messages, seen] = (
                    await listening.page.evaluate(() => [window.messages, window.keysSeen])
                ).map((list) => list.filter(({ time }) => time >= begun));
                assert.deepEqual(
                    seen.map(({ key }) => key),
                    pressed.map(({ key }) => key),
                    `the keys the page had, ${where}`,
                );
                const enters = seen.filter(({ key }) => key === '\r');
                const pageLines = lines.map(({ guess }, i) => ({ guess, enter: enters[i].time }));
                const pageKeys = seen.map(({ time }) => time);
                for (const handOver of [170, 450]) {
                    // Up to when Orca's voice was judged, and judged as it is: what it was still
                    // saying then is cut off where it began (and heard up to then, for heard
                    // whole so far).
                    const modelSaid = listenAsOrca(
                        { keys: seen, messages },
                        espeak,
                        handOver,
                    ).filter(({ at }) => at <= judged);
                    const saying = ({ till, end }) => till === Infinity && end > judged;
                    const cutAt = (time) =>
                        modelSaid.map((said) =>
                            saying(said) ? { ...said, till: time ?? said.at } : said,
                        );
                    const modelWhere = `the model of Orca taking ${handOver} ms: ${JSON.stringify(
                        cutAt().map(({ text, till }) =>
                            till === Infinity ? text : `${text} (cut off)`,
                        ),
                    )}, the page's messages ${JSON.stringify(messages)}`;
                    const modelFailure = failureOf(
                        pageLines,
                        pageKeys,
                        answersIn(cutAt(), pageLines, espeak),
                        '',
                    );
                    const modelWhole = heardWhole(
                        pageLines,
                        answersIn(cutAt(judged), pageLines, espeak),
                    );
                    const verdict = (error) => (error ? `fails (${error.message})` : 'passes');
                    console.log(
                        `# ${engine}, ${reader}, ${where}: Orca ${verdict(failure)}, heard ` +
                            `whole ${orcaWhole}; ${modelWhere}: ${verdict(modelFailure)}, heard ` +
                            `whole ${modelWhole}`,
                    );
                    assert.equal(
                        modelFailure === null,
                        failure === null,
                        `Orca ${verdict(failure)}; ${modelWhere}: ${verdict(modelFailure)}`,
                    );
                    assert.deepEqual(
                        modelWhole,
                        orcaWhole,
                        `heard whole by Orca and by ${modelWhere}, ${where}`,
                    );
                }
            }
            // Every rhythm played and told before the first one failed is thrown.
            if (failures.length > 0) throw failures[0];

            // Going back over the game in browse mode: the answers, newest first, each briefly
            // and in the reader's language, and nothing else; then back to the terminal by Tab.
            await later(1000);
            const back = listening.press('Insert+a');
            log.push(await heard(hear.browseMode, back));
            for (const [line, result] of [
                ['7890', '1A0B'],
                ['5601', '0A3B'],
            ]) {
                await later(500);
                since = listening.press('Up');
                log.push(await heard(hear.entry(line, result), since));
            }
            const more = listening
                .heard(back)
                .map(({ text }) => text)
                .filter((text) => !hear.browseMode.test(text))
                .filter((text) => !/^\d{4} ?[:：] ?[0-4]A[0-4]B[.。]?$/.test(text));
            assert.deepEqual(more, [], 'heard more than the answers');
            await later(500);
            log.push(await heard(hear.focusMode, listening.press('Insert+a')));
            await later(500);
            log.push(await heard(hear.terminal, listening.press('Tab')));
            await later(500);
            since = listening.press('3', '5', 'ctrl+r');
            log.push(await heard(hear.typedSoFar('35'), since));
            await guess(['6', '0'], '4A0B', hear.won, 'Return', '3560');
            await later(1000);
            // The key that ends the game, and a quick typist's next keys after it, which go
            // nowhere: not to "New game" (its Enter would start the next game) nor to the screen
            // reader as commands; the game is said to be over, and the focus is on the button.
            since = listening.press('y', '1', '2', 'Return');
            log.push(await heard(hear.gameOver, since));
            log.push(await heard(hear.newGame, since));
            assert.equal(
                await listening.page.evaluate(() => document.activeElement?.id),
                'new-game',
            );
            const after = await listening.page.evaluate(screenText);
            assert.ok(after.includes(WIN), `a new game began: ${after}`);

            // A new game, and a guess on the keypad: reached by Tab, each key said by its name as
            // the focus comes to it, and said again as it types.
            await listening.page.evaluate(
                (clock) => window.setClock(clock),
                secondDrawing('9876', 1767225600 + 86400),
            );
            await later(500);
            since = listening.press('Return');
            log.push(await heard(hear.asked, since));
            await later(2000); // for anything said twice
            // Once, but for Orca's own repeat of the focus as it announces its focus mode (it
            // goes to browse mode on "New game" in Firefox, and back on the terminal).
            const asked = listening
                .heard(since)
                .filter(
                    ({ text }, i, all) =>
                        hear.asked.test(text) && !hear.focusMode.test(all[i - 1]?.text),
                );
            assert.equal(asked.length, 1, `the new game's question said ${asked.length} times`);
            async function tabTo(name, tabs = 1, key = 'Tab') {
                await later(500);
                const tab = listening.press(...Array(tabs).fill(key));
                log.push(await heard(name, tab));
            }
            async function pressKey(typed) {
                await later(500);
                const space = listening.press('space');
                log.push(await heard(typed, space));
            }
            for (const digit of ['1', '2', '3', '4']) {
                await tabTo(hear.keypadKey(digit));
                await pressKey(typed(digit));
            }
            await tabTo(hear.backspace, 7);
            await pressKey(hear.rubbedOut('4'));
            await tabTo(hear.keypadKey('9'), 2, 'shift+Tab');
            await pressKey(typed('9'));
            await tabTo(hear.enter, 3);
            await guess([], '0A1B', hear.next, 'space', '1239');
            const screen = await listening.page.evaluate(screenText);
            assert.equal(screen, `${PROMPT}1239\n0A1B\n${PROMPT}`, 'the keypad typed once');

            // Every reader hears the game in a voice of the reader's language; the English
            // reader hears no Chinese.
            for (const { language, text } of log) {
                assert.match(language, hear.voice, text);
            }
            if (reader === 'en-US') {
                const chinese = log.filter(({ text }) => /\p{Script=Han}/u.test(text));
                assert.deepEqual(chinese, [], 'Chinese in an English voice');
            }
            // From Enter: the page's message, Orca's speech of it, and the voice beginning it once
            // it has said the key's echo before it ("return", as long as a voice takes).
            const times = (list) => list.map((time) => Math.round(time));
            const [page, ms, voice] = [pageTimes, latencies, voiceTimes].map(times);
            console.log(
                `# ${engine}, ${reader}: a result spoken ${median(ms)} ms after Enter (median ` +
                    `of ${ms.join(', ')}); the page gives it after ${median(page)} ms, the ` +
                    `voice begins it after ${median(voice)} ms, once the echo of Enter is said`,
            );
            assert.ok(median(ms) <= 500, `a result spoken a median ${median(ms)} ms after Enter`);
        } finally {
            const heardAll = listening.heard();
            await listening.stop();
            await server.stop();
            // Each with how long the voice took to say it, or where a key cut it off.
            for (const { time, language, text, whole, ended } of heardAll) {
                const when = new Date(time).toISOString().slice(11, 23);
                const how = whole ? `${Math.round(ended - time)} ms` : 'cut off';
                console.log(`# ${when} ${language} (${how}) ${text}`);
            }
        }
    });
}
