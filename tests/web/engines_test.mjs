// The engines' records (engines.json) read the same by the page's tests and
// by the scripts (with jq, through scripts/lib.sh's record), which install
// and list the browsers from them.
//
//   node --test tests/web/engines_test.mjs      (scripts/web.sh test runs it)

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { ENGINES, engineRecord } from "./engines.mjs";

const lib = fileURLToPath(new URL("../../scripts/lib.sh", import.meta.url));

test("the scripts read each engine's title, package and program as the tests do", () => {
  for (const field of ["title", "package", "program"]) {
    const read = execFileSync("bash", ["-c", `source "$1" && record tests/web/engines.json 'records[].${field}'`, "engines_test", lib], { encoding: "utf8", timeout: 10000 });
    assert.deepEqual(read.split("\n").filter(Boolean), ENGINES.map((engine) => engineRecord(engine)[field]), field);
  }
});
