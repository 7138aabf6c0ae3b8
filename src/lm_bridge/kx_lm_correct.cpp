// The correction engine: the draft is scored in one run, then a beam search
// over each position's allowed characters runs from the first position where
// an allowed character beats the draft's own; candidate sentences are
// weighed over a shared trie, in the search's first run (or in a run of
// their own when there is no search). A beam that keeps the draft's own
// characters is not fed again: the first run holds its keys, values and rows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "lm_bridge/kx_lm_correct.h"

namespace kx::lm {

namespace {

struct TkxBeam {
  std::vector<std::int64_t> tokens;
  std::vector<std::uint64_t> slots;
  float score = 0.0F;
  // Its tokens are the draft's own from the first changed position on.
  bool on_draft = true;
};

struct TkxCandidateEntry {
  float delta = 0.0F;
  std::size_t index = 0;
  std::size_t k = 0;
};

// The UTF-16 form of each character of a text, as tokenize_text splits it.
std::vector<std::u16string> split_characters(const char16_t* text) {
  std::vector<std::u16string> out;
  if (text == nullptr) return out;
  for (const char16_t* p = text; *p != 0; ++p) {
    if (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      out.emplace_back(p, 2);
      ++p;
    } else {
      out.emplace_back(p, 1);
    }
  }
  return out;
}

// The best `width` of the beams' continuations by the allowed tokens; the
// draft's token at the position decides which of them keep the draft.
std::vector<TkxBeam> expand_beams(const std::vector<TkxBeam>& beams, const std::vector<const float*>& rows,
                                  const std::vector<std::int64_t>& allowed, int width, std::int64_t draft_token) {
  struct Pair {
    std::size_t beam;
    std::int64_t id;
    float score;
  };
  std::vector<Pair> kept;
  const auto limit = static_cast<std::size_t>(width);
  for (std::size_t i = 0; i < beams.size(); ++i)
    for (const auto a : allowed) {
      const float s = rows[i][a] + beams[i].score;
      if (kept.size() == limit && !(s > kept.back().score)) continue;
      std::size_t at = 0;
      while (at < kept.size() && kept[at].score >= s) ++at;
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), Pair{i, a, s});
      if (kept.size() > limit) kept.pop_back();
    }
  std::vector<TkxBeam> out;
  for (const auto& p : kept) {
    TkxBeam b;
    b.tokens = beams[p.beam].tokens;
    b.tokens.push_back(p.id);
    b.slots = beams[p.beam].slots;
    b.score = p.score;
    b.on_draft = beams[p.beam].on_draft && p.id == draft_token;
    out.push_back(std::move(b));
  }
  return out;
}

const float* row_at(const TkxOrtValues& outputs, std::size_t row, std::size_t vocab) {
  return value_data<float>(outputs[0].get()) + row * vocab;
}

// One correction: the draft, the sizes of its run and the first run's rows.
struct TkxCorrectionRun {
  TkxLmModel& model;
  TkxAttentionCache& cache;
  const OrtRunOptions* run_options;
  const std::vector<std::int64_t>& draft;
  std::size_t n = 0;  // the draft's tokens
  std::size_t c = 0;  // the context's tokens
  std::size_t h = 0;  // the tokens the cache held before the first run
  std::size_t v = 0;  // the vocabulary
  TkxOrtValues first_run;
  // The first run computes the rows of the draft's tokens only.
  TkxLogpRows first_rows;
  std::vector<std::int32_t> first_row;

  // The scores of the draft's token j, from the row before it.
  const float* draft_row(std::size_t j) const { return row_at(first_run, first_row[c + j - h], v); }
  // Whether a beam's tokens come from the first run while it keeps the
  // draft's (the first run's tokens sit in the cache's slots 0 .. b - 1 in
  // their order, and a row is the same whichever run computes it); a handle
  // without the memo feeds every beam, as it runs every call afresh.
  bool reuses(const TkxBeam& beam) const { return beam.on_draft && model.memo_enabled; }
};

