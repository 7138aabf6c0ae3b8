#pragma once
// What a pass of the narrow contract is given. A pass takes
// - the lookup's facts, read-only (TkxLookupFacts): the key and its shape,
//   the key's parse, the mode (the configuration the lookup runs under) and
//   the search budget;
// - the services it reads, each through its own interface (TkxPassServices):
//   the dictionary provider, the learned models, the session memories, the
//   reading of keys and texts through the engine's memos (TkxKeyReading);
// - the list it works on;
// and answers whether it changed the list. It never sees the build context
// nor the whole engine state. A helper that reads one of these alone takes
// that one (the mode, the provider), like the syllable tables of the
// configured script (common_head_syllable_char).
//
// What a pass keeps across keys is a struct declared in its own header, held
// by the pipeline's pass states for each engine (TkxPassStates,
// kx_roads_pass_states.h) and reset through the state's events
// (on_new_lookup, on_reset, on_dictionary_change, on_user_data_change,
// on_end_document, on_char_model_change, on_repair_model_change); its road
// hands it to the pass beside the services.
//
// This header includes the parts it names and never the whole state, so a
// pass that includes it and its services' headers sees nothing else.
// The roads make the facts and services of a lookup with lookup_facts(ctx)
// and pass_services(ctx) (kx_kit_key_facts.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_session_memories.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

// The key's facts a pass reads, fixed once the lookup is set up.
struct TkxKeyFacts {
  std::u16string_view lookup_key;
  std::int32_t syllable_count = 0;
  bool multi_syllable = false;
  bool has_apostrophe = false;
  bool has_dangling_initial = false;
  bool all_initials = false;
  // The lookup key parses as full pinyin (is_full_pinyin_key).
  bool full_pinyin = false;
};

// The lookup's facts: the key, its parse, the mode, the budget and the
// composition typed. The pointers are the lookup's own and outlive the pass's
// call.
struct TkxLookupFacts {
  TkxKeyFacts key;
  const TkxPinyinParseResult* parse = nullptr;   // the key's syllables
  const TkxEngineConfig* mode = nullptr;         // the configuration
  const TkxSearchBudgetState* budget = nullptr;  // the lookup's search budget
  const std::u16string* typed = nullptr;         // the composition the key was made from

  const TkxPinyinParseResult& syllables() const { return *parse; }
  const std::u16string& composition() const { return *typed; }
  const TkxEngineConfig& config() const { return *mode; }
  bool traditional() const { return mode->traditional_script(); }
};

// The services a pass reads. The provider is null while no dictionary is
// attached; a pass that needs one answers "unchanged" without it.
struct TkxPassServices {
  TkxDictionaryProvider* provider = nullptr;
  const TkxModelAttachment* models = nullptr;
  TkxSessionMemoryState* session = nullptr;
  // Characters of texts, syllables of keys; without an engine it reads no key.
  TkxKeyReading reading;
};

}  // namespace kx
