/*
 * Feeds variable values through a map-based environment and checks which switches end up set. The
 * mask is global to the process, so each check reloads it and the teardown reloads it again.
 */
#include "common/kx_long_ablation.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

class LongAblation : public ::testing::Test {
 protected:
  void SetUp() override { set_current_environment(&env_); }
  // The environment is removed first and the reload comes second; the other way round, the last
  // test's values would stay in the global mask.
  void TearDown() override {
    set_current_environment(nullptr);
    load_long_ablation_switches();
  }
  std::vector<int> switches_set(std::optional<std::string> value) {
    env_.set("VIRELUNE_LONG_ABLATE", std::move(value));
    load_long_ablation_switches();
    std::vector<int> set;
    // Counts in an int to try all 256 index values, including those beyond the last switch; an
    // eight-bit counter would never reach 256.
    for (int i = 0; i < 256; ++i)
      if (is_long_ablated(static_cast<std::uint8_t>(i))) set.push_back(i);
    return set;
  }
  TkxMapEnvironment env_;
};

TEST_F(LongAblation, SwitchesComeFromTheVariable) {
  struct Case {
    std::optional<std::string> value;
    std::vector<int> set;
  };
  // The cases cover unset and empty values, letter case, mixed separators and near misses such as
  // a trailing underscore.
  const Case cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"tab_typed_reading", {10}},
      {"POOL_RANKER;short_phrase_reading, nonsense", {0, 18}},
      {" \ttab_memory\t ,,;", {13}},
      {"short_phrase short_phrase_draft", {6, 7}},
      {"short_phrase_", {}},
      {"tab-memory", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(switches_set(c.value), c.set) << c.value.value_or("<unset>");
}

TEST_F(LongAblation, EveryNameSetsItsOwnSwitch) {
  std::string all;
  for (int i = 0; i < kx_long_ablation_switch_count; ++i) {
    const std::string name = long_ablation_switch_name(static_cast<std::uint8_t>(i));
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(switches_set(name), std::vector<int>{i}) << name;
    // Leaves a trailing comma in the full list, which must not add a switch.
    all += name + ",";
  }
  EXPECT_EQ(switches_set(all).size(), 19u);
  EXPECT_EQ(long_ablation_switch_name(10), "tab_typed_reading");
  EXPECT_EQ(long_ablation_switch_name(18), "short_phrase_reading");
  EXPECT_EQ(long_ablation_switch_name(19), "");
}

}  // namespace
}  // namespace kx
