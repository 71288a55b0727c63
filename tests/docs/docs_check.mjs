// Checks README.md and the pages in docs/ against the code, both ways, each
// read by a tool that knows its language: the pages by markdown-it, the
// shell scripts by shfmt's syntax tree, the C++ by clang-query, the
// JavaScript by acorn, the CMake files as CMake runs them (a configure of
// the release preset, traced), the JSON files by JSON.parse.
//
// The pages name only what exists, so that a renamed file or preset cannot
// leave them behind unnoticed:
//   - every path under the project's own folders (scripts/run.sh,
//     tests/web/, ...; the fixed part of a pattern such as
//     tests/fixtures/<driver>-mesa-<version>/) and every source file named
//     alone (`geometry_test.cpp`);
//   - every link to a file of the project, and the heading that its #anchor
//     names;
//   - every CMake preset that a command names (cmake --preset, cmake --build
//     --preset, ctest --preset, scripts/build.sh);
//   - docs/building.md's table of presets lists each configure preset, and
//     its table of platforms each platform of scripts/platforms.json with
//     its preset, launcher and package, and nothing else;
//   - every environment variable, CMake setting and CTest label in the
//     tables of docs/reference.md is one that the code reads or gives, and
//     every use of a script in its first table is one that the script takes.
// And they name everything that the code reads, so that a switch added
// without a word cannot go unnoticed; each in backticks on some page, by
// its exact name:
//   - every environment variable that a script, test or tool reads: in
//     shell, an expansion with a default or a test (${NAME:-...}), or of a
//     name that the script does not set itself, but the shell's own; in
//     C++, getenv's; in JavaScript, process.env's members; in CMake,
//     $ENV{NAME} (CMake has no syntax tree to give, so this alone is a
//     search of its text, comments left out); and every one that a
//     preset's "environment" sets, but PATH;
//   - every CMake option and cache setting of the project's CMake files
//     and every FRACTAL_* setting of a preset (a setting in the tables may
//     also be one that a script gives with -D);
//   - every CTest label that a test is given;
//   - every use that a script compares its arguments with (a case on $1,
//     $*, $use, $mode or $preset, [ "$1" = USE ], the parts that test.sh's
//     usage lists, the platforms that platform.sh and package-check.sh
//     take), after the script's name or its first argument:
//     `scripts/web.sh serve`, `scripts/platform.sh arm64 --stress`.
// Prints each name that leads nowhere, or that no page names, with its page
// and line or the file that reads it; fails if there is any.
//
//   node tests/docs/docs_check.mjs      (scripts/docs-check.sh runs it)

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { parse as parseJavaScript } from "acorn";
import { full as walkJavaScript } from "acorn-walk";
import MarkdownIt from "markdown-it";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

const args = process.argv.slice(2);
const usage = () => readFileSync(fileURLToPath(import.meta.url), "utf8").match(/^(?:\/\/.*\n)+/)[0].replace(/^\/\/ ?/gm, "");
if (args.some((arg) => arg === "-h" || arg === "--help")) {
  process.stdout.write(usage());
  process.exit(0);
}
if (args.length > 0) {
  process.stderr.write(`docs_check.mjs: it takes no arguments\n\n${usage()}`);
  process.exit(2);
}

const run = (program, words, options = {}) => execFileSync(program, words, { cwd: root, encoding: "utf8", maxBuffer: 1 << 28, ...options });
const tracked = (...patterns) => run("git", ["ls-files", "--", ...patterns]).split("\n").filter(Boolean);
const readJson = (path) => JSON.parse(readFileSync(join(root, path), "utf8"));
const problems = new Set();
const problem = (where, what) => problems.add(`${where}: ${what}`);

// --- The pages ------------------------------------------------------------

const markdown = new MarkdownIt({ html: true });
const pagePaths = ["README.md", ...readdirSync(join(root, "docs")).filter((f) => f.endsWith(".md")).sort().map((f) => `docs/${f}`)];

