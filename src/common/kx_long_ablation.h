#pragma once
// Ablation switches for the long-sentence and completion paths, set from the
// environment variable VIRELUNE_LONG_ABLATE (a list of switch names separated
// by ",", ";" or blanks, letter case ignored). They let a developer turn one
// path off at a time to measure what it contributes.
#include <cstdint>
#include <string>

namespace kx {

enum TkxLongAblationSwitch : std::uint8_t {
  las_pool_ranker,
  las_exact_edge_lattice,
  las_short_nocontext,
  las_short_empty_context,
  las_keystroke_whole_decode,
  las_second_slot_choice,
  las_short_phrase,
  las_short_phrase_draft,
  las_repair_gate,
  las_short_phrase_rare_entry,
  las_tab_typed_reading,
  las_tab_context,
  las_tab_partial_syllable,
  las_tab_memory,
  las_tab_short_next,
  las_tab_model_over_dictionary,
  las_tab_hidden_hint,
  las_tab_carry_yield,
  las_short_phrase_reading
};
inline constexpr int kx_long_ablation_switch_count = 19;

// The switch's name as the variable spells it; empty outside 0..18.
std::string long_ablation_switch_name(std::uint8_t index);

// True when the switch is set. The switches are read from the environment on
// the first call (or by load_long_ablation_switches); an index outside 0..18
// is never set.
bool is_long_ablated(std::uint8_t index);

// (Re)reads VIRELUNE_LONG_ABLATE through kx::get_env.
void load_long_ablation_switches();

}  // namespace kx
