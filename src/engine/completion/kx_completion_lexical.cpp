/*
 * Chooses one completion from a list of lexical proposals and offers it as the current one. A
 * TkxLexicalChoice lives for one call: it may put the previous proposal back into the list, marks
 * which items may compete, scores them, and then lets guards, context evidence and pair audits
 * move the winner in that order. Items are addressed by index throughout, so scores, flags and
 * model results stay parallel to the list. The chosen item is installed before the rerank request
 * is built. A separate function appends the provider's extra completions to a list without
 * duplicates.
 */
#include "engine/completion/kx_completion_lexical.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "engine/completion/kx_completion_rerank.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"

namespace kx {
namespace {

// The score of an item that may not compete; it lies below the scores worked out for eligible
// items.
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t kKeptListLimit = 32;
constexpr std::size_t kExtrasLimit = 48;
// Evidence and audits look at the first five eligible items in list order, not at the five best
// scores.
constexpr std::int32_t kEvidenceItems = 5;

// A popularity prior steers the scoring of an item only when it comes from the exact base source.
bool prior_base(const TkxOneKeyCompletion& c) { return c.source == okcs_base_exact && c.has_popularity_prior; }

// One choice: the items, their working scores and the flags over the list.
class TkxLexicalChoice {
 public:
  TkxLexicalChoice(const TkxCompletionServices& services, TkxLexicalChoiceInput& in)
      : m_e(services), m_in(in), m_items(in.items) {}

  bool run();

 private:
  std::int32_t size() const { return static_cast<std::int32_t>(m_items.size()); }
  const TkxOneKeyCompletion& item(std::int32_t i) const { return m_items[static_cast<std::size_t>(i)]; }
  std::int64_t score(std::int32_t i) const { return m_score[static_cast<std::size_t>(i)]; }
  bool eligible(std::int32_t i) const { return m_eligible[static_cast<std::size_t>(i)]; }
  // At least 1, because model scores are divided by it.
  std::int32_t units(std::int32_t i) const { return std::max(completion_text_units(item(i).text), 1); }
  bool is_prev(std::int32_t i) const { return same_completion_text_and_pinyin(item(i), m_in.prev); }

  void keep_previous();
  bool simple_case();
  void mark_eligible();
  void score_items();
  std::int64_t base_value(std::int32_t i) const;
  bool stronger_rival(std::int32_t rival, std::int32_t i) const;
  bool has_stronger_base_exact_rival(std::int32_t i) const;
  std::int32_t best_stronger_base_exact_rival(std::int32_t i) const;
  // The higher of two eligible items by score, then text, then list order.
  bool ranks_above(std::int32_t a, std::int32_t b) const;
  std::int32_t best_excluding(std::int32_t excluded) const;
  std::int64_t first_margin() const;
  bool guard_best();
  void apply_competition_evidence();
  bool competition_evidence_score(std::int32_t i, std::int32_t width, std::int32_t& out) const;
  void apply_pair_audit();
  std::vector<std::int32_t> leading_eligible() const;
  void install();

