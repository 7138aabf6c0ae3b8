/*
 * Chooses how typed text should continue by scoring the caller's items together with next
 * characters the language model proposes itself, then ranking them all with a gradient-boosted
 * model. The texts go into one de-duplicated list, and a text's position there is its id for the
 * rest of the call. The list's order matters because the model may score only a leading part, so
 * later steps compare ids with the scored count. Surviving items are joined by the model's own
 * characters, and the highest probability wins. A separate part parses numeric thresholds from the
 * environment once and serves them through small accessors.
 */
#include "engine/models/kx_char_lm_continuation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/models/kx_model_trace.h"
#include "engine/models/kx_tab_continuation_gbdt.h"
#include "platform/kx_environment.h"

namespace kx {

namespace {

// Start value for running maxima of log-probabilities: these are normally negative, so starting at
// 0 would hide them all.
constexpr double kx_lowest = std::numeric_limits<double>::lowest();
// Also the stride of the answer's next-character arrays, so the request and the reading of its
// result must use the same value.
constexpr std::int32_t kx_next_top_k = 5;

// A text after which the model was asked for next characters.
struct TPrefix {
  std::u16string text;
  std::u16string base;
  std::u16string full_base;
  std::int32_t replace_units = 0;
  std::int32_t base_rank = 0;
  // Position among the next-character requests, not a text id; it locates this text's block in the
  // answer.
  std::int32_t slot = -1;
  double lp_prefix = 0.0;
  double lp_base = 0.0;
  double lp_full_base = 0.0;
  bool has_full_base = false;
};

// One candidate of the final comparison.
struct TScored {
  TkxCharLmContinuation item;
  // Index into the caller's items, or -1 for a candidate built from the model's own next
  // character.
  std::int32_t source = -1;
  std::int32_t lm_rank = 0;
  double lp_full = 0.0;
  double lp_base = 0.0;
  double reread_gain = 0.0;
};

// Positions in the text list. The reread and full_base ids stay -1 for an item without a full base
// text, and -1 passes the later "id >= n" tests, so such an item is not dropped for lacking them.
struct TItemIds {
  std::int32_t base = -1;
  std::int32_t full = -1;
  std::int32_t reread = -1;
  std::int32_t full_base = -1;
};

// The request's texts, each entered once in first-entry order.
class TTextList {
 public:
  // Returns the id of the text. A repeated text gets its first id back and the list does not grow,
  // so ids run without gaps and equal texts share one score.
  std::int32_t enter(const std::u16string& text) {
    const auto [it, added] = m_index.emplace(text, static_cast<std::int32_t>(m_texts.size()));
    if (added) m_texts.push_back(text);
    return it->second;
  }
  const std::vector<std::u16string>& texts() const { return m_texts; }
  std::int32_t size() const { return static_cast<std::int32_t>(m_texts.size()); }

