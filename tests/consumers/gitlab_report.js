// Holds a GitLab Code Quality report (argv[2]) to the form GitLab reads: a JSON array of issues,
// each with a string description and check_name, a fingerprint unique in the report, severity
// one of info, minor, major, critical, blocker, and location.path with location.lines.begin a
// positive integer. Prints one line per fault and "issues: N"; exit 0 when there is none.
'use strict';
const fs = require('fs');

const faults = [];
let issues = [];
try {
  issues = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
} catch (error) {
  faults.push('not JSON: ' + error.message);
}
if (!Array.isArray(issues)) faults.push('not an array');
const fingerprints = new Set();
(Array.isArray(issues) ? issues : []).forEach((issue, i) => {
  const at = 'issue ' + i + ': ';
  const keys = Object.keys(issue).sort().join(',');
  if (keys !== 'check_name,description,fingerprint,location,severity') faults.push(at + 'keys ' + keys);
  if (typeof issue.description !== 'string' || issue.description === '') faults.push(at + 'description');
  if (typeof issue.check_name !== 'string' || issue.check_name === '') faults.push(at + 'check_name');
  if (typeof issue.fingerprint !== 'string' || issue.fingerprint === '') faults.push(at + 'fingerprint');
  if (fingerprints.has(issue.fingerprint)) faults.push(at + 'fingerprint repeated: ' + issue.fingerprint);
  fingerprints.add(issue.fingerprint);
  if (!['info', 'minor', 'major', 'critical', 'blocker'].includes(issue.severity)) faults.push(at + 'severity');
  const location = issue.location || {};
  if (typeof location.path !== 'string' || location.path === '') faults.push(at + 'location.path');
  const begin = location.lines && location.lines.begin;
  if (!Number.isInteger(begin) || begin < 1) faults.push(at + 'location.lines.begin');
});
faults.forEach((fault) => console.log(fault));
console.log('issues: ' + issues.length);
process.exit(faults.length === 0 ? 0 : 1);