// GitHub's anchor for a heading: lower case, punctuation dropped, spaces as
// hyphens.
const anchorOf = (text) => text.toLowerCase().replace(/[^a-z0-9 _-]/g, "").replace(/ /g, "-");

// What a page holds, as markdown-it reads it: its texts (prose, code spans,
// code blocks and link targets, each with its line), its code spans, its
// links, its headings' anchors, and its tables under their headings.
function readPage(path) {
  const tokens = markdown.parse(readFileSync(join(root, path), "utf8"), {});
  const page = { path, texts: [], codes: [], links: [], anchors: new Set(), tables: [] };
  let line = 1;
  let section = "";
  let table = null;
  let row = null;
  for (let i = 0; i < tokens.length; ++i) {
    const token = tokens[i];
    if (token.map) line = token.map[0] + 1;
    if (token.type === "heading_open") {
      const text = tokens[i + 1].children.map((child) => child.content).join("");
      page.anchors.add(anchorOf(text));
      if (token.tag === "h2") section = text;
    } else if (token.type === "table_open") {
      table = { section, line, header: [], rows: [] };
      page.tables.push(table);
    } else if (token.type === "table_close") {
      table = null;
    } else if (token.type === "tr_open") {
      row = [];
      row.line = line;
    } else if (token.type === "tr_close") {
      if (table.header.length === 0) table.header = row;
      else table.rows.push(row);
    } else if (token.type === "fence" || token.type === "code_block") {
      token.content.split("\n").forEach((text, n) => page.texts.push({ text, line: line + n + (token.type === "fence" ? 1 : 0) }));
    } else if (token.type === "inline") {
      const cell = { text: "", codes: [] };
      for (const child of token.children) {
        if (child.type === "text" || child.type === "code_inline") {
          page.texts.push({ text: child.content, line });
          cell.text += child.content;
        }
        if (child.type === "code_inline") {
          page.codes.push({ code: child.content, line });
          cell.codes.push(child.content);
        }
        if (child.type === "link_open" || child.type === "image") {
          const target = child.attrGet(child.type === "image" ? "src" : "href");
          page.links.push({ target, line });
          page.texts.push({ text: target, line });
        }
        if (child.type === "softbreak") cell.text += " ";
      }
      if (row && tokens[i - 1] && /^t[hd]_open$/.test(tokens[i - 1].type)) row.push(cell);
    }
  }
  return page;
}
const pages = pagePaths.map(readPage);
const onPages = (find) => pages.flatMap((page) => find(page).map((found) => ({ ...found, where: `${page.path}:${found.line}` })));

// Whether some page names `name` in backticks, exactly: a code span that
// starts with it (`e2e-window` is not named by `e2e-window-ends-program`).
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const named = (name) => {
  const starts = new RegExp(`^${escape(name)}(?![\\w-])`);
  return pages.some((page) => page.codes.some(({ code }) => starts.test(code)));
};
// The names in backticks in the first column of the table under the
// heading `section` of a page.
const firstColumn = (page, section) => page.tables.filter((t) => t.section === section)
  .flatMap((t) => t.rows.flatMap((r) => (r[0]?.codes ?? []).map((code) => ({ code, line: r.line }))));

// Paths under the project's own folders; a pattern's fixed part (before <
// or *) must exist, unless it is something that the scripts make (what git
// ignores).
const FOLDERS = "src|tests|tools|bench|scripts|web|packaging|cmake|docs|\\.ci";
const pathPattern = new RegExp(`(?<![\\w./-])(?:${FOLDERS})/[\\w./<>*-]*`, "g");
const ignored = (path) => {
  try {
    run("git", ["check-ignore", "-q", path]);
    return true;
  } catch {
    return false;
  }
};
for (const { text, where } of onPages((page) => page.texts)) {
  for (const [match] of text.matchAll(pathPattern)) {
    const path = match.replace(/\.$/, "");
    const fixed = path.split(/[<*]/)[0];
    if (!existsSync(join(root, fixed)) && !ignored(fixed)) problem(where, `${path} does not exist`);
  }
}

