'use strict';

// What a Unix terminal does with keys before a program reads them (its canonical mode), for
// the terminal on the page. Typed characters are echoed; Backspace and Ctrl-U mend the line
// until Enter hands it over; Ctrl-D hands over an unfinished line, or, on an empty one, ends
// the input; Ctrl-C interrupts. A read takes at most one line, and lines typed ahead wait for
// their reads. While the program waits for a key, the next key goes to it unechoed, and what
// was typed before that wait began is dropped.
//
// echo(text) shows text on the terminal; interrupt() ends the program at Ctrl-C.
function createLineDiscipline({ echo, interrupt }) {
    const encoder = new TextEncoder();
    // Handed over and not yet read, oldest first; an empty array is the end of input.
    const handed = [];
    let line = []; // the characters of the line being typed
    let reader = null; // the program, asleep until a line ({ size, resolve }) or a key ({ resolve })

    function serve() {
        if (reader === null || reader.size === undefined || handed.length === 0) {
            return;
        }
        const { size, resolve } = reader;
        reader = null;
        const bytes = handed[0].subarray(0, size);
        if (bytes.length === handed[0].length) {
            handed.shift();
        } else {
            handed[0] = handed[0].subarray(size);
        }
        resolve(bytes);
    }

    function handOver(end) {
        handed.push(encoder.encode(line.join('') + end));
        line = [];
        serve();
    }

    function rubOut(count) {
        for (const character of line.splice(line.length - count, count).reverse()) {
            const cells = isWide(character) ? 2 : 1;
            echo('\b'.repeat(cells) + ' '.repeat(cells) + '\b'.repeat(cells));
        }
    }

    function take(character) {
        switch (character) {
            case '\r':
            case '\n':
                echo('\r\n');
                handOver('\n');
                break;
            case '\x7f':
            case '\b':
                rubOut(Math.min(1, line.length));
                break;
            case '\x15': // Ctrl-U
                rubOut(line.length);
                break;
            case '\x04': // Ctrl-D
                if (line.length === 0) {
                    handed.push(new Uint8Array(0));
                    serve();
                } else {
                    handOver('');
                }
                break;
            case '\x03': // Ctrl-C
                echo('^C');
                line = [];
                handed.length = 0;
                interrupt();
                break;
            default:
                // Other control characters have no place in a line.
                if (character >= ' ') {
                    line.push(character);
                    echo(character);
                }
        }
    }

    return {
        // Keys from the keyboard: one key, or a sequence such as an arrow's, or a paste.
        type(data) {
            if (reader !== null && reader.size === undefined) {
                const { resolve } = reader;
                reader = null;
                resolve();
                return;
            }
            if (data.startsWith('\x1b')) {
                return; // an arrow or a function key: no part of a line
            }
            for (const character of data) {
                take(character);
            }
        },

        // Resolves with at most size bytes of the next line (with its line end), or with none at
        // the end of input.
        read(size) {
            return new Promise((resolve) => {
                reader = { size, resolve };
                serve();
            });
        },

        // Resolves at the next key.
        awaitKey() {
            handed.length = 0;
            line = [];
            return new Promise((resolve) => {
                reader = { resolve };
            });
        },
    };
}

// Characters that a terminal shows two cells wide: the East Asian wide and full-width ones.
const wideCharacters = [
    [0x1100, 0x115f], // Hangul jamo
    [0x2e80, 0x303e], // CJK radicals and punctuation
    [0x3041, 0x33ff], // kana, bopomofo, CJK compatibility
    [0x3400, 0x4dbf], // CJK ideographs, extension A
    [0x4e00, 0x9fff], // CJK ideographs
    [0xa000, 0xa4cf], // Yi
    [0xac00, 0xd7a3], // Hangul syllables
    [0xf900, 0xfaff], // CJK compatibility ideographs
    [0xfe30, 0xfe4f], // CJK compatibility forms
    [0xff00, 0xff60], // full-width forms
    [0xffe0, 0xffe6], // full-width signs
    [0x1f300, 0x1f64f], // pictographs and emoticons
    [0x1f900, 0x1f9ff], // more pictographs
    [0x20000, 0x3fffd], // CJK ideographs, extensions B and beyond
];

function isWide(character) {
    const code = character.codePointAt(0);
    return wideCharacters.some(([first, last]) => code >= first && code <= last);
}

if (typeof module === 'object') {
    module.exports = { createLineDiscipline };
}