  const TkxCompletionServices& m_e;
  TkxLexicalChoiceInput& m_in;
  TkxOneKeyCompletionList& m_items;
  // The previous proposal still matches what is typed; this holds even when it was in the list
  // already.
  bool m_prev_fits = false;
  bool m_any_prior = false;
  bool m_anchored_base = false;
  bool m_any_feedback = false;
  bool m_first_base = false;
  std::vector<bool> m_eligible;
  std::vector<std::int64_t> m_score;
  // One model score for each item of the list, eligible or not; valid only while m_lm_ok is set.
  TkxIntArray m_lm;
  bool m_lm_ok = false;
  std::int32_t m_count = 0;
  // The first eligible item in list order, which serves as the dictionary's own choice in the
  // scoring and the guards.
  std::int32_t m_first = -1;
  // The previous proposal's index, or -1 when it is not in the list or not eligible.
  std::int32_t m_kept = -1;
  std::int32_t m_best = -1;
  TkxOneKeyCompletionCompetitionEvidenceList m_rows;
};

// Keeps a proposal alive while the user types along it. With the earlier prefix niha, the key
// nihao and the proposal's pinyin nihaoshijie it fits; once the key is as long as the pinyin
// nothing is left to complete.
void TkxLexicalChoice::keep_previous() {
  const TkxOneKeyCompletion& prev = m_in.prev;
  m_prev_fits = is_lexical_completion_source(prev.source) && !trim_view(prev.text).empty() &&
                !m_in.prev_prefix.empty() && starts_with_ci(m_in.key, m_in.prev_prefix) &&
                m_in.key.size() < prev.full_pinyin.size() && starts_with_ci(prev.full_pinyin, m_in.key);
  if (!m_prev_fits) return;
  for (const TkxOneKeyCompletion& c : m_items)
    if (same_completion_text_and_pinyin(c, prev)) return;
  TkxOneKeyCompletion kept = prev;
  // A proposal put back this way must not count as an anchored base item, since that flag shuts
  // out other items and brings a bonus.
  kept.prefix_anchored = false;
  if (m_items.size() < kKeptListLimit)
    m_items.push_back(kept);
  else
    m_items.back() = kept;
}

// Settles lists without priors, context or feedback. True means decided, which includes deciding
// to offer nothing: with two leading transitions at 500 and 480 the gap is below 24, m_best stays
// -1 and run returns false.
bool TkxLexicalChoice::simple_case() {
  if (m_any_prior || !m_in.context.empty() || m_any_feedback) return false;
  if (m_items.size() >= 2 && item(0).source == okcs_transition && item(1).source == okcs_transition &&
      static_cast<std::int64_t>(item(0).weight) - item(1).weight < 24)
    return true;
  m_best = 0;
  // install reads the score of the best item, so the array has to exist although the scoring step
  // is skipped.
  m_score.assign(m_items.size(), kNone);
  m_score[0] = item(0).weight;
  install();
  return true;
}

void TkxLexicalChoice::mark_eligible() {
  m_eligible.assign(m_items.size(), false);
  for (std::int32_t i = 0; i < size(); ++i) {
    const TkxOneKeyCompletion& c = item(i);
    // With context and a first item from another source than exact base, the item stays eligible
    // without further tests.
    bool ok = true;
    if (m_in.context.empty()) {
      // Without context and without a prior in the list, an item after the first needs positive
      // feedback to compete.
      ok = m_any_prior || i == 0 || c.feedback_count > 0;
    } else if (m_first_base) {
      bool base;
      if (m_any_prior)
        base = true;
      else if (c.source == okcs_base_exact)
        base = !(m_anchored_base && !c.prefix_anchored && i > 0);
      else
        base = !m_anchored_base && c.prefix_anchored;
      // An anchored base item shuts out items of other sources and later unanchored base items;
      // without one, other sources must be anchored. Feedback or being the previous proposal lifts
      // the bar.
      ok = base || c.feedback_count >= 1 || (m_prev_fits && is_prev(i));
    }
    m_eligible[static_cast<std::size_t>(i)] = ok;
    if (ok) {
      ++m_count;
      if (m_first < 0) m_first = i;
    }
  }
}

// The rival has to lead in both measures: a popularity prior at least 24 higher and a strictly
// higher corpus score. The sum is made in 64 bits so it cannot overflow.
bool TkxLexicalChoice::stronger_rival(std::int32_t rival, std::int32_t i) const {
  const TkxOneKeyCompletion& r = item(rival);
  const TkxOneKeyCompletion& c = item(i);
  return rival != i && prior_base(r) && r.prefix_anchored && r.vertical_layer_kind == 0 &&
         static_cast<std::int64_t>(r.popularity_prior) >= static_cast<std::int64_t>(c.popularity_prior) + 24 &&
         r.corpus_score > c.corpus_score;
}

bool TkxLexicalChoice::has_stronger_base_exact_rival(std::int32_t i) const {
  for (std::int32_t j = 0; j < size(); ++j)
    if (stronger_rival(j, i)) return true;
  return false;
}

// Unlike the plain test above, this looks at eligible items only, since its result may become the
// winner. The first one keeps a tie.
std::int32_t TkxLexicalChoice::best_stronger_base_exact_rival(std::int32_t i) const {
  if (i < 0 || i >= size()) return -1;
  std::int32_t best = -1;
  for (std::int32_t j = 0; j < size(); ++j) {
    if (!eligible(j) || !stronger_rival(j, i)) continue;
    if (best < 0 || score(j) > score(best)) best = j;
  }
  return best;
}

std::int64_t TkxLexicalChoice::base_value(std::int32_t i) const {
  const TkxOneKeyCompletion& c = item(i);
  // The prior dominates: a prior of 500 with weight 300 gives 2300.
  if (prior_base(c) && m_any_prior) return static_cast<std::int64_t>(c.popularity_prior) * 4 + c.weight;
  // A quarter of the weight above 420, so a transition of weight 620 brings 50 and one of 400
  // brings nothing.
  const std::int64_t over = std::max<std::int64_t>(static_cast<std::int64_t>(c.weight) - 420, 0) / 4;
  if (c.source == okcs_transition && m_any_prior && item(m_first).source == okcs_base_exact) {
    const TkxOneKeyCompletion& f = item(m_first);
    // A transition is placed below the first choice's weight, and further below a stronger one.
    // With a first weight of 900 and the default 1000, a transition of weight 620 gets 900 - 1000
    // + 50 = -50. The tests run from strong to weak, so a prior of 700 with a single source falls
    // to 1100.
    std::int64_t o = 1000;
    if (prior_base(f) && f.popularity_prior >= 700 && f.source_count >= 2)
      o = 1200;
    else if (prior_base(f) && f.popularity_prior >= 480)
      o = 1100;
    else if (prior_base(f) && f.vertical_layer_kind > 0 && f.popularity_prior < 300)
      o = 500;
    return f.weight - o + over;
  }
  if (c.source == okcs_transition && !m_any_prior && item(0).source == okcs_base_exact)
    return over + item(0).weight - 320;
  return c.weight;
}

void TkxLexicalChoice::score_items() {
  // A single eligible item needs no comparison. When the model is asked, it gets the whole list so
  // that its scores share the item indices.
  if (m_count >= 2) {
    TkxStringArray texts;
    for (const TkxOneKeyCompletion& c : m_items) texts.push_back(c.text);
    m_lm_ok = m_e.evidence.char_lm_scores(texts, m_lm, 2, m_in.context) && m_lm.size() == m_items.size();
  }
  const TkxDocumentContextModel* doc = m_e.left_context->m_document_context_model.get();
  const bool doc_ok = doc && doc->has_context();
  m_score.assign(m_items.size(), kNone);
  for (std::int32_t i = 0; i < size(); ++i) {
    if (!eligible(i)) continue;
    const TkxOneKeyCompletion& c = item(i);
    std::int64_t s = base_value(i);
    // Takes 220 from a weak vertical entry that no corpus, document or path score supports while a
    // stronger rival exists. With context this applies to layer kind 3 alone.
    if (prior_base(c) && !c.prefix_anchored && c.vertical_layer_kind > 0 &&
        (m_in.context.empty() || c.vertical_layer_kind == 3) && c.popularity_prior < 300 && c.corpus_score == 0 &&
        c.document_score == 0 && c.path_score == 0 && has_stronger_base_exact_rival(i))
      s -= 220;
    if (c.source == okcs_base_exact && c.prefix_anchored) {
      if (m_any_prior && c.has_popularity_prior) {
        if (c.popularity_prior >= 700 && c.source_count >= 2)
          s += 220;
        else if (c.popularity_prior >= 480)
          s += 120;
        else
          s += 48;
        const TkxOneKeyCompletion& f = item(m_first);
        // With no context, a text just one unit longer than the typed syllables gets a further 128
        // over an unanchored first choice.
        if (m_in.context.empty() && completion_text_units(c.text) == m_in.syllables + 1 &&
            f.source == okcs_base_exact && !f.prefix_anchored)
          s += 128;
      } else {
        // This replaces the base value rather than adding to it: an anchored base item without a
        // prior in play counts twice its weight.
        s = static_cast<std::int64_t>(c.weight) * 2;
      }
    }
    if (c.source == okcs_transition && !trim_view(c.path_text).empty() && m_e.provider()) {
      const std::int32_t bonus = m_e.provider()->get_lm_transition_bonus(c.full_pinyin, c.path_text);
      if (bonus > 0) s += bonus / 3;
    }
    const std::int32_t u = units(i);
    const std::int32_t d = u - m_in.syllables;
    // The path score helps only texts one or two units longer than what is typed.
    if (c.source == okcs_base_exact && c.path_score > 0 && d >= 1 && d <= 2) s += c.path_score / 2;
    // Scored per unit so that long texts are not punished for length: -1200 over 4 units is -300,
    // and a quarter of it is -75.
    if (m_lm_ok) s += (m_lm[static_cast<std::size_t>(i)] / u) / 4;
    if (doc_ok) s += doc->score_text(c.text) / 8;
    // Three acceptances give 96 + 2 * 48 = 192, and nine reach the limit of 480.
    if (c.feedback_count > 0) s += std::min(96 + 48 * (std::min(c.feedback_count, 9) - 1), 480);
    // Nine rejections would give 328 and are held at 320, so rejections weigh less than as many
    // acceptances.
    if (c.feedback_reject_count > 0) s -= std::min(72 + 32 * (std::min(c.feedback_reject_count, 9) - 1), 320);
    // The first two extra units are free; five extra units cost 3 * 18 = 54.
    if (d > 2) s -= 18 * static_cast<std::int64_t>(d - 2);
    if (is_prev(i)) m_kept = i;
    m_score[static_cast<std::size_t>(i)] = s;
  }
}

// Gives two different items a fixed order even with equal scores and texts, so the winner does not
// depend on how the list is scanned.
bool TkxLexicalChoice::ranks_above(std::int32_t a, std::int32_t b) const {
  if (score(a) != score(b)) return score(a) > score(b);
  const int order = compare_text_ascii_ci(item(a).text, item(b).text);
  if (order != 0) return order < 0;
  return a < b;
}

// Passing -1 excludes nothing and gives the overall best; -1 comes back when no eligible item
// remains.
std::int32_t TkxLexicalChoice::best_excluding(std::int32_t excluded) const {
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < size(); ++i) {
    if (!eligible(i) || i == excluded) continue;
    if (best < 0 || ranks_above(i, best)) best = i;
  }
  return best;
}

// The lead another item needs to displace the first choice. It grows with that choice's prior,
// from 40 for a weak vertical entry to 180 for a strong one, and is smaller with context, where
// the scores have more to go on.
std::int64_t TkxLexicalChoice::first_margin() const {
  const bool empty = m_in.context.empty();
  const TkxOneKeyCompletion& f = item(m_first);
  if (!m_any_prior || !prior_base(f)) return empty ? 144 : 88;
  if (f.popularity_prior >= 700 && f.source_count >= 2) return empty ? 180 : 140;
  if (f.popularity_prior >= 480) return empty ? 112 : 80;
  if (f.vertical_layer_kind > 0 && f.popularity_prior < 300) return empty ? 40 : 24;
  return empty ? 80 : 56;
}

// The steps run in this order on purpose, since each one reads the winner the step before it left.
// False means that nothing is to be offered.
bool TkxLexicalChoice::guard_best() {
  // The dictionary's first choice keeps its place unless clearly beaten.
  if (m_first != m_best && item(m_best).feedback_count < 1 && score(m_best) - score(m_first) < first_margin())
    m_best = m_first;
  // A proposal the user is typing along stays while it is close.
  if (m_kept >= 0 && !m_in.prev_prefix.empty() && starts_with_ci(m_in.key, m_in.prev_prefix) &&
      starts_with_ci(item(m_kept).full_pinyin, m_in.key) && m_kept != m_best && score(m_best) - score(m_kept) < 96)
    m_best = m_kept;
  // A weak vertical base entry yields to a stronger rival the model prefers.
  if (!m_in.context.empty() && m_lm_ok) {
    const TkxOneKeyCompletion& b = item(m_best);
    if (prior_base(b) && b.vertical_layer_kind == 3 && b.popularity_prior < 300 && b.feedback_count < 2) {
      const std::int32_t r = best_stronger_base_exact_rival(m_best);
      // Both model scores are taken per unit, as in the scoring, so texts of different lengths can
      // be compared.
      if (r >= 0 &&
          m_lm[static_cast<std::size_t>(m_best)] / units(m_best) < m_lm[static_cast<std::size_t>(r)] / units(r))
        m_best = r;
    }
  }
  // A transition does not displace a dictionary first choice unless that
  // choice is weak.
  const TkxOneKeyCompletion& f = item(m_first);
  if (item(m_best).source == okcs_transition && f.source == okcs_base_exact && item(m_best).feedback_count <= 0) {
    const bool weak_first =
        f.has_popularity_prior && ((f.vertical_layer_kind > 0 && f.popularity_prior < 300) || f.popularity_prior < 120);
    if (!weak_first) m_best = m_first;
  }
  // The runner-up is found only now, because the guards above may have changed the winner.
  const std::int32_t second = best_excluding(m_best);
  if (second >= 0 && item(m_best).source == okcs_transition && m_best != m_kept &&
      score(m_best) - score(second) < (m_in.context.empty() ? 32 : 18) && item(m_best).feedback_count <= 0) {
    // A transition that barely leads gives way to a base first choice; without such a choice to
    // fall back on, no offer is made.
    if (f.source != okcs_base_exact) return false;
    m_best = m_first;
  }
  return true;
}

std::vector<std::int32_t> TkxLexicalChoice::leading_eligible() const {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < size() && static_cast<std::int32_t>(out.size()) < kEvidenceItems; ++i)
    if (eligible(i)) out.push_back(i);
  return out;
}