// Source files named alone, in backticks: somewhere in the project.
const files = new Set(tracked().map((path) => basename(path)));
for (const { code, where } of onPages((page) => page.codes)) {
  if (/^[\w-]+\.(?:cpp|h|mjs|sh|cmake|json|md)$/.test(code) && !files.has(code)) problem(where, `no file ${code} in the project`);
}

// Links to the project's files, and their anchors.
const pageOf = new Map(pages.map((page) => [page.path, page]));
for (const page of pages) {
  for (const { target, line } of page.links) {
    if (/^(?:[a-z]+:)/.test(target)) continue;
    const [file, anchor] = target.split("#");
    const path = file ? relative(root, resolve(root, dirname(page.path), file)) : page.path;
    if (!existsSync(join(root, path))) {
      problem(`${page.path}:${line}`, `the link to ${target} leads nowhere`);
    } else if (anchor && !(pageOf.get(path) ?? readPage(path)).anchors.has(anchor)) {
      problem(`${page.path}:${line}`, `the link to ${target} names no heading of ${path}`);
    }
  }
}

// --- The presets and the platforms ----------------------------------------

const presetsFile = readJson("CMakePresets.json");
const presetNames = (kind) => presetsFile[kind].filter((p) => !p.hidden).map((p) => p.name);
const presets = { configure: presetNames("configurePresets"), build: presetNames("buildPresets"), test: presetNames("testPresets") };
const presetCommand = /(?:ctest|cmake(?: --build)?)(?: --?[\w-]+)* --preset[ =]([a-z][\w-]*)|scripts\/build\.sh ([a-z][\w-]*)/g;
for (const { text, where } of onPages((page) => page.texts)) {
  for (const match of text.matchAll(presetCommand)) {
    const [command, preset = match[2]] = [match[0], match[1]];
    const kind = command.startsWith("ctest") ? "test" : command.includes("--build") ? "build" : "configure";
    if (!presets[kind].includes(preset)) problem(where, `no ${kind} preset ${preset}`);
  }
}

const building = pageOf.get("docs/building.md");
// The table of presets: every configure preset, and only those.
const listedPresets = building.tables.filter((t) => t.header[0]?.text === "Preset").flatMap((t) => t.rows.map((r) => r[0].codes[0]));
for (const name of presets.configure) {
  if (!listedPresets.includes(name)) problem("docs/building.md", `the table of presets lacks ${name}`);
}
for (const name of listedPresets) {
  if (!presets.configure.includes(name)) problem("docs/building.md", `the table of presets lists ${name}, which CMakePresets.json lacks`);
}

// The table of platforms: each platform's record, and only those.
const platforms = Object.fromEntries(Object.entries(readJson("scripts/platforms.json")).filter(([name]) => !name.startsWith("//")));
const platformRows = building.tables.filter((t) => t.header[0]?.text === "Platform").flatMap((t) => t.rows);
for (const [name, record] of Object.entries(platforms)) {
  const row = platformRows.find((r) => r[0].codes[0] === name);
  if (!row) {
    problem("docs/building.md", `the table of platforms lacks ${name}`);
    continue;
  }
  const shown = { preset: row[1].codes[0], launcher: row[2].codes[0] ?? "", package: row[3].text.trim() };
  const wanted = { preset: record.preset, launcher: record.launcher.join(" "), package: record.package };
  for (const field of Object.keys(wanted)) {
    if (shown[field] !== wanted[field]) problem("docs/building.md", `the table of platforms gives ${name} the ${field} "${shown[field]}", scripts/platforms.json "${wanted[field]}"`);
  }
}
for (const row of platformRows) {
  if (!platforms[row[0].codes[0]]) problem("docs/building.md", `the table of platforms lists ${row[0].codes[0]}, which scripts/platforms.json lacks`);
}

// --- What the code reads ----------------------------------------------------

// name -> the files that read it, for each kind of switch; and the CMake
// settings that the scripts give with -D (a dependency's among them).
const reads = { variables: new Map(), settings: new Map(), labels: new Map() };
const given = new Set();
const note = (kind, name, file) => {
  if (!reads[kind].has(name)) reads[kind].set(name, new Set());
  reads[kind].get(name).add(file);
};

