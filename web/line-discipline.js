'use strict';

// Gives createLineDiscipline, its last statement (load.js): the page starts only once the last
// statement of each of its scripts has run, so a file cut short gives nothing. Takes no other
// script's globals: game-run.js hands it what it needs.

// The longest line a terminal takes in its canonical mode (MAX_CANON, as the BSDs have it): a
// line of any more would not fit the screen of a phone, where its first rows could no longer
// be rubbed out.
const maxLineBytes = 255;

if (typeof module === 'object') {
    module.exports = { createLineDiscipline };
}

// What a Unix terminal does with keys before a program reads them (its canonical mode), for
// the terminal on the page. Typed characters are echoed; Backspace and Ctrl-U mend the line
// until Enter hands it over; Ctrl-D hands over an unfinished line, or, on an empty one, ends
// the input; Ctrl-C interrupts. A read takes at most one line, and lines typed ahead wait for
// their reads. While the program waits for a key, the next key goes to it unechoed, and what
// was typed before that wait began is dropped. The program's output goes out through here too
// (write), as it does through a terminal's line discipline.
//
// Ctrl-R shows the line again on a line of its own (VREPRINT, as the BSDs and Linux have it).
//
// show(text) puts text on the terminal; interrupt() ends the program at Ctrl-C; cellWidth(code)
// says how many cells the terminal gives a character (cell-width.js), so that a rub-out takes
// off the screen exactly what the echo put there; tell(what, text), where given, is told what the
// line editing does, for a screen reader to say it: 'rubbedOut' the characters rubbed out,
// 'reprinted' the line shown again, 'handedOver' the line handed to the program (with its line
// end, if any), 'waits' when the program has read all it was handed and waits for more. The
// terminal must be in reverse-wraparound mode, in which a backspace at the start of a wrapped row
// goes back to the end of the row above, so that the rub-out of a line longer than a row reaches
// its first row too.
function createLineDiscipline({ show, interrupt, cellWidth, tell = () => {} }) {
    const encoder = new TextEncoder();
    // Handed over and not yet read, oldest first; an empty array is the end of input.
    const unread = [];
    // The line being typed, a character a cell: each with the marks that join it, as the
    // terminal draws them together, so that a rub-out takes them together.
    let line = [];
    // The program has written since the line was echoed, so the echo is no longer where the
    // cursor is: the line is shown again before it changes, after whatever the program wrote.
    let writtenOver = false;
    let reader = null; // the program, asleep until a line ({ size, resolve }) or a key ({ resolve })

    function serveReader() {
        if (reader === null || reader.size === undefined || unread.length === 0) {
            return;
        }
        const { size, resolve } = reader;
        reader = null;
        const bytes = unread[0].subarray(0, size);
        if (bytes.length === unread[0].length) {
            unread.shift();
        } else {
            unread[0] = unread[0].subarray(size);
        }
        resolve(bytes);
    }

    function startLine() {
        line = [];
        writtenOver = false;
    }

    function showLineAgain() {
        if (writtenOver) {
            writtenOver = false;
            show(line.join(''));
        }
    }

    function handOver(end) {
        tell('handedOver', line.join('') + end);
        unread.push(encoder.encode(line.join('') + end));
        startLine();
        serveReader();
    }

    function rubOut(count) {
        let erasing = '';
        const rubbedOut = line.splice(line.length - count, count);
        if (rubbedOut.length > 0) {
            tell('rubbedOut', rubbedOut.join(''));
        }
        for (const character of rubbedOut.reverse()) {
            const cells = cellWidth(character.codePointAt(0));
            erasing += '\b'.repeat(cells) + ' '.repeat(cells) + '\b'.repeat(cells);
        }
        show(erasing);
    }

    function add(character) {
        if (encoder.encode(line.join('') + character).length > maxLineBytes) {
            return; // a full line takes nothing more but its end
        }
        if (cellWidth(character.codePointAt(0)) > 0) {
            line.push(character);
        } else if (line.length > 0) {
            line[line.length - 1] += character;
        } else {
            return; // a mark with nothing to join would join the prompt on the screen
        }
        show(character);
    }

    function take(character) {
        switch (character) {
            case '\r':
            case '\n':
                showLineAgain();
                show('\r\n');
                handOver('\n');
                break;
            case '\x7f':
            case '\b':
                showLineAgain();
                rubOut(Math.min(1, line.length));
                break;
            case '\x15': // Ctrl-U
                showLineAgain();
                rubOut(line.length);
                break;
            case '\x12': // Ctrl-R
                writtenOver = false;
                show(`^R\r\n${line.join('')}`);
                tell('reprinted', line.join(''));
                break;
            case '\x04': // Ctrl-D
                if (line.length === 0) {
                    unread.push(new Uint8Array(0));
                    serveReader();
                } else {
                    showLineAgain();
                    handOver('');
                }
                break;
            case '\x03': // Ctrl-C
                show('^C');
                startLine();
                unread.length = 0;
                interrupt();
                break;
            default:
                // Control characters (C1 ones among them, which the terminal would obey) have no
                // place in a line.
                if (character >= ' ' && !(character >= '\x7f' && character <= '\x9f')) {
                    showLineAgain();
                    add(character);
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

        // The program's output, for the terminal. A write of nothing (the program empties its
        // output before each read, whether or not it has any) leaves the echo where it was.
        write(bytes) {
            if (bytes.length > 0) {
                writtenOver = line.length > 0;
                show(bytes);
            }
        },

        // Resolves with at most size bytes of the next line (with its line end), or with none at
        // the end of input.
        read(size) {
            return new Promise((resolve) => {
                reader = { size, resolve };
                serveReader();
                if (reader !== null) {
                    tell('waits', '');
                }
            });
        },

        // Resolves at the next key.
        awaitKey() {
            unread.length = 0;
            startLine();
            return new Promise((resolve) => {
                reader = { resolve };
            });
        },
    };
}
