#pragma once
// Traditional-script wrappers of the repair model. The model reads and writes
// simplified text; in the traditional dictionary variant the engine hands it
// the wrappers, which convert every text on its way in and map every repaired
// text back, keeping the user's own characters wherever the repair left them
// alone. A repair whose characters have no single traditional form is
// dropped and the draft stays.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/kx_engine_intf.h"

namespace kx {

// The per-character conversions the wrappers use.
struct TkxRepairScriptConversion {
  // Traditional to simplified, one UTF-16 unit for one.
  std::u16string (*to_simplified)(std::u16string_view text) = nullptr;
  // The traditional form of one simplified unit; empty when the form depends
  // on the word.
  std::u16string (*char_to_traditional)(char16_t c) = nullptr;
};

// The engine's conversions: the character tables of the dictionary's script
// conversion.
const TkxRepairScriptConversion& default_repair_script_conversion();

// The repaired simplified text in traditional script: positions where the
// result equals the simplified draft (same length only) keep the draft's own
// character, every other one is converted. False when a character cannot be
// converted.
bool map_repair_to_traditional(const TkxRepairScriptConversion& conversion, const std::u16string& draft,
                               const std::u16string& simplified_draft, const std::u16string& simplified_result,
                               std::u16string& traditional_result);

class TkxTraditionalLongRepair : public IkxLongLocalRepair, public IkxShortPhraseCorrector {
 public:
  explicit TkxTraditionalLongRepair(std::shared_ptr<IkxLongLocalRepair> repair,
                                    const TkxRepairScriptConversion& conversion = default_repair_script_conversion());

  void set_document_context(const std::u16string& document_key, const std::u16string& preceding_text) override;
  bool try_repair(const std::u16string& query_text, const std::u16string& draft_text,
                  const std::u16string& document_key, const std::u16string& preceding_text,
                  std::u16string& repaired_text, std::u16string& aligned_pinyin, double& minimum_word_ratio) override;
  // -1 when the wrapped model cannot correct short phrases.
  std::int32_t correct_short_phrase(const std::u16string& query_text, const std::u16string& draft_text,
                                    const std::u16string& preceding_text, std::u16string& corrected_text,
                                    std::u16string& aligned_pinyin, float& gain) override;

 protected:
  std::shared_ptr<IkxLongLocalRepair> m_repair;
  TkxRepairScriptConversion m_conversion;
};

class TkxTraditionalLongCorrector : public TkxTraditionalLongRepair, public IkxLongLocalCorrector {
 public:
  TkxTraditionalLongCorrector(std::shared_ptr<IkxLongLocalRepair> repair,
                              std::shared_ptr<IkxLongLocalCorrector> corrector,
                              const TkxRepairScriptConversion& conversion = default_repair_script_conversion());

  std::u16string align_long(const std::u16string& query_text, const std::u16string& draft_text) override;
  // Candidates equal to the draft are not passed on; their gains stay NaN.
  std::int32_t correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                            const std::u16string& preceding_text, const std::vector<std::u16string>& candidates,
                            std::int32_t keep, float floor, std::u16string& corrected_text,
                            std::u16string& aligned_pinyin, float& gain, std::vector<float>& candidate_gains) override;

 private:
  std::shared_ptr<IkxLongLocalCorrector> m_corrector;
};

// The engine computes in simplified script; these wrap the models for
// dv_traditional so that they see simplified text.
std::shared_ptr<IkxCharLm> wrap_traditional_char_lm(std::shared_ptr<IkxCharLm> model);
std::shared_ptr<IkxLongLocalRepair> wrap_traditional_long_repair(std::shared_ptr<IkxLongLocalRepair> repair);

}  // namespace kx
