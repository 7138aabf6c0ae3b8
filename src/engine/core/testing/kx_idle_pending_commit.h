#pragma once
// Whether the pending commit is the idle record a fresh state has and every
// reset and clear returns to: nothing pending, learning allowed, no segment
// path, no query key.
#include <gtest/gtest.h>

#include <string>

#include "common/kx_text.h"
#include "engine/core/kx_engine_pending_commit.h"

namespace kx::testing {

// Succeeds when every field is the idle record's; the failure names each
// field that is not.
inline ::testing::AssertionResult idle_pending_commit(const TkxPendingCommitState& p) {
  const TkxPendingCommitState idle;
  std::string off;
  const auto text = [&](const char* name, const std::u16string& value, const std::u16string& want) {
    if (value != want) off += std::string(" ") + name + "=\"" + u8(value) + "\"";
  };
  const auto flag = [&](const char* name, bool value, bool want) {
    if (value != want) off += std::string(" ") + name + "=" + (value ? "true" : "false");
  };
  text("text", p.m_pending_commit_text, idle.m_pending_commit_text);
  text("remaining", p.m_pending_commit_remaining, idle.m_pending_commit_remaining);
  text("remaining_input_code", p.m_pending_commit_remaining_input_code, idle.m_pending_commit_remaining_input_code);
  flag("has_pending_commit", p.m_has_pending_commit, idle.m_has_pending_commit);
  flag("allow_learning", p.m_pending_commit_allow_learning, idle.m_pending_commit_allow_learning);
  flag("learning_locked", p.m_pending_commit_learning_locked, idle.m_pending_commit_learning_locked);
  flag("explicit_choice", p.m_pending_commit_explicit_choice, idle.m_pending_commit_explicit_choice);
  flag("selected_short_phrase", p.m_pending_commit_selected_short_phrase, idle.m_pending_commit_selected_short_phrase);
  flag("literal_choice", p.m_pending_commit_literal_choice, idle.m_pending_commit_literal_choice);
  flag("fuzzy_choice", p.m_pending_commit_fuzzy_choice, idle.m_pending_commit_fuzzy_choice);
  text("fuzzy_text", p.m_pending_commit_fuzzy_text, idle.m_pending_commit_fuzzy_text);
  text("segment_path", p.m_pending_commit_segment_path, idle.m_pending_commit_segment_path);
  text("query_key", p.m_pending_commit_query_key, idle.m_pending_commit_query_key);
  if (off.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pending commit not idle:" << off;
}

}  // namespace kx::testing
