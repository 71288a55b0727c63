// The web page in Debian's headless Chromium: a static server for the
// page's folder on 127.0.0.1, the browser started on a private profile and
// driven over the DevTools protocol through a pipe (no network port).

import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, sep } from "node:path";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

// Serves the files directly in `folder` (no subfolders, nothing outside
// it) on 127.0.0.1 at a port that the system picks.
export async function serveFolder(folder) {
  const server = createServer((request, response) => {
    let name;
    try {
      name = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "") || "index.html";
    } catch {
      response.writeHead(400).end();
      return;
    }
    const type = TYPES[extname(name)];
    if (name.includes(sep) || name.startsWith(".") || !type) {
      response.writeHead(404).end();
      return;
    }
    let body;
    try {
      body = readFileSync(join(folder, name));
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  // Closing drops the browser's open connections too, so that it cannot
  // keep the server waiting.
  const close = () => new Promise((done) => {
    server.close(done);
    server.closeAllConnections();
  });
  return { url: `http://127.0.0.1:${server.address().port}/`, close };
}

// Asks the page's program for a redisplay, as an exposure does on a
// desktop, and waits until it has been drawn: GLUT draws in the next
// animation frame, before this frame callback, and reading a pixel waits for
// the GPU. Gives the milliseconds until the callback ran (JavaScript,
// WebAssembly and the WebGL calls) and until WebGL had drawn, and the draw
// calls that the redisplay made, as [mode, first, count].
export const REDISPLAY = `new Promise((done) => {
  const gl = Module.ctx;
  const draws = [];
  gl.drawArrays = function (mode, first, count) {
    draws.push([mode, first, count]);
    return WebGLRenderingContext.prototype.drawArrays.call(this, mode, first, count);
  };
  const start = performance.now();
  Module._glutPostRedisplay();
  requestAnimationFrame(() => {
    const called = performance.now();
    delete gl.drawArrays;
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    done({ frameMs: called - start, drawnMs: performance.now() - start, draws });
  });
})`;

// What one redisplay of the figure draws: all its 3,906,240 vertices as
// lines, in one call.
export const FIGURE_DRAWS = [[1 /* LINES */, 0, 3906240]];

// Chromium, headless, with WebGL through SwiftShader, and without the
// background connections that a closed network refuses. Its sandbox cannot
// run as root, so only root goes without it.
const FLAGS = [
  "--headless",
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-quic",
  "--disable-extensions",
  "--disable-breakpad",
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--remote-debugging-pipe",
  "--window-size=800,700",
];

// How long to wait for the browser to answer one command: a redisplay takes
// a second or two in SwiftShader; a loaded machine, longer.
const ANSWER_TIMEOUT_MS = 60000;

export class Browser {
  // Starts the browser (`command`, the program and any arguments before
  // the flags; Debian's Chromium unless told otherwise) and attaches to its
  // page. The browser ends with this process, however it ends: setpriv
  // (util-linux) asks the kernel to send it SIGKILL when its parent dies.
  static async launch(extraFlags = [], { command = ["chromium"], answerTimeoutMs = ANSWER_TIMEOUT_MS } = {}) {
    const profile = mkdtempSync(join(tmpdir(), "fractal-chromium-"));
    // fd 3: commands to the browser; fd 4: its answers and events.
    const child = spawn("setpriv", ["--pdeathsig", "KILL", "--", ...command, ...FLAGS, ...extraFlags,
      `--user-data-dir=${profile}`, "about:blank"], {
      stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
    });
    const started = await new Promise((resolve, reject) => {
      child.once("spawn", resolve);
      child.once("error", reject);
    }).then(() => true, (error) => error);
    if (started !== true) {
      rmSync(profile, { recursive: true, force: true });
      throw new Error(`cannot start ${command[0]}: ${started.message}`);
    }
    const browser = new Browser(child, profile, answerTimeoutMs);
    try {
      const { targetInfos } = await browser.send("Target.getTargets");
      const page = targetInfos.find((t) => t.type === "page");
      if (!page) throw new Error("the browser opened no page");
      const { sessionId } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
      browser.session = sessionId;
      return browser;
    } catch (error) {
      await browser.close();
      throw error;
    }
  }

  constructor(child, profile, answerTimeoutMs) {
    this.child = child;
    this.profile = profile;
    this.answerTimeoutMs = answerTimeoutMs;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = "";
    this.exited = false;
    this.pictures = 0;
    child.stderr.on("data", (chunk) => { this.stderr = (this.stderr + chunk).slice(-4096); });
    child.on("exit", () => {
      this.exited = true;
      for (const { reject, timer } of this.pending.values()) {
        clearTimeout(timer);
        reject(new Error(`the browser ended${this.stderrTail()}`));
      }
      this.pending.clear();
    });
    // A browser that ends breaks its pipes; its end is reported above.
    for (const pipe of [child.stdio[3], child.stdio[4]]) pipe.on("error", () => {});
    let buffered = "";
    child.stdio[4].on("data", (chunk) => {
      buffered += chunk.toString("utf8");
      let end;
      while ((end = buffered.indexOf("\0")) >= 0) {
        this.receive(JSON.parse(buffered.slice(0, end)));
        buffered = buffered.slice(end + 1);
      }
    });
  }

  // The end of what the browser said on its error output, if anything.
  stderrTail() {
    const text = this.stderr.trim();
    return text ? `; it said: ${text.slice(-500)}` : "";
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) return;
      clearTimeout(waiting.timer);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message.method, message.params);
  }

  // A DevTools command: to the page once attached, else to the browser. Its
  // answer, or an error once the browser has ended or has not answered in
  // time.
  send(method, params = {}) {
    if (this.exited) return Promise.reject(new Error(`the browser has ended${this.stderrTail()}`));
    const id = this.nextId++;
    const message = { id, method, params };
    if (this.session) message.sessionId = this.session;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`the browser did not answer ${method} within ${this.answerTimeoutMs / 1000} s`));
      }, this.answerTimeoutMs);
      this.pending.set(id, { resolve, reject, method, timer });
      this.child.stdio[3].write(JSON.stringify(message) + "\0");
    });
  }

  // Waits for the next event `method` from the page, or fails once the
  // browser has ended or has not sent it in time.
  waitFor(method) {
    const id = `event ${this.nextId++}`; // waits alongside the commands' answers
    return new Promise((resolve, reject) => {
      const finish = () => {
        this.pending.delete(id);
        this.listeners = this.listeners.filter((l) => l !== listener);
      };
      const timer = setTimeout(() => {
        finish();
        reject(new Error(`the browser sent no ${method} within ${this.answerTimeoutMs / 1000} s`));
      }, this.answerTimeoutMs);
      const listener = (event, params) => {
        if (event !== method) return;
        clearTimeout(timer);
        finish();
        resolve(params);
      };
      this.pending.set(id, { reject: (error) => { finish(); reject(error); }, timer });
      this.on(listener);
    });
  }

  on(listener) { this.listeners.push(listener); }

  // The value of a JavaScript expression in the page, promises awaited.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send("Runtime.evaluate", {
      expression, awaitPromise: true, returnByValue: true,
    });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Takes screenshots of the page's canvas into `folder` until one shows the
  // figure, as the screenshot tool's --check (`checker`) judges it, or
  // `timeoutMs` passes; gives whether it did and the last picture's figures.
  // (The clip is in the document's coordinates: keys such as Space may have
  // scrolled the page.)
  async waitForFigure(checker, folder, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    let last;
    do {
      // The page may not have made its canvas yet.
      const box = await this.evaluate(`(() => {
        const canvas = document.getElementById('canvas');
        if (!canvas) return null;
        const r = canvas.getBoundingClientRect();
        return [r.x + window.scrollX, r.y + window.scrollY, r.width, r.height];
      })()`);
      if (!box) {
        last = { shown: false, figures: "the page has no canvas yet" };
        await new Promise((r) => setTimeout(r, 50));
        continue;
      }
      const [x, y, width, height] = box;
      const { data } = await this.send("Page.captureScreenshot", { format: "png", clip: { x, y, width, height, scale: 1 } });
      const path = join(folder, `canvas-${++this.pictures}.png`);
      writeFileSync(path, Buffer.from(data, "base64"));
      const run = spawnSync(checker, ["--check", path], { encoding: "utf8", timeout: this.answerTimeoutMs });
      if (run.error) throw new Error(`cannot run ${checker} --check: ${run.error.message}`);
      last = { shown: run.status === 0, figures: (run.stdout + run.stderr).trim() };
    } while (!last.shown && Date.now() < deadline);
    return last;
  }

  // The resident memory of the browser's processes, in KiB, by process type
  // (browser, renderer, gpu-process, ...), from /proc.
  residentKiB() {
    const byType = {};
    const children = new Map();
    for (const entry of readdirSync("/proc")) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
        const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
        if (!children.has(parent)) children.set(parent, []);
        children.get(parent).push(Number(entry));
      } catch { /* the process has ended */ }
    }
    const walk = (pid) => {
      try {
        // Chromium rewrites its processes' command lines as one string.
        const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").split(/[\0 ]/);
        const type = command.find((a) => a.startsWith("--type="))?.slice(7) ?? "browser";
        const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
        if (rss) byType[type] = (byType[type] ?? 0) + Number(rss[1]);
      } catch { /* the process has ended */ }
      for (const child of children.get(pid) ?? []) walk(child);
    };
    if (this.child.pid > 0) walk(this.child.pid);
    return byType;
  }

  // Closes the browser as a user would, and for certain if it does not
  // end; then removes its profile, once its helper processes have let go.
  async close() {
    if (!this.exited && this.child.pid > 0) {
      const ended = new Promise((resolve) => this.child.once("exit", resolve));
      this.send("Browser.close").catch(() => {});
      const term = setTimeout(() => { if (!this.exited) this.child.kill("SIGTERM"); }, 5000);
      const kill = setTimeout(() => { if (!this.exited) this.child.kill("SIGKILL"); }, 10000);
      await ended;
      clearTimeout(term);
      clearTimeout(kill);
    }
    for (let attempt = 0; ; ++attempt) {
      try {
        rmSync(this.profile, { recursive: true, force: true });
        return;
      } catch (error) {
        if (attempt === 50) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}
