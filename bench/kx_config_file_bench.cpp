// Loading the settings from a very large settings file: 50 MB of random
// keys another program (or a fault) left in the engine's own sections. The
// engine and log settings are read as the host reads them at start and after
// every change of the file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <iterator>
#include <string>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_guid.h"

namespace {

// About 50 MB: two million lines of random keys in the sections the engine
// reads.
std::string large_ini_text() {
  std::string text = "\xEF\xBB\xBF";
  const char* const sections[] = {"engine", "pinyin", "appearance", "dictionary", "shortcuts", "log"};
  std::size_t next = 0;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter('a', 'z');
  const auto word = [&](int length) {
    std::string w;
    for (int i = 0; i < length; ++i) w.push_back(static_cast<char>(letter(random)));
    return w;
  };
  while (text.size() < (std::size_t{50} << 20)) {
    text += std::string("[") + sections[next++ % std::size(sections)] + "]\r\n";
    for (int k = 0; k < 50000; ++k) text += word(10) + "=" + word(12) + "\r\n";
  }
  return text;
}

class TkxLargeIniFile {
 public:
  TkxLargeIniFile() {
    m_path = std::filesystem::temp_directory_path() / ("kx_config_file_bench_" + kx::new_guid_string() + ".ini");
    kx::atomic_write_file(m_path.string(), large_ini_text());
  }
  ~TkxLargeIniFile() {
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
  }
  std::u16string path() const { return kx::u16(m_path.string()); }

 private:
  std::filesystem::path m_path;
};

void BM_LoadSettingsFromA50MbFile(benchmark::State& state) {
  static const TkxLargeIniFile file;
  for (auto _ : state) {
    kx::TkxConfigManager manager(file.path(), kx::clmReadOnly);
    kx::TkxEngineConfig config = manager.load_engine_config();
    kx::TkxLogConfig log = manager.load_log_config();
    benchmark::DoNotOptimize(config);
    benchmark::DoNotOptimize(log);
  }
}
BENCHMARK(BM_LoadSettingsFromA50MbFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
