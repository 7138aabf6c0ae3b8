// lm_sampler: seeded pseudo-sentences from libime's word trigram (zh_CN.lm of
// libime-data-language-model), read through libIMECore's public API only:
// LanguageModel's scores in a state, singleWordScore for the unigram, and the
// prediction trie of zh_CN.lm.predict (keys "w1|w2") for named successors.
//
//   lm_sampler --model zh_CN.lm --vocabulary WORDS.txt [--vocabulary ...] --sentences N --seed S
//              [--scan N] [--threads N] [--proposals K] --out OUT.txt
//              [--pairs PAIRS.txt] [--unigrams COUNTS.txt] [--pair-tokens T]
//
// The vocabulary is every word of the given files (the first field of a
// line, e.g. a dictionary dump) and of the trie's keys that the model knows,
// one text per model word. Successors of a word are those the trie lists
// after it; for the --scan most frequent words (default 20000) every word the
// model holds a bigram for, found by scoring the whole vocabulary after it
// (the trie names at most 15 successors of a word, about 14% of the next
// word's probability; the scan of 20,000 words takes about six minutes on
// four threads). A long list's draw takes --proposals (default 64) proposals
// (kx_word_sampler.h). The model has no sentence marks (its begin state is
// the unigram's), so a sentence draws a target length (2 to 24 characters)
// instead of an end.
//
// Output lines: "pseudo-libime:DDDDD<TAB>text", 50 sentences to a document,
// the same for one seed whatever --threads is. --pairs writes the listed
// pairs with the count a text of T words (default 5e7) drawn from the model
// holds, "first<TAB>second<TAB>count", and --unigrams each word's count there,
// "word<TAB>count" (without --out, only these). A summary goes to stderr.
#include <libime/core/datrie.h>
#include <libime/core/languagemodel.h>
#include <libime/core/lattice.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kx_word_sampler.h"

namespace {

constexpr int k_sentences_per_document = 50;

struct TArgs {
  std::string model;
  std::vector<std::string> vocabulary;
  std::string out;
  std::string pairs;     // expected word-pair counts, optional
  std::string unigrams;  // expected word counts, optional
  double pair_tokens = 5e7;
  long sentences = 0;
  std::uint64_t seed = 44;
  long scan = 20000;
  int threads = 4;
  int proposals = 64;
};

bool parse_args(int argc, char** argv, TArgs& a) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--model")
      a.model = value;
    else if (name == "--vocabulary")
      a.vocabulary.push_back(value);
    else if (name == "--out")
      a.out = value;
    else if (name == "--pairs")
      a.pairs = value;
    else if (name == "--unigrams")
      a.unigrams = value;
    else if (name == "--pair-tokens")
      a.pair_tokens = std::atof(value.c_str());
    else if (name == "--sentences")
      a.sentences = std::atol(value.c_str());
    else if (name == "--seed")
      a.seed = std::strtoull(value.c_str(), nullptr, 10);
    else if (name == "--scan")
      a.scan = std::atol(value.c_str());
    else if (name == "--threads")
      a.threads = std::max(1, std::atoi(value.c_str()));
    else if (name == "--proposals")
      a.proposals = std::max(1, std::atoi(value.c_str()));
    else
      return false;
  }
  return argc % 2 == 1 && !a.model.empty() &&
         ((!a.out.empty() && a.sentences > 0) || !a.pairs.empty() || !a.unigrams.empty());
}

int utf8_chars(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The model as the sampler sees it: words by the sampler's ids.
struct TLibimeModel {
  using State = libime::State;
  const libime::LanguageModel& lm;
  std::vector<libime::WordNode> nodes;

  const State& begin_state() const { return lm.beginState(); }
  double probability(const State& s, std::uint32_t w, State& out) const {
    return std::pow(10.0, static_cast<double>(lm.score(s, nodes[w], out)));
  }
};

// Runs job(i) for i in [0, n) on `threads` threads.
template <typename Job>
void parallel(long n, int threads, Job job) {
  std::atomic<long> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (long i; (i = next.fetch_add(1)) < n;) job(i);
    });
  for (auto& th : pool) th.join();
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The model's words as the sampler numbers them: every text of the trie's
// pairs and the vocabulary files that the model knows, one text per model
// word (the first in byte order), ids in byte order.
struct TWords {
  std::vector<std::string> texts;
  std::map<std::string, std::uint32_t> id_of;
  std::vector<std::pair<std::string, std::string>> pairs;  // the trie's
};

