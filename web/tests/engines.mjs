// The browser engines the page is tested in, each Debian's own, and one way to drive a page in
// any of them: Chromium and Firefox through puppeteer (the DevTools protocol, WebDriver BiDi),
// WebKit (WebKitGTK's MiniBrowser, the engine of Safari) through W3C WebDriver under Xvfb. Also
// a web server for the page, and what its terminal says.
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';
import { Builder, By, Key } from 'selenium-webdriver';

export const PROMPT = '請猜一個 4 位數不重覆的數字：';
export const WIN = '猜對了！';
export const PAUSE = '請按任意鍵繼續 . . .'; // its closing blank is only a cursor position on screen

const later = (ms) => new Promise((done) => setTimeout(done, ms));

// Run in the page before its own scripts: they come only when the test lets them
// (window.letScriptsCome), as on a link as slow as it takes, however busy the machine: load.js
// asks for them in its first frame, which waits.
export function holdScripts() {
    const frame = window.requestAnimationFrame;
    let first = true;
    window.requestAnimationFrame = (callback) => {
        if (!first) return frame(callback);
        first = false;
        window.letScriptsCome = () => frame(callback);
        return 0;
    };
}

// Runs in the page before any of its own scripts: gathers what goes wrong on it in
// window.faults (errors, failed requests and Content-Security-Policy violations; not those the
// engine reports itself, settings.engineReports), pins the clock of its program to
// settings.clock (in seconds; window.setClock moves it), and gives the reader the languages
// settings.languages (a list, or its items joined by commas), where they are given. With
// settings.watchLayout it keeps in window.layouts what each frame about to be painted shows (see
// watchLayout), and where the engine tells of layout shifts (Chromium), each of them in
// window.shifts.
export function instrument(settings) {
    const faults = (window.faults = []);
    if (!settings.engineReports) {
        const error = console.error;
        console.error = (...args) => {
            faults.push(`console error: ${args.join(' ')}`);
            error(...args);
        };
        addEventListener(
            'error',
            (event) =>
                faults.push(
                    event.target === window
                        ? `page error: ${event.message}`
                        : `request failed: ${event.target.src ?? event.target.href}`,
                ),
            true,
        );
        addEventListener('unhandledrejection', (event) =>
            faults.push(`page error: ${event.reason}`),
        );
    }
    document.addEventListener('securitypolicyviolation', (event) =>
        faults.push(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`),
    );
    if (settings.clock !== undefined) {
        let now = Number(settings.clock) * 1000;
        Date.now = () => now;
        window.setClock = (seconds) => {
            now = seconds * 1000;
        };
    }
    if (settings.languages !== undefined) {
        const languages =
            typeof settings.languages === 'string'
                ? settings.languages.split(',')
                : settings.languages;
        Object.defineProperty(navigator, 'languages', { get: () => languages });
    }
    // Of each frame, from the first that shows the terminal's box: where that box is, the page's
    // language, its heading and whether its rules are open. The engine paints a frame right
    // after its animation frame callbacks have run.
    if (settings.watchLayout) {
        window.layouts = [];
        window.keypadTops = [];
        const watch = () => {
            const box = document.getElementById('terminal');
            if (box !== null) {
                const { left, top } = box.getBoundingClientRect();
                const layout = JSON.stringify({
                    left,
                    top,
                    lang: document.documentElement.lang,
                    heading: document.querySelector('h1')?.textContent,
                    rulesOpen: document.getElementById('how-to-play')?.open,
                });
                if (window.layouts.at(-1) !== layout) window.layouts.push(layout);
            }
            // And where the keypad is, from the first frame that shows any of it.
            const keypad = document.getElementById('keypad');
            if (keypad !== null) {
                const { top } = keypad.getBoundingClientRect();
                if (window.keypadTops.at(-1) !== top) window.keypadTops.push(top);
            }
            if (!window.layoutWatched) requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
        // What moved, and by how much of the screen, whether or not the player had just typed.
        window.shifts = [];
        if (PerformanceObserver.supportedEntryTypes.includes('layout-shift')) {
            new PerformanceObserver((list) => {
                for (const { value, sources } of list.getEntries()) {
                    // Each by its name and where it was and went (x, y, width, height).
                    const where = (r) => [r.x, r.y, r.width, r.height].map(Math.round).join(',');
                    const moved = sources.map(({ node, previousRect, currentRect }) => {
                        const name = node ? `${node.nodeName} ${node.id} ${node.className}` : '?';
                        return `${name.trim()} ${where(previousRect)} -> ${where(currentRect)}`;
                    });
                    window.shifts.push(`${value.toFixed(4)}: ${moved.join(', ')}`);
                }
            }).observe({ type: 'layout-shift', buffered: true });
        }
    }
}

// The terminal's screen: its rows without trailing blanks, and without the empty rows below.
function readScreen() {
    return [...document.querySelectorAll('.xterm-rows > div')]
        .map((row) => row.textContent.trimEnd())
        .join('\n')
        .trimEnd();
}
// The requests the page has made beyond its own folder.
function foreignRequests(own) {
    return performance
        .getEntriesByType('resource')
        .map((entry) => entry.name)
        .filter((name) => !name.startsWith(own));
}

// The page's own folder for an address, on disk or on its server (about:blank has none).
const ownFolder = (address) =>
    address.startsWith('about:') ? address : new URL('.', address).href;

// A page of any engine. What the engines share is here; each engine fills in the rest.
class TestPage {
    constructor(engine, own) {
        this.engine = engine;
        this.own = own;
        this.seen = []; // faults the engine itself reports
        this.patience = engine === 'webkit' ? 30000 : 10000; // WebKit paints slowly here
    }

    screenText() {
        return this.evaluate(readScreen);
    }

    async faults() {
        return [...this.seen, ...((await this.evaluate(() => window.faults)) ?? [])];
    }

    async assertNoFaults(assert) {
        assert.deepEqual(await this.faults(), []);
    }

    // Waits until fn(...args), run in the page, is true; fails with what it was after a while.
    async until(what, fn, ...args) {
        const deadline = Date.now() + this.patience;
        for (;;) {
            if (await this.evaluate(fn, ...args)) return;
            if (Date.now() > deadline) throw new Error(`waited in vain for ${what}`);
            await later(50);
        }
    }

    async screenBecomes(assert, expected) {
        const deadline = Date.now() + this.patience;
        let shown;
        while ((shown = await this.screenText()) !== expected && Date.now() < deadline) {
            await later(50);
        }
        assert.equal(shown, expected, 'the terminal never showed this');
    }

    // The program has ended and the page offers the next game.
    gameOver() {
        return this.until('the end of the game', () => document.activeElement?.id === 'new-game');
    }

    async setClock(seconds) {
        await this.evaluate((seconds) => window.setClock(seconds), seconds);
    }

    // Taps keys of the page's keypad: digits, 'backspace', 'enter'.
    async keypad(...keys) {
        for (const key of keys.flatMap((key) => (/^\d+$/.test(key) ? [...key] : [key]))) {
            await this.click(`#keypad [data-key="${key}"]`);
        }
    }
}

