/*
 * Checks a model folder against its manifest, loads the runtime libraries, makes the model and
 * picks its thread count. A manifest check reads the JSON, tests format and file list, then hashes
 * each listed asset it needs; the first failure throws TkxLmLoadError, whose message the caller
 * can keep. The log functions are the exception to that style: they swallow every failure.
 */
#include "host/kx_lm_runtime.h"

#include <algorithm>

#include "common/kx_log.h"
#include "host/kx_host_log.h"
#include "platform/kx_clock.h"
#include "platform/kx_cpu_state.h"
#include "platform/kx_digest.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_json.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {
// 2 GiB, the size limit handed to the reader, since lm_file_digest holds the whole file in memory
// to hash it.
constexpr std::size_t kMaxModelFileBytes = std::size_t{1} << 31;

// Lets a manifest give its digests in capitals: "3AF" becomes "3af", the form sha256_hex is
// compared in. Other characters pass unchanged.
std::string lower_hex(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A file that cannot be read has its own message; broken JSON, or JSON whose top level is not an
// object, gets the caller's.
TkxJsonValue read_manifest(const std::string& model_dir, const char* invalid_message) {
  const auto bytes = read_file_bytes(model_dir + "/" + kx_lm_manifest_file);
  if (!bytes) throw TkxLmLoadError(std::string("Cannot read ") + kx_lm_manifest_file);
  auto json = parse_json(*bytes);
  if (!json || !json->is_object()) throw TkxLmLoadError(invalid_message);
  return std::move(*json);
}

// An absent or null member counts as 0. So a manifest without "format" fails the callers' test for
// 1, and one without "correction_context_chars" means corrections run without context. Any other
// non-integer throws.
std::int64_t integer_member(const TkxJsonValue& object, const char* name) {
  const TkxJsonValue* v = object.member(name);
  if (v == nullptr || v->is_null()) return 0;
  if (!v->is_integer()) throw TkxLmLoadError(std::string("Manifest member \"") + name + "\" is not an integer");
  return v->integer;
}

// A missing or non-string digest and a wrong one are told apart by message. An unreadable asset
// throws from lm_file_digest with its path.
void check_digest(const std::string& model_dir, const TkxJsonValue& files, const char* name,
                  const char* missing_message, const char* mismatch_message) {
  const TkxJsonValue* expected = files.member(name);
  if (expected == nullptr || !expected->is_string()) throw TkxLmLoadError(missing_message);
  if (lm_file_digest(model_dir + "/" + name) != lower_hex(expected->text)) throw TkxLmLoadError(mismatch_message);
}
}  // namespace

// The caller owns the returned handle and must release it through the bridge's destroy export. The
// error buffer starts zero-filled, so it reads as an empty string if the bridge writes nothing.
void* create_lm_model(TkxLmCreateFn create, const std::string& model_dir, int threads) {
  std::u16string error(kx_lm_error_capacity, u'\0');
  void* handle = create(utf8_to_utf16(model_dir).c_str(), threads, error.data(), kx_lm_error_capacity);
  if (handle == nullptr) throw TkxLmLoadError(utf16_to_utf8(error.c_str()));
  return handle;
}

std::string lm_file_digest(const std::string& path) {
  const TkxFileReadResult file = read_regular_file_bytes(path, kMaxModelFileBytes);
  if (file.status != TkxFileReadStatus::ok)
    throw TkxLmLoadError(path + ": " + file_read_failure_text(file, kMaxModelFileBytes));
  return sha256_hex(file.bytes);
}

TkxCharLmManifest check_char_lm_manifest(const std::string& model_dir) {
  const TkxJsonValue manifest = read_manifest(model_dir, "Invalid character LM manifest");
  if (integer_member(manifest, "format") != 1) throw TkxLmLoadError("Unsupported character LM manifest");
  const TkxJsonValue* files = manifest.member("files");
  // Two or more, not exactly two, because the same folder may also list the readings for the
  // repair model.
  if (files == nullptr || !files->is_object() || files->members.size() < 2)
    throw TkxLmLoadError("Incomplete character LM manifest");
  for (const char* name : {kx_lm_graph_file, kx_lm_vocab_file})
    check_digest(model_dir, *files, name, "Missing character LM asset hash", "Character LM asset hash mismatch");
  TkxCharLmManifest result;
  const TkxJsonValue* quantization = manifest.member("quantization");
  // Without this member the result keeps its default "?".
  if (quantization != nullptr && !quantization->is_null()) result.quantization = quantization->dump(true);
  return result;
}

TkxPinyinLmManifest check_pinyin_lm_manifest(const std::string& model_dir) {
  const TkxJsonValue manifest = read_manifest(model_dir, "Unsupported pinyin LM manifest");
  if (integer_member(manifest, "format") != 1) throw TkxLmLoadError("Unsupported pinyin LM manifest");
  TkxPinyinLmManifest result;
  result.context_chars = static_cast<std::int32_t>(integer_member(manifest, "correction_context_chars"));
  const TkxJsonValue* files = manifest.member("files");
  // The count is tested before any hashing, so a manifest made for the character model alone fails
  // quickly as incomplete.
  if (files == nullptr || !files->is_object() || files->members.size() != 3)
    throw TkxLmLoadError("Incomplete pinyin LM manifest");
  for (const char* name : {kx_lm_graph_file, kx_lm_vocab_file, kx_lm_readings_file})
    check_digest(model_dir, *files, name, "Missing pinyin LM asset hash", "Pinyin LM asset hash mismatch");
  return result;
}

// The libraries stay loaded for the life of the process: the bridge gives
// ONNX Runtime's process-wide environment its operator description, which
// lives in the bridge's own memory, so unloading the bridge would leave the
// runtime pointing into unmapped code.
TkxLmLibraries::~TkxLmLibraries() = default;

// Must return true before symbol() is used, since the exports are looked up in m_module. The
// second load is tried even when the first has failed.
bool TkxLmLibraries::load(const std::string& program_dir) {
  m_ort = load_dynamic_library(program_dir + "/" + kx_lm_ort_library);
  m_module = load_dynamic_library(program_dir + "/" + kx_lm_bridge_library);
  return m_ort != nullptr && m_module != nullptr;
}

// A count of 0 or less means unknown: unknown processors count as 1, unknown cores set no limit. 4
// cores with 16 usable processors give 4, 16 cores with 2 give 2, and 12 cores with 24 give 8, the
// cap.
std::int32_t default_lm_threads_for(std::int32_t physical_cores, std::int32_t usable_processors) {
  std::int32_t n = usable_processors > 0 ? usable_processors : 1;
  if (physical_cores > 0 && physical_cores < n) n = physical_cores;
  return std::clamp<std::int32_t>(n, 1, kx_max_lm_threads);
}

std::int32_t default_lm_threads() { return default_lm_threads_for(physical_core_count(), usable_processor_count()); }

// Catches everything because it is called from the repair host's own exception handler, possibly
// on the loader thread, where an escaping exception would end the process.
void write_model_log_line(const std::u16string& line) {
  try {
    if (!host_log_enabled(ll_info)) return;
    const std::string text = format_log_timestamp(local_time_now()) + " " + utf16_to_utf8(line) + "\r\n";
    append_log_text(default_log_path(), utf8_to_utf16(text), 0);
  } catch (...) {
  }
}

void write_char_lm_log(const std::u16string& text) { write_model_log_line(u"[INFO] char-lm " + text); }

}  // namespace kx
