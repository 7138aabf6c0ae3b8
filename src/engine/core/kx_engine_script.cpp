// Script conversion of the attached models: the traditional-script wrappers
// of the repair model.
#include "engine/core/kx_engine_script.h"
#include "engine/core/kx_engine_state.h"

#include <bit>
#include <cstdint>

#include "dictionary/kx_chinese_script.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/models/kx_char_lm_traditional.h"

namespace kx {
namespace {

// map_repair_to_traditional compares the draft with this result index by index, so the conversion
// has to keep the length; otherwise no character of the draft would be copied back.
std::u16string table_to_simplified(std::u16string_view text) { return script_convert(text, dv_simplified); }

std::u16string table_char_to_traditional(char16_t c) {
  return script_convert(std::u16string_view(&c, 1), dv_traditional);
}

const TkxRepairScriptConversion kTableConversion{&table_to_simplified, &table_char_to_traditional};

// The quiet NaN that marks a candidate the corrector did not score.
const float kNotScored = std::bit_cast<float>(std::uint32_t{0xFFC00000u});

}  // namespace

const TkxRepairScriptConversion& default_repair_script_conversion() { return kTableConversion; }

// Decides for each position between copying and converting. With the draft 我們說, simplified 我们说,
// and the result 你们说, 你 differs and is converted, while 們 and 說 are copied from the draft. The
// output is cleared before the inputs are read, so it must not be the same string as one of them.
bool map_repair_to_traditional(const TkxRepairScriptConversion& conversion, const std::u16string& draft,
                               const std::u16string& simplified_draft, const std::u16string& simplified_result,
                               std::u16string& traditional_result) {
  traditional_result.clear();
  // Positions correspond only when all three texts have the same length; after an insertion or
  // deletion the same index could name different characters, so nothing is copied then.
  const bool same_length = simplified_result.size() == draft.size() && simplified_draft.size() == draft.size();
  for (std::size_t i = 0; i < simplified_result.size(); ++i) {
    if (same_length && simplified_result[i] == simplified_draft[i]) {
      traditional_result += draft[i];  // the user's own character
      continue;
    }
    const std::u16string converted = conversion.char_to_traditional(simplified_result[i]);
    // One character without a form drops the whole repair, and the partial text with it, so a
    // false return leaves an empty output.
    if (converted.empty()) {
      traditional_result.clear();
      return false;
    }
    traditional_result += converted;
  }
  return true;
}

// The conversion is copied, so the caller's struct need not outlive the wrapper. The model must
// not be null, because try_repair and set_document_context dereference it unchecked.
TkxTraditionalLongRepair::TkxTraditionalLongRepair(std::shared_ptr<IkxLongLocalRepair> repair,
                                                   const TkxRepairScriptConversion& conversion)
    : m_repair(std::move(repair)), m_conversion(conversion) {}

void TkxTraditionalLongRepair::set_document_context(const std::u16string& document_key,
                                                    const std::u16string& preceding_text) {
  m_repair->set_document_context(document_key, m_conversion.to_simplified(preceding_text));
}

// Runs the model on simplified copies of the draft and the preceding text, then maps its answer
// back. The pinyin and the word ratio go straight into the caller's variables, so what the model
// wrote there remains even when the repair is dropped.
bool TkxTraditionalLongRepair::try_repair(const std::u16string& query_text, const std::u16string& draft_text,
                                          const std::u16string& document_key, const std::u16string& preceding_text,
                                          std::u16string& repaired_text, std::u16string& aligned_pinyin,
                                          double& minimum_word_ratio) {
  const std::u16string simplified_draft = m_conversion.to_simplified(draft_text);
  std::u16string simplified_result;
  bool repaired =
      m_repair->try_repair(query_text, simplified_draft, document_key, m_conversion.to_simplified(preceding_text),
                           simplified_result, aligned_pinyin, minimum_word_ratio);
  if (repaired)
    repaired = map_repair_to_traditional(m_conversion, draft_text, simplified_draft, simplified_result, repaired_text);
  if (!repaired) repaired_text = draft_text;
  return repaired;
}

std::int32_t TkxTraditionalLongRepair::correct_short_phrase(const std::u16string& query_text,
                                                            const std::u16string& draft_text,
                                                            const std::u16string& preceding_text,
                                                            std::u16string& corrected_text,
                                                            std::u16string& aligned_pinyin, float& gain) {
  corrected_text = draft_text;
  aligned_pinyin.clear();
  gain = 0;
  // The wrapper has the short phrase interface whatever it wraps, so the ability is looked up in
  // the model here. The outputs are already set to the unchanged draft for the -1 return.
  auto corrector = std::dynamic_pointer_cast<IkxShortPhraseCorrector>(m_repair);
  if (!corrector) return -1;
  const std::u16string simplified_draft = m_conversion.to_simplified(draft_text);
  std::u16string simplified_result;
  std::int32_t result =
      corrector->correct_short_phrase(query_text, simplified_draft, m_conversion.to_simplified(preceding_text),
                                      simplified_result, aligned_pinyin, gain);
  if (result == 1 &&
      !map_repair_to_traditional(m_conversion, draft_text, simplified_draft, simplified_result, corrected_text)) {
    corrected_text = draft_text;
    result = 0;
  }
  return result;
}

TkxTraditionalLongCorrector::TkxTraditionalLongCorrector(std::shared_ptr<IkxLongLocalRepair> repair,
                                                         std::shared_ptr<IkxLongLocalCorrector> corrector,
                                                         const TkxRepairScriptConversion& conversion)
    : TkxTraditionalLongRepair(std::move(repair), conversion), m_corrector(std::move(corrector)) {}

std::u16string TkxTraditionalLongCorrector::align_long(const std::u16string& query_text,
                                                       const std::u16string& draft_text) {
  return m_corrector->align_long(query_text, m_conversion.to_simplified(draft_text));
}

std::int32_t TkxTraditionalLongCorrector::correct_long(
    const std::u16string& query_text, const std::u16string& draft_text, const std::u16string& preceding_text,
    const std::vector<std::u16string>& candidates, std::int32_t keep, float floor, std::u16string& corrected_text,
    std::u16string& aligned_pinyin, float& gain, std::vector<float>& candidate_gains) {
  // One slot per original candidate keeps the gains aligned with the caller's list, although the
  // model may see a shorter one.
  candidate_gains.assign(candidates.size(), kNotScored);
  const std::u16string simplified_draft = m_conversion.to_simplified(draft_text);
  std::vector<std::u16string> passed;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::u16string simplified = m_conversion.to_simplified(candidates[i]);
    if (simplified == simplified_draft) continue;
    passed.push_back(std::move(simplified));
    // Remembers where each passed text came from: when the second of three candidates equals the
    // draft, positions holds 0 and 2, and the model's second gain lands in the third slot.
    positions.push_back(i);
  }

