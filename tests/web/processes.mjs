// The processes that the page's tests and benchmark start: each ends with
// the process that started it, however that ends (setpriv, from
// util-linux, asks the kernel to kill it when its parent dies); every wait
// on one has a limit; and what runs under one, with its memory, is read
// from /proc.

import { spawn } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { basename } from "node:path";

// What a wait that reached its limit throws: a process that did not start,
// answer or end in time.
export class Unanswered extends Error {}

// setpriv, util-linux's (in every Debian system), which asks the kernel to
// kill what it runs when its parent dies, then runs it: it finds the
// program on the PATH as exec does, so nothing here looks programs up.
// puppeteer wants its program by its path.
const SETPRIV = "/usr/bin/setpriv";

// The program and arguments that start `command` so that it ends with this
// process.
export const endingWithUs = (command) => [SETPRIV, ["--pdeathsig", "KILL", "--", ...command]];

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

// A process as the kernel shows it, or null once it has ended (or is a
// zombie waiting for its parent): its pid, its parent's, its state (R
// running, S sleeping, ...), the name of the program that it runs (its executable, as the kernel links it) and its
// command line's words as the kernel gives them, separated by NULs. (A
// program may rewrite its command line as one string, as Chromium's and
// Firefox's helpers do: it is then one word.)
function processEntry(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (state === "Z") return null;
    const args = readFileSync(`/proc/${pid}/cmdline`, "utf8").replace(/\0+$/, "").split("\0");
    let program;
    try {
      program = basename(readlinkSync(`/proc/${pid}/exe`));
    } catch {
      program = basename(args[0]); // the kernel's own threads have none
    }
    return { pid, parent: Number(parent), state, program, args };
  } catch {
    return null; // it has ended
  }
}

// Every process that runs now, as processEntry gives it.
export const processes = () => readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))
  .map((entry) => processEntry(Number(entry))).filter(Boolean);

// The children of a process, from the kernel's lists of each of its
// threads' children; none once it has ended.
function childrenOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((task) => {
      try {
        return readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").split(" ").filter(Boolean).map(Number);
      } catch {
        return []; // the thread has ended
      }
    });
  } catch {
    return [];
  }
}

// The processes under `pid`, itself first, as processEntry gives them;
// none for a pid of 0 or less. Only the tree is read, not every process.
export function processTree(pid) {
  const tree = [];
  const walk = (id) => {
    const entry = processEntry(id);
    if (!entry) return;
    tree.push(entry);
    for (const child of childrenOf(id)) walk(child);
  };
  if (pid > 0) walk(pid);
  return tree;
}

// Whether a process runs (and is not a zombie waiting for its parent).
export const alive = (pid) => pid > 0 && processEntry(pid) !== null;

// The resident memory of a process, in KiB, or 0 once it has ended.
export function residentKiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The resident memory of the processes under `pid`, itself included, in
// KiB, summed by the kind that `kindOf(process)` gives each (a process as
// processes() gives it). A process with its parent's command line is a fork
// that runs no program of its own yet (a browser starting a helper): its
// pages are its parent's, and are counted once, there.
export function residentKiBByKind(pid, kindOf) {
  const tree = processTree(pid);
  const commands = new Map(tree.map(({ pid: id, args }) => [id, args.join("\0")]));
  const byKind = {};
  for (const p of tree) {
    if (commands.get(p.parent) === p.args.join("\0")) continue;
    const kind = kindOf(p);
    byKind[kind] = (byKind[kind] ?? 0) + residentKiB(p.pid);
  }
  return byKind;
}
