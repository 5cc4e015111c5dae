'use strict';

// The page around the game: a terminal, and in it each game a fresh run of the program, which
// draws its own secret. Between games the terminal takes no keys; the button starts the next.

const terminal = new Terminal({
    convertEol: true, // a line end goes to the start of the next line, as a terminal's output does
    cursorBlink: false, // a blinking cursor would keep the page busy while it waits
    fontFamily:
        '"Noto Sans Mono CJK TC", "Sarasa Mono TC", MingLiU, ui-monospace, Menlo, Consolas, monospace',
    fontSize: 16,
    screenReaderMode: true,
});
const fit = new FitAddon.FitAddon();
terminal.loadAddon(fit);
terminal.open(document.getElementById('terminal'));
fit.fit();
window.addEventListener('resize', () => fit.fit());

const newGame = document.getElementById('new-game');
let endGame = () => {};

function play() {
    endGame();
    terminal.reset();
    const discipline = createLineDiscipline({
        echo: (text) => terminal.write(text),
        interrupt: end,
    });
    const keys = terminal.onData((data) => discipline.type(data));
    let over = false;
    function end() {
        if (!over) {
            over = true;
            keys.dispose();
            newGame.focus();
        }
    }
    endGame = end;

    create1a2b({
        wasmBinary: wasm1a2b,
        terminal: {
            read: (size) => discipline.read(size),
            write: (bytes) => terminal.write(bytes),
            isKeyboard: () => true,
            awaitKey: () => discipline.awaitKey(),
        },
    })
        .then((program) => program.ccall('main', 'number', [], [], { async: true }))
        .then(end);
    terminal.focus();
}

newGame.addEventListener('click', play);
play();
