'use strict';

// Gives screenOf, its last statement (load.js). Takes no other script's globals: terminal.js
// hands it the terminal (xterm.js) and its fit addon (addon-fit.js).

// The terminal's screen, written to through here, and fitted to its room. Fitted, the terminal
// rewraps the rows above its cursor to their new width, but leaves those of the line its cursor
// is on (the prompt and what is being typed after it) to the program, as a terminal leaves them
// to a shell: cut short when it narrows, not joined when it widens, a cursor past the end of a
// full row no longer going on to the next. The page is that program here: once all written
// before is on the screen, it writes that line anew.
function screenOf(terminal, fit) {
    let unshown = 0; // writes the terminal has yet to put on its screen

    function write(data) {
        unshown++;
        terminal.write(data, () => unshown--);
    }

    // The line at the cursor, as written up to the cursor, and how many rows above its own it
    // begins: each character once (a wide one takes two cells, the second empty), and none for
    // the cell that a wide character left empty at the end of a row it did not fit.
    function lineAtCursor() {
        const buffer = terminal.buffer.active;
        const cursorRow = buffer.baseY + buffer.cursorY;
        let first = cursorRow;
        while (first > 0 && buffer.getLine(first).isWrapped) first--;
        const characters = [];
        const rowStarts = []; // where each row's characters begin among them
        for (let row = first; row <= cursorRow; row++) {
            rowStarts.push(characters.length);
            characters.push(...charactersOf(row, row === cursorRow ? buffer.cursorX : undefined));
        }
        return { characters, rowStarts, rowsAbove: cursorRow - first };
    }

    // The characters a row shows, up to a column (its end, unless named).
    function charactersOf(row, end = terminal.cols) {
        const line = terminal.buffer.active.getLine(row);
        const characters = [];
        for (let column = 0; column < end; column++) {
            const character = line?.getCell(column)?.getChars() ?? '';
            if (character !== '') characters.push(character);
        }
        return characters;
    }

    // The line is written anew from its first row, or, where that has scrolled above the
    // screen (a line taller than a short terminal), from the screen's first row on, going on
    // from what the last row above it shows: the cursor cannot go up past the screen's top.
    // (Those rows keep their old width: widened, they still show all they showed; narrowed,
    // what they held past the new width is gone, as at a terminal.)
    function refit() {
        if (unshown > 0) {
            terminal.write('', refit);
            return;
        }
        const [columns, rows] = [terminal.cols, terminal.rows];
        const { characters, rowStarts, rowsAbove } = lineAtCursor();
        const start = terminal.registerMarker(-rowsAbove); // the line's first row, as it moves
        fit.fit();
        if (terminal.cols !== columns || terminal.rows !== rows) {
            const { baseY, cursorY } = terminal.buffer.active;
            const cursorRow = baseY + cursorY;
            const first = start?.isDisposed === false ? start.line : cursorRow - rowsAbove;
            let from = 0; // the first character to write
            if (first < baseY) {
                const above = baseY - first; // the line's rows above the screen
                from =
                    cursorRow - first === rowsAbove
                        ? rowStarts[above - 1] + charactersOf(baseY - 1).length
                        : rowStarts[Math.min(above, rowStarts.length - 1)];
            }
            const up = Math.min(cursorRow - first, cursorY);
            // Written over the rows, then the rest of the screen cleared: a row cleared first
            // would no longer go on from the row above it.
            write(`\r${up > 0 ? `\x1b[${up}A` : ''}${characters.slice(from).join('')}\x1b[J`);
        }
        start?.dispose();
    }

    return { write, fit: refit };
}
