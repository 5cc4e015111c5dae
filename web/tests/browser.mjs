// Headless Chromium, a web server and a pinned clock for the page, and what its terminal says,
// for its tests and its benchmark.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';

import puppeteer from 'puppeteer-core';

// The system's Chromium (CHROMIUM names another). No sandbox, which root cannot have, and
// none of the browser's own connections: the machine has no network beyond itself, and what
// the page asks for must be all that is asked.
export function launchChromium() {
    return puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        args: [
            '--no-sandbox',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
    });
}

export const PROMPT = '請猜一個 4 位數不重覆的數字：';
export const WIN = '猜對了！';
export const PAUSE = '請按任意鍵繼續 . . .'; // its closing blank is only a cursor position on screen

// Pins the clock of the page's program to seconds, before the page loads, so that its secret is
// known; window.setClock(seconds) moves it later.
export function pinClock(page, seconds) {
    return page.evaluateOnNewDocument((pinned) => {
        let now = pinned * 1000;
        Date.now = () => now;
        window.setClock = (seconds) => {
            now = seconds * 1000;
        };
    }, seconds);
}

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.svg': 'image/svg+xml',
};

// Serves folder on 127.0.0.1 at a free port, as any static web server would.
export function serve(folder) {
    const server = createServer(async (request, response) => {
        const { pathname } = new URL(request.url, 'http://127.0.0.1');
        const file = pathname.endsWith('/') ? `${pathname}index.html` : pathname;
        try {
            const body = await readFile(join(folder, file));
            response.writeHead(200, {
                'Content-Type': types[extname(file)] ?? 'application/octet-stream',
            });
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((started) => server.listen(0, '127.0.0.1', () => started(server)));
}
