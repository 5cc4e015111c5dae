// The check the hosting guide gives a host for its server's settings (HOSTING.md, "Checking the
// settings"), run as a host runs it: the guide's two curl commands word for word, but for the
// page's address and the ETag the first answer gives, against Debian's nginx and Apache httpd
// (hosts.mjs) with the page uploaded. Where the settings are read, the answers are what the guide
// says they must be; where they are not (an .htaccess that Apache does not read, nginx without
// the snippet, a host's own settings for all scripts), they show what the guide names as the sign;
// where curl reaches no page, it says why as the guide has it; and where the server answers with
// no script of the page's (a mistyped folder, http sent on to https, http at the port of https),
// the answer is the one the guide names, and asking where it says then gets the page's.
// Usage: node host-check.test.mjs PAGE_FOLDER
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, readdirSync, readFileSync, utimesSync } from 'node:fs';
import { createServer } from 'node:https';
import { join, resolve } from 'node:path';
import { after, test } from 'node:test';

import { freePort } from './engines.mjs';
import { startHost } from './hosts.mjs';
import { scratchFolders } from './releases.mjs';

const pageFolder = resolve(process.argv[2]);
const scratch = scratchFolders();
after(() => scratch.removeAll());

const guide = readFileSync(new URL('../../HOSTING.md', import.meta.url), 'utf8');
const [ask, askAgain] = guide
    .match(/^```sh\n(curl -sSI [^`]*)^```$/m)[1]
    .trim()
    .split('\n');
const example = 'https://example.org/1a2b/';
const etagPlaceholder = '"…"';
// Words of the guide's, as it writes them in code.
function says(words) {
    assert.ok(guide.includes(`\`${words}\``), `the guide does not say ${words}`);
    return words;
}

// The command as the host runs it from the guide, at address and with etag.
function asked(command, address, etag) {
    assert.ok(command.includes(example), `${command} is not for ${example}`);
    return command.replace(example, address).replace(etagPlaceholder, etag);
}