 private:
  std::vector<std::u16string> m_texts;
  std::map<std::u16string, std::int32_t> m_index;
};

// The base text plus the part of the suffix that rewrites existing text. With base "ab", suffix
// "cde" and replace_units 1 this gives "abc"; zero or a negative count gives the base alone. The
// count is applied to UTF-16 code units.
std::u16string reread_text(const TkxCharLmContinuation& item) {
  return item.base_text + item.suffix_text.substr(0, static_cast<std::size_t>(std::max(0, item.replace_units)));
}

double logistic(double s) {
  // Each branch gives exp an argument of zero or less, so its result stays between 0 and 1 and
  // cannot overflow for a large sum of either sign.
  if (s >= 0.0) return 1.0 / (1.0 + std::exp(-s));
  const double e = std::exp(s);
  return e / (e + 1.0);
}

// Enters every item's texts into the list: better tail ranks first, then the
// longer replacements (a stable insertion sort keeps the input order of full
// ties). The order of entry is the order in which the model admits texts
// under its budget: the top texts and the best-ranked items first.
std::vector<TItemIds> enter_item_texts(const std::vector<TkxCharLmContinuation>& items, TTextList& list) {
  // Indices are sorted instead of the items, so ids[i] still belongs to items[i] whatever the
  // order of entry.
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto goes_before = [&](std::size_t a, std::size_t b) {
    if (items[a].tail_rank != items[b].tail_rank) return items[a].tail_rank < items[b].tail_rank;
    return items[a].replace_units > items[b].replace_units;
  };
  insertion_sort(order, goes_before);
  std::vector<TItemIds> ids(items.size());
  for (const std::size_t i : order) {
    const TkxCharLmContinuation& item = items[i];
    ids[i].base = list.enter(item.base_text);
    ids[i].full = list.enter(item.base_text + item.suffix_text);
    // The reread is only useful in comparison with the full base, so both are entered or neither
    // is.
    if (!item.full_base_text.empty()) {
      ids[i].reread = list.enter(reread_text(item));
      ids[i].full_base = list.enter(item.full_base_text);
    }
  }
  return ids;
}

// The model's answer: the scores of the first n texts, and for each
// requested text its next characters and their scores.
struct TLmAnswer {
  std::int32_t n = -1;
  std::vector<float> logp;
  std::vector<std::u16string> next_chars;
  std::vector<float> next_logp;
  std::map<std::int32_t, std::int32_t> slot_of;  // the request slot of a text

