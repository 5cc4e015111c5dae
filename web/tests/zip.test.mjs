// The web zip as a host unpacks it: the page's folder (1a2b/) holds what is served and nothing
// else (its files, as its worker names them, the worker, and the licences that go with the
// code), so that uploading the folder publishes no host's settings; the README, the hosting
// guide in both languages and the settings for the host's web server lie beside it. The zip
// holds what the install does.
// Usage: node zip.test.mjs CMAKE BUILD_FOLDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

const [cmake, build] = process.argv.slice(2);

test("the page in a folder of its own, the host's files, README and guide beside it", () => {
    const unpacked = mkdtempSync(join(tmpdir(), 'web-zip-'));
    try {
        execFileSync(cmake, ['--install', build, '--prefix', unpacked], { stdio: 'ignore' });
        assert.deepEqual(readdirSync(unpacked).sort(), [
            '1a2b',
            '1a2b-apache.conf',
            '1a2b-nginx-brotli.conf',
            '1a2b-nginx.conf',
            'HOSTING.md',
            'HOSTING.zh-Hant.md',
            'README.txt',
        ]);
        const page = join(unpacked, '1a2b');
        const worker = readFileSync(join(page, 'service-worker.js'), 'utf8');
        const release = JSON.parse(worker.match(/const release = ({[^;]*});/)[1]);
        const served = [...Object.keys(release.files), 'service-worker.js'];
        assert.deepEqual(
            readdirSync(page).sort(),
            [...served, 'LICENSE-xterm.txt', 'LICENSE.txt'].sort(),
        );
        const readme = readFileSync(join(unpacked, 'README.txt'), 'utf8');
        assert.match(readme, /1a2b-nginx-brotli\.conf/);
        assert.match(readme, /a2enmod headers brotli/);
        for (const guide of ['HOSTING.md', 'HOSTING.zh-Hant.md']) {
            assert.ok(readme.includes(guide), `README.txt does not name ${guide}`);
            assert.equal(
                readFileSync(join(unpacked, guide), 'utf8'),
                readFileSync(new URL(`../../${guide}`, import.meta.url), 'utf8'),
            );
        }
    } finally {
        rmSync(unpacked, { recursive: true, force: true });
    }
});
