#!/usr/bin/env node
// Writes clause files in the conversion benchmark's format from the lines
// "split<TAB>document<TAB>clause" of extract_clauses.py: toneless pinyin in
// context by pinyin-pro, ü as v, one syllable per character. A clause whose
// reading is not one plain syllable of letters per character is dropped and
// counted.
//
//   node tools/train/clauses_to_pinyin.js PINYIN_PRO_DIR clauses.tsv OUT_PREFIX [SPLITS]
//
// writes OUT_PREFIX.<split>.tsv (typed, syllables, expected, source) for each of
// the comma-separated SPLITS (default train,valid,valid-general; lines of other
// splits are skipped) and prints the counts as JSON.
'use strict';
const fs = require('fs');
const path = require('path');
const readline = require('readline');

const [moduleDir, input, prefix, splitList] = process.argv.slice(2);
if (!moduleDir || !input || !prefix) {
  console.error('usage: clauses_to_pinyin.js PINYIN_PRO_DIR clauses.tsv OUT_PREFIX [SPLITS]');
  process.exit(2);
}
const { pinyin } = require(path.resolve(moduleDir));
const splits = (splitList || 'train,valid,valid-general').split(',');
const counts = { clauses: 0, written: 0, unreadable: 0 };
const outputs = {};
for (const split of splits) {
  counts[split] = 0;
  outputs[split] = fs.createWriteStream(`${prefix}.${split}.tsv`);
  outputs[split].write('#typed\tsyllables\texpected\tsource\n');
}

const rl = readline.createInterface({ input: fs.createReadStream(input, 'utf8'), crlfDelay: Infinity });
rl.on('line', (line) => {
  const [split, document, clause] = line.split('\t');
  if (!clause || !outputs[split]) return;
  counts.clauses++;
  const syllables = pinyin(clause, { toneType: 'none', type: 'array', v: true, nonZh: 'removed' });
  if (syllables.length !== [...clause].length || !syllables.every((s) => /^[a-z]+$/.test(s))) {
    counts.unreadable++;
    return;
  }
  const source = document.split(':')[0];
  outputs[split].write(`${syllables.join('')}\t${syllables.join("'")}\t${clause}\t${source}\n`);
  counts.written++;
  counts[split]++;
});
rl.on('close', () => {
  for (const s of Object.values(outputs)) s.end();
  console.log(JSON.stringify(counts));
});
