#pragma once
// Score bonuses from the session memories (and the provider's persistent
// counterparts) for a text or a segment path under m_last_lookup_key. Each
// result is cached for the current lookup. Penalties are returned as positive
// amounts that callers subtract.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The left text the context bonuses read: the confirmed segments' tail, else
// the reported context, else what this engine committed.
const std::u16string& bonus_left_text(const TkxEngineState& e);
// Percent weight of the left-context item at a position (100, 88, 72, 58, 42).
std::int32_t left_item_weight(std::size_t position);
// acc ⊕ v limited to cap: a non-positive v leaves acc; the larger of the two
// gains a third of the smaller.
std::int64_t soft_combine(std::int64_t acc, std::int64_t v, std::int64_t cap);

std::int32_t session_text_bonus(TkxEngineState& e, const std::u16string& text);
std::int32_t query_choice_bonus(TkxEngineState& e, const std::u16string& text);
// A weak exact entry of the (full pinyin) key with a much stronger rival of
// the same length.
bool weak_exact_text_has_strong_rival(TkxEngineState& e, const std::u16string& text);
std::int32_t session_query_path_choice_bonus(TkxEngineState& e, const std::u16string& query,
                                             const std::u16string& path);
std::int32_t session_query_path_penalty(TkxEngineState& e, const std::u16string& query, const std::u16string& path);
std::int32_t session_query_path_prefix_choice_bonus(TkxEngineState& e, const std::u16string& query,
                                                    const std::u16string& path);
std::int32_t session_query_path_prefix_penalty(TkxEngineState& e, const std::u16string& query,
                                               const std::u16string& path);
std::int32_t session_ranked_path_bonus(TkxEngineState& e, const std::u16string& path);
// May be negative.
std::int32_t learned_path_prefix_bonus(TkxEngineState& e, const std::u16string& path);
std::int32_t context_query_choice_bonus(TkxEngineState& e, const std::u16string& text);
std::int32_t context_query_latest_choice_bonus(TkxEngineState& e, const std::u16string& text);
std::int32_t phrase_context_bonus(TkxEngineState& e, const std::u16string& text);
std::int32_t text_context_bonus(TkxEngineState& e, const std::u16string& text);

}  // namespace kx
