// The page's line editing, against what a Unix terminal does in its canonical mode.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const { createLineDiscipline } = require('../line-discipline.js');
const { cellWidth } = require('../cell-width.js');

const decoder = new TextDecoder();

// A discipline with what it shows, how often it interrupted, and what it told.
function terminal() {
    const seen = { echoed: '', interrupts: 0, told: [] };
    const discipline = createLineDiscipline({
        show: (text) => {
            seen.echoed += typeof text === 'string' ? text : decoder.decode(text);
        },
        cellWidth,
        interrupt: () => {
            seen.interrupts++;
        },
        tell: (what, text) => seen.told.push(`${what} ${text}`),
    });
    return { discipline, seen };
}

// What the reads get of the keys: each read as text, and null for the end of input.
async function readAll(discipline, reads, size = 4096) {
    const got = [];
    for (let i = 0; i < reads; i++) {
        const bytes = await discipline.read(size);
        got.push(bytes.length === 0 ? null : decoder.decode(bytes));
    }
    return got;
}

test('lines as the program reads them, and what the player sees meanwhile', async (t) => {
    const cases = [
        {
            what: 'a line, echoed as typed',
            keys: ['1', '2', '3', '4', '\r'],
            reads: ['1234\n'],
            echo: '1234\r\n',
        },
        { what: 'a paste', keys: ['1234\r'], reads: ['1234\n'], echo: '1234\r\n' },
        {
            what: 'one line a read',
            keys: ['12\r34\r'],
            reads: ['12\n', '34\n'],
            echo: '12\r\n34\r\n',
        },
        { what: 'an empty line', keys: ['\r'], reads: ['\n'], echo: '\r\n' },
        { what: 'a line end from a paste', keys: ['12\n'], reads: ['12\n'], echo: '12\r\n' },
        { what: 'Backspace', keys: ['12', '\x7f', '3\r'], reads: ['13\n'], echo: '12\b \b3\r\n' },
        { what: 'Ctrl-H', keys: ['12\b3\r'], reads: ['13\n'], echo: '12\b \b3\r\n' },
        { what: 'Backspace at the start', keys: ['\x7f\x7f1\r'], reads: ['1\n'], echo: '1\r\n' },
        {
            what: 'Backspace over wide characters',
            keys: ['數１😀', '\x7f\x7f\x7f\r'],
            reads: ['\n'],
            echo: '數１😀' + '\b\b  \b\b'.repeat(3) + '\r\n',
        },
        {
            what: 'Backspace over a character and the marks that join it',
            keys: ['1e\u0301\u20dd', '\x7f2\r'],
            reads: ['12\n'],
            echo: '1e\u0301\u20dd\b \b2\r\n',
        },
        {
            what: 'Backspace over a flag and a family, each a sequence of characters',
            keys: ['🇹🇼👨\u200d👩\u200d👧', '\x7f'.repeat(4), '\r'],
            reads: ['🇹\n'],
            echo: '🇹🇼👨\u200d👩\u200d👧' + '\b\b  \b\b'.repeat(3) + '\b \b\r\n',
        },
        {
            what: 'a joining mark with nothing to join',
            keys: ['\u0301\u200d1\r'],
            reads: ['1\n'],
            echo: '1\r\n',
        },
        { what: 'Ctrl-U', keys: ['12', '\x15', '3\r'], reads: ['3\n'], echo: '12\b \b\b \b3\r\n' },
        {
            what: 'Ctrl-R, the line shown again',
            keys: ['12', '\x12', '3\r'],
            reads: ['123\n'],
            echo: '12^R\r\n123\r\n',
        },
        { what: 'Ctrl-D on an empty line', keys: ['\x04'], reads: [null], echo: '' },
        { what: 'Ctrl-D after a line', keys: ['12\r\x04'], reads: ['12\n', null], echo: '12\r\n' },
        { what: 'Ctrl-D inside a line', keys: ['12\x04', '\x04'], reads: ['12', null], echo: '12' },
        { what: 'an arrow key', keys: ['1', '\x1b[D', '2\r'], reads: ['12\n'], echo: '12\r\n' },
        { what: 'other control keys', keys: ['1\t\x01\x1b2\r'], reads: ['12\n'], echo: '12\r\n' },
        {
            what: 'C1 control characters, which the terminal would obey',
            keys: ['1\x9b2J\x85\x9f\xa03\r'],
            reads: ['12J\xa03\n'],
            echo: '12J\xa03\r\n',
        },
        {
            what: 'characters beyond ASCII',
            keys: ['１２😀\r'],
            reads: ['１２😀\n'],
            echo: '１２😀\r\n',
        },
    ];
    for (const c of cases) {
        await t.test(c.what, async () => {
            const { discipline, seen } = terminal();
            c.keys.forEach((keys) => discipline.type(keys));
            assert.deepEqual(await readAll(discipline, c.reads.length), c.reads);
            assert.equal(seen.echoed, c.echo);
        });
    }
});

