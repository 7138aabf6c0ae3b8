#pragma once
// The small models the bridge's tests share, built once per test program.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lm_bridge/testing/kx_lm_test_models.h"

namespace kx::testing {

// Vocabulary of the biased model; token id = index + 2.
inline constexpr const char16_t* kBiasedChars = u"a一二两三四五，\U00020000";
// Output biases by token id (zero output weights: every row is the
// log-softmax of these, whatever came before).
inline std::vector<double> biased_logits() { return {0, 0, 5, 0, 0, 2, 2, 0, 0, 0, 1}; }
inline float biased_logp(std::int64_t id) {
  const auto b = biased_logits();
  double sum = 0;
  for (double x : b) sum += std::exp(x);
  return static_cast<float>(b[static_cast<std::size_t>(id)] - std::log(sum));
}

class TkxLmFixtureModels {
 public:
  static TkxLmFixtureModels& get() {
    static TkxLmFixtureModels models;
    return models;
  }
  // Zero output weights and no bias: -ln V for every token. V = 14.
  std::string uniform() const { return m_folder.file("uniform"); }
  std::string biased() const { return m_folder.file("biased"); }
  // Biased towards U+20000 among the Han tokens.
  std::string astral() const { return m_folder.file("astral"); }
  // Random weights, two layers, two heads of 8.
  std::string random() const { return m_folder.file("random"); }
  // The random model's weights in a graph that computes only the rows it is
  // asked for.
  std::string random_rows() const { return m_folder.file("random_rows"); }
  // The same weights in a graph that also gives its states back and takes
  // states given back, whose rows it computes without running the layers.
  std::string random_hidden() const { return m_folder.file("random_hidden"); }
  // Random weights whose output layer is the embedding's transpose, in a
  // graph that computes only the rows asked for and gives its states back,
  // as the shipped graph does.
  std::string tied() const { return m_folder.file("tied"); }
  // The same graph fed its tokens' rows of the embedding, which the bridge
  // reads from the graph file, instead of their ids.
  std::string tied_token_rows() const { return m_folder.file("tied_token_rows"); }
  // Random weights, one layer, two heads of 12 (the portable loop).
  std::string random_plain() const { return m_folder.file("random_plain"); }
  const TkxTempFolder& folder() const { return m_folder; }

 private:
  TkxLmFixtureModels() {
    preload_onnxruntime();
    const std::string han = "的一是不了人我在有他这中大来上个国和也子时道出而要于就下得可你年生";
    const std::string biased_chars = "--chars 'a一二两三四五，\xF0\xA0\x80\x80' --zero-output --max-tokens 64 ";
    const std::string tied_options = "--chars '" + han +
                                     "ab，。' --layers 2 --heads 2 --head-size 8 --max-tokens 128 --seed 7 "
                                     "--row-input --hidden-io --tied";
    std::vector<TkxModelBuild> builds = {
        {"model", uniform(), "--chars '一二三四五六七八九十ab' --zero-output --max-tokens 512"},
        {"model", biased(), biased_chars + "--bias 2=5,5=2,6=2,10=1"},
        {"model", astral(), biased_chars + "--bias 10=3,2=9"},
        {"model", random(), "--chars '" + han + "ab，。' --layers 2 --heads 2 --head-size 8 --max-tokens 128 --seed 3"},
        {"model", random_rows(),
         "--chars '" + han + "ab，。' --layers 2 --heads 2 --head-size 8 --max-tokens 128 --seed 3 --row-input"},
        {"model", random_hidden(),
         "--chars '" + han +
             "ab，。' --layers 2 --heads 2 --head-size 8 --max-tokens 128 --seed 3 --row-input "
             "--hidden-io"},
        {"model", tied(), tied_options},
        {"model", tied_token_rows(), tied_options + " --token-rows"},
        {"model", random_plain(),
         "--chars '" + han + "ab，。' --layers 1 --heads 2 --head-size 12 --max-tokens 128 --seed 5"},
    };
    for (const char* variant : {"bad-mask-name", "bad-vocab-dim", "no-metadata", "other-metadata"})
      builds.push_back({"model", variant_folder(variant), std::string("--chars 'ab' --variant ") + variant});
    // Token-row graphs whose embedding the bridge cannot read rows from.
    for (const char* variant : {"renamed-emb", "double-emb"})
      builds.push_back(
          {"model", variant_folder(variant), std::string("--chars 'ab' --tied --token-rows --variant ") + variant});
    for (const auto& b : builds) std::filesystem::create_directories(b.out);
    make_char_lms(builds, m_folder.file("builds.txt"));
  }

 public:
  // A model whose graph breaks one check of the loader.
  std::string variant_folder(const std::string& variant) const { return m_folder.file("variant_" + variant); }

 private:
  TkxTempFolder m_folder{"kx_lm_models"};
};

}  // namespace kx::testing