  // Does no range check: the id must be at least 0 and below n.
  double lp(std::int32_t id) const { return static_cast<double>(logp[static_cast<std::size_t>(id)]); }
};

// The items whose texts the model scored, and the longest full base (or top
// prefix) in units.
std::vector<TScored> score_items(const std::vector<TkxCharLmContinuation>& items, const std::vector<TItemIds>& ids,
                                 const TLmAnswer& answer, std::int32_t& max_units) {
  std::vector<TScored> scored;
  max_units = 0;
  const std::int32_t n = answer.n;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TItemIds& d = ids[i];
    // An item counts only if all its texts were scored. With n = 4, an item with ids 1, 3, -1, -1
    // stays and one with ids 1, 4, -1, -1 goes.
    if (d.base >= n || d.full >= n || d.reread >= n || d.full_base >= n) continue;
    TScored s;
    s.item = items[i];
    s.source = static_cast<std::int32_t>(i);
    s.lp_full = answer.lp(d.full);
    s.lp_base = answer.lp(d.base);
    // How much likelier the rewritten text is than the text it replaces; positive values favour
    // the rewrite, and 0 stands for no comparison.
    s.reread_gain = d.reread >= 0 ? answer.lp(d.reread) - answer.lp(d.full_base) : 0.0;
    scored.push_back(std::move(s));
    if (!items[i].full_base_text.empty()) max_units = std::max(max_units, count_char_lm_units(items[i].full_base_text));
  }
  return scored;
}

// The texts whose next characters become candidates: the top prefixes of the
// longest length, then the three best exact rereads of that length.
std::vector<TPrefix> prefixes_to_expand(const std::vector<std::u16string>& prefixes,
                                        const std::array<std::int32_t, 2>& prefix_id, const std::vector<TItemIds>& ids,
                                        const std::vector<TScored>& scored, const TLmAnswer& answer,
                                        std::int32_t max_units) {
  std::vector<TPrefix> expand;
  for (std::size_t p = 0; p < 2; ++p) {
    const std::int32_t id = prefix_id[p];
    // The id test comes first because prefixes[p] may not exist when the id is -1. Only prefixes
    // as long as max_units pass, so shorter texts get no next characters.
    if (id < 0 || id >= answer.n || count_char_lm_units(prefixes[p]) != max_units) continue;
    TPrefix x;
    x.text = x.base = x.full_base = prefixes[p];
    x.base_rank = static_cast<std::int32_t>(p) + 1;
    // at() throws on a missing key. It finds one here because the caller requested every entered
    // prefix, and it finds the rereads below because the caller requested them under the same
    // three conditions as the test in the loop.
    x.slot = answer.slot_of.at(id);
    x.lp_prefix = x.lp_base = x.lp_full_base = answer.lp(id);
    x.has_full_base = true;
    expand.push_back(std::move(x));
  }
  std::vector<TPrefix> reread;
  const auto has_text = [](const std::vector<TPrefix>& v, const std::u16string& t) {
    return std::any_of(v.begin(), v.end(), [&](const TPrefix& x) { return x.text == t; });
  };
  for (const TScored& s : scored) {
    const TkxCharLmContinuation& item = s.item;
    const TItemIds& d = ids[static_cast<std::size_t>(s.source)];
    if (item.replace_units <= 0 || !item.exact_reread || d.reread < 0) continue;
    const std::u16string text = reread_text(item);
    // Different items can lead to the same reread, and a reread can equal a top prefix; expanding
    // it twice would spend one of the three places on a duplicate.
    if (count_char_lm_units(text) != max_units || has_text(expand, text) || has_text(reread, text)) continue;
    TPrefix x;
    x.text = text;
    x.base = item.base_text;
    x.full_base = item.full_base_text;
    x.replace_units = item.replace_units;
    x.base_rank = 1;
    x.slot = answer.slot_of.at(d.reread);
    x.lp_prefix = answer.lp(d.reread);
    x.lp_base = s.lp_base;
    x.has_full_base = d.full_base >= 0;
    if (x.has_full_base) x.lp_full_base = answer.lp(d.full_base);
    // Highest lp_prefix first; a new one goes below the equal ones.
    auto at = reread.begin();
    while (at != reread.end() && at->lp_prefix >= x.lp_prefix) ++at;
    reread.insert(at, std::move(x));
  }
  for (std::size_t i = 0; i < reread.size() && i < 3; ++i) expand.push_back(reread[i]);
  return expand;
}

// Each expanded text's next characters, in the model's order, as candidates
// of their own unless an item already has their whole text.
void add_next_character_candidates(const std::vector<TPrefix>& expand, const TLmAnswer& answer,
                                   std::vector<TScored>& scored) {
  for (const TPrefix& x : expand) {
    if (x.slot < 0) continue;
    for (std::int32_t r = 1; r <= kx_next_top_k; ++r) {
      // Each request owns a block of kx_next_top_k entries: slot 2 with r = 3 reads entry 2 * 5 +
      // 2 = 12.
      const std::size_t k = static_cast<std::size_t>(x.slot) * kx_next_top_k + static_cast<std::size_t>(r - 1);
      const std::u16string& c = answer.next_chars[k];
      if (c.empty()) break;
      // The suffix repeats the rewritten part before the new character. Base "ab", text "abc" and
      // next character "d" give "cd"; a top prefix is its own base, so its suffix is the character
      // alone. The min keeps substr from throwing when the base is longer than the text.
      const std::u16string suffix = x.text.substr(std::min(x.base.size(), x.text.size())) + c;
      const std::u16string whole = x.base + suffix;
      // Whole texts are compared, so the same sentence split differently between base and suffix
      // still counts as present. The list grows during the loop, which also catches repeats among
      // the model's own candidates. Comparing sizes first avoids most of the string building.
      if (std::any_of(scored.begin(), scored.end(), [&](const TScored& s) {
            return s.item.base_text.size() + s.item.suffix_text.size() == whole.size() &&
                   s.item.base_text + s.item.suffix_text == whole;
          })) {
        continue;
      }
      TScored s;
      s.item.base_text = x.base;
      s.item.suffix_text = suffix;
      s.item.full_base_text = x.full_base;
      s.item.base_rank = x.base_rank;
      s.item.replace_units = x.replace_units;
      s.item.tail_rank = r;
      s.item.exact_reread = false;
      s.item.lm_next = true;
      s.source = -1;
      s.lm_rank = r;
      // Log-probabilities add along a text: a prefix at -6.0 followed by a character at -1.5 gives
      // -7.5, comparable with an item's fully scored text.
      s.lp_full = x.lp_prefix + static_cast<double>(answer.next_logp[k]);
      s.lp_base = x.lp_base;
      s.reread_gain = x.has_full_base ? x.lp_prefix - x.lp_full_base : 0.0;
      scored.push_back(std::move(s));
    }
  }
}

// The candidate the ensemble gives the highest probability (the first of
// equal ones), and that probability.
std::size_t choose_winner(const TkxGbdtTables& model, const std::vector<TScored>& scored, std::int32_t max_units,
                          double& winner_p) {
  // The maxima need a pass of their own because features below measure each candidate's distance
  // from the best one, which is 0 for the best and negative for the others.
  double best_base = kx_lowest, best_gain = kx_lowest, best_full = kx_lowest;
  for (const TScored& s : scored) {
    best_base = std::max(best_base, s.lp_base);
    best_gain = std::max(best_gain, s.lp_full - s.lp_base);
    best_full = std::max(best_full, s.lp_full);
  }
  std::size_t winner = 0;
  winner_p = 0.0;
  for (std::size_t i = 0; i < scored.size(); ++i) {
    const TScored& s = scored[i];
    const TkxCharLmContinuation& item = s.item;
    const double g = s.lp_full - s.lp_base;
    // At least 1, since the gain is divided by it.
    const double u = std::max(1, count_char_lm_units(item.suffix_text));
    const bool appends = item.replace_units == 0;
    const double log_tail_rank = std::log(static_cast<double>(std::max(1, item.tail_rank)));
    double ahead = 0.0;
    for (std::size_t j = 0; j < scored.size(); ++j) {
      // Ties are broken by position, so every candidate gets its own place: full scores -5, -3, -5
      // give 1, 0, 2.
      if (scored[j].lp_full > s.lp_full || (scored[j].lp_full == s.lp_full && j < i)) ahead += 1.0;
    }
    // An entry's position is the feature index the model's tables refer to, so the constant
    // entries hold their places and nothing may be inserted, removed or reordered without matching
    // tables.
    const std::array<double, 25> f = {
        0.0,
        0.0,
        0.0,
        0.0,
        g,
        g / u,
        u,
        s.lp_base - best_base,
        g - best_gain,
        item.base_rank == 2 ? 1.0 : 0.0,
        0.0,
        1.0,
        static_cast<double>(item.replace_units),
        log_tail_rank,
        s.reread_gain,
        appends ? 1.0 : 0.0,
        appends && u == 1.0 ? 1.0 : 0.0,
        appends ? log_tail_rank : 0.0,
        ahead,
        static_cast<double>(scored.size()),
        static_cast<double>(max_units),
        s.lp_full - best_full,
        static_cast<double>(count_char_lm_units(item.base_text) - max_units),
        item.lm_next ? 1.0 : 0.0,
        item.lm_next ? std::log(static_cast<double>(std::max(1, s.lm_rank))) : 0.0,
    };
    const double sum = score_gbdt_tables(model, f.data(), static_cast<std::int32_t>(f.size()));
    if (current_model_trace() != nullptr)
      trace_labelled_model_call(TkxTracedModel::tab_continuation, item.base_text + item.suffix_text,
                                static_cast<std::int32_t>(i), f.data(), static_cast<std::int32_t>(f.size()), sum);
    const double p = logistic(sum);
    // The first candidate is taken unconditionally, so a winner exists even at probability 0. The
    // strict comparison then favours earlier candidates, and the caller's items stand before the
    // model's own.
    if (i == 0 || p > winner_p) {
      winner = i;
      winner_p = p;
    }
  }
  return winner;
}

}  // namespace