// Reuses the start token and the context but its last token from the cache;
// answers how many tokens it holds.
std::size_t reuse_cached_prefix(TkxLmModel& model, TkxAttentionCache& cache, const std::vector<std::int64_t>& seq,
                                std::size_t c) {
  std::size_t h = 0;
  if (model.memo_enabled) {
    while (h < model.prefix_ids.size() && h < seq.size() && model.prefix_ids[h] == seq[h]) ++h;
    h = std::min(h, c);
  }
  if (h > model.cached_tokens && model.kept_outputs.empty()) h = model.cached_tokens;
  if (h > model.cached_tokens) {
    cache.used = std::min<std::uint64_t>(model.cached_tokens, cache.used);
    std::vector<std::uint64_t> rows;
    for (std::uint64_t r = 0; r < h - model.cached_tokens; ++r) rows.push_back(r);
    append_lm_cache(cache, model.kept_outputs, 0, model.kept_token_count, rows);
  } else {
    cache.used = std::min<std::uint64_t>(h, cache.used);
  }
  model.prefix_ids.clear();
  model.kept_outputs.clear();
  return h;
}

// The first run: tokens h .. end of the sequence.
TkxOrtValues run_first_tokens(TkxCorrectionRun& run, const std::vector<std::int64_t>& seq) {
  const std::size_t h = run.h;
  const std::size_t r_count = seq.size() - h;
  const std::uint64_t c_past = h > 0 ? run.cache.slots : 0;
  std::vector<std::int64_t> ids(seq.begin() + static_cast<std::ptrdiff_t>(h), seq.end());
  std::vector<std::int64_t> positions(r_count);
  std::vector<std::int32_t> mask(r_count * (c_past + r_count), 0);
  for (std::size_t r = 0; r < r_count; ++r) {
    positions[r] = static_cast<std::int64_t>(h + r);
    std::int32_t* row = mask.data() + r * (c_past + r_count);
    for (std::size_t j = 0; j < h; ++j) row[j] = 1;
    for (std::size_t j = 0; j <= r; ++j) row[c_past + j] = 1;
  }
  // Row r is the token before the draft's token r - (c - h).
  std::vector<std::uint8_t> wanted(r_count, 0);
  for (std::size_t j = 0; j < run.n; ++j) wanted[run.c + j - h] = 1;
  run.first_row = run.first_rows.select(run.model, r_count, wanted);
  TkxOrtValues past;
  if (h > 0) past = wrap_attention_cache(run.cache);
  return run_lm_step(run.model, ids, positions, mask, c_past, h > 0 ? &past : nullptr, true, run.run_options,
                     &run.first_rows);
}

// The candidates of the draft's length whose first changed token gains
// most, best first, the first `keep` of them when the best reaches `floor`.
std::vector<TkxCandidateEntry> select_candidates(const TkxCorrectionRun& run,
                                                 const std::vector<std::vector<std::int64_t>>& candidates, int keep,
                                                 float floor) {
  std::vector<TkxCandidateEntry> selected;
  std::vector<TkxCandidateEntry> entries;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& cand = candidates[i];
    if (cand.size() != run.n || cand == run.draft) continue;
    std::size_t k = 0;
    while (cand[k] == run.draft[k]) ++k;
    const float* row = run.draft_row(k);
    entries.push_back(TkxCandidateEntry{row[cand[k]] - row[run.draft[k]], i, k});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TkxCandidateEntry& a, const TkxCandidateEntry& b2) { return a.delta > b2.delta; });
  if (!entries.empty() && entries.front().delta >= floor && keep > 0)
    selected.assign(entries.begin(),
                    entries.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(keep, entries.size())));
  return selected;
}

// The tokens of one run over the correction's cache, each with its row of
// the mask: the cache's slots it sees, then the run's tokens before it.
struct TkxCacheRunTokens {
  std::uint64_t slots = 0;
  std::size_t total = 0;
  std::vector<std::int64_t> ids, positions;
  std::vector<std::int32_t> mask;

  TkxCacheRunTokens(std::uint64_t cache_slots, std::size_t tokens)
      : slots(cache_slots), total(tokens), mask(tokens * (cache_slots + tokens), 0) {}
  // Adds a token; answers its row of the mask.
  std::int32_t* add(std::int64_t id, std::int64_t position) {
    ids.push_back(id);
    positions.push_back(position);
    return mask.data() + (ids.size() - 1) * (slots + total);
  }
};

