// The processes that the page's tests and benchmark start: each ends with
// the process that started it, however that ends (setpriv, from
// util-linux, asks the kernel to kill it when its parent dies); every wait
// on one has a limit; and what runs under one, with its memory, is read
// from /proc.

import { spawn } from "node:child_process";
import { accessSync, constants, readFileSync, readdirSync } from "node:fs";
import { delimiter, join } from "node:path";

// What a wait that reached its limit throws: a process that did not start,
// answer or end in time.
export class Unanswered extends Error {}

// The full path of a program on the PATH (puppeteer wants one), or the name
// itself if there is none, so that starting it says what is missing.
function onPath(program) {
  if (program.includes("/")) return program;
  for (const folder of (process.env.PATH ?? "").split(delimiter)) {
    try {
      accessSync(join(folder, program), constants.X_OK);
      return join(folder, program);
    } catch { /* not in this folder */ }
  }
  return program;
}

// The program and arguments that start `command` so that it ends with this
// process.
export const endingWithUs = (command) =>
  [onPath("setpriv"), ["--pdeathsig", "KILL", "--", onPath(command[0]), ...command.slice(1)]];

// Starts `command` so that it ends with this process (spawn's options).
export function spawnEndingWithUs(command, options) {
  const [program, args] = endingWithUs(command);
  return spawn(program, args, options);
}

// Rejects with Unanswered, "`what` within N s", if `promise` has not
// settled in time, after calling `onTimeout`.
export async function limited(promise, ms, what, onTimeout = () => {}) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => {
      onTimeout();
      reject(new Unanswered(`${what} within ${ms / 1000} s`));
    }, ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// Ends a child: asks it to end (SIGTERM), and ends it for certain
// (SIGKILL) if it has not within `ms`; resolves once it has ended.
export async function endProcess(child, ms = 2000) {
  if (child.exitCode !== null || child.signalCode !== null || !(child.pid > 0)) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const kill = setTimeout(() => child.kill("SIGKILL"), ms);
  await ended;
  clearTimeout(kill);
}

// The processes under `pid`, itself first, with their parents and their
// command lines' words (Chromium and Firefox rewrite their children's as
// one string); none for a pid of 0 or less.
export function processTree(pid) {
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
  const tree = [];
  const walk = (id, parent) => {
    try {
      tree.push({ pid: id, parent, command: readFileSync(`/proc/${id}/cmdline`, "utf8").split(/[\0 ]/).filter(Boolean) });
    } catch { /* the process has ended */ }
    for (const child of children.get(id) ?? []) walk(child, id);
  };
  if (pid > 0) walk(pid, 0);
  return tree;
}

// The name of the program that a command line runs, without its folder.
export const programName = (command) => command[0]?.split("/").pop();

// Whether a process runs (and is not a zombie waiting for its parent).
export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// The resident memory of a process, in KiB, or 0 once it has ended.
export function residentKiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The resident memory of the processes under `pid`, itself included, in
// KiB, summed by the kind that `kindOf(command)` gives each. A process with
// its parent's command line is a fork that runs no program of its own yet
// (a browser starting a helper): its pages are its parent's, and are
// counted once, there.
export function residentKiBByKind(pid, kindOf) {
  const tree = processTree(pid);
  const commands = new Map(tree.map(({ pid: id, command }) => [id, command.join("\0")]));
  const byKind = {};
  for (const { pid: id, parent, command } of tree) {
    if (commands.get(parent) === command.join("\0")) continue;
    const kind = kindOf(command);
    byKind[kind] = (byKind[kind] ?? 0) + residentKiB(id);
  }
  return byKind;
}