bool kx_char_lm_choose_continuation(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                    const std::vector<TkxCharLmContinuation>& items,
                                    const std::vector<std::u16string>& prefixes, TkxCharLmContinuation& chosen,
                                    std::int32_t& chosen_index, double& score) {
  return kx_char_lm_choose_continuation(char_lm, context, items, prefixes, kx_tab_continuation_tables, chosen,
                                        chosen_index, score);
}

bool kx_char_lm_choose_continuation(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                    const std::vector<TkxCharLmContinuation>& items,
                                    const std::vector<std::u16string>& prefixes, const TkxGbdtTables& model,
                                    TkxCharLmContinuation& chosen, std::int32_t& chosen_index, double& score) {
  // The outputs are reset before any return, so a false answer leaves an empty choice, index -1
  // and score 0.
  chosen = {};
  chosen_index = -1;
  score = 0.0;
  if (!char_lm || !char_lm->char_lm_ready()) return false;
  // Without items, the first prefix must be there to expand; a second prefix alone is not enough.
  if (items.empty() && (prefixes.empty() || prefixes[0].empty())) return false;
  // One item with an empty base or suffix rejects the whole call; it is not skipped.
  for (const TkxCharLmContinuation& item : items) {
    if (item.base_text.empty() || item.suffix_text.empty()) return false;
  }

  TTextList list;
  std::array<std::int32_t, 2> prefix_id = {-1, -1};
  for (std::size_t p = 0; p < 2; ++p) {
    if (p < prefixes.size() && !prefixes[p].empty()) prefix_id[p] = list.enter(prefixes[p]);
  }
  // Must be taken before the items are entered: the list then holds just the prefixes, so these
  // are required while item texts may be cut by the budget. Two different prefixes give 2; none
  // gives 1, which requires the first entered base text.
  const std::int32_t min_count = std::max(list.size(), 1);
  const std::vector<TItemIds> ids = enter_item_texts(items, list);

  // The next characters are asked after the top prefixes and the exact
  // rereads.
  TLmAnswer answer;
  std::vector<std::int32_t> requests;
  const auto request = [&](std::int32_t id) {
    // The slot is the size of requests before the push, and a text asked for twice keeps its first
    // slot, so slots and requests stay aligned.
    if (answer.slot_of.emplace(id, static_cast<std::int32_t>(requests.size())).second) requests.push_back(id);
  };
  for (const std::int32_t id : prefix_id) {
    if (id >= 0) request(id);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].replace_units > 0 && items[i].exact_reread && ids[i].reread >= 0) request(ids[i].reread);
  }

  // The allowance grows with the context: 20 characters of context give 117.
  const std::int32_t budget = count_char_lm_units(context) + 97;
  const std::shared_ptr<IkxCharLmNext> next = requests.empty() ? nullptr : query_char_lm<IkxCharLmNext>(char_lm);
  if (next) {
    answer.n = next->score_texts_next(context, list.texts(), min_count, budget, requests, kx_next_top_k, answer.logp,
                                      answer.next_chars, answer.next_logp);
  } else {
    // Without next-character support the requests must be dropped, or the size check below would
    // expect entries that were not asked for and fail the call. The items then compete alone.
    requests.clear();
    answer.slot_of.clear();
    answer.n = char_lm->score_texts(context, list.texts(), min_count, budget, answer.logp);
  }
  const std::size_t next_needed = kx_next_top_k * requests.size();
  const std::int32_t n = answer.n;
  // min_count is at least 1, so this also catches the -1 of a failed call. The size checks guard
  // the unchecked indexing in the later steps; three requests, for example, need 15 next-character
  // entries.
  if (n < min_count || n > list.size() || answer.logp.size() < static_cast<std::size_t>(n) ||
      answer.next_chars.size() < next_needed || answer.next_logp.size() < next_needed) {
    return false;
  }

  std::int32_t max_units = 0;
  std::vector<TScored> scored = score_items(items, ids, answer, max_units);
  // Has to follow score_items, which sets max_units from zero. Only the first prefix can raise it,
  // so a longer second prefix is not expanded.
  if (prefix_id[0] >= 0) max_units = std::max(max_units, count_char_lm_units(prefixes[0]));
  if (!requests.empty())
    add_next_character_candidates(prefixes_to_expand(prefixes, prefix_id, ids, scored, answer, max_units), answer,
                                  scored);
  if (scored.empty()) return false;

  double winner_p = 0.0;
  const std::size_t winner = choose_winner(model, scored, max_units, winner_p);
  chosen = scored[winner].item;
  // Stays -1 when the model's own next character wins; the text is then found in chosen alone.
  chosen_index = scored[winner].source;
  score = winner_p;
  return true;
}

