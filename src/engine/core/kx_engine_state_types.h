#pragma once
// The vocabulary of the engine state: the container aliases its parts use and
// the forward declaration of the state itself. A unit's header declares the
// part of the state it owns with these and includes this header, not the
// whole state (kx_engine_state.h), which includes the unit headers.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_dictionary_intf.h"
#include "dictionary/kx_document_context_model.h"
#include "engine/core/kx_completion_records.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_models_intf.h"
#include "engine/core/kx_engine_records.h"
#include "engine/core/kx_long_search_records.h"
#include "input/kx_pinyin_parser.h"
#include "input/kx_quick_input.h"
#include "input/kx_wubi_table.h"

namespace kx {

template <class V>
using TkxStringMap = std::unordered_map<std::u16string, V>;
// Insertion order of a map's keys, oldest first.
using TkxStringQueue = std::deque<std::u16string>;
using TkxStringArray = std::vector<std::u16string>;
using TkxIntArray = std::vector<std::int32_t>;
// Date-times are day counts; 0 means "none recorded".
using TkxDateTime = double;

struct TkxEngineState;

}  // namespace kx
