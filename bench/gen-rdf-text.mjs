// Writes a Turtle or N-Triples document of about SIZE_MB megabytes: product descriptions with
// prefixed names, grouped predicates and objects (Turtle), nested blank nodes, language tags,
// typed and plain numbers, booleans and strings with escapes.
//   node gen-rdf-text.mjs turtle|ntriples OUT SIZE_MB
import fs from 'node:fs';
const [format, out, sizeMb] = process.argv.slice(2);
const target = Number(sizeMb) * 1024 * 1024;
const S = 'http://schema.org/', X = 'http://www.w3.org/2001/XMLSchema#';
const RDF_TYPE = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#type';
const fd = fs.openSync(out, 'w');
let written = 0;
const put = (text) => { fs.writeSync(fd, text); written += Buffer.byteLength(text); };
if (format === 'turtle') put(`@prefix s: <${S}> .\n@prefix xsd: <${X}> .\n@base <https://shop.example/> .\n\n`);
for (let i = 0; written < target; i++) {
  const desc = `A \\"useful\\" product, item ${i} of the catalogue.\\nSecond line, ünïcödé.`;
  if (format === 'turtle') {
    put(`<p/${i}> a s:Product ;\n  s:name "Product number ${i}" , "Artikel ${i}"@de ;\n` +
        `  s:description "${desc}" ;\n  s:sku "SKU-${i}" ;\n  s:url <https://shop.example/p/${i}> ;\n` +
        `  s:brand [ a s:Brand ; s:name "Brand ${i % 50}" ] ;\n` +
        `  s:offers [ a s:Offer ; s:price ${(i % 1000) + 0.99} ; s:priceCurrency "EUR" ;\n` +
        `             s:inventoryLevel ${i % 17} ; s:available ${i % 2 === 0} ] ;\n` +
        `  s:releaseDate "2024-01-${String(1 + (i % 28)).padStart(2, '0')}"^^xsd:date .\n\n`);
  } else {
    const p = `<https://shop.example/p/${i}>`, b = `_:b${i}`, o = `_:o${i}`;
    const t = (s, pr, ob) => `${s} <${pr}> ${ob} .\n`;
    put(t(p, RDF_TYPE, `<${S}Product>`) + t(p, `${S}name`, `"Product number ${i}"`) +
        t(p, `${S}name`, `"Artikel ${i}"@de`) + t(p, `${S}description`, `"${desc}"`) +
        t(p, `${S}sku`, `"SKU-${i}"`) + t(p, `${S}url`, p) + t(p, `${S}brand`, b) +
        t(b, RDF_TYPE, `<${S}Brand>`) + t(b, `${S}name`, `"Brand ${i % 50}"`) + t(p, `${S}offers`, o) +
        t(o, RDF_TYPE, `<${S}Offer>`) + t(o, `${S}price`, `"${(i % 1000) + 0.99}"^^<${X}decimal>`) +
        t(o, `${S}priceCurrency`, `"EUR"`) + t(o, `${S}inventoryLevel`, `"${i % 17}"^^<${X}integer>`) +
        t(o, `${S}available`, `"${i % 2 === 0}"^^<${X}boolean>`) +
        t(p, `${S}releaseDate`, `"2024-01-${String(1 + (i % 28)).padStart(2, '0')}"^^<${X}date>`));
  }
}
fs.closeSync(fd);