// Indexed by element position counted from 1, so the second number here, 0.05, is the default of
// position 1.
TkxTabPartialTuning default_tab_partial_tuning() {
  return {0.0, 0.05, 0.4, 0.35, 0.05, 0.03, 0.0, 0.15, 0.7, 0.85, 0.9};
}

namespace {

// A decimal number with "." as the separator, optional sign and exponent;
// no hexadecimal, infinity or not-a-number forms.
bool convert_tuning_element(const std::string& element, double& value) {
  const std::string text = trim8(element);
  if (text.empty()) return false;
  // from_chars would accept "inf" and "nan" in the general format; this filter stops them by their
  // letters.
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  }
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  if (begin == end || *begin == '+') return false;
  double parsed = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, parsed, std::chars_format::general);
  // Everything must be consumed, so "0.5e" and "1-2" fail, and so does an overflowing "1e999". On
  // failure value keeps what the caller put there, which is how defaults survive.
  if (ec != std::errc() || ptr != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

TkxTabPartialTuning g_tab_partial_tuning = default_tab_partial_tuning();
std::once_flag g_tab_partial_once;

double tuning_at(std::size_t position) {
  // Every read goes through the one-time load, so no accessor depends on an earlier start-up call,
  // and concurrent first readers wait until the values are set.
  load_tab_partial_tuning();
  return g_tab_partial_tuning[position];
}

}  // namespace

