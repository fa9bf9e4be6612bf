// Writes a JSON-LD document of about SIZE_MB megabytes: one @graph of product nodes with
// nested offers, ratings and brands, numbers, languages and lists, under an inline context.
import fs from 'node:fs';
const [out, sizeMb] = process.argv.slice(2);
const target = Number(sizeMb) * 1024 * 1024;
const fd = fs.openSync(out, 'w');
fs.writeSync(fd, '{"@context": {"@vocab": "http://schema.org/", "url": {"@type": "@id"}, ' +
  '"keywords": {"@container": "@list"}, "alternateName": {"@container": "@language"}},\n "@graph": [\n');
let written = 0;
for (let i = 0; written < target; i++) {
  const node = {
    '@id': `https://shop.example/p/${i}`, '@type': 'Product', name: `Product number ${i}`,
    description: `A \"useful\" product, item ${i} of the catalogue.\nSecond line.`,
    sku: `SKU-${i}`, url: `https://shop.example/p/${i}`,
    alternateName: {en: `Item ${i}`, de: `Artikel ${i}`},
    keywords: ['alpha', 'beta', `k${i % 97}`],
    brand: {'@type': 'Brand', name: `Brand ${i % 50}`},
    offers: {'@type': 'Offer', price: (i % 1000) + 0.99, priceCurrency: 'EUR', inventoryLevel: i % 17, available: i % 2 === 0},
    aggregateRating: {'@type': 'AggregateRating', ratingValue: 1 + (i % 40) / 10, reviewCount: i % 300},
  };
  const text = (i ? ',\n' : '') + JSON.stringify(node);
  fs.writeSync(fd, text);
  written += Buffer.byteLength(text);
}
fs.writeSync(fd, '\n]}\n');
fs.closeSync(fd);
