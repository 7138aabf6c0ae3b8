#pragma once
// Completion by copying from the document the user is writing: what followed
// one of the two top candidates' texts earlier in the same document.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/core/kx_engine_segment_path_memory.h"

namespace kx {

class TkxDictionaryProvider;
class TkxDocumentContextModel;

struct TkxDocumentScoredCompletion {
  TkxOneKeyCompletion value;
  std::int32_t score = 0;
  std::int32_t context_width = 0;
  std::int32_t occurrence_count = 0;
};
using TkxDocumentScoredCompletionList = std::vector<TkxDocumentScoredCompletion>;

// What the document copy reads: the provider, the document the user is
// writing (null when none is tracked), the engine's candidates whose top two
// texts it continues, their path memory and the composition typed.
struct TkxDocumentCopySources {
  TkxDictionaryProvider* provider = nullptr;
  TkxDocumentContextModel* document = nullptr;
  const TkxCandidateList* candidates = nullptr;
  TkxSegmentPathMemory paths;
  const std::u16string* composition = nullptr;
};

// prefix: the composition's normalised lookup key; current: the proposal
// before the refresh. False with an empty completion and no score when no
// continuation is strong and clearly ahead.
bool try_refresh_document_copy_completion(const TkxDocumentCopySources& sources, const std::u16string& prefix,
                                          const TkxOneKeyCompletion& current, TkxOneKeyCompletion& completion,
                                          std::int32_t& score);

// The score of one continuation: suffix units, document evidence, the
// suffix's dictionary weight and feedback, the candidate it follows (0 or
// 1), its context width and occurrences, and whether it is the copy shown.
std::int32_t score_document_copy_entry(std::int32_t unit_count, std::int32_t evidence, std::int32_t weight,
                                       std::int32_t feedback, std::int32_t candidate_index, std::int32_t context_width,
                                       std::int32_t occurrence_count, bool shown);

// The entry to offer among the scored list, or -1: at least 700, a context
// wider than 3, a repeat or positive feedback, and 88 ahead of the runner-up
// unless it is the copy shown; feedback_of answers the model's feedback for
// an anchor and a suffix.
using TkxDocumentFeedbackOf = std::function<std::int32_t(const std::u16string&, const std::u16string&)>;
std::int32_t select_document_copy(const TkxDocumentScoredCompletionList& list, const TkxOneKeyCompletion& current,
                                  const TkxDocumentFeedbackOf& feedback_of);

}  // namespace kx
