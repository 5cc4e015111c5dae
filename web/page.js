'use strict';

// The page around the game: a terminal, and in it each game a fresh run of the program, which
// draws its own secret. Between games the terminal takes no keys; the button starts the next.

const terminal = new Terminal({
    allowProposedApi: true, // for unicodeProvider: the terminal's measure of characters
    convertEol: true, // a line end goes to the start of the next line, as a terminal's output does
    cursorBlink: false, // a blinking cursor would keep the page busy while it waits
    fontFamily:
        '"Noto Sans Mono CJK TC", "Sarasa Mono TC", MingLiU, ui-monospace, Menlo, Consolas, monospace',
    fontSize: 16,
    screenReaderMode: true,
});
terminal.unicode.register(unicodeProvider);
terminal.unicode.activeVersion = unicodeProvider.version;
const fit = new FitAddon.FitAddon();
terminal.loadAddon(fit);
terminal.open(document.getElementById('terminal'));
fit.fit();
window.addEventListener('resize', () => fit.fit());

const newGame = document.getElementById('new-game');
const problem = document.getElementById('problem'); // read out at once: it is an alert
const cannotStart =
    '遊戲程式無法在這個瀏覽器執行：它可能不支援或不允許 WebAssembly，或是檔案已損壞。請按「新遊戲」再試一次，或換一個瀏覽器。';
let current = null; // the game on the terminal, until another replaces it

function play() {
    current?.end();
    const game = { end };
    current = game;
    problem.textContent = '';
    terminal.reset();
    terminal.write('\x1b[?45h'); // reverse wraparound, for the line editing's rub-outs

    const discipline = createLineDiscipline({
        show: (text) => current === game && terminal.write(text),
        interrupt: end,
        cellWidth,
    });
    const keys = terminal.onData((data) => discipline.type(data));
    let over = false;
    function end() {
        if (!over) {
            over = true;
            keys.dispose();
            if (current === game) {
                newGame.focus();
            }
        }
    }

    // A game replaced before its program is ready never starts. One that cannot start (no
    // WebAssembly in this browser, or none allowed, or a damaged file) says so beside the
    // terminal, and the button is there to try again.
    new Promise((made) =>
        made(
            create1a2b({
                wasmBinary: wasm1a2b,
                terminal: {
                    read: (size) => discipline.read(size),
                    write: (bytes) => discipline.write(bytes),
                    isKeyboard: () => true,
                    awaitKey: () => discipline.awaitKey(),
                },
            }),
        ),
    )
        .then((program) => {
            if (current === game) {
                return program.ccall('main', 'number', [], [], { async: true });
            }
        })
        .catch((error) => {
            console.error(error);
            if (current === game) {
                problem.textContent = cannotStart;
            }
        })
        .finally(end);
    terminal.focus();
}

newGame.addEventListener('click', play);
play();
