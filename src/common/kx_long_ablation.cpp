/*
 * Turns a list of switch names into a bit mask, one bit per switch, and answers queries from that
 * mask. The mask is filled once, by the first query or by an explicit load, and an explicit load
 * can replace it later. Queries may run on several threads, so the mask is atomic and the first
 * read goes through a once flag.
 */
#include "common/kx_long_ablation.h"

#include <atomic>
#include <mutex>

#include "common/kx_text.h"
#include "platform/kx_environment.h"

namespace kx {

namespace {

// A name's position is its bit number and must equal its enumerator's value, so a new switch goes
// at the same place in both lists.
constexpr const char* kSwitchNames[kx_long_ablation_switch_count] = {"pool_ranker",
                                                                     "exact_edge_lattice",
                                                                     "short_nocontext",
                                                                     "short_empty_context",
                                                                     "keystroke_whole_decode",
                                                                     "second_slot_choice",
                                                                     "short_phrase",
                                                                     "short_phrase_draft",
                                                                     "repair_gate",
                                                                     "short_phrase_rare_entry",
                                                                     "tab_typed_reading",
                                                                     "tab_context",
                                                                     "tab_partial_syllable",
                                                                     "tab_memory",
                                                                     "tab_short_next",
                                                                     "tab_model_over_dictionary",
                                                                     "tab_hidden_hint",
                                                                     "tab_carry_yield",
                                                                     "short_phrase_reading"};

std::atomic<std::uint32_t> g_switches{0};
std::once_flag g_loaded;

std::uint32_t parse_switches(const std::string& value) {
  std::uint32_t bits = 0;
  std::size_t start = 0;
  // Runs one step past the end so that the last item is closed without a trailing separator.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] != ',' && value[i] != ';' && value[i] != ' ') continue;
    // Trimming also strips blanks that are not separators, such as the tabs in " \ttab_memory\t
    // ,,;".
    const std::string item = trim8(std::string_view(value).substr(start, i - start));
    start = i + 1;
    if (item.empty()) continue;
    // Whole names are compared, and an unknown name sets nothing:
    // "POOL_RANKER;short_phrase_reading, nonsense" gives bits 0 and 18, or 0x40001.
    for (int k = 0; k < kx_long_ablation_switch_count; ++k)
      if (same_text_ascii_ci8(item, kSwitchNames[k])) bits |= 1u << k;
  }
  return bits;
}

void read_switches() {
  const auto value = get_env("VIRELUNE_LONG_ABLATE");
  // Stores the whole mask at once, so names dropped from the variable are cleared on a reload.
  g_switches.store(value ? parse_switches(*value) : 0u, std::memory_order_release);
}

}  // namespace

std::string long_ablation_switch_name(std::uint8_t index) {
  if (index >= kx_long_ablation_switch_count) return {};
  return kSwitchNames[index];
}

bool is_long_ablated(std::uint8_t index) {
  std::call_once(g_loaded, read_switches);
  // Must come before the shift, since shifting a 32-bit value by 32 or more is undefined.
  if (index >= kx_long_ablation_switch_count) return false;
  return (g_switches.load(std::memory_order_acquire) >> index) & 1u;
}

void load_long_ablation_switches() {
  // Mark the one-time load as done so a later first query keeps these values.
  std::call_once(g_loaded, [] {});
  read_switches();
}

}  // namespace kx
