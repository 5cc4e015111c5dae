'use strict';

// Loads the page's scripts once it has first been shown. The page shows all a player first
// needs by itself (the game's first prompt among it), so its first paint waits for no script
// but words.js; the terminal and the game then come in order, without competing with that
// paint for a slow network, and the terminal takes over the prompt once it has drawn its own.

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