class PuppeteerPage extends TestPage {
    constructor(engine, own, page, context) {
        super(engine, own);
        this.page = page;
        this.context = context;
        page.on('console', (message) => {
            if (message.type() === 'error') this.seen.push(`console error: ${message.text()}`);
        });
        page.on('pageerror', (error) => this.seen.push(`page error: ${error.message}`));
        page.on('requestfailed', (request) => this.seen.push(`request failed: ${request.url()}`));
        page.on('request', (request) => {
            const url = request.url();
            if (!url.startsWith(this.own) && !url.startsWith('data:'))
                this.seen.push(`request beyond the page: ${url}`);
        });
    }
    evaluate(fn, ...args) {
        return this.page.evaluate(fn, ...args);
    }
    type(text) {
        return this.page.keyboard.type(text);
    }
    press(key) {
        return this.page.keyboard.press(key);
    }
    async ctrl(key) {
        await this.page.keyboard.down('Control');
        await this.page.keyboard.press(key);
        await this.page.keyboard.up('Control');
    }
    // The window resized, or a phone turned: a viewport as puppeteer has it.
    resize(viewport) {
        return this.page.setViewport(viewport);
    }
    // A click, or on a touch screen a tap.
    click(selector) {
        return this.page.viewport()?.hasTouch ? this.page.tap(selector) : this.page.click(selector);
    }
    // A click and keys typed straight after it, as a quick hand has them: all sent before the
    // engine has handled the first.
    async clickThenType(selector, text) {
        const element = await this.page.$(selector);
        const { x, y, width, height } = await element.boundingBox();
        await this.page.mouse.move(x + width / 2, y + height / 2);
        const { mouse, keyboard } = this.page;
        await Promise.all([mouse.down(), mouse.up(), keyboard.type(text)]);
    }
    close() {
        return this.context.id === undefined ? this.page.close() : this.context.close();
    }

