// The browser engines that the page is tested and measured in, one record
// each in engines.json, which the scripts read too (with jq, through
// scripts/lib.sh's record). Each record holds what differs between the
// engines as facts:
//   title          the engine's name for people;
//   package        the Debian package that brings it;
//   program        the program that the tests start;
//   needsXServer   whether it offers WebGL only on an X display (it then
//                  gets a private one);
//   drawsWithMesa  whether it draws WebGL through this machine's Mesa, as
//                  the desktop does, so that the page's reference picture
//                  for the machine's renderer holds for it exactly;
//   renderers      the WebGL renderers that it can be asked for, the first
//                  its default (browsers.mjs starts each);
//   pageProcesses  its kinds of process that hold the page and its WebGL,
//                  whose memory must stay flat;
//   ratios         the device pixel ratios other than 1 that it can be
//                  started at here, as a high-density screen would give
//                  (WebKitGTK's is GTK's scale, a whole number);
//   ratioChanges   whether its driver can emulate a device's ratio: set
//                  before the page loads, as a web developer's device mode
//                  sets it, and changed with the page open, as the
//                  browser's zoom or another screen changes it.
// How each starts and tells its processes apart is code, in browsers.mjs.

import { readFileSync } from "node:fs";

const RECORDS = JSON.parse(readFileSync(new URL("./engines.json", import.meta.url), "utf8"));

export const ENGINES = Object.keys(RECORDS);

// The record of the engine `name`; throws for a name that is none.
export function engineRecord(name) {
  if (!Object.hasOwn(RECORDS, name)) throw new Error(`no browser engine ${name}: ${ENGINES.join(", ")}`);
  return { name, ...RECORDS[name] };
}

// The engines named in FRACTAL_WEB_ENGINES, with commas, or all of them.
export function selectedEngines() {
  return (process.env.FRACTAL_WEB_ENGINES ?? ENGINES.join(",")).split(",").map((name) => engineRecord(name).name);
}

// Whether any of the engines named needs an X server.
export const needXServer = (names) => names.some((name) => engineRecord(name).needsXServer);
