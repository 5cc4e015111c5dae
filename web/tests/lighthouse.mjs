// Lighthouse's view of the page, for bench/web.mjs: side by side with an anchor, a page holding
// only the terminal (xterm.js, its style and the fit addon) that writes the prompt, nothing else.
// Both are served by nginx as the hosting guide has it (compressed), in two folders of one
// server, and measured in turns with Lighthouse's mobile preset (a slow phone on Slow 4G,
// simulated from the real trace), the same on a processor four times slower still, and its
// desktop preset, several runs each; the figures are medians.
import { chmodSync, cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import lighthouse from 'lighthouse';
import { throttling } from 'lighthouse/core/config/constants.js';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import { PROMPT } from './engines.mjs';
import { startHost } from './hosts.mjs';

// Lighthouse's presets, and its mobile one on a processor four times slower still (sixteen times
// slower than the machine, where the preset has four): a slow phone on a busy day.
export const presets = {
    mobile: undefined,
    'mobile, 4x slower': {
        extends: 'lighthouse:default',
        settings: {
            throttling: {
                ...throttling.mobileSlow4G,
                cpuSlowdownMultiplier: 4 * throttling.mobileSlow4G.cpuSlowdownMultiplier,
            },
        },
    },
    desktop: desktopConfig,
};

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
// The one audit the page fails by choice: Lighthouse fetches robots.txt from inside the page,
// which its Content-Security-Policy (no connect-src) refuses.
const refusedByPolicy = 'robots-txt';

// The terminal alone, with the page's own options for it, writing the prompt.
function writeAnchor(folder, pageFolder) {
    for (const file of ['xterm.js', 'xterm.css', 'addon-fit.js']) {
        cpSync(join(pageFolder, file), join(folder, file));
    }
    writeFileSync(
        join(folder, 'index.html'),
        `<!DOCTYPE html>
<html lang="zh-Hant">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>1A2B</title>
<link rel="stylesheet" href="xterm.css">
<link rel="stylesheet" href="alone.css">
<script src="xterm.js" defer></script>
<script src="addon-fit.js" defer></script>
<script src="alone.js" defer></script>
</head>
<body>
<div id="terminal"></div>
</body>
</html>
`,
    );
    writeFileSync(
        join(folder, 'alone.css'),
        'html, body, #terminal { height: 100%; margin: 0; background: #000; }\n',
    );
    writeFileSync(
        join(folder, 'alone.js'),
        `const terminal = new Terminal({
    convertEol: true,
    cursorBlink: false,
    fontFamily:
        '"Noto Sans Mono CJK TC", "Sarasa Mono TC", MingLiU, ui-monospace, Menlo, Consolas, monospace',
    fontSize: 16,
    screenReaderMode: true,
});
const fit = new FitAddon.FitAddon();
terminal.loadAddon(fit);
terminal.open(document.getElementById('terminal'));
fit.fit();
terminal.write(${JSON.stringify(PROMPT)});
`,
    );
}

async function audit(port, address, preset) {
    const { lhr } = await lighthouse(
        address,
        { port, output: 'json', logLevel: 'error' },
        presets[preset],
    );
    if (lhr.runtimeError) throw new Error(`Lighthouse: ${lhr.runtimeError.message}`);
    const figure = (id) => lhr.audits[id].numericValue;
    // Performance's audits are its figures, which no page has all perfect.
    const checked = Object.values(lhr.categories).filter(({ id }) => id !== 'performance');
    const failed = checked.flatMap((category) =>
        category.auditRefs
            .filter(({ id, weight }) => weight > 0 && lhr.audits[id].score !== null)
            .filter(({ id }) => lhr.audits[id].score < 1)
            .map(({ id }) => `${category.id}: ${id}`),
    );
    return {
        scores: Object.fromEntries(categories.map((name) => [name, lhr.categories[name].score])),
        lcp: figure('largest-contentful-paint'),
        tbt: figure('total-blocking-time'),
        cls: figure('cumulative-layout-shift'),
        failed,
    };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function medians(runs) {
    return {
        scores: Object.fromEntries(
            categories.map((name) => [name, median(runs.map((run) => run.scores[name]))]),
        ),
        lcp: median(runs.map((run) => run.lcp)),
        tbt: median(runs.map((run) => run.tbt)),
        cls: median(runs.map((run) => run.cls)),
        // An audit failed in any run.
        failed: [...new Set(runs.flatMap((run) => run.failed))].sort(),
    };
}

// The page's Total Blocking Time against the terminal alone's: the ratio of their medians, and
// the same ratio in each half of the runs (the odd ones and the even ones), which tells how
// steady it is.
function blockingRatio(runs) {
    const ratio = (page, terminal) =>
        Math.max(median(page.map((run) => run.tbt)), 1) /
        Math.max(median(terminal.map((run) => run.tbt)), 1);
    const half = (parity) => (run, i) => i % 2 === parity;
    return {
        all: ratio(runs.page, runs.terminal),
        halves: [0, 1].map((parity) =>
            ratio(runs.page.filter(half(parity)), runs.terminal.filter(half(parity))),
        ),
    };
}

// How many runs of each, page and terminal, in turns: enough on the mobile presets for the ratio
// of their blocking times to hold from one measure to the next on a busy machine.
export const runsOf = { mobile: 9, 'mobile, 4x slower': 9, desktop: 3 };

// { [preset]: { page, terminal, blocking } } for each preset of runs (a preset's name: how many
// runs), page and terminal with the medians of their runs, blocking the ratio of their Total
// Blocking Times (blockingRatio); browser is puppeteer's Chromium, which Lighthouse drives
// through its debugging port.
export async function measureLighthouse(browser, pageFolder, runs = runsOf) {
    const root = mkdtempSync(join(tmpdir(), 'lighthouse-'));
    chmodSync(root, 0o755); // for the server's own user
    cpSync(pageFolder, join(root, 'page'), { recursive: true });
    const host = await startHost('nginx', root, [{ address: 'page/' }, { address: 'terminal/' }], {
        guide: true,
        brotli: true,
    });
    writeAnchor(join(root, 'terminal'), pageFolder);
    const port = Number(new URL(browser.wsEndpoint()).port);
    try {
        const measured = {};
        for (const [preset, count] of Object.entries(runs)) {
            const found = { page: [], terminal: [] };
            await audit(port, host.page[1], preset); // the first run of all warms the browser up
            for (let run = 0; run < count; run++) {
                found.page.push(await audit(port, host.page[0], preset));
                found.terminal.push(await audit(port, host.page[1], preset));
            }
            measured[preset] = {
                page: medians(found.page),
                terminal: medians(found.terminal),
                blocking: blockingRatio(found),
            };
        }
        return measured;
    } finally {
        await host.stop();
        rmSync(root, { recursive: true, force: true });
    }
}

// The rows of bench/web.mjs's table for what measureLighthouse found: [name, [figure, shown
// figure, target, shown target, compared with], timed], where a timed figure is one that a
// busy machine makes noisy. A figure meets its target when it is at most the target.
export function lighthouseRows(measured) {
    const rows = [];
    const score = (value) => value.toFixed(2);
    const ms = (value) => `${value.toFixed(0)} ms`;
    const times = (ratio) => `${ratio.toFixed(2)}x`;
    for (const [preset, { page, terminal, blocking }] of Object.entries(measured)) {
        const row = (name, figures, timed) => rows.push([`${preset}: ${name}`, figures, timed]);
        if (preset.startsWith('mobile')) {
            row(
                'Total Blocking Time',
                [
                    blocking.all,
                    `${times(blocking.all)} (halves ${blocking.halves.map(times).join(', ')})`,
                    1.1,
                    '<= 1.10x',
                    `page ${ms(page.tbt)}, terminal alone ${ms(terminal.tbt)}`,
                ],
                true,
            );
        }
        if (preset === 'mobile, 4x slower') {
            continue;
        }
        row(
            'Performance',
            [
                terminal.scores.performance - page.scores.performance,
                score(page.scores.performance),
                0,
                '>= terminal',
                `terminal alone: ${score(terminal.scores.performance)}`,
            ],
            true,
        );
        if (preset === 'mobile') {
            row(
                'Largest Contentful Paint',
                [
                    page.lcp,
                    ms(page.lcp),
                    terminal.lcp,
                    '<= terminal',
                    `terminal alone: ${ms(terminal.lcp)}`,
                ],
                true,
            );
            row(
                'Cumulative Layout Shift',
                [
                    page.cls,
                    page.cls.toFixed(3),
                    0.01,
                    '<= 0.010',
                    `terminal alone: ${terminal.cls.toFixed(3)}`,
                ],
                false,
            );
        }
        const others = ['accessibility', 'best-practices'];
        const lowest = Math.min(...others.map((name) => page.scores[name]));
        row(
            'Accessibility, Best Practices',
            [1 - lowest, others.map((name) => score(page.scores[name])).join(', '), 0, '1.00', ''],
            false,
        );
        const failed = page.failed.filter((audit) => audit !== `seo: ${refusedByPolicy}`);
        row(
            'audits failed',
            [
                failed.length,
                failed.length === 0 ? 'none' : failed.join(' '),
                0,
                'none',
                `but ${refusedByPolicy}, which the page's policy refuses`,
            ],
            false,
        );
    }
    return rows;
}
