/*
 * Merges the reading lists, overrides and supplement into one map of readings per text, then gives
 * each reading a weight from the blended frequencies of its text and its share among the readings.
 * Later sources act on what earlier ones left in the map, so the order of the merging steps
 * decides which reading wins. Texts that are not Han or are traditional-only are left out at the
 * end, whatever source they came from. finish_entries then sorts the rows and marks the heaviest
 * of each text.
 */
#include "kx_dict_assembly.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "common/kx_text.h"
#include "kx_builder_pinyin.h"
#include "kx_s2t_converter.h"

namespace kx {

namespace {

constexpr double k_missing_source_penalty = 0.5;  // decades of log10 p per missing source
constexpr double k_unknown_log10p = -9.0;
constexpr std::int32_t k_default_supplement_weight = 600;

// Takes 64 bits so that a large value is clamped before it is narrowed.
std::int32_t clamp_weight(std::int64_t w) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 1, 2000)); }

struct Blend {
  double log10p = k_unknown_log10p;
  // Tells a text no source knows, which keeps the default log10p, from one with a measured value.
  int known = 0;
};

// The syllables of the single-character texts, by character.
std::unordered_map<char16_t, std::set<std::u16string>> character_syllables(const TkxReadingMap& readings) {
  std::unordered_map<char16_t, std::set<std::u16string>> out;
  for (const auto& [text, list] : readings) {
    if (text.size() != 1) continue;
    for (const auto& r : list)
      if (r.syllables.size() == 1) out[text[0]].insert(r.syllables[0]);
  }
  return out;
}

// lu, lue, nu, nue... spelt with v, or the syllable itself when it has no u
// after l or n.
std::u16string umlaut_spelling(const std::u16string& syllable) {
  // This is only a candidate spelling: nuan gives nvan too, and the caller takes it only if the
  // character has that reading.
  if (syllable.size() < 2 || (syllable[0] != u'l' && syllable[0] != u'n') || syllable[1] != u'u') return syllable;
  std::u16string v = syllable;
  v[1] = u'v';
  return v;
}

}  // namespace

std::int64_t mend_umlaut_readings(TkxReadingMap& readings) {
  // Built once before the loop. The loop changes only texts of two or more units, so the
  // single-character readings stay true throughout.
  const auto syllables_of = character_syllables(readings);
  std::int64_t mended = 0;
  for (auto& [text, list] : readings) {
    if (text.size() < 2) continue;
    bool changed = false;
    for (auto& r : list) {
      // Syllables are matched to characters by position, which needs equal lengths.
      if (r.syllables.size() != text.size()) continue;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto it = syllables_of.find(text[i]);
        // Leaves the syllable alone when the character has no reading of its own to compare with,
        // or when it does read that way alone.
        if (it == syllables_of.end() || it->second.count(r.syllables[i])) continue;
        const std::u16string v = umlaut_spelling(r.syllables[i]);
        if (v == r.syllables[i] || !it->second.count(v)) continue;
        r.syllables[i] = v;
        changed = true;
      }
    }
    if (!changed) continue;
    ++mended;
    // A mended reading may now spell one the text already had: keep one, at
    // the larger share.
    std::vector<TkxSourceReading> kept;
    for (auto& r : list) {
      auto same =
          std::find_if(kept.begin(), kept.end(), [&](const TkxSourceReading& k) { return k.syllables == r.syllables; });
      if (same == kept.end())
        kept.push_back(std::move(r));
      else
        same->log10_share = std::max(same->log10_share, r.log10_share);
    }
    list = std::move(kept);
  }
  return mended;
}

std::int32_t weight_of_probability(double probability) {
  // The negated test also catches NaN. For example, p = 10^-5 gives 100 ln(1001), which rounds to
  // 691, and the 10^-9 of an unknown text gives 100 ln(1.1), which rounds to 10.
  if (!(probability > 0.0)) return 1;
  return clamp_weight(round_half_even(100.0 * std::log1p(probability * 1e8)));
}

