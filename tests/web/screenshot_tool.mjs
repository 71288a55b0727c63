// The screenshot tool (tools/screenshot.cpp) as the page's tests and
// benchmark use it: its private X server, for the browsers that draw WebGL
// only on one; its judgement of a picture, by OpenGL's allowance and
// exactly against a reference; and the page's reference picture for this
// machine's renderer. The tool is the one home of each: these only call it.

import { execFile } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { endProcess, endingWithUs, limited, spawnEndingWithUs } from "./processes.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

// The tool: FRACTAL_SCREENSHOT_TOOL, or the one that scripts/web.sh test
// builds.
export const SCREENSHOT_TOOL = process.env.FRACTAL_SCREENSHOT_TOOL ?? join(root, "build-tools/tools/fractal_screenshot");

// How long one of the tool's answers may take: starting an X server, or
// reading two pictures.
const ANSWER_MS = 60000;

// Runs the tool with `args`, ending with this process; gives its exit
// status and what it said.
function ask(args) {
  const [program, words] = endingWithUs([SCREENSHOT_TOOL, ...args]);
  return new Promise((resolve, reject) => {
    execFile(program, words, { encoding: "utf8", timeout: ANSWER_MS, killSignal: "SIGKILL" }, (error, stdout, stderr) => {
      if (error && typeof error.code !== "number") {
        reject(new Error(`${SCREENSHOT_TOOL} ${args.join(" ")} did not answer: ${error.message}`));
      } else {
        resolve({ status: error ? error.code : 0, said: `${stdout}${stderr}`.trim(), stdout: stdout.trim(), stderr: stderr.trim() });
      }
    });
  });
}

// A private X server, kept until close(); display is its name (":1").
export async function startXServer() {
  const child = spawnEndingWithUs([SCREENSHOT_TOOL, "x-server"], { stdio: ["pipe", "pipe", "pipe"] });
  let said = "";
  child.stderr.on("data", (chunk) => { said = (said + chunk).slice(-2000); });
  const display = await limited(new Promise((resolve, reject) => {
    let line = "";
    child.stdout.on("data", (chunk) => {
      line += chunk;
      if (!line.includes("\n")) return;
      if (/^:\d+$/.test(line.trim())) resolve(line.trim());
      else reject(new Error(`the private X server said ${JSON.stringify(line.trim())}, not a display name`));
    });
    child.once("error", (error) => reject(new Error(`cannot start ${SCREENSHOT_TOOL} x-server: ${error.message}`)));
    child.once("exit", () => reject(new Error(`the private X server ended at once: ${said.trim()}`)));
  }), ANSWER_MS, "the private X server gave no display name", () => child.kill("SIGKILL"));
  return {
    display,
    pid: child.pid,
    // Closing its input ends it; a tool that does not end is ended.
    close: () => {
      child.stdin.end();
      return endProcess(child);
    },
  };
}

// Holds a picture file to OpenGL's allowance for the figure at its size
// and, given a reference picture's path, to that exactly. Gives whether it
// shows the figure, and the tool's figures.
export async function judgePicture(path, reference = null) {
  const { status, said } = await ask(["check", path, ...(reference ? [reference] : [])]);
  return { shown: status === 0, figures: said };
}

// The path of the page's reference picture for this machine's renderer, or
// null where none is committed (and the tool says so). Asked once.
let pageReferencePath;
export function pageReference() {
  pageReferencePath ??= ask(["reference", "page-500x500.png"]).then(({ status, stdout, stderr }) => {
    if (status !== 0) console.log(`  ${stderr}: the allowance alone applies`);
    return status === 0 ? stdout : null;
  });
  return pageReferencePath;
}