// What the command shows, run as the host runs it from the guide, at address and with etag (in
// the environment env): the status line, and the headers by their names in lower case.
function run(command, address, etag, env = process.env) {
    const said = execFileSync('sh', ['-c', asked(command, address, etag)], {
        encoding: 'utf8',
        env,
    });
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

const https = says('https://');
// Where curl reaches no page, each as a host may meet it, with what starts curl's line instead of
// an answer as the guide names it. Each case starts what it needs: { address, stop }.
const unreached = {
    'a mistyped host name': [
        says('curl: (6)'),
        async () => ({ address: 'https://exmaple.invalid/1a2b/', stop() {} }),
    ],
    'https at a port of plain http': [
        says('curl: (35)'),
        async () => {
            const host = await startHost('nginx', scratch.fresh('site'), [{ address: '1a2b/' }]);
            const [address] = host.page;
            return { address: address.replace('http://', https), stop: host.stop };
        },
    ],
    'no server at the address': [
        says('curl: (7)'),
        async () => ({ address: `http://127.0.0.1:${await freePort()}/1a2b/`, stop() {} }),
    ],
    // A server that answers as the guide has it, but with a certificate of its own making.
    'a certificate no authority has signed': [
        says('curl: (60)'),
        async () => {
            const folder = scratch.fresh('certificate');
            const [key, cert] = ['key.pem', 'cert.pem'].map((name) => join(folder, name));
            const made = 'req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1';
            execFileSync(
                'openssl',
                [...made.split(' '), '-subj', '/CN=127.0.0.1', '-keyout', key, '-out', cert],
                { stdio: 'ignore' },
            );
            const server = createServer(
                { key: readFileSync(key), cert: readFileSync(cert) },
                (request, response) => {
                    response.writeHead(200, { 'Cache-Control': 'no-cache', ETag: '"1"' });
                    response.end();
                },
            );
            await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
            const { port } = server.address();
            return {
                address: `https://127.0.0.1:${port}/1a2b/`,
                stop: () => new Promise((closed) => server.close(closed)),
            };
        },
    ],
};

// What the command line writes and its status, run as the host runs it (in the environment env),
// while this process goes on answering (a case's server may be in it).
function failing(line, env = process.env) {
    return new Promise((ended) => {
        execFile('sh', ['-c', line], { encoding: 'utf8', env }, (error, stdout, stderr) =>
            ended({ status: error ? error.code : 0, stdout, stderr }),
        );
    });
}
// That curl's line says why, after the number.
const why = (start) => new RegExp(`^${start.replace(/[()]/g, '\\$&')} \\S`);

for (const [way, [start, reach]] of Object.entries(unreached)) {
    test(way, async () => {
        const { address, stop } = await reach();
        try {
            for (const command of [ask, askAgain]) {
                const said = await failing(asked(command, address, '"1"'));
                const code = Number(start.match(/\((\d+)\)/)[1]);
                assert.deepEqual([said.status, said.stdout], [code, ''], said.stderr);
                assert.match(said.stderr, why(start));
            }
        } finally {
            await stop();
        }
    });
}

// A page in a folder whose name holds a blank, its address written with the blank: the shell
// cuts it in two, and in quotes curl takes it for no address; written as the guide says, it is
// the page's.
test('a blank in the address', async () => {
    const root = scratch.fresh('site');
    cpSync(pageFolder, join(root, 'my games'), { recursive: true });
    const host = await startHost('nginx', root, [{ address: 'my games/' }]);
    try {
        const written = host.page[0];
        const typed = written.replaceAll(says('%20'), ' ');
        for (const command of [ask, askAgain]) {
            const cut = await failing(asked(command, typed, '"1"'));
            assert.equal(cut.status, 6, cut.stderr);
            assert.match(cut.stdout, new RegExp(`^HTTP/1.1 ${says('404 Not Found')}\r\n`));
            assert.match(cut.stderr, why(`${says('curl: (6) Could not resolve host')}:`));
            const quoted = await failing(asked(command, `'${typed}'`, '"1"'));
            assert.deepEqual([quoted.status, quoted.stdout], [3, ''], quoted.stderr);
            assert.match(quoted.stderr, why(says('curl: (3)')));
        }
        assert.match(run(ask, written).status, / 200 OK$/);
    } finally {
        await host.stop();
    }
});

// Words of the guide's in code, that it writes within text.
function saysWithin(text, words) {
    assert.ok(guide.includes(text), `the guide does not write ${text}`);
    assert.ok(text.includes(`\`${words}\``));
    return words;
}

// Where the server answers the commands, but not with the page's script, as a host may meet it:
// each with the answer, as the guide names it, and what the case starts, on nginx serving the page
// as the guide has it: { asked: the address the host asks at, then: the address the guide has the
// host ask at instead, location: the address the answer names, env: curl's environment, stop }.
// Both commands get the answer, with no line from curl; then, at the other address, the answers
// the guide says the settings give.
const elsewhere = {
    'a mistyped folder': [
        saysWithin('`404 Not Found` alone', '404 Not Found'),
        async (root) => {
            const host = await startHost('nginx', root, [{ address: '1a2b/' }], { guide: true });
            const [address] = host.page;
            return { asked: address.replace('/1a2b/', '/1a2c/'), then: address, stop: host.stop };
        },
    ],
    // As hosts send http on to https; curl is given the server's certificate to trust, as one an
    // authority signed.
    'http sent on to https': [
        says('301 Moved Permanently'),
        async (root) => {
            const secure = await startHost('nginx', root, [{ address: '1a2b/' }], {
                guide: true,
                tls: true,
            });
            const { origin } = new URL(secure.page[0]);
            const plain = await startHost('nginx', root, [{ address: '1a2b/' }], {
                sendsOn: origin,
            });
            return {
                asked: plain.page[0],
                then: `${origin}/1a2b/`,
                location: `${origin}/1a2b/page.js`,
                env: { ...process.env, CURL_CA_BUNDLE: secure.certificate },
                stop: () => Promise.all([plain.stop(), secure.stop()]),
            };
        },
    ],
    'http at the port of https': [
        says('400 Bad Request'),
        async (root) => {
            const host = await startHost('nginx', root, [{ address: '1a2b/' }], {
                guide: true,
                tls: true,
            });
            const [address] = host.page;
            return {
                asked: address.replace('https://', says('http://')),
                then: address,
                env: { ...process.env, CURL_CA_BUNDLE: host.certificate },
                stop: host.stop,
            };
        },
    ],
};
const location = says('Location');

for (const [way, [answer, start]] of Object.entries(elsewhere)) {
    test(way, async () => {
        const root = scratch.fresh('site');
        cpSync(pageFolder, join(root, '1a2b'), { recursive: true });
        const reached = await start(root);
        try {
            for (const command of [ask, askAgain]) {
                const said = await failing(asked(command, reached.asked, '"1"'), reached.env);
                assert.deepEqual([said.status, said.stderr], [0, '']);
                assert.match(said.stdout, new RegExp(`^HTTP/1.1 ${answer}\r\n`));
                if (reached.location) {
                    const named = said.stdout.match(new RegExp(`^${location}: (.*)\r$`, 'm'));
                    assert.equal(named?.[1], reached.location);
                }
            }
            const first = run(ask, reached.then, undefined, reached.env);
            assert.match(first.status, / 200 OK$/);
            assert.equal(first.headers.get('cache-control'), 'no-cache');
            const etag = first.headers.get('etag');
            const again = run(askAgain, reached.then, etag, reached.env).status;
            assert.match(again, / 304 Not Modified$/);
        } finally {
            await reached.stop();
        }
    });
}
