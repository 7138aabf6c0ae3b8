/*
 * Turns typed pinyin letters and a draft into a corrected text of the same length, using a model
 * reached through the bridge library. One load, in the constructor or on m_loader, checks the
 * manifest, reads the readings table, binds the exports and makes the model, then publishes the
 * outcome under m_loaded_lock. The public correction calls meet in correct_with_lm, which aligns
 * letters with draft, lists the characters allowed at each position and runs the bridge under
 * m_run_lock. There 1 means a new text, 0 that the draft stands, and -1 that no answer could be
 * had.
 */
#include "host/kx_lm_repair_host.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "common/kx_log.h"
#include "host/kx_lm_runtime.h"
#include "platform/kx_file_path.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_thread_priority.h"

namespace kx {

namespace {
constexpr int kOutputCapacity = 256;

// Marks a candidate without a gain. NaN compares false with every number, itself included, so a
// reader must test for it with isnan.
float negative_nan() { return -std::numeric_limits<float>::quiet_NaN(); }

void log_repair_failure(const std::u16string& message) {
  write_model_log_line(u"[INFO] pinyin-lm repair unavailable: " + message);
}
}  // namespace

// The loader is started in the body, not in the initializer list, so every member, also those
// declared after m_loader, is constructed before the thread can touch it.
TkxLmRepairHost::TkxLmRepairHost(const std::u16string& base_directory, bool background_load,
                                 std::function<void(const std::u16string&)> log)
    : m_log(log ? std::move(log) : std::function<void(const std::u16string&)>(log_repair_failure)) {
  // Trailing slashes go because later paths are joined with "/"; the size test keeps a bare "/"
  // from becoming empty.
  std::string dir = expand_file_name(utf16_to_utf8(base_directory));
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  m_directory = utf8_to_utf16(dir);
  if (background_load) {
    // At the normal priority, as the character model's loader: the model,
    // shared with the character model's host, may be made here, with its
    // own threads, which take this thread's priority.
    m_loader = std::thread([this] {
      name_current_thread("kx-repair-lm");
      load_pinyin_runtime();
    });
  } else {
    load_pinyin_runtime();
  }
}

// The join comes first: the loader writes m_handle and m_destroy, so testing them earlier could
// miss a model still being made, and destroying a joinable std::thread ends the process.
TkxLmRepairHost::~TkxLmRepairHost() {
  if (m_loader.joinable()) m_loader.join();
  if (m_destroy != nullptr && m_handle != nullptr) m_destroy(m_handle);
}

// Any failing step throws to the one handler here, which leaves m_ready false and keeps and logs
// the message. Success and failure both end by setting m_loaded, so a waiter wakes at once in
// either case.
void TkxLmRepairHost::load_pinyin_runtime() {
  const std::string program = utf16_to_utf8(m_directory);
  const std::string model_dir = program + "/" + kx_lm_model_folder;
  try {
    // Runs before the readings are parsed, so their digest has already been compared when
    // read_pinyin_readings opens them.
    const TkxPinyinLmManifest manifest = check_pinyin_lm_manifest(model_dir);
    m_context_chars = manifest.context_chars;
    m_table = read_pinyin_readings(model_dir + "/" + kx_lm_readings_file);
    if (!m_libraries.load(program)) throw TkxLmLoadError("Pinyin LM runtime DLL unavailable");
    auto create = reinterpret_cast<TkxLmCreateFn>(m_libraries.symbol("kx_lm_create"));
    m_correct = reinterpret_cast<TkxLmCorrectFn>(m_libraries.symbol("kx_lm_correct"));
    // This export may be absent: it is left out of the null check below, and correct_with_lm then
    // uses the plain m_correct.
    m_correct_with = reinterpret_cast<TkxLmCorrectWithFn>(m_libraries.symbol("kx_lm_correct_with"));
    m_destroy = reinterpret_cast<TkxLmDestroyFn>(m_libraries.symbol("kx_lm_destroy"));
    if (create == nullptr || m_correct == nullptr || m_destroy == nullptr)
      throw TkxLmLoadError("Pinyin LM runtime must be rebuilt");
    // The last step that can fail. create_lm_model throws instead of returning null, so m_ready
    // implies a usable m_handle.
    m_handle = create_lm_model(create, model_dir, default_lm_threads());
    m_ready = true;
  } catch (const std::exception& e) {
    m_error = utf8_to_utf16(e.what());
    m_log(m_error);
  }
  {
    // Publishes the load. The members above are written without the lock; readers look at them
    // only after seeing m_loaded under this same lock, which makes those writes visible to them.
    std::lock_guard<std::mutex> hold(m_loaded_lock);
    m_loaded = true;
  }
  m_loaded_wake.notify_all();
}

bool TkxLmRepairHost::ready() {
  std::lock_guard<std::mutex> hold(m_loaded_lock);
  return m_loaded && m_ready;
}

// A negative timeout counts as zero and just polls. False means either that time ran out or that
// the load ended in failure; last_error is non-empty only in the second case.
bool TkxLmRepairHost::wait_until_ready(std::int32_t timeout_ms) {
  std::unique_lock<std::mutex> hold(m_loaded_lock);
  m_loaded_wake.wait_for(hold, std::chrono::milliseconds(std::max(timeout_ms, 0)), [this] { return m_loaded; });
  return m_loaded && m_ready;
}

std::u16string TkxLmRepairHost::last_error() {
  std::lock_guard<std::mutex> hold(m_loaded_lock);
  return m_loaded ? m_error : std::u16string();
}

// Keeps nothing, since each correction is handed its preceding text as an argument.
void TkxLmRepairHost::set_document_context(const std::u16string&, const std::u16string&) {}

std::u16string TkxLmRepairHost::correction_context(const std::u16string& preceding_text, std::int32_t context_chars) {
  if (context_chars <= 0) return {};
  std::u16string s = preceding_text;
  // Searches for either character, so CR LF is cut after the LF. Text that ends in a line break
  // gives an empty context.
  const auto brk = s.find_last_of(u"\r\n");
  if (brk != std::u16string::npos) s = s.substr(brk + 1);
  // Trims units up to 0x20, that is spaces and control characters; a full-width space stays.
  // Trimming before the length cut keeps trailing blanks from using up the budget.
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] <= 0x20) ++b;
  while (e > b && s[e - 1] <= 0x20) --e;
  s = s.substr(b, e - b);
  if (s.size() > static_cast<std::size_t>(context_chars))
    s = s.substr(s.size() - static_cast<std::size_t>(context_chars));
  // The cut counts UTF-16 units and may split a surrogate pair. The orphaned low half is dropped,
  // so the result can be one unit shorter than asked.
  if (!s.empty() && s[0] >= 0xDC00 && s[0] <= 0xDFFF) s.erase(0, 1);
  return s;
}