test('what the line editing tells, for a screen reader to say it', async () => {
    const { discipline, seen } = terminal();
    const reading = discipline.read(4096); // nothing handed over yet: the program waits
    discipline.type('123\x7f\x12數e\u0301\x7f\x15\r');
    await reading;
    discipline.type('4\x04'); // Ctrl-D hands over a line without its end
    await discipline.read(4096); // served at once: no wait
    discipline.read(4096);
    assert.deepEqual(seen.told, [
        'waits ',
        'rubbedOut 3',
        'reprinted 12',
        'rubbedOut e\u0301',
        'rubbedOut 12數',
        'handedOver \n',
        'handedOver 4',
        'waits ',
    ]);
});

test('a read sleeps until a line is handed over, and takes no more than it asks for', async () => {
    const { discipline } = terminal();
    let got = null;
    const reading = discipline.read(3).then((bytes) => {
        got = decoder.decode(bytes);
    });
    discipline.type('12345');
    await Promise.resolve();
    assert.equal(got, null, 'a read returned before Enter');
    discipline.type('\r');
    await reading;
    assert.equal(got, '123');
    assert.deepEqual(await readAll(discipline, 1), ['45\n']);
});

test('Ctrl-C interrupts and drops what was typed', async () => {
    const { discipline, seen } = terminal();
    discipline.type('12\r34');
    discipline.type('\x03');
    assert.equal(seen.interrupts, 1);
    assert.equal(seen.echoed, '12\r\n34^C');
    discipline.type('5\r');
    assert.deepEqual(await readAll(discipline, 1), ['5\n']);
});

test('the key wait takes the next key, unechoed, and none typed before it began', async (t) => {
    const cases = [
        { ahead: '', key: 'y' },
        { ahead: '\r', key: '\x03' }, // Ctrl-C is a key like any other here
        { ahead: 'x', key: '\x04' },
        { ahead: '12\r34', key: '\x1b[A' },
    ];
    for (const { ahead, key } of cases) {
        await t.test(`${JSON.stringify(key)} after ${JSON.stringify(ahead)}`, async () => {
            const { discipline, seen } = terminal();
            discipline.type(ahead);
            const echoed = seen.echoed;
            let pressed = false;
            const waiting = discipline.awaitKey().then(() => {
                pressed = true;
            });
            await Promise.resolve();
            assert.equal(pressed, false, 'a key typed before the wait ended it');
            discipline.type(key);
            await waiting;
            assert.equal(seen.echoed, echoed);
            assert.equal(seen.interrupts, 0);
            // What follows the wait is a line of its own.
            discipline.type('5\r');
            assert.deepEqual(await readAll(discipline, 1), ['5\n']);
        });
    }
});

test('a line holds at most 255 bytes, and still takes its end', async () => {
    const { discipline, seen } = terminal();
    discipline.type('1'.repeat(250) + '數數222\r'); // 數 is three bytes
    const [got] = await readAll(discipline, 1);
    assert.equal(got, '1'.repeat(250) + '數22\n');
    assert.equal(seen.echoed, got.replace('\n', '\r\n'));
});

test('a line written over by the program is shown again, after it, before it changes', async (t) => {
    // The program answers the first line while the second is being typed, as when both come in
    // one paste: its reply lands after the echo of the second, which is no longer at the cursor.
    const reply = 'reply\nprompt:';
    const cases = [
        { key: '\x7f', echo: '56' + '\b \b', reads: ['5\n'] },
        { key: '7', echo: '567', reads: ['567\n'] },
        { key: '\x15', echo: '56\b \b\b \b', reads: ['\n'] },
        { key: '', echo: '56', reads: ['56\n'] }, // Enter alone
    ];
    for (const { key, echo, reads } of cases) {
        await t.test(JSON.stringify(key), async () => {
            const { discipline, seen } = terminal();
            discipline.type('1234\r56');
            assert.deepEqual(await readAll(discipline, 1), ['1234\n']);
            discipline.write(new TextEncoder().encode(reply));
            discipline.type(key);
            discipline.type('\r');
            assert.deepEqual(await readAll(discipline, 1), reads);
            assert.equal(seen.echoed, `1234\r\n56${reply}${echo}\r\n`);
        });
    }
    await t.test('not by a write of nothing', async () => {
        const { discipline, seen } = terminal();
        discipline.type('\r12');
        assert.deepEqual(await readAll(discipline, 1), ['\n']);
        discipline.write(new Uint8Array(0)); // before its next read: the empty line got no answer
        discipline.type('3\r');
        assert.equal(seen.echoed, '\r\n123\r\n');
    });
    await t.test('not when the line was empty', async () => {
        const { discipline, seen } = terminal();
        discipline.write(new TextEncoder().encode(reply));
        discipline.type('1\x7f2\r');
        assert.equal(seen.echoed, `${reply}1\b \b2\r\n`);
    });
});
