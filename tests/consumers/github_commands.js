// Holds registry_tool's GitHub workflow commands against those that GitHub's own toolkit
// (@actions/core) issues for the same findings: reads `check --format json` output (argv[3]) and
// `check --format github` output (argv[4]), with the toolkit's folder in argv[2]. Prints one line
// per command of ours that the toolkit writes for no finding and "commands compared: N"; exit 0
// when there is none.
'use strict';
const fs = require('fs');
const path = require('path');
const { issueCommand } = require(path.join(process.argv[2], 'lib', 'command'));

const report = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const ours = fs.readFileSync(process.argv[4], 'utf8').split('\n').filter((line) => line.length > 0);

// What the toolkit writes, caught from its standard output.
function toolkit(command, properties, message) {
  const write = process.stdout.write;
  let caught = '';
  process.stdout.write = (text) => { caught += text; return true; };
  try { issueCommand(command, properties, message); } finally { process.stdout.write = write; }
  return caught.replace(/\r?\n$/, '');
}

// Our commands are capped per severity and the failed checks stand first, so each of ours is
// looked up among the toolkit's commands for every finding.
const expected = new Set(report.findings.map((finding) => {
  const several = finding.line !== undefined && finding.end_line !== finding.line;
  const properties = { file: report.file };
  if (finding.line !== undefined) {
    properties.line = String(finding.line);
    if (!several) properties.col = String(finding.column);
    properties.endLine = String(finding.end_line);
    if (!several) properties.endColumn = String(finding.end_column);
  }
  properties.title = finding.rule;
  return toolkit(finding.severity, properties, finding.message);
}));
let compared = 0;
let differing = 0;
ours.filter((line) => !line.includes('title=failed-check::') && !line.startsWith('::notice::')).forEach((line) => {
  compared += 1;
  if (!expected.has(line)) {
    differing += 1;
    console.log('not as the toolkit writes any finding: ' + JSON.stringify(line));
  }
});
console.log('commands compared: ' + compared);
process.exit(differing === 0 && compared > 0 ? 0 : 1);