// Shell, through shfmt's syntax tree: each script's expansions of upper-case
// names and its assignments, the cases on its arguments, its -D settings.
const SHELLS_OWN = new Set(["PATH", "PWD", "OLDPWD", "HOME", "SECONDS", "RANDOM", "LINENO", "BASHPID", "BASH_SOURCE",
  "BASH_REMATCH", "FUNCNAME", "PIPESTATUS", "IFS", "UID", "EUID", "VERSION_CODENAME", "PRETTY_NAME"]);
const WITH_DEFAULT = /^\$\{#?[A-Z][A-Z0-9_]*:?[-+=?]/;
const shellScripts = tracked("*.sh", ".ci/run");
const usesOf = new Map(); // script -> the uses that it compares its arguments with
const shellTree = (source) => JSON.parse(run("shfmt", ["--to-json"], { input: source }));
// Every node of a syntax tree, depth first.
function* nodesOf(node) {
  if (Array.isArray(node)) {
    for (const item of node) yield* nodesOf(item);
  } else if (node && typeof node === "object") {
    yield node;
    for (const value of Object.values(node)) if (value && typeof value === "object") yield* nodesOf(value);
  }
}
// The literal text of a word, or null where it has more than text.
const literal = (word) => {
  const parts = word?.Parts ?? [];
  const texts = parts.map((part) => (part.Type === "Lit" ? part.Value
    : part.Type === "SglQuoted" ? part.Value
      : part.Type === "DblQuoted" && part.Parts?.every((p) => p.Type === "Lit") ? part.Parts.map((p) => p.Value).join("") : null));
  return texts.includes(null) || texts.length === 0 ? null : texts.join("");
};
// The text that a word begins with, before its first expansion, inside
// double quotes too.
const leadingText = (word) => {
  let text = "";
  for (const part of word?.Parts ?? []) {
    if (part.Type === "Lit" || part.Type === "SglQuoted") text += part.Value;
    else if (part.Type === "DblQuoted") return text + leadingText(part);
    else return text;
  }
  return text;
};
// The parameter that a word is, alone ($1, "$*", "$use"), or null.
const parameterOf = (word) => {
  const part = word?.Parts?.length === 1 ? word.Parts[0] : null;
  const inner = part?.Type === "DblQuoted" && part.Parts?.length === 1 ? part.Parts[0] : part;
  return inner?.Type === "ParamExp" ? inner.Param.Value : null;
};
for (const file of shellScripts) {
  const source = readFileSync(join(root, file));
  const tree = shellTree(source);
  const assigned = new Set();
  const expanded = [];
  const uses = new Set();
  for (const node of nodesOf(tree)) {
    if (node.Name?.Value !== undefined && node.Param === undefined) assigned.add(node.Name.Value); // x=, local, declare, for
    if (node.Type === "ParamExp" && /^[A-Z][A-Z0-9_]+$/.test(node.Param?.Value ?? "")) {
      const text = source.subarray(node.Pos.Offset, node.End.Offset).toString();
      expanded.push({ name: node.Param.Value, withDefault: WITH_DEFAULT.test(text) });
    }
    if (node.Type === "CaseClause" && ["1", "*", "use", "mode", "preset"].includes(parameterOf(node.Word))) {
      for (const item of node.Items ?? []) for (const pattern of item.Patterns ?? []) uses.add(literal(pattern));
    }
    if (node.Type === "CallExpr") {
      const words = (node.Args ?? []).map((word) => ({ text: literal(word), parameter: parameterOf(word) }));
      if (words[0]?.text === "[" && words[1]?.parameter === "1" && words[2]?.text === "=" && words[3]?.text) uses.add(words[3].text);
      for (const word of node.Args ?? []) {
        const setting = /^-D([A-Z][A-Z0-9_]*)=/.exec(leadingText(word));
        if (setting) given.add(setting[1]);
      }
    }
  }
  for (const { name, withDefault } of expanded) {
    if (!SHELLS_OWN.has(name) && (withDefault || !assigned.has(name))) note("variables", name, file);
  }
  usesOf.set(file, [...uses].filter((use) => use && /^-{0,2}[a-z][a-z0-9-]*$/.test(use)));
}
// The test command's parts, as its usage lists them; the platforms that
// platform.sh and package-check.sh take, as they choose them.
const testParts = run("bash", ["scripts/test.sh", "--help"]).split("\n").flatMap((line) => /^ {2}([a-z][a-z0-9-]*) {2}/.exec(line)?.[1] ?? []);
usesOf.get("scripts/test.sh").push(...testParts);
usesOf.get("scripts/platform.sh").push(...Object.keys(platforms).filter((name) => existsSync(join(root, `scripts/platforms/${name}.sh`))));
usesOf.get("scripts/package-check.sh").push(...Object.keys(platforms).filter((name) => platforms[name].package === "deb"));

// C++, through clang-query on the compile database of a configure of the
// release preset (below): every name that getenv is given.
const configured = mkdtempSync(join(tmpdir(), "fractal-docs-check-"));
try {
  const trace = join(configured, "trace.json");
  run("cmake", ["--preset", "release", "-B", configured, "--trace-format=json-v1", "--trace-expand", `--trace-redirect=${trace}`], { stdio: ["ignore", "ignore", "pipe"] });
  const cxxFiles = tracked("*.cpp").filter((file) => !file.startsWith("web/") && readFileSync(join(root, file), "utf8").includes("getenv"));
  if (cxxFiles.length > 0) {
    const said = run("clang-query", ["-p", configured, ...cxxFiles, "-c", "set output print", "-c", "set bind-root false",
      "-c", 'match callExpr(callee(functionDecl(hasAnyName("getenv", "secure_getenv"))), hasArgument(0, ignoringParenImpCasts(stringLiteral().bind("name"))))']);
    for (const [, name] of said.matchAll(/^Binding for "name":\n"([A-Z][A-Z0-9_]*)"$/gm)) note("variables", name, cxxFiles.join(", "));
  }

  // CMake, as it runs the release configure: its options, its cache
  // settings and the tests' labels.
  for (const line of readFileSync(trace, "utf8").split("\n").filter(Boolean)) {
    const { cmd, args: words = [], file } = JSON.parse(line);
    if (!cmd) continue;
    const ours = file?.startsWith(`${root}/`);
    const at = ours ? relative(root, file) : "CMake";
    const command = cmd.toLowerCase();
    if (command === "option" && (ours || words[0] === "BUILD_TESTING")) note("settings", words[0], at);
    if (ours && command === "set" && words.includes("CACHE")) note("settings", words[0], at);
    if (ours && ["gtest_discover_tests", "set_tests_properties"].includes(command)) {
      const list = words.flatMap((word) => word.split(";"));
      list.forEach((word, i) => { if (word === "LABELS" && list[i + 1]) note("labels", list[i + 1], at); });
    }
  }
} finally {
  rmSync(configured, { recursive: true, force: true });
}
// CMake's reads of the environment, in its files' text, comments left out.
for (const file of tracked("*.cmake", "*CMakeLists.txt")) {
  const text = readFileSync(join(root, file), "utf8").replace(/^\s*#.*$/gm, "");
  for (const [, name] of text.matchAll(/\bENV\{([A-Z][A-Z0-9_]*)\}/g)) note("variables", name, file);
}
// The presets: what their environment sets, the environment variables that
// their values read ($env{NAME}, $penv{NAME}: the presets' own macros), and
// their FRACTAL_* settings.
for (const preset of presetsFile.configurePresets) {
  for (const name of Object.keys(preset.environment ?? {})) if (name !== "PATH") note("variables", name, "CMakePresets.json");
  for (const name of Object.keys(preset.cacheVariables ?? {})) if (name.startsWith("FRACTAL_")) note("settings", name, "CMakePresets.json");
}
for (const node of nodesOf(presetsFile)) {
  for (const value of Object.values(node)) {
    if (typeof value !== "string") continue;
    for (const [, name] of value.matchAll(/\$p?env\{([A-Za-z_][A-Za-z0-9_]*)\}/g)) if (name !== "PATH") note("variables", name, "CMakePresets.json");
  }
}

// JavaScript, through acorn's syntax tree: process.env.NAME,
// process.env["NAME"], and names taken out of process.env.
const isProcessEnv = (node) => node?.type === "MemberExpression" && node.object.type === "Identifier" && node.object.name === "process" &&
  !node.computed && node.property.name === "env";
for (const file of tracked("*.mjs")) {
  const tree = parseJavaScript(readFileSync(join(root, file), "utf8"), { ecmaVersion: "latest", sourceType: "module", allowHashBang: true });
  walkJavaScript(tree, (node) => {
    if (node.type === "MemberExpression" && isProcessEnv(node.object)) {
      const name = node.computed ? node.property.value : node.property.name;
      if (typeof name === "string" && /^[A-Z][A-Z0-9_]*$/.test(name)) note("variables", name, file);
    }
    if (node.type === "VariableDeclarator" && node.id.type === "ObjectPattern" && isProcessEnv(node.init)) {
      for (const property of node.id.properties) if (property.key?.name) note("variables", property.key.name, file);
    }
  });
}

const KIND = { variables: "reads the environment variable", settings: "has the CMake setting", labels: "gives tests the CTest label" };
for (const [kind, names] of Object.entries(reads)) {
  for (const [name, readers] of names) {
    if (!named(name)) problem([...readers].join(", "), `${KIND[kind]} ${name}, which no page of README.md and docs/ names`);
  }
}

// --- The other way: what docs/reference.md's tables name ------------------

const reference = pageOf.get("docs/reference.md");
for (const { code, line } of firstColumn(reference, "Environment variables")) {
  if (code !== "DISPLAY" && !reads.variables.has(code)) { // DISPLAY: the toolkit's, and run.sh's
    problem(`docs/reference.md:${line}`, `names the environment variable ${code}, which nothing reads`);
  }
}
for (const { code, line } of firstColumn(reference, "CMake settings")) {
  if (!reads.settings.has(code) && !given.has(code)) problem(`docs/reference.md:${line}`, `names the CMake setting ${code}, which nothing reads or gives`);
}
for (const { code, line } of firstColumn(reference, "CTest labels")) {
  if (!reads.labels.has(code)) problem(`docs/reference.md:${line}`, `names the CTest label ${code}, which no test has`);
}

// --- The scripts' uses ------------------------------------------------------

const allText = pages.flatMap((page) => page.texts.map(({ text }) => text)).join("\n");
for (const [script, uses] of usesOf) {
  if (script === "scripts/lib.sh" || script.startsWith("scripts/lib/") || script.startsWith("scripts/platforms/") || script.startsWith("tests/")) continue;
  for (const use of new Set(uses)) {
    // After the script's name, or after its first argument (a platform).
    if (!new RegExp(`${escape(script)} (?:[a-z0-9-]+ )?${escape(use)}(?![a-z0-9-])`).test(allText)) {
      problem(script, `takes ${use}, which no page of README.md and docs/ names after the script's name`);
    }
  }
}
for (const { code, line } of firstColumn(reference, "What the scripts take")) {
  const [, script, use] = /^((?:scripts\/[\w-]+\.sh|\.ci\/run)) (-{0,2}[a-z][a-z0-9-]*)(?: |$)/.exec(code) ?? [];
  if (script && !(usesOf.get(script) ?? []).includes(use)) problem(`docs/reference.md:${line}`, `names ${script} ${use}, which ${script} does not take`);
}

if (problems.size > 0) {
  process.stderr.write(`${[...problems].sort().join("\n")}\nREADME.md and docs/ name things that do not exist, or leave out what the code reads (above)\n`);
  process.exit(1);
}
console.log("README.md and docs/: every path, link, anchor, preset, platform and switch that they name exists, and they name every switch that the code reads");
