// Holds the browser edition's program to the same bytes as the other builds: every dialogue of
// the in-process tests, typed into the program with its clock pinned to a second at which it
// draws that dialogue's secret, gives the dialogue's transcript byte for byte, and the program
// ends with status 0 after the win and 1 when its input ends first.
// Usage: node transcripts.test.mjs PAGE/1a2b.js DIALOGUE_CASES.js
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

import { secondDrawing } from './draw.mjs';

const [program, dialogueCases] = process.argv.slice(2);
const runInNode = fileURLToPath(new URL('run-in-node.mjs', import.meta.url));

const listed = spawnSync(process.execPath, [dialogueCases], { encoding: 'utf8' });
assert.equal(listed.status, 0, listed.stderr);
const dialogues = listed.stdout
    .trim()
    .split('\n')
    .map((line) => JSON.parse(line));

for (const dialogue of dialogues) {
    test(dialogue.what, () => {
        const clock = secondDrawing(dialogue.answer);
        const game = spawnSync(process.execPath, [runInNode, '--clock', clock, program], {
            input: Buffer.from(dialogue.input, 'hex'),
        });
        assert.equal(game.stderr.toString(), '');
        assert.deepEqual(game.stdout, Buffer.from(dialogue.output, 'hex'));
        assert.equal(game.status, dialogue.won ? 0 : 1);
    });
}
