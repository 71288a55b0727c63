// The browsers' driver (browsers.mjs) itself, for each engine: a browser
// that never answers is given up on within the limit, saying so, and ended;
// a browser and everything it started end with the process that started
// them, even one killed outright; and the page's suite, with a browser that
// never answers and limits shortened to 3 s, fails within a minute, leaving
// nothing running.
//
//   node --test tests/web/browsers_test.mjs      (scripts/web.sh test runs it)

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { ENGINES, launchBrowser, processTree, startXServer } from "./browsers.mjs";

// The processes whose command line holds `text`.
function processesWith(text) {
  return readdirSync("/proc").filter((entry) => {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) return false;
    try {
      return alive(Number(entry)) && readFileSync(`/proc/${entry}/cmdline`, "utf8").includes(text);
    } catch {
      return false; // it has just ended
    }
  });
}

// Whether a process runs (and is not a zombie waiting for its parent).
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// Waits until `done()` holds or `timeoutMs` passes; gives whether it held.
async function until(done, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!done() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  return done();
}

// A stand-in for a browser (or for WebKitWebDriver) that starts and never
// says or answers anything; `marker` finds it among the processes.
const silent = (marker) => [process.execPath, "-e", "setInterval(() => {}, 1000)", "--", marker];

// The engines side by side: their tests mostly wait.
describe("The drivers", { concurrency: ENGINES.length }, () => {
  for (const engine of ENGINES) {
    describe(`of ${engine}`, () => {
      test("give up on a browser that never answers, saying so, and end it", { timeout: 30000 }, async () => {
        const marker = `--fractal-silent-${engine}-${process.pid}`;
        const started = Date.now();
        await assert.rejects(launchBrowser(engine, { command: silent(marker), launchTimeoutMs: 2000, answerTimeoutMs: 2000 }),
          /within 2 s|Timed out after 2000 ms|timed out/i);
        assert.ok(Date.now() - started < 15000, `the launch was given up on after ${Date.now() - started} ms`);
        assert.ok(await until(() => processesWith(marker).length === 0, 10000), "the silent browser outlived the launch");
      });

      test("end the browser and all that it started with the process that started it, even one killed outright", { timeout: 120000 }, async () => {
        // A process that starts a browser (and, for the engines that need
        // one, an X server), says the processes' ids once the browser runs,
        // and is killed while it waits.
        const script = `
          import { launchBrowser, processTree, startXServer } from ${JSON.stringify(new URL("./browsers.mjs", import.meta.url).href)};
          const x = ${engine === "chromium" ? "null" : "await startXServer()"};
          const browser = await launchBrowser(${JSON.stringify(engine)}, { display: x?.display });
          console.log(JSON.stringify([...processTree(browser.pid), ...processTree(x?.pid ?? 0)].map((p) => p.pid)));
          setInterval(() => {}, 1000);`;
        const starter = spawn(process.execPath, ["--input-type=module", "-e", script], { stdio: ["ignore", "pipe", "inherit"] });
        let pids = [];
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
          `these outlived the process that started them: ${pids.filter(alive).map((pid) => processTree(pid)[0]?.command.join(" ").slice(0, 80)).join("; ")}`);
      });

      // The suite's own limits, shortened to 3 s a launch and a call: the
      // same mechanism as with the usual minute, in seconds.
      test("fail the page's suite, with a browser that never answers, within a minute, leaving nothing running", { timeout: 90000 }, async () => {
        const marker = `--fractal-silent-suite-${engine}-${process.pid}`;
        const started = Date.now();
        // A suite of its own, not a part of this one's (the test runner
        // marks its children with NODE_TEST_CONTEXT).
        const { NODE_TEST_CONTEXT, ...environment } = process.env;
        const suite = spawn(process.execPath, ["--test", fileURLToPath(new URL("./page_test.mjs", import.meta.url))], {
          stdio: ["ignore", "pipe", "pipe"],
          env: { ...environment, FRACTAL_WEB_ENGINES: engine, FRACTAL_WEB_STAND_IN: JSON.stringify(silent(marker)), FRACTAL_WEB_LIMIT_MS: "3000" },
        });
        let said = "";
        const keep = (chunk) => { said = (said + chunk).slice(-20000); };
        suite.stdout.on("data", keep);
        suite.stderr.on("data", keep);
        // Past the minute, the suite is ended here rather than left to the
        // test's limit, which would leave it running.
        let limit;
        let killed = false;
        const status = await new Promise((resolve) => {
          suite.once("exit", resolve);
          limit = setTimeout(() => { killed = suite.pid > 0 && suite.kill("SIGKILL"); }, 60000);
        });
        clearTimeout(limit);
        const seconds = (Date.now() - started) / 1000;
        assert.ok(!killed, "the suite had not ended after 60 s, and was killed");
        assert.ok(seconds < 60, `the suite took ${seconds} s`);
        assert.notEqual(status, 0, "the suite passed with a browser that never answers");
        assert.match(said, /# fail [1-9]/);
        console.log(`  ${engine}: the page's suite failed in ${seconds.toFixed(0)} s`);
        assert.ok(await until(() => processesWith(marker).length === 0, 10000), "the silent browser outlived the suite");
      });
    });
  }
});