// Takes the highest matching row for one context width. Without a row it returns false with out at
// 0, which the caller uses as the current winner's evidence.
bool TkxLexicalChoice::competition_evidence_score(std::int32_t i, std::int32_t width, std::int32_t& out) const {
  out = 0;
  if (i < 0 || i >= size()) return false;
  const std::u16string py = normalize_lookup_key(item(i).full_pinyin);
  bool found = false;
  for (const TkxOneKeyCompletionCompetitionEvidence& row : m_rows) {
    if (row.context_width != width || !same_text_ascii_ci(row.text, item(i).text) ||
        !same_text_ascii_ci(normalize_lookup_key(row.full_pinyin), py))
      continue;
    if (!found || row.evidence_score > out) out = row.evidence_score;
    found = true;
  }
  return found;
}

void TkxLexicalChoice::apply_competition_evidence() {
  if (m_in.context.empty() || m_count <= 1 || !m_e.provider()) return;
  if (!m_e.provider()->lookup_one_key_completion_competition(m_in.key, m_in.context, m_rows)) return;
  const std::vector<std::int32_t> lead = leading_eligible();
  // The widest context with evidence for a leading item decides alone. Even when it does not
  // change the winner, narrower widths are not consulted.
  for (std::int32_t width : {4, 3, 2, 1, 0}) {
    std::int32_t c = -1;
    std::int32_t h = 0;
    for (std::int32_t i : lead) {
      std::int32_t v = 0;
      if (competition_evidence_score(i, width, v) && (c < 0 || v > h)) {
        c = i;
        h = v;
      }
    }
    if (c < 0) continue;
    std::int32_t b = 0;
    competition_evidence_score(m_best, width, b);
    // The challenger needs both an absolute gap and a ratio. At width 3 against evidence of 2000
    // the gap asks for 2500, but 4 * (h + 250) >= 5 * 2250 asks for 2563. The added 250 softens
    // the ratio when evidence is small.
    const std::int64_t g = width == 1 ? 1000 : width == 0 ? 2000 : 500;
    const std::int64_t l = width == 1 ? 2 : 4;
    if (c != m_best && item(c).feedback_count >= item(m_best).feedback_count && static_cast<std::int64_t>(h) - b >= g &&
        l * (h + 250) >= (l + 1) * (static_cast<std::int64_t>(b) + 250))
      m_best = c;
    return;
  }
}