// Outputs are reset before any check, so a refusal never leaves values of an earlier call.
// aligned_pinyin is filled once alignment succeeds and stays filled when the model keeps the
// draft.
std::int32_t TkxLmRepairHost::correct_with_lm(const std::u16string& query_text, const std::u16string& draft_text,
                                              const std::u16string& preceding_text, std::size_t min_length,
                                              std::int32_t width, const std::vector<std::u16string>& candidates,
                                              std::int32_t keep, float floor, std::u16string& corrected_text,
                                              std::u16string& aligned_pinyin, float& gain,
                                              std::vector<float>& candidate_gains) {
  corrected_text.clear();
  aligned_pinyin.clear();
  gain = 0.0F;
  candidate_gains.assign(candidates.size(), negative_nan());
  if (!ready()) return -1;
  // The upper limit also keeps the answer, at most 40 units and a terminator, well inside
  // kOutputCapacity.
  if (draft_text.size() < min_length || draft_text.size() > 40) return -1;
  // With surrogates refused, one unit is one character, so p can index draft, syllables and
  // offsets alike.
  for (char16_t c : draft_text)
    if (c >= 0xD800 && c <= 0xDFFF) return -1;
  std::vector<std::u16string> syllables;
  if (!align_pinyin(m_table, query_text, draft_text, syllables)) return -1;
  const std::size_t d = draft_text.size();
  std::u16string input = correction_context(preceding_text, m_context_chars);
  // The model's input is context, separator, one code point per syllable, draft mark, draft,
  // separator.
  append_utf16_code_point(input, m_table.sep);
  std::vector<std::uint32_t> allowed;
  // The choices for position p are allowed[offsets[p]] up to, not including, allowed[offsets[p +
  // 1]]. Lists of 1, 2 and 1 characters give offsets 0, 1, 3, 4.
  std::vector<std::int32_t> offsets(d + 1, 0);
  for (std::size_t p = 0; p < d; ++p) {
    const std::u16string& s = syllables[p];
    const auto idx = m_table.syllable_index.find(s);
    // A syllable without an index has no code point to stand for it in the input, so the request
    // is given up and the half-built pinyin cleared.
    if (idx == m_table.syllable_index.end()) {
      aligned_pinyin.clear();
      return -1;
    }
    append_utf16_code_point(input, m_table.syllable_base + static_cast<std::uint32_t>(idx->second));
    if (!aligned_pinyin.empty()) aligned_pinyin += u'\x0003';
    aligned_pinyin += s;
    offsets[p] = static_cast<std::int32_t>(allowed.size());
    bool own = false;
    if (const auto h = m_table.homophones.find(s); h != m_table.homophones.end())
      for (const auto cp : h->second) {
        allowed.push_back(cp);
        own = own || cp == draft_text[p];
      }
    // Keeps the draft's own character among the choices even if the homophone list lacks it, so
    // leaving a position unchanged is always possible.
    if (!own) allowed.push_back(draft_text[p]);
  }
  offsets[d] = static_cast<std::int32_t>(allowed.size());
  append_utf16_code_point(input, m_table.draft);
  input += draft_text;
  append_utf16_code_point(input, m_table.sep);

  std::u16string out(kOutputCapacity, u'\0');
  std::u16string error(kx_lm_error_capacity, u'\0');
  int r = -1;
  {
    // One bridge call at a time on m_handle. The input is built before the lock from locals and
    // the loaded table, so waiting callers have that work done.
    std::lock_guard<std::mutex> hold(m_run_lock);
    if (!candidates.empty() && keep > 0 && m_correct_with != nullptr) {
      // These pointers borrow the strings in candidates, which outlive the call; candidate_gains
      // already has one slot for each of them.
      std::vector<const char16_t*> ptrs;
      for (const auto& c : candidates) ptrs.push_back(c.c_str());
      r = m_correct_with(m_handle, input.c_str(), draft_text.c_str(), allowed.data(), offsets.data(), width,
                         ptrs.data(), static_cast<int>(ptrs.size()), keep, floor, candidate_gains.data(), out.data(),
                         kOutputCapacity, &gain, 0, error.data(), kx_lm_error_capacity);
    } else {
      r = m_correct(m_handle, input.c_str(), draft_text.c_str(), allowed.data(), offsets.data(), width, out.data(),
                    kOutputCapacity, &gain, 0, error.data(), kx_lm_error_capacity);
    }
  }
  if (r == 1) {
    corrected_text = out.c_str();
    // Corrections replace character for character, so a text of another length no longer matches
    // the syllables and is discarded.
    if (corrected_text.size() != d) {
      corrected_text.clear();
      return -1;
    }
    return 1;
  }
  return r == 0 ? 0 : -1;
}

