// The version the programs name themselves with, read from where it is written: the project
// line of CMakeLists.txt.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const project = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'CMakeLists.txt');
const found = readFileSync(project, 'utf8').match(/^project\(Vexa VERSION ([0-9.]+) /m);
if (!found) throw new Error(`no version in the project line of ${project}`);

export const version = found[1];
// The version as a regular expression matches it: its dots stand for dots only.
export const versionPattern = version.replaceAll('.', '\\.');
