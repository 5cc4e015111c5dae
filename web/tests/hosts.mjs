// Real web servers for the page, Debian's own: nginx and Apache httpd, each started on a free
// port of 127.0.0.1 with a configuration of its own in a fresh folder, as a host runs it, and
// ended by stop(). The project's snippets (web/hosting/) are what the hosting guide gives.
import { execFileSync, spawn } from 'node:child_process';
import {
    chmodSync,
    existsSync,
    mkdirSync,
    mkdtempSync,
    readFileSync,
    rmSync,
    writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { freePort, portOpen } from './engines.mjs';

const later = (ms) => new Promise((done) => setTimeout(done, ms));
const snippet = (name) => fileURLToPath(new URL(`../hosting/${name}`, import.meta.url));

// What a host may do beyond its server's defaults, each a setting of start():
//   guide          the project's snippet, included where the page is served, as the guide has it
//   brotli         with the guide: the server has brotli (nginx's module and the guide's second
//                  snippet; Apache's mod_brotli enabled)
//   hostHeaders    headers of the host's own, for every file of the server: HSTS and nosniff;
//                  and in nginx a long cache for scripts, styles and pictures, by a location by
//                  regular expression, as hosts commonly have it
//   ownHeader      a header of the host's own in the page's own location (nginx)
//   cleanAddresses a request for an index.html is redirected to its folder
//   yearLong       every file may be cached for a year
//   tls            (nginx) https at the port, with a certificate of its own making for
//                  127.0.0.1, which startHost gives as certificate for a client to trust
//   sendsOn        (nginx) every request sent on (301) to the same path at that origin
//   htaccess       (Apache) the guide's snippet not included but uploaded into the page's folder
//                  as .htaccess (by the caller, as the host uploads it), with the modules the
//                  guide enables; the folder's AllowOverride, which decides whether Apache reads
//                  it: 'None' (Debian's default) or 'FileInfo' (what the guide asks of the host)
// A page whose folder on disk is not where its address puts it under the root is served from
// there by an alias, as hosts serve a folder from elsewhere.
export const hostHeaders = {
    'strict-transport-security': 'max-age=63072000',
    'x-content-type-options': 'nosniff',
};
const nginxModules = '/usr/lib/nginx/modules';
const nginx = {
    command: (folder, config) => ['nginx', ['-c', config, '-p', folder, '-e', 'stderr']],
    config({ folder, port, root, pages, ...settings }) {
        const { guide, brotli, ownHeader, cleanAddresses, yearLong } = settings;
        const headers = settings.hostHeaders
            ? Object.entries(hostHeaders).map(
                  ([name, value]) => `add_header ${name} "${value}" always;`,
              )
            : [];
        const locations = pages.map(({ address, folder: pageFolder }) => {
            const path = new URL(address, 'http://host/').pathname;
            const alias = pageFolder === join(root, address) ? '' : `alias ${pageFolder}/;`;
            if (!guide && !alias) return '';
            return `location ^~ ${path} {
            ${alias}
            ${ownHeader ? 'add_header X-Frame-Options SAMEORIGIN;' : ''}
            ${guide ? `include ${snippet('nginx.conf')};` : ''}
            ${guide && brotli ? `include ${snippet('nginx-brotli.conf')};` : ''}
        }`;
        });
        return `
daemon off;
pid ${folder}/nginx.pid;
error_log stderr;
${brotli ? `load_module ${nginxModules}/ngx_http_brotli_filter_module.so;` : ''}
events { worker_connections 64; }
http {
    # As Debian's nginx.conf has it.
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    gzip on;
    access_log off;
    client_body_temp_path ${folder}/body;
    proxy_temp_path ${folder}/proxy;
    fastcgi_temp_path ${folder}/fastcgi;
    uwsgi_temp_path ${folder}/uwsgi;
    scgi_temp_path ${folder}/scgi;
    ${headers.join('\n    ')}
    server {
        listen 127.0.0.1:${port}${settings.tls ? ' ssl' : ''};
        ${settings.tls ? `ssl_certificate ${folder}/cert.pem; ssl_certificate_key ${folder}/key.pem;` : ''}
        ${settings.sendsOn ? `return 301 ${settings.sendsOn}$request_uri;` : ''}
        root ${root};
        ${cleanAddresses ? 'if ($request_uri ~ "^(.*/)index\\.html(\\?.*)?$") { return 301 $1$2; }' : ''}
        ${yearLong ? 'add_header Cache-Control "public, max-age=31536000";' : ''}
        ${settings.hostHeaders ? 'location ~* \\.(?:css|js|png|svg)$ { expires 30d; }' : ''}
        ${locations.join('\n        ')}
    }
}
`;
    },
};

const apacheModules = '/etc/apache2/mods-available';
// The modules that apt-get install apache2 enables on Debian 12, as its mods-enabled has them.
const debianModules = [
    'access_compat',
    'alias',
    'auth_basic',
    'authn_core',
    'authn_file',
    'authz_core',
    'authz_host',
    'authz_user',
    'autoindex',
    'deflate',
    'dir',
    'env',
    'filter',
    'mime',
    'mpm_event',
    'negotiation',
    'reqtimeout',
    'setenvif',
    'status',
];
const apache = {
    command: (folder, config) => ['apache2', ['-f', config, '-DFOREGROUND']],
    config({ folder, port, root, pages, ...settings }) {
        const { guide, brotli, cleanAddresses, yearLong, htaccess } = settings;
        // Debian's, and those the guide (a2enmod headers brotli) or the host turns on.
        const modules = [...debianModules];
        if (guide || htaccess) modules.push('headers');
        if ((guide || htaccess) && brotli) modules.push('brotli');
        if (yearLong || settings.hostHeaders) modules.push('headers');
        if (cleanAddresses) modules.push('rewrite');
        // Every module loaded before any module's settings are read, as Debian's apache2.conf
        // has it: deflate.conf compresses only where mod_filter is already loaded.
        const names = [...new Set(modules)];
        const load = [
            ...names.map((name) => `Include ${apacheModules}/${name}.load`),
            ...names.map((name) => `IncludeOptional ${apacheModules}/${name}.conf`),
        ];
        const user = process.getuid() === 0 ? 'User www-data\nGroup www-data' : '';
        const headers = settings.hostHeaders
            ? Object.entries(hostHeaders).map(
                  ([name, value]) => `Header always set ${name} "${value}"`,
              )
            : [];
        const folders = pages.map(({ address, folder: pageFolder }) => {
            const path = new URL(address, 'http://host/').pathname;
            const alias =
                pageFolder === join(root, address) ? '' : `Alias "${path}" "${pageFolder}/"`;
            return `${alias}
<Directory ${pageFolder}>
    Require all granted
    ${htaccess ? `AllowOverride ${htaccess}` : ''}
    ${guide ? `Include ${snippet('apache.conf')}` : ''}
</Directory>`;
        });
        return `
ServerName 127.0.0.1
Listen 127.0.0.1:${port}
PidFile ${folder}/httpd.pid
DefaultRuntimeDir ${folder}
Mutex file:${folder} default
ErrorLog ${folder}/error.log
LogLevel warn
${user}
${load.join('\n')}
DocumentRoot ${root}
<Directory />
    Require all denied
    AllowOverride None
</Directory>
<Directory ${root}>
    Require all granted
</Directory>
${headers.join('\n')}
${cleanAddresses ? 'RewriteEngine On\nRewriteRule "^(.*/)index\\.html$" "$1" [R=301,L,NS]' : ''}
${yearLong ? 'Header set Cache-Control "public, max-age=31536000"' : ''}
${folders.join('\n')}
`;
    },
};

const servers = { nginx, apache };

// Starts server (a name of servers) serving the folder root, with the page served from each of
// pages ({ address: its folder's address under the root, '' for the root itself; folder: where
// its files are, join(root, address) by default }), with the given settings. Resolves to
// { page: [the address of each page folder], stop() }.
export async function startHost(name, root, pages = [{ address: '' }], settings = {}) {
    const server = servers[name];
    const folder = mkdtempSync(join(tmpdir(), `${name}-`));
    // The server's workers run as another user, who must reach the files.
    chmodSync(folder, 0o755);
    pages = pages.map(({ address, folder = join(root, address) }) => ({ address, folder }));
    for (const page of pages) mkdirSync(page.folder, { recursive: true });
    const port = await freePort();
    if (settings.tls) {
        const made =
            'req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 ' +
            '-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1';
        const [key, cert] = ['key.pem', 'cert.pem'].map((file) => join(folder, file));
        execFileSync('openssl', [...made.split(' '), '-keyout', key, '-out', cert], {
            stdio: 'ignore',
        });
    }
    const config = join(folder, `${name}.conf`);
    writeFileSync(config, server.config({ folder, port, root, pages, ...settings }));
    const [command, args] = server.command(folder, config);
    const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    child.stderr.on('data', (data) => (said += data));
    const ended = new Promise((done) => child.on('exit', done));
    for (let tries = 0; !(await portOpen(port)); tries++) {
        if (tries > 200 || child.exitCode !== null) {
            child.kill();
            const log = join(folder, 'error.log');
            throw new Error(
                `${name} did not start: ${said}${existsSync(log) ? readFileSync(log) : ''}`,
            );
        }
        await later(50);
    }
    let stopped = null;
    return {
        certificate: settings.tls ? join(folder, 'cert.pem') : null,
        page: pages.map(
            ({ address }) =>
                new URL(address, `${settings.tls ? 'https' : 'http'}://127.0.0.1:${port}/`).href,
        ),
        stop() {
            stopped ??= (async () => {
                child.kill('SIGTERM');
                await ended;
                rmSync(folder, { recursive: true, force: true });
            })();
            return stopped;
        },
    };
}
