// Starts the real program with the camera simulator and the OBS/vMix fakes behind it, all on loopback,
// with settings seeded into a throw-away home of its own.
import {spawn} from 'node:child_process';
import {EventEmitter} from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const SIM_ADDRESS = '127.0.0.2';

function program(variable) {
    const binary = process.env[variable];
    if (!binary)
        throw new Error(`${variable} names no program`);
    return binary;
}

// Lines of a child's standard output, each kept with the time it arrived.
class LineLog extends EventEmitter {
    constructor(child, name) {
        super();
        this.lines = [];
        this.name = name;
        readline.createInterface({input: child.stdout}).on('line', (text) => {
            const line = {text, t: Date.now()};
            this.lines.push(line);
            this.emit('line', line);
        });
        child.on('exit', (code) => this.emit('exit', code));
    }

    mark() {
        return this.lines.length;
    }

    // The first line from position `after` on matching `pattern`.
    wait(pattern, {after = 0, timeout = 15000} = {}) {
        const found = this.lines.slice(after).find((l) => pattern.test(l.text));
        if (found)
            return Promise.resolve(found);
        return new Promise((resolve, reject) => {
            const done = () => {
                clearTimeout(timer);
                this.off('line', listener);
                this.off('exit', ended);
            };
            const timer = setTimeout(() => {
                done();
                reject(new Error(`${this.name}: nothing matching ${pattern} within ${timeout} ms; seen: `
                    + JSON.stringify(this.lines.slice(after).map((l) => l.text).slice(-20))));
            }, timeout);
            const listener = (l) => {
                if (pattern.test(l.text)) {
                    done();
                    resolve(l);
                }
            };
            const ended = (code) => {
                done();
                reject(new Error(`${this.name} ended with ${code}`));
            };
            this.on('line', listener);
            this.on('exit', ended);
        });
    }

    since(after, pattern) {
        return this.lines.slice(after).filter((l) => pattern.test(l.text));
    }
}

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const {port} = server.address();
            server.close(() => resolve(port));
        });
    });
}

// settings.ini as the program reads it; a value with spaces or "=" in quotes.
function iniValue(value) {
    return typeof value === 'string' ? `"${value.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"` : String(value);
}

function settingsText(general, cameras) {
    const lines = ['[General]'];
    for (const [key, value] of Object.entries(general))
        lines.push(`${key}=${iniValue(value)}`);
    lines.push('', '[cameraslist]');
    cameras.forEach((camera, i) => {
        for (const [key, value] of Object.entries(camera))
            lines.push(`${i + 1}\\${key}=${iniValue(value)}`);
    });
    lines.push(`size=${cameras.length}`, '');
    return lines.join('\n');
}

