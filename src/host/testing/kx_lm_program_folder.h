#pragma once
// Test support of the model hosts: a program folder laid out as the host's
// (the runtime libraries and char_lm/ with a model, the readings table and
// a manifest), a recorder of log lines, and the repair test model.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lm_bridge/testing/kx_lm_fixture_models.h"
#include "platform/kx_digest.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_text_codec.h"

namespace kx::testing {

inline std::string read_all(const std::string& path) { return read_file_bytes(path).value_or(std::string()); }

inline std::string digest(const std::string& path) { return sha256_hex(read_all(path)); }

inline std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Syllables and the repair model's symbols (private-use characters).
inline constexpr const char* kReadings = R"({
  "syllables": ["yi", "er", "liang", "san", "fa", "fan", "an", "nan", "xi", "xian"],
  "tokens": {"syllable_base": 57600, "sep": 57344, "draft": 57345},
  "readings": {"一": ["yi"], "二": ["er"], "两": ["liang"], "三": ["san"], "发": ["fa", "fan"],
               "南": ["an", "nan"], "西": ["xi"], "安": ["an"], "先": ["xian"]},
  "homophones": {"yi": ["一"], "er": ["二", "两"], "liang": ["两"], "san": ["三"], "an": ["安", "南"]}
})";

// A program folder: the two runtime libraries and char_lm/ with a model,
// the readings table and a manifest.
class TkxProgramFolder {
 public:
  explicit TkxProgramFolder(const std::string& model, bool with_libraries = true) {
    const std::string lm = dir() + "/char_lm";
    std::filesystem::create_directories(lm);
    std::filesystem::copy_file(model + "/char_lm.onnx", lm + "/char_lm.onnx");
    std::filesystem::copy_file(model + "/char_lm_vocab.bin", lm + "/char_lm_vocab.bin");
    std::ofstream(lm + "/pinyin_readings.json") << kReadings;
    if (with_libraries) {
      std::filesystem::create_symlink(KX_ONNXRUNTIME_LIBRARY, dir() + "/libonnxruntime.so.1");
      std::filesystem::create_symlink(KX_LM_BRIDGE_LIBRARY, dir() + "/virelune_pinyin_transformer_ort.so");
    }
    write_manifest(R"({"format": 1, "quantization": "int8_static", "correction_context_chars": 4, "files": {)" +
                   files(true, false) + "}}");
  }
  const std::string& dir() const { return m_folder.path(); }
  std::string lm(const std::string& name) const { return dir() + "/char_lm/" + name; }
  std::string files(bool readings, bool upper_case) const {
    const auto d = [&](const char* name) {
      const std::string h = digest(lm(name));
      return std::string("\"") + name + "\": \"" + (upper_case ? upper(h) : h) + "\"";
    };
    std::string s = d("char_lm.onnx") + ", " + d("char_lm_vocab.bin");
    if (readings) s += ", " + d("pinyin_readings.json");
    return s;
  }
  void write_manifest(const std::string& text) const { std::ofstream(lm("runtime_manifest.json")) << text; }

 private:
  TkxTempFolder m_folder{"kx_lm_program"};
};

// A program folder laid out as the build's: the runtime libraries and the
// shipped model's four files in char_lm/ (none of them when `with_model` is
// false: the folder of a host without the model).
class TkxShippedProgramFolder {
 public:
  explicit TkxShippedProgramFolder(bool with_model = true) {
    std::filesystem::create_symlink(KX_ONNXRUNTIME_LIBRARY, dir() + "/libonnxruntime.so.1");
    std::filesystem::create_symlink(KX_LM_BRIDGE_LIBRARY, dir() + "/virelune_pinyin_transformer_ort.so");
    if (!with_model) return;
    std::filesystem::create_directories(dir() + "/char_lm");
    for (const char* name : {"char_lm.onnx", "char_lm_vocab.bin", "pinyin_readings.json", "runtime_manifest.json"})
      std::filesystem::copy_file(std::string(KX_CHAR_LM_DIR) + "/" + name, dir() + "/char_lm/" + name);
  }
  const std::string& dir() const { return m_folder.path(); }

 private:
  TkxTempFolder m_folder{"kx_lm_shipped"};
};

struct TkxLogRecorder {
  std::mutex lock;
  std::vector<std::u16string> lines;
  std::function<void(const std::u16string&)> sink() {
    return [this](const std::u16string& line) {
      std::lock_guard<std::mutex> hold(lock);
      lines.push_back(line);
    };
  }
  std::vector<std::u16string> snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    return lines;
  }
};

inline bool wait_for(const std::function<bool()>& done) {
  // Generous: a sanitized load on a loaded machine.
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// A repair model: the draft characters, their homophones and the model's
// symbols, with 两 likelier than 二 whatever comes before.
inline std::string repair_model() {
  static const std::string dir = [] {
    const std::string d = TkxLmFixtureModels::get().folder().file("repair");
    std::filesystem::create_directories(d);
    std::string chars = "一二两三安南西发先";
    // U+E000 (sep), U+E001 (draft), U+E100.. (syllables 0..9).
    chars += "\xEE\x80\x80\xEE\x80\x81";
    for (int i = 0; i < 10; ++i) {
      const int cp = 0xE100 + i;
      chars += static_cast<char>(0xE0 | (cp >> 12));
      chars += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      chars += static_cast<char>(0x80 | (cp & 0x3F));
    }
    make_char_lm("model", d, "--chars '" + chars + "' --zero-output --max-tokens 128 --bias 4=2");
    return d;
  }();
  return dir;
}

// A gate the worker stops at until the test opens it.
struct TkxLatch {
  std::mutex lock;
  std::condition_variable wake;
  bool open = false;
  int arrived = 0;
  void wait() {
    std::unique_lock<std::mutex> hold(lock);
    ++arrived;
    wake.notify_all();
    wake.wait(hold, [this] { return open; });
  }
  void wait_arrived(int n) {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait_for(hold, std::chrono::seconds(20), [&] { return arrived >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    wake.notify_all();
  }
};

}  // namespace kx::testing
