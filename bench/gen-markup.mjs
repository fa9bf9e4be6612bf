// Writes an HTML page of about SIZE_MB megabytes of product listings marked up in Microdata
// (SYNTAX "microdata") or RDFa (SYNTAX "rdfa"): per product a name, a description, a SKU,
// links and an image, a nested brand, offer (number, currency, availability, date) and
// rating, some page chrome around them. Relative links resolve against the base the page is
// read with.
import fs from 'node:fs';
const [out, syntax, sizeMb] = process.argv.slice(2);
if (!['microdata', 'rdfa'].includes(syntax)) throw new Error('usage: gen-markup.mjs OUT microdata|rdfa SIZE_MB');
const target = Number(sizeMb) * 1024 * 1024;
const fd = fs.openSync(out, 'w');
const write = (text) => {
  fs.writeSync(fd, text);
  return Buffer.byteLength(text);
};

function microdata(i) {
  return `<div class="product" itemscope itemtype="https://schema.org/Product" itemid="/p/${i}">
  <h2 itemprop="name">Product number ${i}</h2>
  <p class="lead" itemprop="description">A &quot;useful&quot; product, item ${i} of the catalogue. <em>Second</em> line.</p>
  <meta itemprop="sku" content="SKU-${i}">
  <a itemprop="url" href="/p/${i}">Details</a> <img itemprop="image" src="/img/${i}.jpg" alt="Picture ${i}">
  <div itemprop="brand" itemscope itemtype="https://schema.org/Brand"><span itemprop="name">Brand ${i % 50}</span></div>
  <div itemprop="offers" itemscope itemtype="https://schema.org/Offer">
    <data itemprop="price" value="${i % 1000}.99">&euro;${i % 1000}.99</data> <meta itemprop="priceCurrency" content="EUR">
    <link itemprop="availability" href="https://schema.org/${i % 2 ? 'OutOfStock' : 'InStock'}">
    from <time itemprop="validFrom" datetime="2024-${String(1 + (i % 12)).padStart(2, '0')}-15">the 15th</time>
  </div>
  <div itemprop="aggregateRating" itemscope itemtype="https://schema.org/AggregateRating">
    <meter itemprop="ratingValue" min="1" max="5" value="${1 + (i % 40) / 10}">${1 + (i % 40) / 10}</meter> stars,
    <span itemprop="reviewCount">${i % 300}</span> reviews
  </div>
  <p lang="de">Siehe auch <a itemprop="isRelatedTo" href="/p/${i + 1}">Artikel ${i + 1}</a>.</p>
</div>
`;
}

function rdfa(i) {
  return `<div class="product" typeof="Product" resource="/p/${i}">
  <h2 property="name">Product number ${i}</h2>
  <p class="lead" property="description">A &quot;useful&quot; product, item ${i} of the catalogue. <em>Second</em> line.</p>
  <meta property="sku" content="SKU-${i}">
  <a property="url" href="/p/${i}">Details</a> <img property="image" src="/img/${i}.jpg" alt="Picture ${i}">
  <div property="brand" typeof="Brand"><span property="name">Brand ${i % 50}</span></div>
  <div property="offers" typeof="Offer">
    <span property="price" content="${i % 1000}.99" datatype="xsd:decimal">&euro;${i % 1000}.99</span> <meta property="priceCurrency" content="EUR">
    <link property="availability" href="https://schema.org/${i % 2 ? 'OutOfStock' : 'InStock'}">
    from <time property="validFrom" datetime="2024-${String(1 + (i % 12)).padStart(2, '0')}-15">the 15th</time>
  </div>
  <div property="aggregateRating" typeof="AggregateRating">
    <span property="ratingValue">${1 + (i % 40) / 10}</span> stars, <span property="reviewCount">${i % 300}</span> reviews
  </div>
  <p lang="de">Siehe auch <a rel="isRelatedTo" href="/p/${i + 1}">Artikel ${i + 1}</a>.</p>
</div>
`;
}

let written = write(`<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Catalogue</title>
<link rel="stylesheet" href="/site.css"></head>
<body${syntax === 'rdfa' ? ' vocab="https://schema.org/"' : ''}>
<header><nav><a href="/">Home</a> <a href="/catalogue">Catalogue</a></nav></header>
<main>
`);
const item = syntax === 'rdfa' ? rdfa : microdata;
for (let i = 0; written < target; i++) written += write(item(i));
write('</main>\n<footer><p>&copy; Shop</p></footer>\n</body></html>\n');
fs.closeSync(fd);
