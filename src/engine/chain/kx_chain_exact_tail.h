#pragma once
// The exact-tail completion: a partial candidate near the top whose
// uncovered pinyin is a short exact word becomes a full-length reading (head
// text plus tail word); the best one is moved or inserted at the top, scored
// at least 2048 above the current top, with its segment path recorded.
// complete_chain_with_exact_tail (kx_chain_builders.h) is its entry point.
#include "engine/chain/kx_chain_builders.h"