    // The texts of the browser's accessibility tree (what a screen reader can read), once
    // ready(texts) is true of them, or as they are after some seconds.
    async accessibleTexts(ready) {
        let texts = [];
        for (let tries = 0; tries < 50; tries++) {
            texts = [];
            (function walk(node) {
                if (node.role === 'StaticText') texts.push(node.name);
                (node.children ?? []).forEach(walk);
            })(await this.page.accessibility.snapshot());
            if (ready(texts)) break;
            await later(100);
        }
        return texts;
    }
}

const webDriverKeys = { Enter: Key.ENTER, Backspace: Key.BACK_SPACE };

class WebDriverPage extends TestPage {
    constructor(own, driver) {
        super('webkit', own);
        this.driver = driver;
    }
    evaluate(fn, ...args) {
        return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
    }
    type(text) {
        return this.driver.actions().sendKeys(text).perform();
    }
    press(key) {
        return this.type(webDriverKeys[key] ?? key);
    }
    ctrl(key) {
        return this.driver
            .actions()
            .keyDown(Key.CONTROL)
            .sendKeys(key)
            .keyUp(Key.CONTROL)
            .perform();
    }
    async click(selector) {
        await this.driver.findElement(By.css(selector)).click();
    }
    async clickThenType(selector, text) {
        const element = await this.driver.findElement(By.css(selector));
        await this.driver.actions().click(element).sendKeys(text).perform();
    }
    resize({ width, height }) {
        return this.driver.manage().window().setRect({ width, height });
    }
    close() {
        return this.driver.quit();
    }

    // WebDriver reports no requests: the page's own record of them tells.
    async faults() {
        const foreign = await this.evaluate(foreignRequests, this.own);
        return [
            ...(await super.faults()),
            ...foreign.map((name) => `request beyond the page: ${name}`),
        ];
    }
}

export const chromiumArgs = [
    // No sandbox, which root cannot have, and none of the browser's own connections: the
    // machine has no network beyond itself, and what the page asks for must be all that is
    // asked.
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
];

// The system's Chromium (CHROMIUM names another), with any further command-line arguments:
// headless, or where display names an X server, in a window of its own there.
export function launchChromium(args = [], display = undefined) {
    return puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
        headless: display === undefined,
        args: [...chromiumArgs, ...args],
        ...(display && { env: { ...process.env, DISPLAY: display }, defaultViewport: null }),
    });
}

// Firefox with these preferences: headless, or where display names an X server, in a window of
// its own there.
function launchFirefox(prefs, display) {
    return puppeteer.launch({
        browser: 'firefox',
        executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
        headless: display === undefined,
        ...(display && { env: { ...process.env, DISPLAY: display }, defaultViewport: null }),
        extraPrefsFirefox: prefs,
    });
}