// Takes drafts of 6 to 40 units; shorter ones belong to correct_short_phrase.
std::int32_t TkxLmRepairHost::correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                                           const std::u16string& preceding_text,
                                           const std::vector<std::u16string>& candidates, std::int32_t keep,
                                           float floor, std::u16string& corrected_text, std::u16string& aligned_pinyin,
                                           float& gain, std::vector<float>& candidate_gains) {
  return correct_with_lm(query_text, draft_text, preceding_text, 6, 2, candidates, keep, floor, corrected_text,
                         aligned_pinyin, gain, candidate_gains);
}

// Takes drafts of 3 to 5 units. The upper bound is tested here because correct_with_lm only knows
// its limit of 40, and that early return is why the outputs are cleared here too.
std::int32_t TkxLmRepairHost::correct_short_phrase(const std::u16string& query_text, const std::u16string& draft_text,
                                                   const std::u16string& preceding_text, std::u16string& corrected_text,
                                                   std::u16string& aligned_pinyin, float& gain) {
  corrected_text.clear();
  aligned_pinyin.clear();
  gain = 0.0F;
  if (draft_text.size() > 5) return -1;
  std::vector<float> gains;
  return correct_with_lm(query_text, draft_text, preceding_text, 3, 2, {}, 0, 0.0F, corrected_text, aligned_pinyin,
                         gain, gains);
}

// Accepts a correction only from a gain of 1.0 up: a gain of 4 is taken, one of 0.5 is refused
// although correct_long returned 1.
bool TkxLmRepairHost::try_repair(const std::u16string& query_text, const std::u16string& draft_text,
                                 const std::u16string&, const std::u16string& preceding_text,
                                 std::u16string& repaired_text, std::u16string& aligned_pinyin,
                                 double& minimum_word_ratio) {
  minimum_word_ratio = 1.0;
  float gain = 0.0F;
  std::vector<float> gains;
  const std::int32_t r =
      correct_long(query_text, draft_text, preceding_text, {}, 0, 0.0F, repaired_text, aligned_pinyin, gain, gains);
  if (r == 1 && gain >= 1.0F) {
    minimum_word_ratio = 0.01;
    return true;
  }
  // correct_long may have filled the text with a gain below 1.0, so a refusal has to empty it.
  repaired_text.clear();
  return false;
}

// Aligns without running the model and without a length limit, but still needs the finished load,
// which fills m_table. The syllables are joined by U+0003; an empty result means not loaded or not
// aligned.
std::u16string TkxLmRepairHost::align_long(const std::u16string& query_text, const std::u16string& draft_text) {
  if (!ready()) return {};
  std::vector<std::u16string> syllables;
  if (!align_pinyin(m_table, query_text, draft_text, syllables)) return {};
  std::u16string joined;
  for (const auto& s : syllables) {
    if (!joined.empty()) joined += u'\x0003';
    joined += s;
  }
  return joined;
}

}  // namespace kx
