#pragma once
// Test support: small character models built by kx_make_char_lm.py, and the
// bridge library's exports bound from the built shared library.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <stdexcept>
#include <string>

#include "platform/kx_dynamic_library.h"
#include "platform/testing/kx_test_environment.h"

namespace kx::testing {

// Runs the model builder; throws when it fails.
inline void make_char_lm(const std::string& kind, const std::string& out, const std::string& options) {
  const std::string command =
      std::string("/usr/bin/python3 '") + KX_MAKE_CHAR_LM + "' " + kind + " '" + out + "' " + options;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("model builder failed: " + command);
}

// Builds several graphs with one start of the builder: each entry is a
// kind, an output path and its options, as make_char_lm takes them.
struct TkxModelBuild {
  std::string kind, out, options;
};
inline void make_char_lms(const std::vector<TkxModelBuild>& builds, const std::string& list_file) {
  std::string text;
  for (const auto& b : builds) text += b.kind + " '" + b.out + "' " + b.options + "\n";
  {
    std::FILE* f = std::fopen(list_file.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("cannot write " + list_file);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  make_char_lm("batch", list_file, "");
}

// Loads ONNX Runtime by full path, as the host does before the bridge; a
// bridge that looks for it by name then finds this copy.
inline void preload_onnxruntime() {
  static void* library = load_dynamic_library(KX_ONNXRUNTIME_LIBRARY);
  if (library == nullptr)
    throw std::runtime_error(std::string("ONNX Runtime missing (run scripts/fetch-onnxruntime): ") +
                             KX_ONNXRUNTIME_LIBRARY);
}

// The exports of the bridge library.
struct TkxBridgeExports {
  using Create = void* (*)(const char16_t*, int, char16_t*, int);
  using Destroy = void (*)(void*);
  using Score = int (*)(void*, const char16_t*, const char16_t* const*, int, int, int, float*, int, char16_t*, int);
  using ScoreNext = int (*)(void*, const char16_t*, const char16_t* const*, int, int, int, float*, const std::int32_t*,
                            int, int, std::uint32_t*, float*, int, char16_t*, int);
  using ScoreQuery = int (*)(void*, const char16_t*, const char16_t* const*, int, int, int, float*, const std::int32_t*,
                             int, int, const std::uint32_t*, float*, int, char16_t*, int);
  using Continue = int (*)(void*, const char16_t*, const char16_t*, int, char16_t*, int, float*, int, char16_t*, int);
  using Correct = int (*)(void*, const char16_t*, const char16_t*, const std::uint32_t*, const std::int32_t*, int,
                          char16_t*, int, float*, int, char16_t*, int);
  using CorrectWith = int (*)(void*, const char16_t*, const char16_t*, const std::uint32_t*, const std::int32_t*, int,
                              const char16_t* const*, int, int, float, float*, char16_t*, int, float*, int, char16_t*,
                              int);

  void* library = nullptr;
  Create create = nullptr;
  Destroy destroy = nullptr;
  Score score = nullptr;
  ScoreNext score_next = nullptr;
  ScoreQuery score_query = nullptr;
  Continue continue_text = nullptr;
  Correct correct = nullptr;
  CorrectWith correct_with = nullptr;
  Destroy stop = nullptr;

  // Loads ONNX Runtime by full path first, as the host does, then the bridge.
  static const TkxBridgeExports& get() {
    static const TkxBridgeExports exports = [] {
      TkxBridgeExports e;
      preload_onnxruntime();
      e.library = load_dynamic_library(KX_LM_BRIDGE_LIBRARY);
      if (e.library == nullptr) throw std::runtime_error(std::string("bridge missing: ") + KX_LM_BRIDGE_LIBRARY);
      e.create = reinterpret_cast<Create>(find_library_symbol(e.library, "kx_lm_create"));
      e.destroy = reinterpret_cast<Destroy>(find_library_symbol(e.library, "kx_lm_destroy"));
      e.score = reinterpret_cast<Score>(find_library_symbol(e.library, "kx_lm_score"));
      e.score_next = reinterpret_cast<ScoreNext>(find_library_symbol(e.library, "kx_lm_score_next"));
      e.score_query = reinterpret_cast<ScoreQuery>(find_library_symbol(e.library, "kx_lm_score_next_query"));
      e.continue_text = reinterpret_cast<Continue>(find_library_symbol(e.library, "kx_lm_continue"));
      e.correct = reinterpret_cast<Correct>(find_library_symbol(e.library, "kx_lm_correct"));
      e.correct_with = reinterpret_cast<CorrectWith>(find_library_symbol(e.library, "kx_lm_correct_with"));
      e.stop = reinterpret_cast<Destroy>(find_library_symbol(e.library, "kx_lm_stop"));
      return e;
    }();
    return exports;
  }
};

// The bridge library's exports, loaded once.
inline const TkxBridgeExports& lm() { return TkxBridgeExports::get(); }

}  // namespace kx::testing