bool read_words(const libime::LanguageModel& lm, const libime::DATrie<float>& trie,
                const std::vector<std::string>& files, TWords& words) {
  std::map<std::string, libime::WordIndex> texts;
  std::string key;
  trie.foreach ([&](float, size_t len, libime::DATrie<float>::position_type pos) {
    trie.suffix(key, len, pos);
    const auto bar = key.find('|');
    if (bar != std::string::npos) words.pairs.emplace_back(key.substr(0, bar), key.substr(bar + 1));
    return true;
  });
  for (const auto& [a, b] : words.pairs) texts.emplace(a, 0), texts.emplace(b, 0);
  for (const auto& path : files) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "lm_sampler: cannot read %s\n", path.c_str());
      return false;
    }
    for (std::string line; std::getline(in, line);) {
      std::string text = line.substr(0, line.find_first_of(" \t\r"));
      if (!text.empty()) texts.emplace(std::move(text), 0);
    }
  }
  std::map<libime::WordIndex, std::string> by_index;
  for (const auto& [text, unused] : texts) {
    const libime::WordIndex i = lm.index(text);
    if (i != lm.unknown() && !lm.isUnknown(i, text)) by_index.emplace(i, text);
  }
  for (const auto& [i, text] : by_index) words.id_of.emplace(text, 0);
  for (auto& [text, id] : words.id_of) {
    id = static_cast<std::uint32_t>(words.texts.size());
    words.texts.push_back(text);
  }
  return true;
}

// Each word's successor list: the trie's pairs, and for the `scan` most
// frequent words every word the model holds a bigram for.
std::vector<kx::TkxSuccessorList> successor_lists(const TLibimeModel& model, const TWords& words,
                                                  const kx::TkxSamplerVocabulary& vocabulary, long scan, int threads) {
  std::vector<std::vector<std::uint32_t>> named(words.texts.size());
  for (const auto& [a, b] : words.pairs) {
    auto ia = words.id_of.find(a), ib = words.id_of.find(b);
    if (ia != words.id_of.end() && ib != words.id_of.end()) named[ia->second].push_back(ib->second);
  }
  const std::vector<std::uint32_t> rarest = kx::rarest_first(vocabulary);
  const long scanned = std::min<long>(scan, static_cast<long>(words.texts.size()));
  parallel(scanned, threads, [&](long r) {
    const std::uint32_t v = rarest[rarest.size() - 1 - static_cast<std::size_t>(r)];
    libime::State after;
    model.probability(model.begin_state(), v, after);
    auto found = kx::scan_successors(model, after, vocabulary);
    named[v].insert(named[v].end(), found.begin(), found.end());
  });
  std::vector<kx::TkxSuccessorList> lists(words.texts.size());
  parallel(static_cast<long>(words.texts.size()), threads, [&](long v) {
    if (named[v].empty()) return;
    libime::State after;
    model.probability(model.begin_state(), static_cast<std::uint32_t>(v), after);
    lists[v] = kx::weigh_successors(model, after, std::move(named[v]), vocabulary, rarest);
  });
  return lists;
}

// The sentences' lines, in order whatever the threads, and the model's log10
// probability of the words drawn: how close the draws are to the model's own
// (an exact sampler's mean is minus its conditional entropy per word).
std::vector<std::string> draw_lines(const kx::TkxWordSampler<TLibimeModel>& sampler, const TLibimeModel& model,
                                    const TWords& words, long sentences, int threads, double& mean_log10) {
  constexpr long block = 1000;
  const long blocks = (sentences + block - 1) / block;
  std::vector<std::string> out(static_cast<std::size_t>(blocks));
  std::vector<double> log10_sum(out.size(), 0.0);
  std::vector<long> word_count(out.size(), 0);
  parallel(blocks, threads, [&](long b) {
    const auto at = static_cast<std::size_t>(b);
    for (long i = b * block; i < std::min(sentences, (b + 1) * block); ++i) {
      char head[40];
      std::snprintf(head, sizeof head, "pseudo-libime:%05ld\t", i / k_sentences_per_document);
      out[at] += head;
      libime::State state = model.begin_state(), next;
      for (std::uint32_t w : sampler.sentence(static_cast<std::uint64_t>(i))) {
        out[at] += words.texts[w];
        log10_sum[at] += std::log10(model.probability(state, w, next));
        ++word_count[at];
        state = next;
      }
      out[at] += '\n';
    }
  });
  double total = 0;
  long count = 0;
  for (std::size_t b = 0; b < out.size(); ++b) total += log10_sum[b], count += word_count[b];
  mean_log10 = count ? total / static_cast<double>(count) : 0.0;
  return out;
}

