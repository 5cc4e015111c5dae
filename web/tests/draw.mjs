// The secret the browser edition draws at a given second of its clock: its C library's generator
// (musl's, in Emscripten: a 64-bit linear congruential one), seeded with that second, drawing
// as the game does. The tests pin the clock to know the secret, or to have the one they want.

export function secretDrawnAt(seconds) {
    let state = BigInt.asUintN(64, BigInt(seconds) - 1n);
    const pool = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
    let secret = '';
    for (let i = 0; i < 4; i++) {
        state = BigInt.asUintN(64, 6364136223846793005n * state + 1n);
        const slot = i + (Number(state >> 33n) % (10 - i));
        secret += pool[slot];
        pool[slot] = pool[i];
    }
    return secret;
}

// The first second from start (2026-01-01 by default) at which the program draws secret.
export function secondDrawing(secret, start = 1767225600) {
    let seconds = start;
    while (secretDrawnAt(seconds) !== secret) {
        seconds++;
    }
    return seconds;
}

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

export function nativeSecretDrawnAt(seconds) {
    const random = glibcRandom(seconds);
    const pool = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
    let secret = '';
    for (let i = 0; i < 4; i++) {
        const slot = i + (random() % (10 - i));
        secret += pool[slot];
        pool[slot] = pool[i];
    }
    return secret;
}

// The first second from start at which the native programs draw secret.
export function nativeSecondDrawing(secret, start = 1767225600) {
    let seconds = start;
    while (nativeSecretDrawnAt(seconds) !== secret) {
        seconds++;
    }
    return seconds;
}
