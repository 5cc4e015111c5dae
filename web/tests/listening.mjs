// A screen reader that a test can hear: Orca, Debian's own, on a desktop of its own made for the
// test (Xvfb, a private D-Bus session, the AT-SPI bus), speaking through speech-dispatcher into a
// log instead of a sound card: every utterance a line of its time, the language of the voice
// asked for, and its text. A browser (Chromium or Firefox, through puppeteer) shows the page on
// that desktop with its accessibility on, and keys are typed as a person types them, through the
// X server (xdotool), which is what Orca hears. stop() ends it all.
import { spawnSync } from 'node:child_process';
import {
    chmodSync,
    mkdirSync,
    mkdtempSync,
    readFileSync,
    rmSync,
    statSync,
    writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

import { run, startDisplay } from './desktop.mjs';
import { chromiumArgs, instrument } from './engines.mjs';

const later = (ms) => new Promise((done) => setTimeout(done, ms));

// The desktop's locale for each reader: Orca speaks (and asks speech-dispatcher for a voice) in
// its language.
const locales = { 'zh-TW': 'zh_TW.UTF-8', 'en-US': 'C.UTF-8' };

// speech-dispatcher with one output module, a voice that writes into the log instead of
// speaking: a line as it begins to say a text (its time, the language of the voice asked for, the
// text), and one more once it has said it whole, after as long as Orca's own voice takes (eSpeak
// NG's, at its usual rate). A text cut off, as a screen reader cuts off what it was saying to say
// something new, has no second line.
function speechConfig(folder, log) {
    const config = join(folder, 'speechd');
    mkdirSync(join(config, 'modules'), { recursive: true });
    writeFileSync(
        join(config, 'speechd.conf'),
        `AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "log" "sd_generic" "log.conf"
DefaultModule log
LanguageDefaultModule "en" "log"
LanguageDefaultModule "zh" "log"
LanguageDefaultModule "zh-tw" "log"
`,
    );
    const voice = join(folder, 'voice');
    // Its length: that of the sound eSpeak NG makes of it (16-bit samples, 22,050 a second), less
    // the time taken to make it.
    writeFileSync(
        voice,
        `began=$(date +%s.%N)
printf 'began\\t%s\\t%s\\t%s\\n' "$began" "$1" "$2" >> ${log}
case "$1" in zh*) language=cmn ;; *) language=en ;; esac
bytes=$(espeak-ng -v "$language" --stdout -- "$2" 2>/dev/null | wc -c)
sleep "$(awk -v began="$began" -v now="$(date +%s.%N)" -v bytes="$bytes" \\
    'BEGIN { left = (bytes - 44) / 44100 - (now - began); print (left > 0 ? left : 0) }')"
printf 'ended\\t%s\\t%s\\t%s\\t%s\\n' "$began" "$1" "$2" "$(date +%s.%N)" >> ${log}
`,
    );
    const module = `GenericExecuteSynth "sh ${voice} \\"$LANGUAGE\\" \\"$DATA\\""
GenericCmdDependency "sh"
AddVoice "en" "MALE1" "en"
AddVoice "zh" "MALE1" "zh"
AddVoice "zh-tw" "MALE1" "zh-tw"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "zh" "zh" "utf-8"
GenericLanguage "zh-tw" "zh-tw" "utf-8"
`;
    for (const path of [join(config, 'log.conf'), join(config, 'modules', 'log.conf')]) {
        writeFileSync(path, module);
    }
    return config;
}

// A log's text so far; none before it is first written.
function textOf(file) {
    try {
        return readFileSync(file, 'utf8');
    } catch {
        return '';
    }
}

// What was said: [{ time (ms, the machine's clock, as it began), language, text, whole (said to
// its end, not cut off), ended (when, if whole) }], oldest first.
function readLog(log) {
    const text = textOf(log);
    const said = [];
    const began = new Map();
    for (const line of text.split('\n')) {
        const [what, time, language, ...words] = line.split('\t');
        const ended = what === 'ended' ? Number(words.pop()) * 1000 : undefined;
        const key = `${time}\t${language}\t${words.join('\t')}`;
        if (what === 'began') {
            const utterance = {
                time: Number(time) * 1000,
                language,
                text: words.join('\t').trim(),
                whole: false,
            };
            began.set(key, utterance);
            said.push(utterance);
        } else if (what === 'ended' && began.has(key)) {
            Object.assign(began.get(key), { whole: true, ended });
        }
    }
    return said;
}

// What Orca's debug log says it handed to the speech server: [{ time, text }]. Its times are the
// time of day, here.
function readOrcaLog(file) {
    const text = textOf(file);
    const handed = [];
    for (const [, hours, minutes, seconds, micro, said] of text.matchAll(
        /^(\d\d):(\d\d):(\d\d)\.(\d{6}) - SPEECH OUTPUT: '(.*)'/gm,
    )) {
        const time = new Date();
        time.setHours(Number(hours), Number(minutes), Number(seconds), Number(micro) / 1000);
        handed.push({ time: time.getTime(), text: said.trim() });
    }
    return handed;
}

// Whether Orca, by the last it logged, hands the keys typed on to the page (its focus mode)
// rather than take them as commands of its own (browse mode).
function orcaInFocusMode(file) {
    const modes = textOf(file).match(/ - (?:EVENT MANAGER|INPUT EVENT): _inFocusMode: \w+$/gm);
    return modes?.at(-1)?.endsWith('True') ?? false;
}

// Starts the desktop, Orca and the browser for a reader of readerLanguage ('zh-TW' or 'en-US').
export async function startListening(engine, readerLanguage) {
    const folder = mkdtempSync(join(tmpdir(), 'listening-'));
    chmodSync(folder, 0o700);
    const log = join(folder, 'spoken.log');
    const running = [];
    const environment = {
        PATH: process.env.PATH,
        HOME: join(folder, 'home'),
        XDG_RUNTIME_DIR: join(folder, 'runtime'),
        XDG_CONFIG_HOME: join(folder, 'home', '.config'),
        GSETTINGS_BACKEND: 'dconf',
        LANG: locales[readerLanguage],
        LC_ALL: locales[readerLanguage],
        NO_AT_BRIDGE: '0',
    };
    for (const path of [environment.HOME, environment.XDG_RUNTIME_DIR]) {
        mkdirSync(path, { recursive: true, mode: 0o700 });
    }
    const stop = async () => {
        for (const program of running.reverse()) await program.stop();
        // A browser may have had the session start its document portal, which mounts a folder.
        spawnSync('fusermount', ['-u', '-z', join(environment.XDG_RUNTIME_DIR, 'doc')]);
        rmSync(folder, { recursive: true, force: true });
    };
    try {
        running.push(await startDisplay(environment));

        const busAddress = `unix:path=${join(folder, 'bus')}`;
        running.push(
            run('dbus-daemon', ['--session', '--nofork', `--address=${busAddress}`], {
                env: environment,
            }),
        );
        environment.DBUS_SESSION_BUS_ADDRESS = busAddress;
        await later(300);
        for (const [schema, key] of [
            ['org.gnome.desktop.a11y.applications', 'screen-reader-enabled'],
            ['org.gnome.desktop.interface', 'toolkit-accessibility'],
        ]) {
            spawnSync('gsettings', ['set', schema, key, 'true'], { env: environment });
        }
        running.push(
            run('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env: environment }),
        );

        const socket = join(folder, 'speechd.sock');
        running.push(
            run(
                'speech-dispatcher',
                [
                    '-s',
                    '-t',
                    '0',
                    '-C',
                    speechConfig(folder, log),
                    '-S',
                    socket,
                    '-P',
                    join(folder, 'speechd.pid'),
                    '-L',
                    folder,
                ],
                { env: environment },
            ),
        );
        environment.SPEECHD_ADDRESS = `unix_socket:${socket}`;
        for (let tries = 0; spawnSync('test', ['-S', socket]).status !== 0; tries++) {
            if (tries > 200) throw new Error('speech-dispatcher did not start');
            await later(50);
        }

        // Orca's own account of what it did, and why (LISTENING_DEBUG=FILE keeps it there):
        // among it, the moment it hands each text to the speech server.
        // It writes the log in blocks, as a file opened in Python is written: here a line at a
        // time, so that the test reads each line as soon as it is written.
        const orcaLog = process.env.LISTENING_DEBUG ?? join(folder, 'orca.log');
        const lineByLine = `
import builtins, runpy, sys
opened = builtins.open
def open_log_by_line(file, mode='r', *args, **kwargs):
    if file == ${JSON.stringify(orcaLog)} and 'w' in mode:
        return opened(file, mode, 1)
    return opened(file, mode, *args, **kwargs)
builtins.open = open_log_by_line
sys.argv = ['orca', '--debug-file', ${JSON.stringify(orcaLog)}]
runpy.run_path('/usr/bin/orca', run_name='__main__')
`;
        // The Python that runs Orca: the one its first line names, not one first on PATH.
        const python = readFileSync('/usr/bin/orca', 'utf8').match(/^#!\s*(\S+)/)[1];
        const orca = run(python, ['-c', lineByLine], { env: environment });
        running.push(orca);
        for (let tries = 0; readLog(log).length === 0; tries++) {
            if (tries > 400) throw new Error(`Orca said nothing: ${orca.said()}`);
            await later(50);
        }

        const browser =
            engine === 'chromium'
                ? await puppeteer.launch({
                      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
                      headless: false,
                      env: { ...environment, ACCESSIBILITY_ENABLED: '1' },
                      args: [
                          ...chromiumArgs,
                          '--force-renderer-accessibility',
                          '--window-position=0,0',
                          '--window-size=1200,900',
                          `--lang=${readerLanguage}`,
                      ],
                      defaultViewport: null,
                  })
                : await puppeteer.launch({
                      browser: 'firefox',
                      executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
                      headless: false,
                      env: { ...environment, GNOME_ACCESSIBILITY: '1', MOZ_ACCESSIBILITY_ATK: '1' },
                      extraPrefsFirefox: {
                          'accessibility.force_disabled': -1,
                          'intl.accept_languages': readerLanguage,
                      },
                      defaultViewport: null,
                  });
        running.push({ stop: () => browser.close().catch(() => {}) });
        const page = (await browser.pages())[0] ?? (await browser.newPage());

        // Until Orca has done all it had to: its log quiet for a moment (20 s at most).
        async function orcaAtRest() {
            let size = -1;
            for (let waited = 0; waited < 20000; waited += 400) {
                const now = statSync(orcaLog).size;
                if (now === size) return;
                size = now;
                await later(400);
            }
        }

        let instrumented = null;
        const xdotool = (...args) =>
            spawnSync('xdotool', args, { env: environment, encoding: 'utf8' });
        return {
            page,
            // Opens address as a person does, typed into the browser's address bar, with the
            // program's clock pinned and the reader's languages.
            async open(address, { clock } = {}) {
                if (instrumented) await page.removeScriptToEvaluateOnNewDocument(instrumented);
                ({ identifier: instrumented } = await page.evaluateOnNewDocument(instrument, {
                    clock,
                    languages: [readerLanguage],
                    engineReports: true,
                }));
                xdotool('mousemove', '600', '450');
                // On a busy machine the address bar may take the focus only after the first
                // keys typed for it: a person waits for it, and where it came too late all the
                // same, types the address again. (A page loaded over the browser's page for an
                // address it could not open is read aloud by Orca in Firefox.)
                for (let attempt = 1; ; attempt++) {
                    const loaded = page.waitForNavigation({ waitUntil: 'load', timeout: 15000 });
                    xdotool('key', 'ctrl+l');
                    spawnSync('sleep', ['1.5']);
                    xdotool('type', '--delay', '40', address);
                    // As a person hears the address out before going there: a screen reader
                    // still busy with it when the page comes takes up the page's first events
                    // late and out of their order, and may then read the page in browse mode,
                    // taking the first keys typed for the game as its own commands.
                    await orcaAtRest();
                    xdotool('key', 'Return');
                    const arrived = await loaded.then(
                        () => page.url() === address,
                        () => false,
                    );
                    if (arrived) break;
                    if (attempt === 3) throw new Error(`the browser went to ${page.url()}`);
                }
            },
            // Until Orca hands the keys typed on to the page, as a person hears the page ready
            // for them before typing. Where Orca reads the page out instead (as it may where it
            // came to the page's load before the page's focus), the person turns its focus mode
            // on, as they would.
            async readyForKeys() {
                for (let attempt = 1; attempt <= 2; attempt++) {
                    for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
                        if (orcaInFocusMode(orcaLog)) return;
                        await later(200);
                    }
                    if (attempt === 1) this.press('Insert+a');
                }
                throw new Error('Orca never handed the keys on to the page');
            },
            // Presses keys by their X names ('1', 'Return', 'BackSpace', 'Tab', 'space',
            // 'ctrl+r', 'Insert+a'), one after another as a person does; returns the time the
            // last was sent.
            press(...keys) {
                return this.typeAt(150, ...keys);
            },
            // The same at a pace: so many milliseconds from one key to the next.
            typeAt(pace, ...keys) {
                let time = Date.now();
                for (const key of keys) {
                    const done = xdotool('key', '--delay', '0', key);
                    if (done.status !== 0) throw new Error(`xdotool: ${done.stderr}`);
                    time = Date.now(); // the key has been sent
                    spawnSync('sleep', [String(pace / 1000)]);
                }
                return time;
            },
            // When Orca handed a text matching pattern to the speech server, since a time (ms):
            // { time, text }. A text waits there while the voice says what came before it (the
            // echo of a key). Orca writes its log in blocks: this waits for it.
            async handedOverWhen(pattern, since) {
                for (let tries = 0; ; tries++) {
                    const handed = readOrcaLog(orcaLog).find(
                        (each) => each.time >= since && pattern.test(each.text),
                    );
                    if (handed) return handed;
                    if (tries > 200) throw new Error(`Orca's log never had ${pattern}`);
                    await later(50);
                }
            },
            // What has been said since a time (ms), once the voice has said it all and been
            // quiet for 3 s (a minute at most, or 45 s more than longest). A voice still on one
            // utterance longer than longest (ms) is taken to have been stopped without a word.
            async quiet(since, longest = 15000) {
                const deadline = Date.now() + Math.max(60000, longest + 45000);
                let size = textOf(log).length;
                let still = Date.now();
                for (;;) {
                    const said = this.heard(since);
                    const quietFor = Date.now() - still;
                    const done = said.length === 0 || said.at(-1).whole || quietFor > longest;
                    if ((done && quietFor >= 3000) || Date.now() > deadline) return said;
                    await later(250);
                    const now = textOf(log).length;
                    if (now !== size) {
                        size = now;
                        still = Date.now();
                    }
                }
            },
            // All that has been said, or what has been said since a time (ms).
            heard(since = 0) {
                return readLog(log).filter((utterance) => utterance.time >= since);
            },
            // Waits until what has been said since a time (its utterances joined, as a voice
            // splits a message into sentences) matches pattern; returns the utterance that
            // completed the match, or throws with all that was said. Waits patience (ms), and
            // on while the voice is still speaking, as a person listens to the end of what the
            // screen reader says first (Orca's own words on a page's load may take 20 s in
            // Chinese), until it has been silent for 2 s; three times patience at most.
            async until(pattern, since, patience = 20000) {
                const begun = Date.now();
                for (;;) {
                    const all = readLog(log);
                    const said = all.filter((utterance) => utterance.time >= since);
                    for (let end = 1; end <= said.length; end++) {
                        const joined = said.slice(0, end).map((utterance) => utterance.text);
                        if (pattern.test(joined.join(' '))) return said[end - 1];
                    }
                    const last = all.at(-1);
                    const silentSince = !last ? -Infinity : last.whole ? last.ended : Date.now();
                    const now = Date.now();
                    const waited = now > begun + patience && now > silentSince + 2000;
                    if (waited || now > begun + 3 * patience) {
                        const texts = JSON.stringify(said.map((utterance) => utterance.text));
                        throw new Error(`never heard ${pattern}; heard ${texts}`);
                    }
                    await later(50);
                }
            },
            stop,
        };
    } catch (error) {
        await stop();
        throw error;
    }
}
