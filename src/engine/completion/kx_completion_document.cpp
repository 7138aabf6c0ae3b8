/*
 * Proposes completions that continue the first one or two candidates with text the document
 * context model knows to follow them. Each continuation is resolved through the dictionary,
 * filtered by its evidence, scored, and merged with others that give the same combined text. The
 * selection then answers the best entry only if it scores high enough and leads clearly, or is
 * already shown; otherwise nothing is proposed.
 */
#include "engine/completion/kx_completion_document.h"

#include <algorithm>
#include <map>

#include "common/kx_text.h"
#include "dictionary/kx_document_context_model.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"

namespace kx {
namespace {

// Applies to each candidate, so two candidates can bring in up to twice as many.
constexpr std::int32_t kMaxContinuations = 24;
constexpr std::int32_t kMinScore = 700;
// The lead the winner needs over the runner-up: 900 against 812 passes, 900 against 813 does not.
constexpr std::int32_t kLead = 88;

// The map holds indexes into the list, which stay valid while the list grows because entries are
// replaced in place and never removed.
struct TkxDocumentWorkingSet {
  TkxDocumentScoredCompletionList list;
  std::map<std::u16string, std::size_t> by_text;
};

// Adds the continuations of one candidate to a set shared between calls, so a text reached from
// both candidates meets in one entry.
void add_document_copy_candidates(const TkxDocumentCopySources& sources, std::size_t index,
                                  const std::u16string& prefix, const TkxOneKeyCompletion& current,
                                  TkxDocumentWorkingSet& set) {
  const TkxCandidateList& candidates = *sources.candidates;
  if (index >= candidates.size()) return;
  const TkxCandidate& cand = candidates[index];
  const std::u16string text = trim(cand.text);
  if (text.empty() || !trim_view(cand.comment).empty() || completion_text_units(text) < 2) return;
  TkxDocumentContextModel& model = *sources.document;
  std::vector<TkxDocumentContinuation> continuations;
  if (!model.lookup_continuations(text, kMaxContinuations, continuations)) return;
  // The path comes from the candidate, else from inference, else it is the text as a single
  // segment, so the joined path below never starts with a separator.
  std::u16string path = sources.paths.candidate_path(cand, static_cast<std::int32_t>(index));
  if (path.empty()) {
    std::int32_t score = 0;
    std::int32_t segments = 0;
    path = sources.paths.infer_path(*sources.composition, text, score, segments, false);
  }
  if (path.empty()) path = text;
  TkxDictionaryProvider& dict = *sources.provider;
  std::u16string query = prefix;
  TkxExactTextPath own;
  // The dictionary may resolve just a beginning of the text, so its reading is used only when it
  // covers all of it. With the prefix nih and the reading nihao, the query becomes nihao; a
  // reading that does not start with the prefix leaves the typed prefix in place.
  if (completion_text_units(text) <= 8 && dict.resolve_exact_text_prefix(text, 3, 8, own) && own.valid &&
      same_text_ascii_ci(own.text, text)) {
    const std::u16string py = normalize_lookup_key(own.full_pinyin);
    if (starts_with_ci(py, prefix)) query = py;
  }
  for (const TkxDocumentContinuation& c : continuations) {
    // A match on a context of two or less that occurred once is too weak to consider.
    if (c.context_width <= 2 && c.occurrence_count <= 1) continue;
    TkxExactTextPath s;
    // The dictionary may cover only the start of the suffix; from here on the resolved s.text is
    // the suffix, also for feedback.
    if (!dict.resolve_exact_text_prefix(c.suffix_text, 3, 8, s) || !s.valid) continue;
    const std::int32_t fb = model.completion_feedback_score(c.anchor_text, s.text);
    // A suffix of five or more units needs further support: a context wider than 5, a repeat, or
    // positive feedback.
    if (!(s.unit_count < 5 || c.context_width > 5 || c.occurrence_count > 1 || fb > 0)) continue;
    const std::u16string combined = text + s.text;
    if (s.unit_count <= 1 || combined == text) continue;
    TkxDocumentScoredCompletion entry;
    TkxOneKeyCompletion& v = entry.value;
    v.text = combined;
    v.full_pinyin = query + s.full_pinyin;
    v.path_text = path + kx_path_separator + s.path_text;
    v.weight = s.weight;
    v.popularity_prior = 0;
    v.document_score = c.evidence;
    v.source_count = c.occurrence_count;
    v.path_score = s.unit_count * 64;
    v.prefix_anchored = true;
    v.anchor_text = text;
    v.suffix_text = s.text;
    // Holds the model's anchor text, not a segment path. Selection and acceptance pass it back
    // with suffix_text, so they reach the same feedback pair as the score read above.
    v.anchor_path = c.anchor_text;
    v.source = okcs_document_copy;
    entry.context_width = c.context_width;
    entry.occurrence_count = c.occurrence_count;
    const bool shown = current.source == okcs_document_copy && same_completion_text_and_pinyin(current, v);
    entry.score = score_document_copy_entry(s.unit_count, c.evidence, s.weight, fb, static_cast<std::int32_t>(index),
                                            c.context_width, c.occurrence_count, shown);
    auto it = set.by_text.find(combined);
    if (it == set.by_text.end()) {
      // The index is taken before the push, when the size is still the position of the new entry.
      set.by_text.emplace(combined, set.list.size());
      set.list.push_back(std::move(entry));
      continue;
    }
    TkxDocumentScoredCompletion& stored = set.list[it->second];
    // The better entry replaces the stored one outright. Otherwise, ties included, the newcomer
    // supports the stored entry with 56 points, but only if both split the text at the same
    // suffix.
    if (stored.score < entry.score) {
      stored = std::move(entry);
    } else if (same_text_ascii_ci(stored.value.suffix_text, entry.value.suffix_text)) {
      stored.score += 56;
      stored.occurrence_count = std::max(stored.occurrence_count, entry.occurrence_count);
    }
  }
}

}  // namespace

// Two units, evidence 500, weight 600, no feedback, first candidate, context 6, three occurrences,
// not shown: 88 + 500 + 100 + 96 + 112 + 144 = 1040 before the final clamp. The sum is kept in 64
// bits so that large inputs do not overflow it.
std::int32_t score_document_copy_entry(std::int32_t unit_count, std::int32_t evidence, std::int32_t weight,
                                       std::int32_t feedback, std::int32_t candidate_index, std::int32_t context_width,
                                       std::int32_t occurrence_count, bool shown) {
  std::int64_t score =
      static_cast<std::int64_t>(unit_count) * 44 + evidence + std::clamp(weight / 6, -120, 240) + feedback;
  score += candidate_index == 0 ? 96 : -32;
  if (context_width > 5) score += 112;
  // Repeats stop counting at five occurrences, which give 288.
  if (occurrence_count > 1) score += static_cast<std::int64_t>(std::min(occurrence_count - 1, 4)) * 72;
  if (shown) score += 192;
  return clamp_completion_score(score);
}

// Finds best and runner-up in one pass and answers an index into the list, or -1 for no proposal.
// On equal scores the earlier entry stays best and the later can become runner-up, which leaves a
// lead of 0.
std::int32_t select_document_copy(const TkxDocumentScoredCompletionList& list, const TkxOneKeyCompletion& current,
                                  const TkxDocumentFeedbackOf& feedback_of) {
  std::int32_t best = -1;
  std::int32_t second = -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(list.size()); ++i) {
    const std::int32_t s = list[static_cast<std::size_t>(i)].score;
    if (best < 0 || s > list[static_cast<std::size_t>(best)].score) {
      // The former best scores at least as high as the former runner-up, so it takes that place.
      second = best;
      best = i;
    } else if (second < 0 || list[static_cast<std::size_t>(second)].score < s) {
      second = i;
    }
  }
  if (best < 0) return -1;
  const TkxDocumentScoredCompletion& b = list[static_cast<std::size_t>(best)];
  if (b.score < kMinScore) return -1;
  // A context of 3 seen once gets past the filter in add_document_copy_candidates but needs
  // positive feedback to win here.
  if (b.context_width <= 3 && b.occurrence_count <= 1 && feedback_of(b.value.anchor_path, b.value.suffix_text) <= 0)
    return -1;
  // A text already shown is kept without the lead, so a close rival does not make the proposal
  // vanish while typing.
  if (second >= 0 && static_cast<std::int64_t>(b.score) - list[static_cast<std::size_t>(second)].score < kLead &&
      !(current.source == okcs_document_copy && same_text_ascii_ci(current.text, b.value.text)))
    return -1;
  return best;
}

// The outputs are reset first, so a false answer leaves an empty completion and no score. For the
// same reason current must not be the same object as completion.
bool try_refresh_document_copy_completion(const TkxDocumentCopySources& sources, const std::u16string& prefix,
                                          const TkxOneKeyCompletion& current, TkxOneKeyCompletion& completion,
                                          std::int32_t& score) {
  completion = {};
  score = kx_no_score;
  TkxDocumentContextModel* model = sources.document;
  if (!model || !model->has_context() || !sources.provider || prefix.empty() || sources.candidates->empty())
    return false;
  TkxDocumentWorkingSet set;
  add_document_copy_candidates(sources, 0, prefix, current, set);
  // The second candidate starts 128 points behind, with -32 instead of +96 in the score.
  if (sources.candidates->size() >= 2) add_document_copy_candidates(sources, 1, prefix, current, set);
  const std::int32_t chosen =
      select_document_copy(set.list, current, [model](const std::u16string& anchor, const std::u16string& suffix) {
        return model->completion_feedback_score(anchor, suffix);
      });
  if (chosen < 0) return false;
  completion = set.list[static_cast<std::size_t>(chosen)].value;
  score = set.list[static_cast<std::size_t>(chosen)].score;
  return true;
}

}  // namespace kx