// "first<TAB>second<TAB>count" of every listed pair: the count a text of
// `tokens` words drawn from the model holds, tokens * P(v) * P(w | v).
std::vector<std::string> pair_lines(const TWords& words, const kx::TkxSamplerVocabulary& vocabulary,
                                    const std::vector<kx::TkxSuccessorList>& lists, double tokens) {
  std::vector<std::string> out;
  char count[32];
  for (std::size_t v = 0; v < lists.size(); ++v) {
    std::string lines;
    for (std::size_t i = 0; i < lists[v].words.size(); ++i) {
      std::snprintf(count, sizeof count, "%.6g", tokens * vocabulary.unigram[v] * lists[v].probability[i]);
      lines += words.texts[v] + '\t' + words.texts[lists[v].words[i]] + '\t' + count + '\n';
    }
    if (!lines.empty()) out.push_back(std::move(lines));
  }
  return out;
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    for (const auto& s : lines) f << s;
    if (!f) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  TArgs args;
  if (!parse_args(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: lm_sampler --model zh_CN.lm --vocabulary FILE... --sentences N --seed S [--scan N] "
                 "[--threads N] [--proposals K] --out OUT [--pairs PAIRS] [--unigrams WORDS] [--pair-tokens T]\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  auto file = std::make_shared<libime::StaticLanguageModelFile>(args.model.c_str());
  libime::LanguageModel lm(file);
  TWords words;
  if (!read_words(lm, file->predictionTrie(), args.vocabulary, words)) return 1;
  TLibimeModel model{lm, {}};
  kx::TkxSamplerVocabulary vocabulary;
  double total = 0;
  for (const auto& w : words.texts) {
    model.nodes.emplace_back(w, lm.index(w));
    vocabulary.unigram.push_back(std::pow(10.0, static_cast<double>(lm.singleWordScore(w))));
    vocabulary.chars.push_back(utf8_chars(w));
    total += vocabulary.unigram.back();
  }
  for (double& p : vocabulary.unigram) p /= total;
  std::fprintf(stderr, "lm_sampler: %zu words (unigram mass %.3f), %zu trie pairs, %.1f s\n", words.texts.size(), total,
               words.pairs.size(), seconds_since(t0));

  const auto t1 = std::chrono::steady_clock::now();
  const auto lists = successor_lists(model, words, vocabulary, args.scan, args.threads);
  std::size_t listed = 0;
  for (const auto& l : lists) listed += l.words.size();
  std::fprintf(stderr, "lm_sampler: %ld words scanned, %zu successors listed, %.1f s\n",
               std::min<long>(args.scan, static_cast<long>(words.texts.size())), listed, seconds_since(t1));

  if (!args.unigrams.empty()) {
    std::vector<std::string> lines;
    char count[32];
    for (std::size_t w = 0; w < words.texts.size(); ++w) {
      std::snprintf(count, sizeof count, "%.6g", args.pair_tokens * vocabulary.unigram[w]);
      lines.push_back(words.texts[w] + '\t' + count + '\n');
    }
    if (!write_lines(args.unigrams, lines)) {
      std::fprintf(stderr, "lm_sampler: cannot write %s\n", args.unigrams.c_str());
      return 1;
    }
  }
  if (!args.pairs.empty()) {
    if (!write_lines(args.pairs, pair_lines(words, vocabulary, lists, args.pair_tokens))) {
      std::fprintf(stderr, "lm_sampler: cannot write %s\n", args.pairs.c_str());
      return 1;
    }
    std::fprintf(stderr, "lm_sampler: %zu pairs -> %s\n", listed, args.pairs.c_str());
  }
  if (args.out.empty()) return 0;
  const auto t2 = std::chrono::steady_clock::now();
  kx::TkxSamplerOptions options;
  options.seed = args.seed;
  options.proposals = args.proposals;
  const kx::TkxWordSampler<TLibimeModel> sampler(model, vocabulary, lists, options);
  double mean_log10 = 0;
  const auto lines = draw_lines(sampler, model, words, args.sentences, args.threads, mean_log10);
  if (!write_lines(args.out, lines)) {
    std::fprintf(stderr, "lm_sampler: cannot write %s\n", args.out.c_str());
    return 1;
  }
  std::fprintf(stderr,
               "lm_sampler: %ld sentences -> %s, mean log10 probability of a word %.4f, %.1f s (%.1f s in all)\n",
               args.sentences, args.out.c_str(), mean_log10, seconds_since(t2), seconds_since(t0));
  return 0;
}
