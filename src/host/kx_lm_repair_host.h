#pragma once
// The host's pinyin repair model: the character model, opened through its
// own bridge handle, re-chooses each character of a draft among the
// characters that share the syllable typed there.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kx_engine_intf.h"
#include "host/kx_lm_runtime.h"
#include "host/kx_pinyin_readings.h"

namespace kx {

class TkxLmRepairHost final : public IkxLongLocalRepair, public IkxLongLocalCorrector, public IkxShortPhraseCorrector {
 public:
  // base_directory: the program folder. With background_load the load runs
  // at once on a loader thread. log receives the one line of a failed load
  // (the common log when empty).
  TkxLmRepairHost(const std::u16string& base_directory, bool background_load,
                  std::function<void(const std::u16string&)> log = {});
  ~TkxLmRepairHost() override;
  TkxLmRepairHost(const TkxLmRepairHost&) = delete;
  TkxLmRepairHost& operator=(const TkxLmRepairHost&) = delete;

  bool ready();
  bool wait_until_ready(std::int32_t timeout_ms);
  std::u16string last_error();

  void set_document_context(const std::u16string& document_key, const std::u16string& preceding_text) override;
  bool try_repair(const std::u16string& query_text, const std::u16string& draft_text,
                  const std::u16string& document_key, const std::u16string& preceding_text,
                  std::u16string& repaired_text, std::u16string& aligned_pinyin, double& minimum_word_ratio) override;
  std::u16string align_long(const std::u16string& query_text, const std::u16string& draft_text) override;
  std::int32_t correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                            const std::u16string& preceding_text, const std::vector<std::u16string>& candidates,
                            std::int32_t keep, float floor, std::u16string& corrected_text,
                            std::u16string& aligned_pinyin, float& gain, std::vector<float>& candidate_gains) override;
  std::int32_t correct_short_phrase(const std::u16string& query_text, const std::u16string& draft_text,
                                    const std::u16string& preceding_text, std::u16string& corrected_text,
                                    std::u16string& aligned_pinyin, float& gain) override;

  // The context a request puts in front of the draft: what follows the last
  // line break of the preceding text, trimmed, its last context_chars units.
  static std::u16string correction_context(const std::u16string& preceding_text, std::int32_t context_chars);

 private:
  void load_pinyin_runtime();
  std::int32_t correct_with_lm(const std::u16string& query_text, const std::u16string& draft_text,
                               const std::u16string& preceding_text, std::size_t min_length, std::int32_t width,
                               const std::vector<std::u16string>& candidates, std::int32_t keep, float floor,
                               std::u16string& corrected_text, std::u16string& aligned_pinyin, float& gain,
                               std::vector<float>& candidate_gains);

  std::u16string m_directory;
  std::function<void(const std::u16string&)> m_log;
  std::u16string m_error;
  TkxLmLibraries m_libraries;
  void* m_handle = nullptr;
  TkxLmCorrectFn m_correct = nullptr;
  TkxLmCorrectWithFn m_correct_with = nullptr;
  TkxLmDestroyFn m_destroy = nullptr;
  TkxPinyinReadings m_table;
  std::int32_t m_context_chars = 0;
  bool m_ready = false;
  // The load's end (manual reset).
  std::mutex m_loaded_lock;
  std::condition_variable m_loaded_wake;
  bool m_loaded = false;
  std::thread m_loader;
  std::mutex m_run_lock;
};

}  // namespace kx
