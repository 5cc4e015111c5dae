// Real web servers for the page, Debian's own: nginx and Apache httpd, each started on a free
// port of 127.0.0.1 with a configuration of its own in a fresh folder, as a host runs it, and
// ended by stop(). The project's snippets (web/hosting/) are what the README's guide gives.
import { spawn } from 'node:child_process';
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
//   guide          the project's snippet, included where the page is served
//   cleanAddresses a request for an index.html is redirected to its folder
//   yearLong       every file may be cached for a year
const nginx = {
    command: (folder, config) => ['nginx', ['-c', config, '-p', folder, '-e', 'stderr']],
    config({ folder, port, root, guide, cleanAddresses, yearLong }) {
        return `
daemon off;
pid ${folder}/nginx.pid;
error_log stderr;
${guide ? 'load_module /usr/lib/nginx/modules/ngx_http_brotli_filter_module.so;' : ''}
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
    server {
        listen 127.0.0.1:${port};
        root ${root};
        ${cleanAddresses ? 'if ($request_uri ~ "^(.*/)index\\.html(\\?.*)?$") { return 301 $1$2; }' : ''}
        ${yearLong ? 'add_header Cache-Control "public, max-age=31536000";' : ''}
        ${guide ? `include ${snippet('nginx.conf')};` : ''}
    }
}
`;
    },
};

const apacheModules = '/etc/apache2/mods-available';
const apache = {
    command: (folder, config) => ['apache2', ['-f', config, '-DFOREGROUND']],
    config({ folder, port, root, pageFolders, guide, cleanAddresses, yearLong }) {
        // The modules Debian enables by default that serve files, with their settings; and
        // those a host turns on for the rest.
        const modules = ['mpm_event', 'authz_core', 'mime', 'dir', 'filter', 'deflate', 'setenvif'];
        if (guide) modules.push('headers', 'brotli');
        if (yearLong) modules.push('headers');
        if (cleanAddresses) modules.push('rewrite');
        const load = [...new Set(modules)].flatMap((name) => [
            `Include ${apacheModules}/${name}.load`,
            `IncludeOptional ${apacheModules}/${name}.conf`,
        ]);
        const user = process.getuid() === 0 ? 'User www-data\nGroup www-data' : '';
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
${cleanAddresses ? 'RewriteEngine On\nRewriteRule "^(.*/)index\\.html$" "$1" [R=301,L,NS]' : ''}
${yearLong ? 'Header set Cache-Control "public, max-age=31536000"' : ''}
${guide ? pageFolders.map((page) => `<Directory ${join(root, page)}>\n    Include ${snippet('apache.conf')}\n</Directory>`).join('\n') : ''}
`;
    },
};

const servers = { nginx, apache };

// Starts server (a name of servers) serving the folder root, in which the page is served from
// each of pageFolders (relative, '' for the root itself), with the given settings. Resolves to
// { page: [the address of each page folder], stop() }.
export async function startHost(name, root, pageFolders = [''], settings = {}) {
    const server = servers[name];
    const folder = mkdtempSync(join(tmpdir(), `${name}-`));
    // The server's workers run as another user, who must reach the files.
    chmodSync(folder, 0o755);
    for (const page of pageFolders) mkdirSync(join(root, page), { recursive: true });
    const port = await freePort();
    const config = join(folder, `${name}.conf`);
    writeFileSync(config, server.config({ folder, port, root, pageFolders, ...settings }));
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
        page: pageFolders.map((page) => new URL(page, `http://127.0.0.1:${port}/`).href),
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