// The selected candidates' tokens after their first changed one, k .. n - 2,
// as one trie (the last token needs no row of its own).
struct TkxCandidateTrie {
  struct Node {
    std::int64_t token;
    std::int64_t position;
    std::size_t visible;
    std::int32_t parent;
  };
  std::vector<Node> nodes;
  std::vector<std::vector<std::int32_t>> paths;
  // The trie's first token in the run that computes it.
  std::size_t first_row = 0;
};

TkxCandidateTrie build_candidate_trie(const TkxCorrectionRun& run,
                                      const std::vector<std::vector<std::int64_t>>& candidates,
                                      const std::vector<TkxCandidateEntry>& selected) {
  const std::size_t n = run.n;
  const std::size_t c = run.c;
  TkxCandidateTrie trie;
  std::map<std::tuple<std::size_t, std::int32_t, std::int64_t>, std::int32_t> index;
  trie.paths.resize(selected.size());
  for (std::size_t s = 0; s < selected.size(); ++s) {
    const auto& cand = candidates[selected[s].index];
    const std::size_t k = selected[s].k;
    std::int32_t parent = -1;
    for (std::size_t j = k; j + 1 < n; ++j) {
      const auto key = std::make_tuple(k, parent, cand[j]);
      auto it = index.find(key);
      if (it == index.end()) {
        trie.nodes.push_back({cand[j], static_cast<std::int64_t>(c + 1 + j), c + 1 + k, parent});
        it = index.emplace(key, static_cast<std::int32_t>(trie.nodes.size() - 1)).first;
      }
      parent = it->second;
      trie.paths[s].push_back(parent);
    }
  }
  return trie;
}

// Each trie node sees the context and the draft before its candidate's
// first change, and its ancestors.
void add_trie_tokens(TkxCacheRunTokens& tokens, TkxCandidateTrie& trie) {
  trie.first_row = tokens.ids.size();
  for (std::size_t i = 0; i < trie.nodes.size(); ++i) {
    std::int32_t* row = tokens.add(trie.nodes[i].token, trie.nodes[i].position);
    for (std::size_t j = 0; j < trie.nodes[i].visible; ++j) row[j] = 1;
    for (std::int32_t a = static_cast<std::int32_t>(i); a >= 0; a = trie.nodes[a].parent)
      row[tokens.slots + trie.first_row + a] = 1;
  }
}

TkxOrtValues run_cache_tokens(TkxCorrectionRun& run, TkxCacheRunTokens& tokens, bool want_cache) {
  TkxOrtValues past = wrap_attention_cache(run.cache);
  return run_lm_step(run.model, tokens.ids, tokens.positions, tokens.mask, tokens.slots, &past, want_cache,
                     run.run_options);
}

// The gains of the selected candidates over the draft, from the run that
// computed their trie.
void read_candidate_gains(const TkxCorrectionRun& run, const std::vector<std::vector<std::int64_t>>& candidates,
                          const std::vector<TkxCandidateEntry>& selected, const TkxCandidateTrie& trie,
                          const TkxOrtValues& trie_run, const std::vector<float>& cum, std::vector<float>& gains) {
  const std::size_t n = run.n;
  const float draft_logp = cum[n];
  for (std::size_t s = 0; s < selected.size(); ++s) {
    const auto& cand = candidates[selected[s].index];
    const std::size_t k = selected[s].k;
    float g = cum[k] + run.draft_row(k)[cand[k]];
    for (std::size_t j = k + 1; j < n; ++j)
      g += row_at(trie_run, trie.first_row + trie.paths[s][j - 1 - k], run.v)[cand[j]];
    gains[selected[s].index] = g - draft_logp;
  }
}

