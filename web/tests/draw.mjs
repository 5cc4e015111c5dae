// The secret the browser edition draws at a given second of its clock: its C library's generator
// (musl's, in Emscripten: a 64-bit linear congruential one), seeded with that second, drawing
// as the game does. The tests pin the clock to know the secret, or to have the one they want.

// The game's draw: four digits of a shuffle of the ten, each slot from the generator's next
// number.
function draw(next) {
    const pool = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
    let secret = '';
    for (let i = 0; i < 4; i++) {
        const slot = i + (next() % (10 - i));
        secret += pool[slot];
        pool[slot] = pool[i];
    }
    return secret;
}

// The first second from start (2026-01-01 by default) at which drawnAt gives secret.
function firstSecond(drawnAt, secret, start) {
    let seconds = start;
    while (drawnAt(seconds) !== secret) {
        seconds++;
    }
    return seconds;
}

export function secretDrawnAt(seconds) {
    let state = BigInt.asUintN(64, BigInt(seconds) - 1n);
    return draw(() => {
        state = BigInt.asUintN(64, 6364136223846793005n * state + 1n);
        return Number(state >> 33n);
    });
}

// The first second from start at which the program draws secret.
export const secondDrawing = (secret, start = 1767225600) =>
    firstSecond(secretDrawnAt, secret, start);

// The secret the native programs draw at a given second, through glibc's generator (random()'s
// additive feedback generator, which rand() draws from), for the tests that hold the page to
// them: the same secret at another second.
function glibcRandom(seed) {
    const state = new Int32Array(344 + 4);
    state[0] = seed | 0;
    for (let i = 1; i < 31; i++) {
        const word = 16807 * (state[i - 1] % 127773) - 2836 * Math.floor(state[i - 1] / 127773);
        state[i] = word < 0 ? word + 2147483647 : word;
    }
    for (let i = 31; i < 34; i++) state[i] = state[i - 31];
    for (let i = 34; i < state.length; i++) state[i] = (state[i - 31] + state[i - 3]) | 0;
    let next = 344;
    return () => state[next++] >>> 1;
}

export const nativeSecretDrawnAt = (seconds) => draw(glibcRandom(seconds));

// The first second from start at which the native programs draw secret.
export const nativeSecondDrawing = (secret, start = 1767225600) =>
    firstSecond(nativeSecretDrawnAt, secret, start);
