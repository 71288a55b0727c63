// The driving of the browsers itself (browsers.mjs), for each engine: a
// browser that never answers is given up on within the limit, saying so,
// and ended; a browser and everything it started end with the process that
// started them, even one killed outright; and the pool of browsers that the
// page's tests share fails every use after a browser that did not start or
// answer at once, while a use's own finding leaves the browser in use. And
// the memory that the page's tests read: a fork that runs no program of its
// own yet is counted once, with its parent.
//
//   node --test tests/web/browsers_test.mjs      (scripts/web.sh test runs it)

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BrowserPool, launchBrowser } from "./browsers.mjs";
import { ENGINES, needXServer } from "./engines.mjs";
import { alive, endProcess, processTree, processes, residentKiB, residentKiBByKind, spawnEndingWithUs } from "./processes.mjs";
import { startXServer } from "./screenshot_tool.mjs";

// The processes, but this one, with `word` in their command line.
const processesWith = (word) => processes().filter((p) => p.pid !== process.pid && p.args.includes(word));

// Waits until `done()` holds or `timeoutMs` passes; gives whether it held.
// Another process's end is announced by no event that Node can wait on, so
// this reads again every 50 ms.
async function until(done, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!done() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  return done();
}

// A stand-in for a browser (or for WebKitWebDriver) that starts and never
// says or answers anything; `marker` finds it among the processes.
const silent = (marker) => [process.execPath, "-e", "setInterval(() => {}, 1000)", "--", marker];
const SHORT = { launchTimeoutMs: 2000, answerTimeoutMs: 2000 };
// Given up on by those limits, a launch ends long before the default
// limit of a minute, even on a busy machine: a launch that waited for the
// default instead ends after this.
const WELL_BEFORE_THE_DEFAULT_MS = 40000;
// How a launch given up on says so: the driver's own timeout, or the
// driver's wait for WebKitWebDriver's server, or the limit around that
// wait (a second longer), whichever ends first on a busy machine.
const GAVE_UP = /within [23] s|Timed out after 2000 ms|timed out/i;

let xServer;
before(async () => {
  if (needXServer(ENGINES)) xServer = await startXServer();
});
after(async () => {
  await xServer?.close();
});

test("count the memory of a fork that runs no program of its own once, with its parent", { timeout: 30000 }, async () => {
  // A shell whose subshell (a fork, with the shell's command line) runs
  // until the shell ends. The subshell forks again for each sleep, and
  // such a fork is bash too until it runs sleep: at least two. Once the
  // shell sleeps in its wait, its memory holds still.
  const shell = spawnEndingWithUs(["bash", "-c", "( while kill -0 $$ 2>/dev/null; do sleep 0.1; done ) & wait"], { stdio: "ignore" });
  try {
    const forked = () => {
      const tree = processTree(shell.pid);
      return tree[0]?.state === "S" && tree.filter((p) => p.program === "bash").length >= 2;
    };
    assert.ok(await until(forked, 10000), "the shell's subshell did not start within 10 s");
    const byProgram = residentKiBByKind(shell.pid, (p) => p.program);
    assert.ok(residentKiB(shell.pid) > 0, "the shell has no memory");
    assert.equal(byProgram.bash, residentKiB(shell.pid), `the shells' memory, the subshell's too: ${JSON.stringify(byProgram)}`);
  } finally {
    await endProcess(shell);
  }
});

