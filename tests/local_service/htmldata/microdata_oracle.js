// Prints the Microdata items of a page as the npm microdata-node package reads them:
//   node microdata_oracle.js PAGE_FILE BASE_URL
const fs = require('fs');
const microdata = require('microdata-node');
const html = fs.readFileSync(process.argv[2], 'utf8');
// Microdata values are text; the package turns numeric ones into JSON numbers, which are
// written back as text here.
const text = (key, value) => (typeof value === 'number' ? String(value) : value);
process.stdout.write(JSON.stringify(microdata.toJson(html, {base: process.argv[3]}), text));
