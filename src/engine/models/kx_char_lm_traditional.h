#pragma once
// Simplified/traditional conversion for the traditional dictionary variant,
// one UTF-16 code unit at a time over fixed tables, and the adapter that
// lets a simplified-script character LM serve traditional text.
//
// The routines live in kx::models: the engine's boundary keeps entry points
// of the same names (simplified_to_traditional_text, wrap_traditional_char_lm)
// that forward here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/kx_char_lm.h"
#include "engine/models/kx_char_lm_traditional_data.h"

namespace kx {

// The generated tables (kx_char_lm_traditional_data.cpp, declared in
// kx_char_lm_traditional_data.h, both written by
// tools/char_lm_script/generate_char_lm_script_tables.py).

namespace models {

// Binary search over keys[0..high_index]: the index of c, or -1.
std::int32_t find_char_index(const char16_t* keys, std::int32_t high_index, char16_t c);

// To simplified for a model; the same length, position for position. 著
// stays inside a protected word and becomes 着 elsewhere.
std::u16string traditional_to_simplified_for_lm(std::u16string_view text);
std::vector<std::u16string> traditional_to_simplified_texts(const std::vector<std::u16string>& texts);

// To traditional for what the engine hands out: one form per key, exempt
// and ambiguous characters unchanged.
std::u16string simplified_to_traditional_text(std::u16string_view text);

// One unit to traditional: empty for an ambiguous character.
std::u16string simplified_char_to_traditional(char16_t c);

// A generated text to traditional: empty when any unit is ambiguous.
std::u16string simplified_to_traditional_strict(std::u16string_view text);

bool is_script_variant_pair(char16_t a, char16_t b);

// Adapts a simplified-script model to traditional text: every text it
// forwards goes to simplified, every character the model generates comes
// back through the strict conversion. Implements all four interfaces
// whatever the model supports.
class TkxTraditionalCharLm final : public IkxCharLm,
                                   public IkxCharLmNext,
                                   public IkxCharLmQuery,
                                   public IkxCharLmContinue {
 public:
  explicit TkxTraditionalCharLm(std::shared_ptr<IkxCharLm> model) : m_model(std::move(model)) {}

  bool char_lm_ready() override;
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) override;
  std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                std::int32_t min_count, std::int32_t max_nodes,
                                const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override;
  std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes,
                                 const std::vector<std::int32_t>& next_texts,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<float>& query_logp) override;
  std::int32_t continue_text(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                             std::vector<std::u16string>& chars, std::vector<float>& logp) override;

 private:
  const std::shared_ptr<IkxCharLm> m_model;
};

// Empty for an empty model, else a new adapter over it.
std::shared_ptr<IkxCharLm> wrap_traditional_char_lm(std::shared_ptr<IkxCharLm> model);

}  // namespace models
}  // namespace kx
