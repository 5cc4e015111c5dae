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