// The candidates' trie in a run of its own.
void score_selected_candidates(TkxCorrectionRun& run, const std::vector<std::vector<std::int64_t>>& candidates,
                               const std::vector<TkxCandidateEntry>& selected, TkxCandidateTrie& trie,
                               const std::vector<float>& cum, std::vector<float>& gains) {
  TkxOrtValues trie_run;
  if (!trie.nodes.empty()) {
    TkxCacheRunTokens tokens(run.cache.slots, trie.nodes.size());
    add_trie_tokens(tokens, trie);
    trie_run = run_cache_tokens(run, tokens, false);
  }
  read_candidate_gains(run, candidates, selected, trie, trie_run, cum, gains);
}

// The last tokens at position t of the beams the first run does not hold,
// each seeing the context, the draft before the first changed position and
// its own beam's tokens.
std::size_t add_beam_tokens(TkxCacheRunTokens& tokens, const TkxCorrectionRun& run, const std::vector<TkxBeam>& beams,
                            std::size_t first, std::size_t t) {
  const std::size_t base = tokens.ids.size();
  for (const auto& beam : beams) {
    if (run.reuses(beam)) continue;
    const std::size_t k = tokens.ids.size();
    std::int32_t* row = tokens.add(beam.tokens.back(), static_cast<std::int64_t>(run.c + t));
    for (std::size_t j = 0; j <= run.c + first; ++j) row[j] = 1;
    for (const auto slot : beam.slots) row[slot] = 1;
    row[tokens.slots + k] = 1;
  }
  return base;
}

// Keeps the fed beams' tokens of a run (from its token `base`) in the cache;
// answers each beam's row at position t, a beam that keeps the draft's
// reading the draft's token t - 1 where the first run left it.
std::vector<const float*> keep_beam_step(TkxCorrectionRun& run, std::vector<TkxBeam>& beams, const TkxOrtValues& out,
                                         std::size_t run_tokens, std::size_t base, std::size_t t) {
  const std::uint64_t before = run.cache.used;
  std::vector<std::uint64_t> rows;
  for (const auto& beam : beams)
    if (!run.reuses(beam)) rows.push_back(base + rows.size());
  if (!rows.empty()) append_lm_cache(run.cache, out, 1, run_tokens, rows);
  std::vector<const float*> beam_rows(beams.size());
  std::size_t fed = 0;
  for (std::size_t l = 0; l < beams.size(); ++l) {
    if (run.reuses(beams[l])) {
      beams[l].slots.push_back(run.c + t);
      beam_rows[l] = run.draft_row(t);
    } else {
      beams[l].slots.push_back(before + fed);
      beam_rows[l] = row_at(out, base + fed, run.v);
      ++fed;
    }
  }
  return beam_rows;
}

// Runs the beams' last tokens at position t; answers each beam's row. The
// first step also computes the candidates' trie when one is given (both
// read only what the first run left in the cache, and a row is the same
// whichever tokens share its run): one run where there were two.
std::vector<const float*> run_beam_step(TkxCorrectionRun& run, std::vector<TkxBeam>& beams, std::size_t first,
                                        std::size_t t, TkxOrtValues& out, TkxCandidateTrie* trie = nullptr) {
  const std::size_t trie_tokens = trie != nullptr ? trie->nodes.size() : 0;
  std::size_t fed = 0;
  for (const auto& beam : beams) fed += run.reuses(beam) ? 0 : 1;
  TkxCacheRunTokens tokens(run.cache.slots, trie_tokens + fed);
  if (trie != nullptr) add_trie_tokens(tokens, *trie);
  const std::size_t base = add_beam_tokens(tokens, run, beams, first, t);
  if (tokens.total > 0) out = run_cache_tokens(run, tokens, true);
  return keep_beam_step(run, beams, out, tokens.total, base, t);
}

