// The continuation engine: greedy decoding of Han characters after a prefix.
#include "lm_bridge/kx_lm_continue.h"

namespace kx::lm {

// Returns how many characters were chosen, or -1 when the prefix and max_chars do not fit the
// model. One run over the whole prompt fills the cache and scores the first character; each chosen
// character is then fed alone against that cache.
int continue_text_core(TkxLmModel& model, const char16_t* context, const char16_t* prefix, int max_chars,
                       std::u16string& out_text, std::vector<float>& out_logp, const OrtRunOptions* run_options) {
  out_text.clear();
  out_logp.clear();
  const std::vector<std::int64_t> prefix_ids = tokenize_text(model, prefix);
  std::vector<std::int64_t> context_ids = tokenize_text(model, context);
  // The 1 is the start token. With max_tokens 128, 4 prefix tokens and max_chars 8, need is 13 and
  // keep 115, so a context of 120 tokens loses its first 5 and the text nearest the prefix stays.
  const std::uint64_t need = prefix_ids.size() + static_cast<std::uint64_t>(max_chars) + 1;
  if (need > model.max_tokens) return -1;
  const std::size_t keep = model.max_tokens - need;
  if (context_ids.size() > keep)
    context_ids.erase(context_ids.begin(), context_ids.end() - static_cast<std::ptrdiff_t>(keep));

  std::vector<std::int64_t> ids{kStartToken};
  ids.insert(ids.end(), context_ids.begin(), context_ids.end());
  ids.insert(ids.end(), prefix_ids.begin(), prefix_ids.end());
  const std::size_t n = ids.size();
  std::vector<std::int64_t> positions(n);
  for (std::size_t i = 0; i < n; ++i) positions[i] = static_cast<std::int64_t>(i);
  // Every entry set: the operator ignores the columns after a token's own.
  std::vector<std::int32_t> mask(n * n, 1);
  // Only the last token's row is read: logp_all's last row either way.
  std::vector<std::uint8_t> wanted(n, 0);
  wanted[n - 1] = 1;
  TkxLogpRows last_row;
  last_row.select(model, n, wanted);
  TkxOrtValues outputs = run_lm_step(model, ids, positions, mask, 0, nullptr, true, run_options, &last_row);

  TkxAttentionCache& cache = model.continuation_cache;
  // Sized for the prompt and all characters to come, so the steps below need not grow it.
  allocate_attention_cache(cache, model.cache_inputs, static_cast<std::uint64_t>(model.heads),
                           static_cast<std::uint64_t>(model.head_size), n + static_cast<std::uint64_t>(max_chars));
  std::vector<std::uint64_t> rows(n);
  for (std::size_t i = 0; i < n; ++i) rows[i] = i;
  append_lm_cache(cache, outputs, 1, n, rows);

  const std::size_t v = model.vocab_size;
  for (int i = 0;; ++i) {
    const auto dims = value_shape(outputs[0].get());
    const std::int64_t t = dims.size() == 3 ? dims[1] : 0;
    if (t <= 0) break;
    const float* row = value_data<float>(outputs[0].get()) + static_cast<std::size_t>(t - 1) * v;
    if (v < 3) break;
    std::int64_t best = -1;
    // Ids 0 and 1 have no entry in code_points, hence the start at 2. On equal scores the lowest
    // id wins.
    for (std::int64_t id = 2; id < static_cast<std::int64_t>(v); ++id)
      if (model.han_flags[id] != 0 && (best < 0 || row[id] > row[best])) best = id;
    if (best < 0) break;
    append_code_point(out_text, model.code_points[best - 2]);
    out_logp.push_back(row[best]);
    // The last character is not fed, as no row after it is read: max_chars 3 takes the prompt run
    // and 2 steps.
    if (i + 1 == max_chars) break;

    std::vector<std::int64_t> one{best};
    std::vector<std::int64_t> pos{static_cast<std::int64_t>(n) + i};
    const std::uint64_t c = cache.slots;
    // The mask spans all slots, filled or not, and the fed token has column c after them. With 18
    // slots and 11 used, columns 0 to 10 and 18 are set.
    std::vector<std::int32_t> step_mask(c + 1, 0);
    for (std::uint64_t j = 0; j < cache.used; ++j) step_mask[j] = 1;
    step_mask[c] = 1;
    TkxOrtValues past = wrap_attention_cache(cache);
    outputs = run_lm_step(model, one, pos, step_mask, c, &past, true, run_options);
    append_lm_cache(cache, outputs, 1, 1, {0});
  }
  return static_cast<int>(out_logp.size());
}

}  // namespace kx::lm