void TkxLexicalChoice::apply_pair_audit() {
  if (m_count <= 1 || !m_e.provider()) return;
  const TkxOneKeyCompletion& best = item(m_best);
  std::int32_t preferred = -1;
  TkxOneKeyCompletionPairAudit chosen;
  // Challengers are audited against the same winner, which changes only after the loop. One with
  // less feedback than the winner is passed over.
  for (std::int32_t i : leading_eligible()) {
    if (i == m_best || item(i).feedback_count < best.feedback_count) continue;
    TkxOneKeyCompletionPairAudit audit;
    if (!m_e.provider()->lookup_one_key_completion_pair_audit(m_in.key, m_in.context, best.full_pinyin, best.text,
                                                              item(i).full_pinyin, item(i).text, audit) ||
        audit.decision != -1)
      continue;
    // Between two audits that favour a challenger the wider context counts first, then the
    // confidence, then the number of observations; a full tie keeps the earlier item.
    bool better;
    if (preferred < 0)
      better = true;
    else if (audit.context_width != chosen.context_width)
      better = audit.context_width > chosen.context_width;
    else if (audit.confidence_milli != chosen.confidence_milli)
      better = audit.confidence_milli < chosen.confidence_milli;  // the larger 1000 - confidence
    else
      better = static_cast<std::int64_t>(audit.keep_count) + audit.switch_count >
               static_cast<std::int64_t>(chosen.keep_count) + chosen.switch_count;
    if (better) {
      preferred = i;
      chosen = audit;
    }
  }
  if (preferred >= 0) m_best = preferred;
}