// Beams that agree with the draft on its last two tokens end with the
// draft's remaining tokens from t on, scored in one run. A beam that kept
// the draft's is left out: it would end as the draft, which the correction
// never answers.
void finish_beams_with_draft(TkxCorrectionRun& run, std::vector<TkxBeam>& beams, std::size_t first, std::size_t t) {
  const std::vector<std::int64_t>& draft = run.draft;
  std::erase_if(beams, [&](const TkxBeam& beam) { return run.reuses(beam); });
  if (beams.empty()) return;
  const std::size_t c = run.c;
  const std::size_t per = run.n - t;
  TkxCacheRunTokens tokens(run.cache.slots, per * beams.size());
  for (std::size_t l = 0; l < beams.size(); ++l)
    for (std::size_t i = 0; i < per; ++i) {
      std::int32_t* row =
          tokens.add(i == 0 ? beams[l].tokens.back() : draft[t + i - 1], static_cast<std::int64_t>(c + t + i));
      for (std::size_t j = 0; j <= c + first; ++j) row[j] = 1;
      for (const auto slot : beams[l].slots) row[slot] = 1;
      for (std::size_t q = 0; q <= i; ++q) row[tokens.slots + l * per + q] = 1;
    }
  const TkxOrtValues out = run_cache_tokens(run, tokens, false);
  for (std::size_t l = 0; l < beams.size(); ++l)
    for (std::size_t i = 0; i < per; ++i) {
      beams[l].score += row_at(out, l * per + i, run.v)[draft[t + i]];
      beams[l].tokens.push_back(draft[t + i]);
    }
}

// The beam search from `first`: one run a position, ended early once every
// beam agrees with the draft again after its last changed position. A
// candidate trie given rides on the first step's run, which is left in
// trie_run, and the pointer is cleared; it is left when no step ran.
std::vector<TkxBeam> search_beams(TkxCorrectionRun& run, const std::vector<std::vector<std::int64_t>>& allowed,
                                  int width, const std::vector<float>& cum, std::size_t first, std::size_t last,
                                  TkxCandidateTrie*& trie, TkxOrtValues& trie_run) {
  const std::vector<std::int64_t>& draft = run.draft;
  std::vector<TkxBeam> beams;
  {
    TkxBeam start;
    start.score = cum[first];
    beams = expand_beams({start}, {run.draft_row(first)}, allowed[first], width, draft[first]);
  }
  std::size_t t = first + 1;
  bool early = false;
  for (; t < run.n; ++t) {
    if (beams.empty()) break;
    if (t - 1 > last && t - 1 >= first + 2) {
      bool agree = true;
      for (const auto& beam : beams) {
        const std::size_t m = beam.tokens.size();
        agree = agree && m >= 2 && beam.tokens[m - 2] == draft[t - 2] && beam.tokens[m - 1] == draft[t - 1];
      }
      if (agree) {
        early = true;
        break;
      }
    }
    TkxOrtValues step;
    const std::vector<const float*> beam_rows = run_beam_step(run, beams, first, t, step, trie);
    beams = expand_beams(beams, beam_rows, allowed[t], width, draft[t]);
    if (trie != nullptr) {
      trie_run = std::move(step);
      trie = nullptr;
    }
  }
  if (early && !beams.empty()) finish_beams_with_draft(run, beams, first, t);
  return beams;
}

}  // namespace

