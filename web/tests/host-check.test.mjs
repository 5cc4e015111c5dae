// The check the guide gives a host for its server's settings (README.md, "Checking the
// settings"), run as a host runs it: the guide's two curl commands word for word, but for the
// page's address and the ETag the first answer gives, against Debian's nginx and Apache httpd
// (hosts.mjs) with the page uploaded. Where the settings are read, the answers are what the guide
// says they must be; where they are not (an .htaccess that Apache does not read, nginx without
// the snippet, a host's own settings for all scripts), they show what the guide names as the sign.
// Usage: node host-check.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, readdirSync, readFileSync, utimesSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, test } from 'node:test';

import { startHost } from './hosts.mjs';
import { scratchFolders } from './releases.mjs';

const pageFolder = resolve(process.argv[2]);
const scratch = scratchFolders();
after(() => scratch.removeAll());

const guide = readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
const [ask, askAgain] = guide
    .match(/^```sh\n(curl -sI [^`]*)^```$/m)[1]
    .trim()
    .split('\n');
const example = 'https://example.org/1a2b/';
const etagPlaceholder = '"…"';
// Words of the guide's, as it writes them in code.
function says(words) {
    assert.ok(guide.includes(`\`${words}\``), `the guide does not say ${words}`);
    return words;
}

// What the command shows, run as the host runs it from the guide, at address and with etag: the
// status line, and the headers by their names in lower case.
function run(command, address, etag) {
    assert.ok(command.includes(example), `${command} is not for ${example}`);
    const line = command.replace(example, address).replace(etagPlaceholder, etag);
    const said = execFileSync('sh', ['-c', line], { encoding: 'utf8' });
    const [status, ...fields] = said.trim().split(/\r?\n/);
    const headers = fields.map((field) => field.match(/^([^:]+): (.*)$/).slice(1));
    return {
        status,
        headers: new Map(headers.map(([name, value]) => [name.toLowerCase(), value])),
    };
}

// What the answers show: the first's Cache-Control (null for none) and ETag, and the answer to
// the second command, asked with that ETag. Where the settings are read, what the guide says
// they must show:
const read = {
    cacheControl: says('Cache-Control: no-cache'),
    etag: /^(W\/)?"[^"]+"$/,
    again: says('304 Not Modified'),
};
// How hosts serve the page: the server, startHost's settings, and what the check shows.
const ways = {
    'nginx as the guide has it': ['nginx', { guide: true, brotli: true }, read],
    'Apache as the guide has it, the snippet included': [
        'apache',
        { guide: true, brotli: true },
        read,
    ],
    'Apache, the snippet as .htaccess under AllowOverride FileInfo': [
        'apache',
        { htaccess: 'FileInfo' },
        read,
    ],
    // As Debian's Apache has it: the .htaccess is not read, and the guide says how that shows.
    'Apache, the snippet as .htaccess under AllowOverride None': [
        'apache',
        { htaccess: 'None' },
        { cacheControl: null, etag: new RegExp(`${says('-gzip"')}$`), again: says('200 OK') },
    ],
    'nginx without the snippet': ['nginx', {}, { cacheControl: null }],
    "nginx, the host's location for all scripts serving the page's": [
        'nginx',
        { hostHeaders: true },
        { cacheControl: `Cache-Control: ${says('max-age=2592000')}` },
    ],
};

for (const [way, [server, settings, shows]] of Object.entries(ways)) {
    test(way, async () => {
        const root = scratch.fresh('site');
        const folder = join(root, '1a2b');
        cpSync(pageFolder, folder, { recursive: true });
        if (settings.htaccess) {
            copyFileSync(
                new URL('../hosting/apache.conf', import.meta.url),
                join(folder, '.htaccess'),
            );
        }
        // Uploaded a while ago: Apache tags a file changed within the last second with a weak
        // ETag for that second.
        const time = new Date(Date.now() - 3600 * 1000);
        for (const file of readdirSync(folder)) utimesSync(join(folder, file), time, time);
        const host = await startHost(server, root, [{ address: '1a2b/' }], settings);
        try {
            const [address] = host.page;
            const first = run(ask, address);
            assert.match(first.status, / 200 OK$/);
            const cacheControl = first.headers.get('cache-control');
            assert.equal(
                cacheControl ? `Cache-Control: ${cacheControl}` : null,
                shows.cacheControl,
            );
            if (shows.etag) {
                const etag = first.headers.get('etag');
                assert.match(etag ?? '', shows.etag);
                const again = run(askAgain, address, etag).status;
                assert.ok(again.endsWith(` ${shows.again}`), `asked again with ${etag}: ${again}`);
            }
        } finally {
            await host.stop();
        }
    });
}
