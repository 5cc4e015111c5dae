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