TkxTabPartialTuning parse_tab_partial_tuning(const std::string& value) {
  TkxTabPartialTuning tuning = default_tab_partial_tuning();
  std::vector<std::string> elements;
  std::size_t start = 0;
  // Empty elements are kept, so positions do not shift: "0.1,,0.2" sets positions 1 and 3 and
  // leaves position 2 at 0.4. An empty string yields one empty element and so all defaults.
  while (true) {
    const std::size_t comma = value.find(',', start);
    elements.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const TkxTabPartialTuning defaults = default_tab_partial_tuning();
  for (std::size_t position = 1; position <= 10 && position <= elements.size(); ++position) {
    // Position 6 cannot be set from the string, but its element still takes up a place.
    if (position == 6) continue;
    double v = defaults[position];
    convert_tuning_element(elements[position - 1], v);
    tuning[position] = v;
    // A seventh element stands for position 10 as well unless a tenth follows.
    if (position == 7) tuning[10] = v;
  }
  return tuning;
}

void load_tab_partial_tuning() {
  // The variable is read once per process, so later changes to it have no effect. Unset and empty
  // both mean the defaults.
  std::call_once(g_tab_partial_once,
                 [] { g_tab_partial_tuning = parse_tab_partial_tuning(get_env("VIRELUNE_TAB_PARTIAL").value_or("")); });
}

// The numbers passed from here on are positions in the comma-separated value, so renumbering one
// changes which element of an existing setting it reads.
double tab_partial_min_share_long_context() { return tuning_at(1); }
double tab_partial_extension_threshold() { return tuning_at(2); }
double tab_partial_min_share_syllable() { return tuning_at(3); }
double tab_partial_min_share_short_context() { return tuning_at(4); }
double tab_continuation_min_score() { return tuning_at(5); }
double tab_completion_min_probability_long_text() { return tuning_at(7); }
double tab_lm_next_extension_threshold() { return tuning_at(8); }
double tab_continuation_extension_threshold() { return tuning_at(9); }
double tab_completion_min_probability_short_text() { return tuning_at(10); }

}  // namespace kx
