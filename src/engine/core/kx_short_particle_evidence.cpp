/*
 * Builds candidate phrases from two isolated dictionary lookups, then lets a character model
 * choose among them. The options vector carries the work: assembled phrases go in first,
 * four-character rivals from the caller's list after them, so an index below the assembled count
 * marks a phrase. Attestation is looked up for the phrases alone, while continuation scores cover
 * both groups. Any doubt along the way ends in a plain refusal with cleared outputs.
 */
#include "engine/core/kx_short_particle_evidence.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"

namespace kx {
namespace {

constexpr char16_t kSegmentSeparator = u'\x0003';
constexpr std::int32_t kMinOptionWeight = 80;  // a weight must exceed 79
constexpr std::size_t kMaxWords = 8;
constexpr std::size_t kMaxChars = 4;
constexpr std::size_t kMaxCompetitors = 16;
constexpr std::int32_t kAttestedTailScore = -3072;  // characters 2-4
constexpr std::int32_t kAttestedHeadScore = -6144;  // characters 1-2
// The model's lead, in quarters: 4 x lead must pass 1023.
constexpr std::int64_t kMinQuarterLead = 1024;
constexpr std::int32_t kMaxMargin = 1560;
constexpr std::int32_t kNoScore = std::numeric_limits<std::int32_t>::min();

// Characters of a text, a surrogate pair kept whole.
std::vector<std::u16string> text_chars(const std::u16string& text) { return split_text_units(text); }

bool has_chars(const TkxCandidate& c, std::int32_t n) { return count_text_units(trim_view(c.text)) == n; }

struct Option {
  std::u16string text;
  std::u16string path;  // empty for a competitor from the list
};

// One missing value refuses the whole set, since a lead over an unscored rival means nothing. The
// scores come by reference, so a provider call written as the first argument has filled them
// before the body reads them.
bool scores_for_all(bool ok, const TkxDictionaryProvider::IntArray& scores, std::size_t n) {
  if (!ok || scores.size() != n) return false;
  return std::none_of(scores.begin(), scores.end(), [](std::int32_t s) { return s == kNoScore; });
}

}  // namespace

bool assemble_particle_tail_phrase(TkxDictionaryProvider* provider, const std::vector<std::u16string>& syllables,
                                   const std::u16string& particle, const std::u16string& left_context,
                                   const TkxCandidateList& candidates, std::u16string& text, std::u16string& path,
                                   std::int32_t& margin) {
  // Cleared before any check, so every refusal leaves empty texts and a margin of 0.
  text.clear();
  path.clear();
  margin = 0;
  if (provider == nullptr || syllables.size() != 4 || count_text_units(particle) != 1) return false;
  for (const TkxCandidate& c : candidates)
    if (c.source == cs_user && c.is_complete()) return false;  // the user's own word stands

  TkxCandidateList whole;
  // Weight plays no part here: even a rare complete four-character word of the key stops the
  // assembly.
  if (provider->lookup_isolated_exact_component(syllables[0] + syllables[1] + syllables[2] + syllables[3], whole) &&
      std::any_of(whole.begin(), whole.end(), [](const TkxCandidate& c) { return c.is_complete() && has_chars(c, 4); }))
    return false;

  TkxCandidateList words, chars;
  if (!provider->single_char_matches_pinyin(syllables[3], particle) ||
      !provider->lookup_isolated_exact_component(syllables[0] + syllables[1], words) ||
      !provider->lookup_isolated_exact_component(syllables[2], chars))
    return false;

  std::vector<Option> options;
  // Reads options by reference, so it sees phrases as they are added and later the rivals too;
  // duplicates in either group are dropped.
  auto known = [&options](const std::u16string& t) {
    return std::any_of(options.begin(), options.end(), [&t](const Option& o) { return o.text == t; });
  };
  std::size_t word_count = 0;
  for (const TkxCandidate& word : words) {
    if (!word.is_complete() || !has_chars(word, 2)) continue;
    // Counted before the weight test, so weak words use up the eight places as well, while
    // incomplete words and those of another length do not.
    if (++word_count > kMaxWords) break;
    // Tested before the weight, so a user word refuses the phrase however light it is.
    if (word.source == cs_user) return false;
    if (word.stored_weight() < kMinOptionWeight) continue;
    std::size_t char_count = 0;
    for (const TkxCandidate& ch : chars) {
      if (!ch.is_complete() || !has_chars(ch, 1)) continue;
      if (++char_count > kMaxChars) break;
      if (ch.source == cs_user) return false;
      if (ch.stored_weight() < kMinOptionWeight) continue;
      const std::u16string w = trim(word.text), c = trim(ch.text);
      const std::u16string phrase = w + c + particle;
      if (known(phrase)) continue;
      options.push_back({phrase, w + kSegmentSeparator + c + kSegmentSeparator + particle});
    }
  }
  const std::size_t assembled = options.size();
  // Two options are also what the lead needs: with one, second would keep its minimum value and
  // the subtraction would overflow.
  if (assembled < 2) return false;

  // Attestation of the phrase's tail (characters 2-4) and head (1-2).
  TkxDictionaryProvider::StringArray ngrams;
  for (const Option& o : options) {
    const std::vector<std::u16string> u = text_chars(o.text);
    // Two n-grams per phrase, tail then head: 我们走吧 gives 们走吧 and 我们. Phrase i therefore finds its
    // scores at 2i and 2i+1.
    ngrams.push_back(u[1] + u[2] + u[3]);
    ngrams.push_back(u[0] + u[1]);
  }
  TkxDictionaryProvider::IntArray attested;
  if (!provider->get_char_lm_attested_scores(ngrams, attested) || attested.size() != ngrams.size()) return false;
  std::vector<bool> is_attested(assembled);
  for (std::size_t i = 0; i < assembled; ++i)
    is_attested[i] = attested[2 * i] >= kAttestedTailScore && attested[2 * i + 1] >= kAttestedHeadScore;
  if (std::none_of(is_attested.begin(), is_attested.end(), [](bool v) { return v; })) return false;

  // Four-character candidates of the list compete with the phrases; one that
  // is already an assembled phrase is not a rival of itself.
  std::size_t competitors = 0;
  for (const TkxCandidate& c : candidates) {
    if (competitors == kMaxCompetitors) break;
    if (!c.is_complete() || !has_chars(c, 4)) continue;
    const std::u16string t = trim(c.text);
    if (known(t)) continue;
    options.push_back({t, {}});
    ++competitors;
  }

  TkxDictionaryProvider::StringArray texts;
  for (const Option& o : options) texts.push_back(o.text);
  TkxDictionaryProvider::IntArray scores;
  if (!scores_for_all(provider->get_char_lm_continuation_scores(u"", texts, scores), scores, texts.size()))
    return false;
  std::size_t best = 0;
  // A tie keeps the earlier option, but its lead of 0 is refused below.
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (scores[i] > scores[best]) best = i;
  std::int64_t second = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (i != best) second = std::max<std::int64_t>(second, scores[i]);
  const std::int64_t lead = std::int64_t(scores[best]) - second;
  // An unattested winner is refused outright; the next best phrase is not tried in its place.
  // Scores of -1000 and -1255 lead by 255, and 1020 falls short of 1024.
  if (best >= assembled || !is_attested[best] || 4 * lead < kMinQuarterLead) return false;

  if (!left_context.empty()) {
    TkxDictionaryProvider::IntArray in_context;
    if (!scores_for_all(provider->get_char_lm_continuation_scores(left_context, texts, in_context), in_context,
                        texts.size()))
      return false;
    // Context can only veto the winner, never replace it: with -500 against -700 the lead of 200
    // gives 800, which refuses.
    for (std::size_t i = 0; i < in_context.size(); ++i)
      if (i != best && 4 * (std::int64_t(in_context[best]) - in_context[i]) < kMinQuarterLead) return false;
  }

  text = options[best].text;
  path = options[best].path;
  // Capped before the cast, so the 64-bit lead fits the 32-bit margin.
  margin = static_cast<std::int32_t>(std::min<std::int64_t>(lead, kMaxMargin));
  return true;
}

}  // namespace kx
