'use strict';

// Loads the page's scripts once it has first been shown. The page shows all a player first
// needs by itself (the game's first prompt among it), so its first paint waits for no script
// but words.js; the terminal and the game then come in order, without competing with that
// paint for a slow network, and the terminal takes over the prompt once it has drawn its own.

// The keys that send other than their name, as the terminal's keyboard sends them: by their
// names at a keyboard and on the keypad (page.js takes the keypad's from here too).
const namedKeys = { Enter: '\r', Backspace: '\x7f', enter: '\r', backspace: '\x7f' };

// Keys typed at the keyboard or tapped on the keypad meanwhile, as the terminal would send them:
// page.js hands them to the first game once its prompt is written, and then ends this.
window.typedAhead = '';
function typeAhead(key) {
    if (window.typedAhead !== null && key !== undefined) {
        window.typedAhead += namedKeys[key] ?? key;
    }
}
document.addEventListener('keydown', (event) => {
    if (!event.ctrlKey && !event.metaKey && !event.altKey) {
        typeAhead(event.key.length === 1 || event.key in namedKeys ? event.key : undefined);
    }
});
document.addEventListener('click', (event) =>
    typeAhead(event.target.closest?.('#keypad button')?.dataset.key),
);

const scripts = [
    'xterm.js',
    'addon-fit.js',
    'cell-width.js',
    'line-discipline.js',
    '1a2b.js',
    '1a2b.wasm.js',
    'page.js',
    'app.js',
];

requestAnimationFrame(() =>
    setTimeout(() => {
        for (const source of scripts) {
            const script = document.createElement('script');
            script.src = source;
            script.async = false; // run in this order, each once all before it have run
            document.head.append(script);
        }
    }),
);