// A contrast theme (Windows' forced colours), dark or light, as each engine is told of it: Chromium
// by DevTools protocol commands sent to a page before it loads ({ method: parameters }), Firefox
// by the preferences it is launched with.
export function contrastTheme(scheme) {
    return {
        chromium: {
            'Emulation.setEmulatedMedia': {
                features: [
                    { name: 'forced-colors', value: 'active' },
                    { name: 'prefers-color-scheme', value: scheme },
                ],
            },
        },
        firefox: {
            'browser.display.document_color_use': 2,
            'browser.display.use_system_colors': false,
            'browser.display.foreground_color': scheme === 'dark' ? '#ffffff' : '#000000',
            'browser.display.background_color': scheme === 'dark' ? '#000000' : '#ffffff',
            'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1,
        },
    };
}

const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export function freePort() {
    return new Promise((found) => {
        const server = createServer().listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => found(port));
        });
    });
}

export async function portOpen(port) {
    return new Promise((answered) => {
        const socket = createConnection(port, '127.0.0.1');
        socket.on('connect', () => answered(socket.end() && true));
        socket.on('error', () => answered(false));
    });
}

// WebKitWebDriver on a display of its own, until stop().
async function startWebKitDriver() {
    const port = await freePort();
    const driver = spawn('xvfb-run', ['-a', 'WebKitWebDriver', `--port=${port}`], {
        stdio: 'ignore',
        detached: true, // so that stop() ends Xvfb with it
    });
    for (let tries = 0; !(await portOpen(port)); tries++) {
        if (tries > 200) throw new Error('WebKitWebDriver did not start');
        await later(50);
    }
    return { url: `http://127.0.0.1:${port}`, stop: () => process.kill(-driver.pid) };
}

// A copy of the page for WebDriver, which cannot run a script in it before its own: the same
// page with the instrument as its first script, and its worker written anew for its files.
function instrumentedCopy(pageFolder) {
    const folder = mkdtempSync(join(tmpdir(), 'page-instrumented-'));
    cpSync(pageFolder, folder, { recursive: true });
    writeFileSync(
        join(folder, 'instrument.js'),
        `(${instrument})(Object.fromEntries(new URLSearchParams(location.search)));\n`,
    );
    const index = join(folder, 'index.html');
    writeFileSync(
        index,
        readFileSync(index, 'utf8').replace(
            '<meta name="viewport"',
            '<script src="instrument.js"></script>\n<meta name="viewport"',
        ),
    );
    const made = spawnSync(process.execPath, [
        fileURLToPath(new URL('../make-worker.mjs', import.meta.url)),
        fileURLToPath(new URL('../service-worker.js', import.meta.url)),
        folder,
    ]);
    if (made.status !== 0) throw new Error(made.stderr.toString());
    return folder;
}

// An engine, launched for the page in pageFolder (Chromium with any further arguments, args;
// Firefox with any further preferences, prefs; either, where display names an X server, in a
// window there).
// Its folder is the page as that engine tests it; open(address, options) opens a page of it in
// a fresh profile: options.clock pins the program's clock (seconds), options.viewport sets the
// window's size (and touch, as puppeteer has it), options.languages the reader's languages,
// options.watchLayout keeps what each frame shows (instrument).
export async function launch(engine, pageFolder, args = [], prefs = {}, display = undefined) {
    if (engine === 'webkit') {
        const server = await startWebKitDriver();
        const folder = instrumentedCopy(pageFolder);
        return {
            engine,
            folder,
            async open(
                address,
                { clock, viewport = { width: 800, height: 600 }, languages, watchLayout } = {},
            ) {
                const driver = await new Builder()
                    .usingServer(server.url)
                    .withCapabilities({
                        browserName: 'MiniBrowser',
                        'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
                    })
                    .build();
                const page = new WebDriverPage(ownFolder(address), driver);
                try {
                    await driver.manage().window().setRect(viewport);
                    const url = new URL(address);
                    if (clock !== undefined) url.searchParams.set('clock', clock);
                    if (languages !== undefined) url.searchParams.set('languages', languages);
                    if (watchLayout) url.searchParams.set('watchLayout', 'yes');
                    await driver.get(url.href);
                } catch (error) {
                    await page.close();
                    throw error;
                }
                return page;
            },
            async close() {
                server.stop();
                rmSync(folder, { recursive: true, force: true });
            },
        };
    }

    const browser = await (engine === 'chromium'
        ? launchChromium(args, display)
        : launchFirefox(prefs, display));
    return {
        engine,
        folder: pageFolder,
        browser,
        // Here options.prepare, a function, also runs in the page before its own scripts;
        // options.browserProfile opens the page in the browser's own profile, which, unlike a
        // fresh one, is not private (incognito), but is shared with every other such page; and
        // in Chromium options.cpuSlowdown slows its processor so many times, as a slow phone's,
        // and options.devTools names DevTools protocol commands ({ method: parameters }) sent
        // before the page loads (an emulated medium, a text size).
        async open(address, options = {}) {
            const { clock, viewport = { width: 800, height: 600 }, languages } = options;
            const { prepare, watchLayout, cpuSlowdown } = options;
            const context = options.browserProfile
                ? browser.defaultBrowserContext()
                : await browser.createBrowserContext();
            const tab = await context.newPage();
            const page = new PuppeteerPage(engine, ownFolder(address), tab, context);
            await tab.setViewport(viewport);
            if (cpuSlowdown) await tab.emulateCPUThrottling(cpuSlowdown);
            if (options.devTools) {
                const session = await tab.createCDPSession();
                for (const [method, parameters] of Object.entries(options.devTools)) {
                    await session.send(method, parameters);
                }
            }
            await tab.evaluateOnNewDocument(instrument, {
                clock,
                languages,
                watchLayout,
                engineReports: true,
            });
            if (prepare) await tab.evaluateOnNewDocument(prepare);
            await tab.goto(address);
            return page;
        },
        close: () => browser.close(),
    };
}

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};

