// A desktop of its own for a test: an X server (Xvfb) that a browser shows its window on, as on
// a person's screen, and that xdotool types into, as a person's keyboard does.
import { spawn } from 'node:child_process';

const later = (ms) => new Promise((done) => setTimeout(done, ms));

// A program that runs until stop(); its output is kept for when it fails. It leads a process
// group of its own, so that what it starts (the accessibility bus's own D-Bus daemon) stops with
// it.
export function run(command, args, options) {
    const child = spawn(command, args, {
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true,
        ...options,
    });
    let said = ''; // on either output
    let printed = ''; // on its standard output
    child.stdout.on('data', (data) => {
        said += data;
        printed += data;
    });
    child.stderr.on('data', (data) => (said += data));
    const exited = new Promise((done) => child.on('exit', done));
    const signal = (name) => {
        try {
            process.kill(-child.pid, name);
        } catch {
            // gone already
        }
    };
    // Asked to end first, so that it tidies up after itself (Xvfb its socket, which would stop
    // the next one from starting); made to, if it takes longer than a second.
    const stop = async () => {
        signal('SIGTERM');
        await Promise.race([exited, later(1000)]);
        signal('SIGKILL');
    };
    return { child, said: () => said, printed: () => printed, stop };
}

// Starts an X server of its own, and sets DISPLAY in environment (the environment it runs in) to
// it. Resolves with it, to stop().
export async function startDisplay(environment) {
    // A display of its own: Xvfb prints its number once it listens (saying on its errors which
    // numbers it found taken). Another Xvfb starting at the same moment may take the number it
    // chose: it then tries again. Its settings (a keyboard layout) last between programs: an X
    // server resets them as its last program leaves, unless told not to.
    let display = null;
    for (let attempt = 0; display === null; attempt++) {
        const trying = run(
            'Xvfb',
            ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
            { env: environment },
        );
        const exited = new Promise((done) => trying.child.on('exit', () => done('exited')));
        for (let tries = 0; display === null; tries++) {
            if (/^\d+\n/.test(trying.printed())) {
                display = trying;
            } else if (tries > 200 || (await Promise.race([exited, later(50)])) === 'exited') {
                await trying.stop();
                if (attempt >= 4) throw new Error(`Xvfb did not start: ${trying.said()}`);
                break;
            }
        }
    }
    environment.DISPLAY = `:${display.printed().trim()}`;
    return display;
}