int correct_text_core(TkxLmModel& model, const char16_t* context, const char16_t* draft_text,
                      const std::vector<std::vector<std::int64_t>>& allowed, int width, std::u16string& out_text,
                      float& out_gain, const OrtRunOptions* run_options,
                      const std::vector<std::vector<std::int64_t>>* candidates, int keep, std::vector<float>* gains,
                      float floor) {
  out_text.clear();
  const std::vector<std::int64_t> draft = tokenize_text(model, draft_text);
  const std::vector<std::int64_t> context_ids = tokenize_text(model, context);
  const std::size_t n = draft.size();
  const std::size_t c = context_ids.size();
  const std::size_t b = n + c + 1;
  if (n == 0 || allowed.size() != n || width < 1 || b > model.max_tokens) return -1;
  TkxAttentionCache& cache = model.correction_cache;

  const std::uint64_t capacity = n * static_cast<std::uint64_t>(width) + b;
  if (cache.layers.size() != model.cache_inputs) {
    allocate_attention_cache(cache, model.cache_inputs, static_cast<std::uint64_t>(model.heads),
                             static_cast<std::uint64_t>(model.head_size), capacity);
    model.prefix_ids.clear();
    model.kept_outputs.clear();
    model.cached_tokens = 0;
  } else {
    // A longer text than the last one's keeps the tokens it shares with it
    // (the repair's prompt grows at every syllable typed).
    grow_attention_cache(cache, capacity);
  }
  std::vector<std::int64_t> seq{kStartToken};
  seq.insert(seq.end(), context_ids.begin(), context_ids.end());
  seq.insert(seq.end(), draft.begin(), draft.end());

  TkxCorrectionRun run{model, cache, run_options, draft, n, c, 0, model.vocab_size, {}, {}, {}};
  run.h = reuse_cached_prefix(model, cache, seq, c);
  const std::size_t h = run.h;
  const std::size_t r_count = b - h;
  run.first_run = run_first_tokens(run, seq);

  // The draft's running score, and the first and last positions where an
  // allowed character beats the draft's own.
  std::vector<float> cum(n + 1, 0.0F);
  std::size_t first = n, last = n;
  for (std::size_t j = 0; j < n; ++j) {
    const float* row = run.draft_row(j);
    cum[j + 1] = cum[j] + row[draft[j]];
    std::int64_t best = -1;
    for (const auto a : allowed[j])
      if (best < 0 || row[a] > row[best]) best = a;
    if (best >= 0 && best != draft[j]) {
      if (first == n) first = j;
      last = j;
    }
  }
  const float draft_logp = cum[n];
  model.prefix_ids = seq;

  std::vector<TkxCandidateEntry> selected;
  if (candidates != nullptr) {
    gains->assign(candidates->size(), std::numeric_limits<float>::quiet_NaN());
    selected = select_candidates(run, *candidates, keep, floor);
  }

  if (first == n && selected.empty()) {
    model.cached_tokens = h;
    model.kept_token_count = r_count;
    for (std::size_t i = 1; i < run.first_run.size(); ++i) model.kept_outputs.push_back(std::move(run.first_run[i]));
    return 0;
  }
  {
    std::vector<std::uint64_t> rows(r_count);
    for (std::size_t r = 0; r < r_count; ++r) rows[r] = r;
    append_lm_cache(cache, run.first_run, 1, r_count, rows);
    model.cached_tokens = b;
  }

  TkxCandidateTrie trie;
  if (!selected.empty()) trie = build_candidate_trie(run, *candidates, selected);
  // The candidates' trie runs with the beam search's first step; alone when
  // there is no search (or the handle makes each run alone).
  TkxCandidateTrie* pending = !trie.nodes.empty() && first < n && !model.separate_runs ? &trie : nullptr;
  const bool trie_rides = pending != nullptr;
  if (!selected.empty() && !trie_rides) score_selected_candidates(run, *candidates, selected, trie, cum, *gains);
  if (first == n) return 0;

  TkxOrtValues trie_run;
  const std::vector<TkxBeam> beams = search_beams(run, allowed, width, cum, first, last, pending, trie_run);
  if (trie_rides && pending != nullptr) {
    score_selected_candidates(run, *candidates, selected, trie, cum, *gains);  // no step ran
  } else if (trie_rides) {
    read_candidate_gains(run, *candidates, selected, trie, trie_run, cum, *gains);
  }
  const TkxBeam* chosen = nullptr;
  for (const auto& beam : beams) {
    if (beam.tokens.size() != n - first) continue;
    bool differs = false;
    for (std::size_t i = 0; i < beam.tokens.size(); ++i) differs = differs || beam.tokens[i] != draft[first + i];
    if (differs && (chosen == nullptr || beam.score > chosen->score)) chosen = &beam;
  }
  if (chosen == nullptr) return 0;
  const std::vector<std::u16string> chars = split_characters(draft_text);
  const auto write = [&](std::size_t position, std::int64_t id) {
    if (id >= 2)
      append_code_point(out_text, model.code_points[id - 2]);
    else
      out_text += chars[position];  // a character without vocabulary entry stays as typed
  };
  for (std::size_t j = 0; j < first; ++j) write(j, draft[j]);
  for (std::size_t i = 0; i < chosen->tokens.size(); ++i) write(first + i, chosen->tokens[i]);
  out_gain = chosen->score - draft_logp;
  return 1;
}

}  // namespace kx::lm
