// The browser driver (browser.mjs) itself: every wait on the browser has a
// limit and says what it waited for, and the browser ends with the process
// that started it, however that process ends.
//
//   node --test tests/web/browser_test.mjs      (scripts/web.sh test runs it)

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { test } from "node:test";

import { Browser } from "./browser.mjs";

// The processes whose command line holds `text`.
function processesWith(text) {
  return readdirSync("/proc").filter((entry) => {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) return false;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z" &&
        readFileSync(`/proc/${entry}/cmdline`, "utf8").includes(text);
    } catch {
      return false; // it has just ended
    }
  });
}

// Waits until no process's command line holds `text`; gives those left.
async function gone(text, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let left;
  while ((left = processesWith(text)).length > 0 && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
  return left;
}

test("gives up on a browser that never answers, saying so, and ends it", { timeout: 30000 }, async () => {
  const marker = `--fractal-silent-browser-${process.pid}`;
  const silent = [process.execPath, "-e", "setInterval(() => {}, 1000)", "--", marker];
  await assert.rejects(Browser.launch([], { command: silent, answerTimeoutMs: 2000 }),
    /the browser did not answer Target\.getTargets within 2 s/);
  assert.deepEqual(await gone(marker, 10000), [], "the silent browser outlived the launch");
});

test("ends the browser with the process that started it, even one killed outright", { timeout: 60000 }, async () => {
  // A process that starts a browser (one that never answers: only the end
  // of its starter can end it) and is killed while it waits.
  const marker = `--fractal-orphaned-browser-${process.pid}`;
  // (The starter's own command line holds the marker in two pieces.)
  const script = `
    import { Browser } from ${JSON.stringify(new URL("./browser.mjs", import.meta.url).href)};
    const marker = ${JSON.stringify(marker.slice(0, 10))} + ${JSON.stringify(marker.slice(10))};
    await Browser.launch([], { command: [process.execPath, "-e", "setInterval(() => {}, 1000)", "--", marker] });`;
  const starter = spawn(process.execPath, ["--input-type=module", "-e", script], { stdio: "ignore" });
  try {
    const deadline = Date.now() + 30000;
    while (processesWith(marker).length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.notDeepEqual(processesWith(marker), [], "the starter started no browser within 30 s");
  } finally {
    starter.kill("SIGKILL");
  }
  assert.deepEqual(await gone(marker, 10000), [], "the browser outlived the process that started it");
});