// The engines side by side: their tests mostly wait.
describe("The drivers", { concurrency: ENGINES.length }, () => {
  for (const engine of ENGINES) {
    describe(`of ${engine}`, () => {
      test("give up on a browser that never answers, saying so, and end it", { timeout: 90000 }, async () => {
        const marker = `--fractal-silent-${engine}-${process.pid}`;
        const started = Date.now();
        await assert.rejects(launchBrowser(engine, { command: silent(marker), ...SHORT }), GAVE_UP);
        assert.ok(Date.now() - started < WELL_BEFORE_THE_DEFAULT_MS, `the launch was given up on after ${Date.now() - started} ms`);
        assert.ok(await until(() => processesWith(marker).length === 0, 10000), "the silent browser outlived the launch");
      });

      test("end the browser and all that it started with the process that started it, even one killed outright", { timeout: 120000 }, async () => {
        // A process that starts a browser (and, for the engines that need
        // one, an X server), says the processes' ids once the browser runs,
        // and is killed while it waits.
        const script = `
          import { launchBrowser } from ${JSON.stringify(new URL("./browsers.mjs", import.meta.url).href)};
          import { needXServer } from ${JSON.stringify(new URL("./engines.mjs", import.meta.url).href)};
          import { processTree } from ${JSON.stringify(new URL("./processes.mjs", import.meta.url).href)};
          import { startXServer } from ${JSON.stringify(new URL("./screenshot_tool.mjs", import.meta.url).href)};
          const x = needXServer([${JSON.stringify(engine)}]) ? await startXServer() : null;
          const browser = await launchBrowser(${JSON.stringify(engine)}, { display: x?.display });
          console.log(JSON.stringify([...processTree(browser.pid), ...processTree(x?.pid ?? 0)].map((p) => p.pid)));
          setInterval(() => {}, 1000);`;
        // Killed outright, it cannot remove the browser's profile and other
        // temporary files: they go in a folder of the test's own, removed
        // once the browser has ended.
        const temporary = mkdtempSync(join(tmpdir(), "fractal-killed-starter-"));
        const starter = spawn(process.execPath, ["--input-type=module", "-e", script],
          { stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, TMPDIR: temporary } });
        let pids = [];
        try {
          try {
            let said = "";
            starter.stdout.on("data", (chunk) => { said += chunk; });
            assert.ok(await until(() => said.includes("\n"), 90000), `the starter started no ${engine} within 90 s`);
            pids = JSON.parse(said);
            assert.ok(pids.length >= 2, `the ${engine} browser runs as ${pids.length} process(es)`);
          } finally {
            if (starter.pid > 0) starter.kill("SIGKILL");
          }
          assert.ok(await until(() => pids.every((pid) => !alive(pid)), 20000),
            `these outlived the process that started them: ${pids.filter(alive).map((pid) => processTree(pid)[0]?.args.join(" ").slice(0, 80)).join("; ")}`);
        } finally {
          rmSync(temporary, { recursive: true, force: true });
        }
      });

      test("fail every use of a pool at once after its browser did not answer, leaving nothing running", { timeout: 90000 }, async () => {
        const marker = `--fractal-silent-pool-${engine}-${process.pid}`;
        const pool = new BrowserPool({ display: xServer?.display, command: silent(marker), ...SHORT });
        try {
          let started = Date.now();
          await assert.rejects(pool.withPage(engine, "about:blank", () => {}), GAVE_UP);
          assert.ok(Date.now() - started < WELL_BEFORE_THE_DEFAULT_MS, `the first use was given up on after ${Date.now() - started} ms`);
          started = Date.now();
          await assert.rejects(pool.withPage(engine, "about:blank", () => {}), /did not start or answer before/);
          assert.ok(Date.now() - started < 1000, `the second use failed after ${Date.now() - started} ms, not at once`);
        } finally {
          await pool.close();
        }
        assert.ok(await until(() => processesWith(marker).length === 0, 10000), "the silent browser outlived the pool");
      });

      test("keep a pool's browser in use after a use's own finding", { timeout: 120000 }, async () => {
        const pool = new BrowserPool({ display: xServer?.display });
        try {
          await assert.rejects(pool.withPage(engine, "about:blank", () => assert.fail("a finding")), assert.AssertionError);
          assert.equal(await pool.withPage(engine, "about:blank", (browser) => browser.evaluate("1 + 1")), 2);
        } finally {
          await pool.close();
        }
      });
    });
  }
});
