// The pixels of a PNG picture as a browser's screenshot has it (8 bits a channel, RGB or RGBA, not
// interlaced), read here rather than by the page: what the player is shown, as colours.
import { inflateSync } from 'node:zlib';

// { width, height, at(x, y) }, at() giving a pixel's [red, green, blue].
export function readPng(png) {
    const chunks = [];
    let header;
    for (let at = 8; at < png.length;) {
        const length = png.readUInt32BE(at);
        const type = png.toString('latin1', at + 4, at + 8);
        const data = png.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') header = data;
        if (type === 'IDAT') chunks.push(data);
        at += 12 + length;
    }
    const [width, height] = [header.readUInt32BE(0), header.readUInt32BE(4)];
    const [depth, colour, interlace] = [header[8], header[9], header[12]];
    if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) {
        throw new Error(`a PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
    }
    const channels = colour === 6 ? 4 : 3;
    const stride = width * channels;
    const raw = inflateSync(Buffer.concat(chunks));
    const pixels = Buffer.alloc(stride * height);
    // Each row's filter undone, from the row above it.
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = pixels.subarray(y * stride, (y + 1) * stride);
        const above = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
        for (let i = 0; i < stride; i++) {
            const left = i >= channels ? out[i - channels] : 0;
            const up = above[i];
            const upLeft = i >= channels ? above[i - channels] : 0;
            let predicted = 0;
            if (filter === 1) predicted = left;
            else if (filter === 2) predicted = up;
            else if (filter === 3) predicted = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - upLeft;
                const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            out[i] = (row[i] + predicted) & 0xff;
        }
    }
    return {
        width,
        height,
        at: (x, y) => [
            ...pixels.subarray((y * width + x) * channels, (y * width + x) * channels + 3),
        ],
    };
}

// WCAG's contrast ratio of two opaque colours.
export function contrast(one, other) {
    const luminance = ([r, g, b]) => {
        const linear = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const [lighter, darker] = [luminance(one), luminance(other)].sort((a, b) => b - a);
    return (lighter + 0.05) / (darker + 0.05);
}

// What a page (of engines.mjs, driven by puppeteer) shows in its viewport, as a picture, with the
// device's pixels to a CSS pixel (scale).
export async function screenshot(page) {
    const picture = readPng(Buffer.from(await page.page.screenshot()));
    picture.scale = picture.width / (await page.evaluate(() => innerWidth));
    return picture;
}

// The device's pixels of a box in CSS pixels ({ left, top, right, bottom }), within the picture.
function pixelsOf(picture, box) {
    const { scale } = picture;
    return {
        left: Math.max(0, Math.floor(box.left * scale)),
        top: Math.max(0, Math.floor(box.top * scale)),
        right: Math.min(picture.width, Math.ceil(box.right * scale)),
        bottom: Math.min(picture.height, Math.ceil(box.bottom * scale)),
    };
}

// Run in the page: the rows the terminal draws and its copy of them for a screen reader (but for
// blanks; undefined where it has none), which it brings up to date a while after they change.
function readerRows() {
    const blankless = (element) => element?.textContent.replace(/\s/g, '');
    return {
        drawn: blankless(document.querySelector('.xterm-rows')),
        copy: blankless(document.querySelector('#terminal .xterm-accessibility-tree')),
    };
}

function readerRowsCopied() {
    const blankless = (element) => element?.textContent.replace(/\s/g, '');
    const copy = blankless(document.querySelector('#terminal .xterm-accessibility-tree'));
    return copy === blankless(document.querySelector('.xterm-rows'));
}

// The terminal's copy of its rows for a screen reader lies over the rows it draws, its text
// never seen: the terminal's pixels are the same with that copy hidden (by a style of its own,
// as the page's policy allows one set from a script). Fails with where they differ.
export async function assertReaderRowsUnseen(assert, page, where) {
    try {
        await page.until('the rows copied', readerRowsCopied);
    } catch {
        const { drawn, copy } = await page.evaluate(readerRows);
        assert.fail(`${where}: the rows ${drawn}, for a screen reader ${copy}`);
    }
    const box = await page.evaluate(() => {
        const { left, top, right, bottom } = document
            .getElementById('terminal')
            .getBoundingClientRect();
        return { left, top, right, bottom };
    });
    const shown = await screenshot(page);
    const hidden = await page.evaluate(() => {
        const reader = document.querySelector('#terminal .xterm-accessibility');
        reader.style.visibility = 'hidden';
        const drawn = getComputedStyle(reader).visibility === 'hidden';
        return new Promise((done) =>
            requestAnimationFrame(() => requestAnimationFrame(() => done(drawn))),
        );
    });
    let without;
    try {
        assert.ok(hidden, `${where}: the rows for a screen reader could not be hidden`);
        without = await screenshot(page);
    } finally {
        await page.evaluate(() => {
            document.querySelector('#terminal .xterm-accessibility').style.visibility = '';
        });
    }
    const area = pixelsOf(shown, box);
    const differ = [];
    for (let y = area.top; y < area.bottom; y++) {
        for (let x = area.left; x < area.right; x++) {
            if (shown.at(x, y).some((channel, i) => channel !== without.at(x, y)[i])) {
                differ.push([x, y]);
            }
        }
    }
    const span = (values) => `${Math.min(...values)} to ${Math.max(...values)}`;
    assert.equal(
        differ.length,
        0,
        `${where}: ${differ.length} of the terminal's pixels are the rows for a screen reader ` +
            `(x ${span(differ.map(([x]) => x))}, y ${span(differ.map(([, y]) => y))})`,
    );
}

// How much of a cell (a box in CSS pixels) stands out from the terminal's ground, whose colour is
// that at a point of it (CSS pixels): of the cell's pixels, but for a pixel's edge around it,
// where the next cell may begin, how many (unlike) of all of them.
export function cellStandingOut(picture, cell, groundPoint) {
    const ground = picture.at(
        Math.round(groundPoint.x * picture.scale),
        Math.round(groundPoint.y * picture.scale),
    );
    const { scale } = picture;
    let [all, unlike] = [0, 0];
    for (let y = Math.ceil(cell.top * scale) + 1; y < Math.floor(cell.bottom * scale) - 1; y++) {
        for (
            let x = Math.ceil(cell.left * scale) + 1;
            x < Math.floor(cell.right * scale) - 1;
            x++
        ) {
            all++;
            if (contrast(picture.at(x, y), ground) >= 3) unlike++;
        }
    }
    return { all, unlike, ground };
}