  std::u16string simplified_result;
  std::vector<float> passed_gains;
  std::int32_t result =
      m_corrector->correct_long(query_text, simplified_draft, m_conversion.to_simplified(preceding_text), passed, keep,
                                floor, simplified_result, aligned_pinyin, gain, passed_gains);
  for (std::size_t k = 0; k < passed_gains.size() && k < positions.size(); ++k)
    candidate_gains[positions[k]] = passed_gains[k];

  // Unlike correct_short_phrase, a result other than 1 leaves the text empty rather than equal to
  // the draft.
  corrected_text.clear();
  if (result != 1) return result;
  // The caller's own spelling is tried first, since it needs no conversion and so works even where
  // a character has no single traditional form. If two candidates simplify to the same text, the
  // earlier one wins.
  for (std::size_t k = 0; k < passed.size(); ++k) {
    if (passed[k] == simplified_result) {
      corrected_text = candidates[positions[k]];  // the candidate as the caller spelled it
      return result;
    }
  }
  if (!map_repair_to_traditional(m_conversion, draft_text, simplified_draft, simplified_result, corrected_text)) {
    corrected_text = draft_text;
    gain = 0;
    result = 0;
  }
  return result;
}

// The character LM reads simplified script: the adapter converts what it
// forwards and what the model generates.
std::shared_ptr<IkxCharLm> wrap_traditional_char_lm(std::shared_ptr<IkxCharLm> model) {
  // Without the models qualifier the name would resolve to this very function and recurse without
  // end.
  return models::wrap_traditional_char_lm(std::move(model));
}

std::shared_ptr<IkxLongLocalRepair> wrap_traditional_long_repair(std::shared_ptr<IkxLongLocalRepair> repair) {
  if (!repair) return nullptr;
  // The wrapper's type mirrors the model's abilities, so a cast of the wrapper to the long
  // corrector succeeds just when the model is one. Both pointers share ownership of the same
  // model.
  if (auto corrector = std::dynamic_pointer_cast<IkxLongLocalCorrector>(repair))
    return std::make_shared<TkxTraditionalLongCorrector>(repair, std::move(corrector));
  return std::make_shared<TkxTraditionalLongRepair>(std::move(repair));
}

}  // namespace kx