void TkxLexicalChoice::install() {
  TkxOneKeyCompletionState& c = *m_e.completion;
  // Working scores are 64 bits wide, so the value is clamped before it is stored.
  c.offer(item(m_best), m_in.key, clamp_completion_score(score(m_best)));
}

bool TkxLexicalChoice::run() {
  if (m_items.empty()) return false;
  // Has to come before the flags, so that a proposal put back into the list counts in them.
  keep_previous();
  for (const TkxOneKeyCompletion& c : m_items) {
    m_any_prior = m_any_prior || c.has_popularity_prior;
    m_anchored_base = m_anchored_base || (c.source == okcs_base_exact && c.prefix_anchored);
    m_any_feedback = m_any_feedback || c.feedback_count >= 1;
  }
  m_first_base = item(0).source == okcs_base_exact;
  if (simple_case()) return m_best >= 0;
  mark_eligible();
  if (m_count == 0) return false;
  score_items();
  // From here on m_best is a valid index, because at least one item is eligible.
  m_best = best_excluding(-1);
  if (!guard_best()) return false;
  apply_competition_evidence();
  apply_pair_audit();
  install();
  TkxIntArray lm;
  // Left empty when the model gave no usable scores, so stale or mismatched values are not passed
  // on.
  if (m_lm_ok) lm = m_lm;
  build_one_key_rerank_request(m_e, m_items, lm, m_in.context, m_best, m_in.syllables, m_in.lower);
  return true;
}

}  // namespace

// The choice object keeps references to both arguments, and the caller's item list may come back
// with the previous proposal added or in the last place.
bool choose_lexical_completion(const TkxCompletionServices& services, TkxLexicalChoiceInput& in) {
  TkxLexicalChoice choice(services, in);
  return choice.run();
}

void append_one_key_completion_extras(TkxDictionaryProvider* provider, const std::u16string& prefix,
                                      TkxOneKeyCompletionList& list) {
  if (!provider || list.size() >= kExtrasLimit) return;
  TkxOneKeyCompletionList extras;
  if (!provider->lookup_one_key_completion_extras(prefix, extras)) return;
  for (const TkxOneKeyCompletion& x : extras) {
    if (list.size() >= kExtrasLimit) break;
    bool held = false;
    // The list is searched afresh for each extra, so a duplicate among the extras themselves is
    // dropped too.
    for (const TkxOneKeyCompletion& c : list) held = held || same_completion_text_and_pinyin(c, x);
    if (!held) list.push_back(x);
  }
}

}  // namespace kx
