#pragma once
// What the two model hosts share: the model folder "char_lm" beside the host
// program and its manifest of SHA-256 digests, the runtime libraries in the
// program folder, the bridge's exports, the default thread count and the
// character-LM log line.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/kx_dynamic_library.h"

namespace kx {

// A failed load step; the message is what the host keeps and logs.
class TkxLmLoadError : public std::runtime_error {
 public:
  explicit TkxLmLoadError(const std::string& message) : std::runtime_error(message) {}
};

// File names in the program folder and in the model folder.
inline constexpr const char* kx_lm_model_folder = "char_lm";
inline constexpr const char* kx_lm_manifest_file = "runtime_manifest.json";
inline constexpr const char* kx_lm_graph_file = "char_lm.onnx";
inline constexpr const char* kx_lm_vocab_file = "char_lm_vocab.bin";
inline constexpr const char* kx_lm_readings_file = "pinyin_readings.json";
inline constexpr const char* kx_lm_ort_library = "libonnxruntime.so.1";
inline constexpr const char* kx_lm_bridge_library = "virelune_pinyin_transformer_ort.so";

// The bridge's exports (C calling convention, UTF-16 as char16_t).
using TkxLmCreateFn = void* (*)(const char16_t*, int, char16_t*, int);
using TkxLmDestroyFn = void (*)(void*);
using TkxLmStopFn = void (*)(void*);
using TkxLmScoreFn = int (*)(void*, const char16_t*, const char16_t* const*, int, int, int, float*, int, char16_t*,
                             int);
using TkxLmScoreNextFn = int (*)(void*, const char16_t*, const char16_t* const*, int, int, int, float*,
                                 const std::int32_t*, int, int, std::uint32_t*, float*, int, char16_t*, int);
using TkxLmScoreQueryFn = int (*)(void*, const char16_t*, const char16_t* const*, int, int, int, float*,
                                  const std::int32_t*, int, int, const std::uint32_t*, float*, int, char16_t*, int);
using TkxLmContinueFn = int (*)(void*, const char16_t*, const char16_t*, int, char16_t*, int, float*, int, char16_t*,
                                int);
using TkxLmCorrectFn = int (*)(void*, const char16_t*, const char16_t*, const std::uint32_t*, const std::int32_t*, int,
                               char16_t*, int, float*, int, char16_t*, int);
using TkxLmCorrectWithFn = int (*)(void*, const char16_t*, const char16_t*, const std::uint32_t*, const std::int32_t*,
                                   int, const char16_t* const*, int, int, float, float*, char16_t*, int, float*, int,
                                   char16_t*, int);

// Room for the error text a bridge call writes.
inline constexpr int kx_lm_error_capacity = 1024;

// The bridge's model on the model folder with that many threads; throws
// TkxLmLoadError with the bridge's message when it makes none.
void* create_lm_model(TkxLmCreateFn create, const std::string& model_dir, int threads);

// The manifest's facts after its checks.
struct TkxCharLmManifest {
  std::string quantization = "?";
};
struct TkxPinyinLmManifest {
  std::int32_t context_chars = 0;
};

// SHA-256 of a whole file in lower-case hex; throws TkxLmLoadError when the
// file cannot be read.
std::string lm_file_digest(const std::string& path);

// The checks of the character-LM load (manifest and the digests of the graph
// and the vocabulary); throws TkxLmLoadError with the fixed messages.
TkxCharLmManifest check_char_lm_manifest(const std::string& model_dir);
// The repair model's checks (exactly three files, the readings included).
TkxPinyinLmManifest check_pinyin_lm_manifest(const std::string& model_dir);

// The runtime libraries of one host, loaded by full path from the program
// folder: ONNX Runtime, then the bridge. Never unloaded (see the .cpp).
class TkxLmLibraries {
 public:
  TkxLmLibraries() = default;
  ~TkxLmLibraries();
  TkxLmLibraries(const TkxLmLibraries&) = delete;
  TkxLmLibraries& operator=(const TkxLmLibraries&) = delete;
  // Attempts both loads; false when either library is missing.
  bool load(const std::string& program_dir);
  void* symbol(const char* name) const { return find_library_symbol(m_module, name); }

 private:
  TkxLibraryHandle m_ort = nullptr;
  TkxLibraryHandle m_module = nullptr;
};

// The most threads the model is given.
inline constexpr std::int32_t kx_max_lm_threads = 8;
// The thread count for a process: the processors it may run on at once
// (its affinity and its cgroup's quota, usable_processor_count), no more
// than the machine's physical cores, bounded to 1..kx_max_lm_threads. More
// threads than the process has processors only make each call wait for its
// own threads to be scheduled.
std::int32_t default_lm_threads_for(std::int32_t physical_cores, std::int32_t usable_processors);
std::int32_t default_lm_threads();

// Appends "<timestamp> [INFO] char-lm <text>" and CR LF to the common log
// when logging is on at info level (a user who switched the log off gets no
// log file); never fails.
void write_char_lm_log(const std::u16string& text);
// Appends "<timestamp> <line>" and CR LF to the common log under the same
// rule: the models' notes of what loaded and what did not.
void write_model_log_line(const std::u16string& line);

}  // namespace kx
