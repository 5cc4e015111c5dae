'use strict';

// The page as it is first shown, settled before then, so that nothing on it moves once it is:
// index.html runs this in its head, before its body is read, and it settles each part of the
// body as the browser reads it (a mutation observer runs before the browser next paints), in
// every engine. A render-blocking attribute alone would not do: Firefox knows none.
//
// Its own words in its reader's language. index.html has them in Traditional Chinese, the
// game's language, which a browser that asks for any Chinese keeps; any other reader gets them
// in English. The game in the terminal speaks Chinese either way, and its element says so
// (lang="zh-Hant"), for a screen reader to read it as Chinese.
//
// Gives settleWords, its last statement (load.js). Takes no other script's globals: it runs in
// the page's head, before them.

const english = {
    title: '1A2B: guess the number',
    description:
        '1A2B, guess the number: the computer draws four different digits, and each guess is ' +
        'answered with a line such as 1A2B. Played at a terminal in the browser, on a computer ' +
        'or a phone, with a digit keypad, online or offline.',
    text: {
        heading: '1A2B: guess the number',
        newGame: 'New game',
        howToPlay: 'How to play',
        // What a screen reader says of the terminal as the page opens: the page's name, and
        // what the game's first prompt means.
        asking: '1A2B: guess the number. The game asks for a guess: four different digits, then Enter.',
        rules:
            'The computer has drawn four different digits (0 may come first): find them. Each ' +
            'guess is answered with a line such as 1A2B: A counts the digits that are right and ' +
            'in the right place, B those that are right but in another place; 4A0B wins. Type ' +
            'four digits on the keys below or on a keyboard and press ⏎ (Enter); ⌫ (Backspace) ' +
            'mends them. The game speaks Chinese: 請猜一個 4 位數不重覆的數字 asks for a guess ' +
            'of four different digits, 猜對了 says you have won, and 請按任意鍵繼續 asks for any ' +
            'key to end.',
    },
    label: { keypad: 'Digit keys', backspace: 'Backspace', enter: 'Enter', terminal: 'Terminal' },
    message: {
        cannotStart:
            'The game cannot run in this browser: it may not have or not allow JavaScript or ' +
            'WebAssembly, or a file of the page is missing or damaged (an upload not yet ' +
            'finished, say). Press "New game" or reload the page to try again, or use another ' +
            'browser.',
        notKept:
            'This page cannot be kept for playing offline: its files on the server do not match ' +
            'it (an upload not yet finished, or a host that changes files). It plays while ' +
            'online.',
        updateNotKept:
            'A new version on this site cannot be kept for playing offline: its files on the ' +
            'server do not match it. This version still plays offline.',
        // What a screen reader says of the game (spoken.js): what its Chinese lines mean.
        firstPrompt: 'The game asks for a guess: four different digits, then Enter.',
        result: '{result}. Next guess.',
        earlier: '{result}.',
        named: '{guess}: {said}',
        notTaken: 'Not taken: guess four different digits.',
        notTakenBriefly: 'not taken',
        won: '{result}: right, you have won! Press any key to end.',
        gameOver: 'The game is over.',
        rubbedOut: '{text} deleted',
        typedSoFar: 'Typed so far: {text}',
        nothingTyped: 'Nothing typed yet',
        needsHttps:
            'This page cannot be kept for playing offline here, nor installed as an app: that ' +
            'needs its address to begin with https. It plays while online.',
    },
};

// English words, with the Chinese ones among them (the game's own, as the rules quote them)
// marked as Chinese, for a screen reader to say them in a Chinese voice: text and elements.
function markedChinese(words) {
    return words
        .split(/((?:[\u3400-\u9fff\uff00-\uffef]| \d+ (?=[\u3400-\u9fff]))+)/)
        .map((part, i) => {
            if (i % 2 === 0) return part;
            const chinese = document.createElement('span');
            chinese.lang = 'zh-Hant';
            chinese.textContent = part;
            return chinese;
        });
}

// Whether any of the reader's languages is a Chinese one.
function readsChinese(languages) {
    return languages.some((language) => /^zh(-|$)/i.test(language));
}

// The words of the body read so far in English, where they are not yet (as it is read, an
// element may get more of its Chinese words after they were first set). What is English already
// is left alone: a change would have the browser lay the page out anew.
function useEnglish() {
    const set = (element, attribute, value) => {
        if (element.getAttribute(attribute) !== value) {
            element.setAttribute(attribute, value);
        }
    };
    for (const element of document.querySelectorAll('[data-words]')) {
        const words = english.text[element.dataset.words];
        if (element.textContent !== words) {
            element.replaceChildren(...markedChinese(words));
        }
    }
    for (const element of document.querySelectorAll('[data-words-label]')) {
        set(element, 'aria-label', english.label[element.dataset.wordsLabel]);
    }
    for (const element of document.querySelectorAll('[data-words-messages]')) {
        for (const name of element.dataset.wordsMessages.split(' ')) {
            const attribute = `data-${name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`)}`;
            set(element, attribute, english.message[name]);
        }
    }
}

const inEnglish = !readsChinese(navigator.languages ?? [navigator.language]);
if (inEnglish) {
    document.documentElement.lang = 'en';
    document.title = english.title;
    document.querySelector('meta[name="description"]').content = english.description;
}
// Served over plain http from another machine, the page can be neither kept offline nor
// installed (app.js): its quiet line says so from the first, as the rules settle, rather than
// once that is looked into after the game has started, which would move the keypad.
const needsHttps = location.protocol === 'http:' && !window.isSecureContext;
// The rules are open where there is room for them.
const roomForRules = matchMedia('(min-width: 40rem) and (min-height: 36rem)').matches;

// A text zoomed alone (Firefox's zoom of text only, and the system's text scale as Firefox
// applies it) enlarges every font size, even one given in the screen's units, and leaves every
// width as it is: what the page's style fits to a width by its text size (⌫ to its key) it
// divides by the zoom. It is known before anything is shown, and known anew whenever the
// heading's size changes, as it does when the player zooms the text.
function settleTextZoom() {
    const { head, documentElement } = document;
    head.style.fontSize = '100px';
    const zoom = parseFloat(getComputedStyle(head).fontSize) / 100;
    head.style.removeProperty('font-size');
    const setting = zoom === 1 ? '' : String(zoom);
    if (documentElement.style.getPropertyValue('--text-zoom') !== setting) {
        documentElement.style.setProperty('--text-zoom', setting);
    }
}
settleTextZoom();
let textZoomWatched = false;

let rulesSettled = false;
const reading = new MutationObserver(settleWords);
reading.observe(document.documentElement, { childList: true, subtree: true });
document.addEventListener('DOMContentLoaded', () => {
    reading.disconnect();
    settleWords();
});

// What the page takes from here, last, as from each of its scripts (load.js): the words and the
// rules settled.
function settleWords() {
    if (inEnglish) {
        useEnglish();
    }
    const rules = document.getElementById('how-to-play');
    if (rules !== null && !rulesSettled) {
        rules.open = roomForRules;
        rulesSettled = true;
    }
    const quietLine = document.getElementById('offline');
    if (needsHttps && quietLine !== null && quietLine.textContent === '') {
        quietLine.textContent = quietLine.dataset.needsHttps;
    }
    const heading = document.querySelector('h1');
    if (heading !== null && !textZoomWatched) {
        new ResizeObserver(settleTextZoom).observe(heading);
        textZoomWatched = true;
    }
}