export class RealApp {
    // cameras: extra entries after camera 1, the simulator.
    async start({extraCameras = []} = {}) {
        this.home = fs.mkdtempSync(path.join(os.tmpdir(), 'camvela-e2e-'));
        this.sim = spawn(program('CAMVELA_CAMSIM'), ['--address', SIM_ADDRESS, '--visca-port', '0', '--http-port', '0',
            '--rtsp-port', '0', '--rtsp-fps', '2', '--name', 'Simulated camera', '--print-packets'],
        {stdio: ['ignore', 'pipe', 'inherit']});
        this.visca = new LineLog(this.sim, 'camera simulator');
        this.fakes = spawn(program('CAMVELA_SWITCHER_FAKES'), [], {stdio: ['pipe', 'pipe', 'inherit']});
        this.switchers = new LineLog(this.fakes, 'switcher fakes');

        const ports = {};
        for (const [key, pattern] of [['visca', /VISCA on [\d.]+:(\d+)/], ['http', /HTTP {2}on http:\/\/[\d.]+:(\d+)\//],
            ['rtsp', /RTSP {2}on rtsp:\/\/[\d.]+:(\d+)\//]])
            ports[key] = Number(pattern.exec((await this.visca.wait(pattern)).text)[1]);
        ports.obs = Number(/^OBS (\d+)$/.exec((await this.switchers.wait(/^OBS \d+$/)).text)[1]);
        ports.vmix = Number(/^VMIX (\d+)$/.exec((await this.switchers.wait(/^VMIX \d+$/)).text)[1]);
        ports.web = await freePort();
        this.ports = ports;

        const dataHome = path.join(this.home, 'data');
        this.settingsFile = path.join(dataHome, 'camvela', 'camvela-controller', 'settings.ini');
        fs.mkdirSync(path.dirname(this.settingsFile), {recursive: true});
        fs.writeFileSync(this.settingsFile, settingsText({
            servernic: '127.0.0.1', serverportnum: ports.web, startuponlaunch: true,
            obsip: '127.0.0.1', obsport: ports.obs, enableobsctrl: true,
            vmixip: '127.0.0.1', vmixport: ports.vmix, vmixid: '', enablevmixctrl: true,
        }, [{cameratype: 0, cameraid: SIM_ADDRESS, cameraname: 'Simulator', devicename: 'camvela-camsim',
            viscaport: ports.visca, httpport: ports.http, rtspport: ports.rtsp}, ...extraCameras]));
        const runtime = path.join(this.home, 'runtime');
        fs.mkdirSync(runtime, {mode: 0o700});

        this.app = spawn(program('CAMVELA_PROGRAM'), [], {
            stdio: ['ignore', 'pipe', 'pipe'],
            env: {
                ...process.env,
                HOME: this.home,
                XDG_DATA_HOME: dataHome,
                XDG_CONFIG_HOME: path.join(this.home, 'config'),
                XDG_CACHE_HOME: path.join(this.home, 'cache'),
                XDG_RUNTIME_DIR: runtime,
                QT_QPA_PLATFORM: 'offscreen',
                // No switcher password is needed: the credential store is left out of reach.
                DBUS_SESSION_BUS_ADDRESS: 'unix:path=' + path.join(this.home, 'no-bus'),
            },
        });
        this.output = [];
        this.app.stdout.on('data', (d) => this.output.push(String(d)));
        this.app.stderr.on('data', (d) => this.output.push(String(d)));
        this.appExited = new Promise((resolve) => {
            this.app.on('exit', resolve);
            this.app.on('error', (e) => {
                this.output.push(String(e));
                resolve(-1);
            });
        });
        this.base = `http://127.0.0.1:${ports.web}`;
        await this.waitServing();
        return this.base;
    }

    // The program serves its pages once its event loop runs; until then the port refuses.
    async waitServing(timeout = 60000) {
        const end = Date.now() + timeout;
        let ended = null;
        this.appExited.then((code) => {
            ended = code;
        });
        for (;;) {
            if (ended !== null)
                throw new Error(`camvela ended with ${ended}: ${this.output.join('')}`);
            try {
                const reply = await fetch(`${this.base}/cam/getCurrentCamInfo`);
                if (reply.ok)
                    return;
            } catch {
                // not listening yet
            }
            if (Date.now() > end)
                throw new Error(`camvela did not serve on ${this.base}: ${this.output.join('')}`);
            await new Promise((resolve) => setTimeout(resolve, 200));
        }
    }

    settings() {
        return fs.readFileSync(this.settingsFile, 'utf8');
    }

    async stop() {
        if (this.app && this.app.exitCode === null) {
            this.app.kill('SIGTERM');
            await this.appExited;
        }
        if (this.fakes && this.fakes.exitCode === null) {
            const gone = new Promise((resolve) => this.fakes.on('exit', resolve));
            this.fakes.stdin.end();
            await gone;
        }
        if (this.sim && this.sim.exitCode === null) {
            const gone = new Promise((resolve) => this.sim.on('exit', resolve));
            this.sim.kill('SIGTERM');
            await gone;
        }
        if (this.home)
            fs.rmSync(this.home, {recursive: true, force: true});
    }
}