// Resolves once the page's service worker has kept the page's files and runs; page is any with
// an evaluate().
export function workerReady(page) {
    return page.evaluate(async () => {
        const worker = (await navigator.serviceWorker.ready).active;
        while (worker.state !== 'activated') {
            await new Promise((changed) => worker.addEventListener('statechange', changed));
        }
        return worker.state;
    });
}

// Serves server.folder (folder to begin with) on 127.0.0.1 at a free port, as any static web
// server would; server.page is the page's address there. With cleanAddresses, as the "clean
// URLs" setting of many hosts has it, a request for an index.html is redirected to its folder;
// slowFiles names files that take so many milliseconds to come, as over a slow network, and
// splitFiles files that come in two parts, the second two seconds after the first, which ends
// before the first place its text is found; droppedFiles files of which the first request gets
// only such a first part, its connection dropped two seconds later.
// server.stop() ends it and every connection it has open: after that nothing answers there.
export function serve(
    folder,
    { cleanAddresses = false, slowFiles = {}, splitFiles = {}, droppedFiles = {} } = {},
) {
    const server = createServer(async (request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        const slow = slowFiles[url.pathname.split('/').at(-1)];
        if (slow) await later(slow);
        if (cleanAddresses && url.pathname.endsWith('/index.html')) {
            url.pathname = url.pathname.slice(0, -'index.html'.length);
            response.writeHead(301, { Location: url.pathname + url.search }).end();
            return;
        }
        const { pathname } = url;
        const file = pathname.endsWith('/') ? `${pathname}index.html` : pathname;
        try {
            const body = await readFile(join(server.folder, file));
            response.writeHead(200, {
                'Content-Type': types[extname(file)] ?? 'application/octet-stream',
            });
            const name = file.split('/').at(-1);
            const split = splitFiles[name] ?? droppedFiles[name];
            if (split) {
                const at = body.indexOf(split);
                response.write(body.subarray(0, at));
                await later(2000);
                if (name in droppedFiles) {
                    delete droppedFiles[name];
                    response.socket.destroy();
                } else {
                    response.end(body.subarray(at));
                }
                return;
            }
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    server.folder = folder;
    server.stop = () =>
        new Promise((stopped) => {
            server.close(stopped);
            server.closeAllConnections();
        });
    return new Promise((started) =>
        server.listen(0, '127.0.0.1', () => {
            server.page = `http://127.0.0.1:${server.address().port}/`;
            started(server);
        }),
    );
}
