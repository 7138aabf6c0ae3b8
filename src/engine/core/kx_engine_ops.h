#pragma once
// The engine's lifecycle operations (kx_engine_intf.cpp), over the whole
// state. The operations of the other topics are declared in their own headers;
// this header still includes the ones its former includers use, until each
// includer names the headers it uses.
#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_raw_input.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_script.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_wubi.h"

namespace kx {

// --- Lifecycle (kx_engine_intf.cpp) --------------------------------------------
void reset(TkxEngineState& e, bool preserve_document_context);
void end_document(TkxEngineState& e);
// Forgets the results, records and caches of the last lookup; keeps the
// composition, the page index, the selection and the confirmed text.
void clear_lookup_state(TkxEngineState& e);
// Rebuilds m_custom_phrases from m_config.custom_phrases (first shortcut wins).
void load_custom_phrases(TkxEngineState& e);
// Normalises the shortcuts, the one-key completion key and the page-key scheme.
void normalize_engine_key_settings(TkxEngineConfig& config);

}  // namespace kx