TkxAssembly assemble_base_entries(const TkxDictSources& sources) {
  TkxAssembly out;

  std::vector<double> totals;
  for (const auto& src : sources.frequencies) {
    double t = 0;
    for (const auto& [text, c] : src.counts) t += c;
    totals.push_back(t);
  }
  auto blend = [&](const std::u16string& text) {
    Blend b;
    double sum = 0;
    int missing = 0;
    for (std::size_t i = 0; i < sources.frequencies.size(); ++i) {
      auto it = sources.frequencies[i].counts.find(text);
      // A source whose counts add up to nothing is treated as missing, which also avoids a
      // division by zero.
      if (it == sources.frequencies[i].counts.end() || totals[i] <= 0) {
        ++missing;
        continue;
      }
      sum += std::log10(it->second / totals[i]);
      ++b.known;
    }
    // With three sources and a text only one of them knows, at 10^-5, the result is -5 - 0.5 * 2 =
    // -6.
    if (b.known > 0) b.log10p = sum / b.known - k_missing_source_penalty * missing;
    return b;
  };

  // Readings per text: the main list, overrides, texts only the second list
  // has, then the supplement.
  std::map<std::u16string, std::vector<TkxSourceReading>> readings;
  for (const auto& [text, list] : sources.readings) readings[text] = list;
  for (const auto& [text, list] : sources.extra_readings) {
    if (readings.count(text)) continue;
    if (sources.overrides.count(text)) continue;
    readings[text] = list;
    ++out.extra_texts;
  }
  // Runs before the overrides and the supplement go in, so their readings keep the spelling they
  // were given.
  out.mended_umlaut_texts = mend_umlaut_readings(readings);
  for (const auto& [text, ov] : sources.overrides) {
    if (ov.drop) {
      out.dropped_by_override += readings.erase(text);
      continue;
    }
    // Replaces the whole list of readings instead of adding to it.
    readings[text] = ov.readings;
  }
  std::map<std::pair<std::u16string, std::u16string>, std::int32_t> supplement_weight;
  for (const auto& row : sources.supplement) {
    // Creates the text if it is absent, so the supplement can bring back a text an override has
    // just dropped.
    auto& list = readings[row.text];
    bool present = false;
    for (const auto& r : list) present = present || r.syllables == row.syllables;
    if (!present) list.push_back(TkxSourceReading{row.syllables, 0.0});
    // Recorded even when the reading was already there, so a supplement weight can also change an
    // existing row. The last row for the same text and pinyin wins.
    supplement_weight[{row.text, base_pinyin_form(row.syllables)}] = row.weight;
  }

  for (const auto& [text, list] : readings) {
    if (!is_bmp_han(text)) continue;
    if (holds_traditional_only_char(text, sources.t2s_characters)) {
      ++out.dropped_traditional;
      continue;
    }
    Blend b = blend(text);
    std::int32_t base = weight_of_probability(std::pow(10.0, b.log10p));
    if (b.known > 0) {
      out.word_frequency.push_back({text, base});
      // The character model's count is the blended probability scaled to occurrences per 100
      // million.
      out.corpus.push_back({text, std::pow(10.0, b.log10p) * 1e8});
    }
    for (const auto& r : list) {
      TkxBaseEntry e;
      e.syllables = r.syllables;
      e.pinyin = base_pinyin_form(r.syllables);
      e.text = text;
      // A share of one half has log10 -0.301 and adds -69, so a base of 691 becomes 622; a share
      // of 1 adds nothing.
      std::int64_t w = base + round_half_even(100.0 * r.log10_share * std::log(10.0));
      auto sw = supplement_weight.find({text, e.pinyin});
      if (sw != supplement_weight.end()) {
        ++out.supplement_rows;
        if (sw->second > 0) {
          // A positive supplement weight replaces the computed one. Without it, the default of 600
          // is used only for a text no frequency source knows; a known text keeps its computed
          // weight.
          w = sw->second;
        } else if (b.known == 0) {
          w = k_default_supplement_weight;
        }
      }
      e.weight = clamp_weight(w);
      out.entries.push_back(std::move(e));
    }
  }

  double conversation_total = 0;
  for (const auto& [text, c] : sources.conversation_counts) conversation_total += c;
  // Without conversational counts the table stays empty and nothing is divided by zero.
  if (conversation_total > 0) {
    for (const auto& [text, c] : sources.conversation_counts) {
      if (!is_bmp_han(text) || holds_traditional_only_char(text, sources.t2s_characters)) continue;
      out.conversation_frequency.push_back({text, weight_of_probability(c / conversation_total)});
    }
    std::sort(out.conversation_frequency.begin(), out.conversation_frequency.end(),
              [](const TkxTextScore& a, const TkxTextScore& b) { return a.text < b.text; });
  }
  finish_entries(out.entries);
  return out;
}

void finish_entries(std::vector<TkxBaseEntry>& entries) {
  // The three keys make the order independent of the input order for rows that differ in pinyin,
  // weight or text.
  std::sort(entries.begin(), entries.end(), [](const TkxBaseEntry& a, const TkxBaseEntry& b) {
    if (a.pinyin != b.pinyin) return a.pinyin < b.pinyin;
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.text < b.text;
  });
  std::unordered_map<std::u16string, std::size_t> heaviest;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Clears old marks first, as the rows may be copies of entries marked before. The positions in
    // the map refer to the sorted list, so this loop has to follow the sort.
    entries[i].eligible = false;
    auto [it, fresh] = heaviest.emplace(entries[i].text, i);
    if (!fresh && entries[i].weight > entries[it->second].weight) it->second = i;
  }
  for (const auto& [text, i] : heaviest) entries[i].eligible = true;
}

}  // namespace kx
