// Prefix and word completions: words whose pinyin starts with what is typed,
// mixed full-and-initial queries, one-key completion rows with their priors,
// longer words for the syllables typed so far, next characters after a text
// and words whose text starts with a text.
#include "dictionary/kx_store_completions.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_user_script.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

namespace {

// Clear-all bounds: a cache holding more than this many entries is emptied
// before the next insert.
constexpr std::size_t k_prefix_lookup_cache_limit = 4095;
constexpr std::size_t k_mixed_abbreviation_cache_limit = 4095;
constexpr std::size_t k_candidate_prefix_completion_cache_limit = 127;
constexpr std::size_t k_word_completion_cache_limit = 4095;
// Applied to the same cache as k_word_completion_cache_limit, since lookup_words_starting_with
// shares m_word_completion_cache. Between 4096 and 8191 entries, a store by that lookup keeps
// them, while one by lookup_word_completions empties the cache first.
constexpr std::size_t k_words_starting_with_cache_limit = 8191;
constexpr std::size_t k_next_character_cache_limit = 8191;

constexpr std::size_t k_mixed_query_max_units = 48;
// Shared by user and base rows; user rows are gathered first and can use up all eight places.
constexpr std::size_t k_mixed_result_limit = 8;
// Bounds only the strict extensions; rows with exactly the typed spelling come on top of these.
constexpr std::int32_t k_candidate_prefix_extension_rows = 96;
// Rows read from the database before the fit checks, not completions returned. Only the 400
// heaviest rows under a prefix are looked at, so a short prefix can yield fewer completions than
// the caller's limit.
constexpr std::int32_t k_word_completion_rows = 400;
// Start of the CJK Unified Ideographs block. Next characters below it, such as Latin letters, kana
// and CJK punctuation, are not offered.
constexpr char16_t k_first_han_unit = u'\u4E00';

// Stored readings may separate syllables with an apostrophe, as in xi'an, while the queries
// compared with them are plain letters; this gives xian.
std::u16string without_apostrophes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c != u'\'') out += c;
  return out;
}

// Rows per database for a prefix scan: long prefixes are already precise.
std::int32_t prefix_row_limit(const TkxSqliteStore& s, std::size_t key_units) {
  if (key_units >= 12) return 16;
  if (key_units >= 8) return 24;
  // For keys under eight letters: an m_limit of 5 gives 16 rows, 10 gives 20 and 30 gives 48.
  return std::clamp(2 * s.m_limit, 16, 48);
}

// --- Slot 4 ---------------------------------------------------------------

struct TkxMixedAbbreviationGather {
  TkxSqliteStore& s;
  const TkxPinyinParser& parser;
  TkxCandidateList list;
  // Texts already accepted, from either database. User rows are added first, so a word found in
  // both keeps its user weight and source.
  std::unordered_set<std::u16string> seen;

  // Decides whether a row answers the query; the SQL only narrows the rows down. A word needs one
  // character per token, so zhong + g admits only two-character words, and its reading must then
  // match token by token. Rows with a comment are refused.
  void add(const std::u16string& text, const std::u16string& pinyin, const std::u16string& comment, std::int32_t weight,
           bool from_user, const TkxMixedQueryTokenList& tokens) {
    if (text.empty() || !comment.empty() || seen.count(text) != 0) return;
    if (list.size() >= k_mixed_result_limit) return;
    if (count_text_units(text) != static_cast<int>(tokens.size())) return;
    if (!pinyin_matches_mixed_tokens(&parser, pinyin, tokens)) return;
    // Marked only after all checks have passed, so a text refused under one reading can still be
    // accepted from a later row with another.
    seen.insert(text);
    TkxCandidate c;
    c.text = text;
    c.score = weight;
    c.source = from_user ? cs_user : cs_rule;
    c.has_dict_weight = true;
    c.dict_weight = weight;
    list.push_back(std::move(c));
  }
};

// One reading of the query as tokens; searchable only when it mixes full
// syllables with initials and spells the whole query.
struct TkxMixedQueryShape {
  // For the pieces zhong and g the fields become: tokens full zhong and initial g, join zhongg,
  // pattern zhongg% and jianpin zg.
  TkxMixedQueryTokenList tokens;
  std::u16string join;
  std::u16string pattern;
  std::u16string jianpin;

  // Queries of only full syllables or only initials are turned away here. Comparing join with the
  // key makes sure that the tokens account for every typed letter.
  bool searchable(const std::u16string& key) const {
    const bool any_full =
        std::any_of(tokens.begin(), tokens.end(), [](const TkxMixedQueryToken& t) { return t.kind == mqt_full; });
    const bool any_initial =
        std::any_of(tokens.begin(), tokens.end(), [](const TkxMixedQueryToken& t) { return t.kind == mqt_initial; });
    return any_full && any_initial && tokens.size() > 1 && same_text_ascii_ci(join, key);
  }
};

TkxMixedQueryShape mixed_query_shape(const TkxPinyinParseResult& pieces) {
  TkxMixedQueryShape shape;
  for (const TkxPinyinSyllable& piece : pieces) {
    const std::u16string& p = piece.text;
    if (p.empty()) continue;
    // An initial is a single consonant letter or one of zh, ch and sh. This is tested before the
    // full syllables, so such a piece always becomes an initial token.
    const bool initial = (p.size() == 1 && is_initial_consonant_letter(p[0])) || is_retroflex_initial(p);
    if (initial) {
      shape.tokens.push_back({mqt_initial, p});
      shape.pattern += p;
      // The wildcard stands for the rest of the syllable: zh + guo gives zh%guo. It can also run
      // across several syllables, which is why add() checks each row against the tokens again.
      shape.pattern += u'%';
    } else if (is_full_syllable_piece(p)) {
      shape.tokens.push_back({mqt_full, p});
      shape.pattern += p;
    } else {
      // A piece that is neither kind makes the query unusable. With no tokens left searchable()
      // returns false, so the half-built join, pattern and jianpin are never used.
      shape.tokens.clear();
      break;
    }
    shape.join += p;
    const std::u16string lead = syllable_initial(p);
    // One letter per piece, so zhong and zh both give z. A piece without an initial, such as an,
    // gives its own first letter.
    shape.jianpin += lead.empty() ? p[0] : lead[0];
  }
  return shape;
}

// Adds matching user rows, then fills the places left from the base. The databases are searched
// differently: user rows by LIKE on the pinyin, base rows by equality on the initials in
// dict_jianpin.
void gather_mixed_rows(TkxMixedAbbreviationGather& gather, const TkxMixedQueryShape& shape) {
  TkxSqliteStore& s = gather.s;
  if (user_usable(s)) {
    TkxSqliteConnection& db = *s.m_user_connection;
    // Within the index ranges of the pattern's first letter when it has one,
    // so a large user dictionary is not scanned.
    TkxLikeInitialRanges ranges;
    const bool ranged = like_pattern_initial_ranges(shape.pattern, ranges);
    TkxCachedStatement stmt(db, ranged ? u"SELECT pinyin, text, weight FROM dict_user WHERE pinyin LIKE ?1 "
                                         u"AND (pinyin >= ?2 AND pinyin < ?3 OR pinyin >= ?4 AND pinyin < ?5) "
                                         u"ORDER BY weight DESC, last_used DESC, text ASC LIMIT 256"
                                       : u"SELECT pinyin, text, weight FROM dict_user WHERE pinyin LIKE ?1 "
                                         u"ORDER BY weight DESC, last_used DESC, text ASC LIMIT 256");
    // Parameters 2 to 5 exist only in the ranged statement; binding them on the other one would
    // fail and lose the user rows.
    const bool bound =
        stmt.ok() && db.bind_text(stmt.get(), 1, shape.pattern) &&
        (!ranged || (db.bind_text(stmt.get(), 2, ranges.lower_from) && db.bind_text(stmt.get(), 3, ranges.lower_to) &&
                     db.bind_text(stmt.get(), 4, ranges.upper_from) && db.bind_text(stmt.get(), 5, ranges.upper_to)));
    if (bound) {
      while (db.step(stmt.get()) == k_sqlite_row) {
        const std::u16string stored_pinyin = db.column_text(stmt.get(), 0);
        // Converted before add() so that duplicates are found on the text the user will see, which
        // is also what base rows are compared with.
        const std::u16string text = to_user_script_text(s, stored_pinyin, trim(db.column_text(stmt.get(), 1)));
        gather.add(text, without_apostrophes(stored_pinyin), u"", db.column_int(stmt.get(), 2), true, shape.tokens);
      }
    }
  }
  if (base_usable(s) && gather.list.size() < k_mixed_result_limit) {
    TkxSqliteConnection& db = *s.m_base_connection;
    // The initials alone match many words that the full syllables rule out: zg for zhong + g also
    // finds words starting with zai. Hence up to 512 rows are read, heaviest first, to fill at
    // most eight places.
    TkxCachedStatement stmt(db,
                            u"SELECT b.pinyin, b.text, b.comment, b.weight FROM dict_jianpin j INNER JOIN dict_base b "
                            u"ON b.id = j.word_id WHERE j.jianpin = ?1 ORDER BY b.weight DESC, b.text ASC LIMIT 512");
    if (stmt.ok() && db.bind_text(stmt.get(), 1, shape.jianpin)) {
      // The size is tested before stepping, so no further row is fetched once the list is full.
      while (gather.list.size() < k_mixed_result_limit && db.step(stmt.get()) == k_sqlite_row) {
        gather.add(db.column_text(stmt.get(), 1), without_apostrophes(db.column_text(stmt.get(), 0)),
                   db.column_text(stmt.get(), 2), db.column_int(stmt.get(), 3), false, shape.tokens);
      }
    }
  }
}

// --- Slot 6 ---------------------------------------------------------------

struct TkxWordCompletionRequest {
  std::vector<std::u16string> syllables;  // trimmed, lower case
  // The syllables run together without separators; never empty, because the caller refuses an
  // empty list and any item that is not a syllable.
  std::u16string joined;
  std::int32_t max_syllables = 0;
  std::int32_t limit = 0;
};

// Whether a base row continues the typed syllables with whole syllables and
// its first characters read them.
bool word_completion_row_fits(TkxSqliteStore& s, const TkxPinyinParser& parser, const TkxWordCompletionRequest& req,
                              const std::u16string& pinyin, const std::u16string& text, std::u16string& rest) {
  const int typed = static_cast<int>(req.syllables.size());
  const int n = count_text_units(text);
  // The word must be longer than what is typed: two syllables with max_syllables 4 admit words of
  // three or four characters.
  if (n <= typed || n > req.max_syllables) return false;
  if (pinyin.size() < req.joined.size()) return false;
  if (pinyin.compare(0, req.joined.size(), req.joined) != 0) return false;
  rest = without_apostrophes(std::u16string_view(pinyin).substr(req.joined.size()));
  // Every further character needs one whole syllable. Typed fa also matches the row fangan (方案) by
  // letters, but the rest, ngan, is not one syllable.
  if (!parses_into_valid_syllables(&parser, rest, n - typed)) return false;
  const std::vector<std::u16string> chars = text_units_of(text);
  // Letters alone can still split in the wrong place: typed fan leaves gan from fangan, a valid
  // syllable, but 方 is not read fan, so the row is refused here. The index stays in range because
  // n is greater than typed.
  for (int i = 0; i < typed; ++i)
    if (!s.m_self.single_char_matches_pinyin(req.syllables[i], chars[i])) return false;
  return true;
}

TkxOneKeyCompletionList read_word_completions(TkxSqliteStore& s, const TkxWordCompletionRequest& req) {
  TkxOneKeyCompletionList out;
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxCachedStatement stmt(db,
                          u"SELECT pinyin, text, weight FROM dict_base WHERE pinyin >= ?1 AND pinyin < ?2 AND "
                          u"weight > 0 AND (comment IS NULL OR comment = '') ORDER BY weight DESC, text ASC LIMIT ?3");
  std::u16string upper = req.joined;
  // Raising the last letter by one gives the exclusive end of the prefix range: zhongguo searches
  // up to zhonggup, and a final z becomes {, the next ASCII character.
  upper.back() = static_cast<char16_t>(upper.back() + 1);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, req.joined) || !db.bind_text(stmt.get(), 2, upper) ||
      !db.bind_int(stmt.get(), 3, k_word_completion_rows))
    return out;
  const TkxPinyinParser parser;
  std::unordered_set<std::u16string> taken;
  while (static_cast<std::int32_t>(out.size()) < req.limit && db.step(stmt.get()) == k_sqlite_row) {
    const std::u16string pinyin = ascii_lower(db.column_text(stmt.get(), 0));
    const std::u16string text = trim(db.column_text(stmt.get(), 1));
    // Rows come heaviest first, so a text with several fitting readings keeps the heaviest. It is
    // marked as taken only after the fit check, leaving later readings a chance when the first
    // does not fit.
    if (text.empty() || taken.count(text) != 0) continue;
    std::u16string rest;
    if (!word_completion_row_fits(s, parser, req, pinyin, text, rest)) continue;
    taken.insert(text);
    TkxOneKeyCompletion c = zeroed_completion();
    c.text = text;
    c.full_pinyin = req.joined + rest;
    c.weight = db.column_int(stmt.get(), 2);
    c.source = okcs_base_exact;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// The column numbers follow the SELECT lists in lookup_candidate_prefix_completions, where 0 to 2
// are pinyin, text and weight. A change to the order there, in either half of the UNION, has to be
// made here too.
TkxCompletionPriorScores read_completion_prior_scores(TkxSqliteConnection& db, TkxSqliteStmt* st) {
  TkxCompletionPriorScores scores;
  scores.popularity_prior = db.column_int(st, 3);
  scores.corpus_score = db.column_int(st, 4);
  scores.document_score = db.column_int(st, 5);
  scores.source_count = db.column_int(st, 6);
  scores.path_score = db.column_int(st, 7);
  scores.vertical_penalty = db.column_int(st, 8);
  scores.layer_kind = db.column_int(st, 9);
  return scores;
}

// Leaves has_popularity_prior alone; the caller derives it from the sign of popularity_prior.
void set_completion_prior_scores(TkxOneKeyCompletion& c, const TkxCompletionPriorScores& scores) {
  c.popularity_prior = scores.popularity_prior;
  c.corpus_score = scores.corpus_score;
  c.document_score = scores.document_score;
  c.source_count = scores.source_count;
  c.path_score = scores.path_score;
  c.vertical_penalty = scores.vertical_penalty;
  c.vertical_layer_kind = scores.layer_kind;
}

// --- Slot 3 ---------------------------------------------------------------

bool TkxSqliteDictionary::lookup_full_pinyin_prefix(const std::u16string& pinyin_prefix, TkxCandidateList& results) {
  // Cleared before any check, so each early return of false also leaves the caller with an empty
  // list.
  results.clear();
  TkxSqliteStore& s = *m_store;
  if (pinyin_prefix.empty() || !ensure_dictionary_ready(s) || !base_usable(s)) return false;
  const std::u16string key = ascii_lower(trim_view(pinyin_prefix));
  if (key.empty()) return false;

  // An empty list is cached as well: a hit can therefore still return false, which saves scanning
  // again for a prefix without words.
  if (cache_get(s.m_completions.m_prefix_lookup_result_cache, key, results)) {
    if (s.m_debug_mode)
      s.m_last_lookup_debug_hint = u"dict=[prefix_cache=1 n=" + int_to_text(std::int64_t(results.size())) + u"]";
    return !results.empty();
  }

  const std::int32_t limit = prefix_row_limit(s, key.size());
  const std::u16string upper = pinyin_prefix_upper_bound(key);
  std::unordered_set<std::u16string> seen;
  TkxCandidateList found;
  {
    TkxSqliteConnection& db = *s.m_base_connection;
    TkxCachedStatement stmt(db,
                            u"SELECT pinyin, text, comment, weight FROM dict_base WHERE pinyin >= ?1 AND pinyin < ?2 "
                            u"AND weight > 0 ORDER BY pinyin ASC, weight DESC, text ASC LIMIT ?3");
    if (!stmt.ok() || !db.bind_text(stmt.get(), 1, key) || !db.bind_text(stmt.get(), 2, upper) ||
        !db.bind_int(stmt.get(), 3, limit))
      return false;
    int rc = 0;
    while ((rc = db.step(stmt.get())) == k_sqlite_row) {
      const std::u16string pinyin = db.column_text(stmt.get(), 0);
      TkxCandidate c;
      c.text = db.column_text(stmt.get(), 1);
      c.comment = db.column_text(stmt.get(), 2);
      // The zero characters keep the parts of the key apart, so that different splits of the same
      // letters cannot collide. The same text under another reading or comment counts as a
      // separate candidate.
      if (!seen.insert(pinyin + u'\0' + c.text + u'\0' + c.comment).second) continue;
      c.score = db.column_int(stmt.get(), 3);
      c.source = cs_rule;
      c.has_dict_weight = true;
      c.dict_weight = c.score;
      found.push_back(std::move(c));
    }
    // A scan cut short by an error would be cached as if complete.
    if (rc != k_sqlite_done) return false;
  }
  if (user_usable(s)) {
    TkxSqliteConnection& db = *s.m_user_connection;
    TkxCachedStatement stmt(db,
                            u"SELECT pinyin, text, weight, last_used FROM dict_user WHERE pinyin >= ?1 AND pinyin < ?2 "
                            u"ORDER BY weight DESC, last_used DESC, text ASC LIMIT ?3");
    if (stmt.ok() && db.bind_text(stmt.get(), 1, key) && db.bind_text(stmt.get(), 2, upper) &&
        db.bind_int(stmt.get(), 3, limit)) {
      while (db.step(stmt.get()) == k_sqlite_row) {
        const std::u16string pinyin = db.column_text(stmt.get(), 0);
        TkxCandidate c;
        c.text = to_user_script_text(s, pinyin, db.column_text(stmt.get(), 1));
        // The trailing separator with nothing after it matches the key of a base row without a
        // comment. A user word that the base already gave with the same reading is therefore
        // skipped and the base candidate stays.
        if (!seen.insert(pinyin + u'\0' + c.text + u'\0').second) continue;
        c.score = db.column_int(stmt.get(), 2);
        c.source = cs_user;
        // Differs from the base rows above: dict_weight is filled in, but the flag says that it is
        // not a dictionary weight.
        c.has_dict_weight = false;
        c.dict_weight = c.score;
        found.push_back(std::move(c));
      }
    }
  }
  // Handed over only now, so a base scan that failed halfway has not put partial rows into
  // results.
  results = std::move(found);
  clear_all_cache_store(s.m_completions.m_prefix_lookup_result_cache, k_prefix_lookup_cache_limit, key, results);
  return !results.empty();
}

// --- Slot 4 ---------------------------------------------------------------

bool TkxSqliteDictionary::lookup_mixed_abbreviation_words(const std::u16string& pinyin, TkxCandidateList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string key = ascii_lower(trim_view(pinyin));
  if (key.empty() || key.size() > k_mixed_query_max_units) return false;
  // Letters only, so an apostrophe in the query refuses it. This also keeps % and _ out of the
  // LIKE pattern, where they would act as wildcards.
  if (!std::all_of(key.begin(), key.end(), [](char16_t c) { return is_ascii_lower(c); })) return false;
  if (cache_get(s.m_completions.m_mixed_abbreviation_cache, key, results)) return !results.empty();
  if (!ensure_dictionary_ready(s)) return false;

  const TkxPinyinParser parser;
  TkxMixedAbbreviationGather gather{s, parser, {}, {}};
  const bool has_retroflex = key.find(u"zh") != std::u16string::npos || key.find(u"ch") != std::u16string::npos ||
                             key.find(u"sh") != std::u16string::npos;
  // The second reading is tried only when the first found nothing; results of the two are never
  // mixed.
  for (int pass = 1; pass <= 2 && gather.list.empty(); ++pass) {
    // The second pass keeps zh, ch and sh as the parser cut them; it only
    // differs from the first when the query holds one of them.
    if (pass == 2 && !has_retroflex) break;
    TkxPinyinParseResult pieces = parser.parse(key);
    if (pass == 1) merge_retroflex_initial_pieces(pieces);
    const TkxMixedQueryShape shape = mixed_query_shape(pieces);
    // Goes on rather than returning, because the other reading of the same letters may be
    // searchable.
    if (!shape.searchable(key)) continue;
    gather_mixed_rows(gather, shape);
  }
  results = std::move(gather.list);
  // Also stores the empty list of a query that neither reading could search, so it is not parsed
  // again while the entry lasts.
  clear_all_cache_store(s.m_completions.m_mixed_abbreviation_cache, k_mixed_abbreviation_cache_limit, key, results);
  return !results.empty();
}

// --- Slot 5 ---------------------------------------------------------------

bool TkxSqliteDictionary::lookup_candidate_prefix_completions(const std::u16string& pinyin_prefix,
                                                              TkxOneKeyCompletionList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string key = ascii_lower(trim_view(pinyin_prefix));
  // A single letter is refused before the cache is asked, as it would match too large a part of
  // the dictionary to be useful.
  if (key.size() < 2 || !ensure_dictionary_ready(s) || !base_usable(s)) return false;
  if (cache_get(s.m_completions.m_candidate_prefix_completion_cache, key, results)) return !results.empty();

  // The probe takes only spellings strictly greater than the key, so it cannot repeat a row of the
  // exact half. The weight and layer_kind tests and the row limit apply to the probe alone. There
  // is no outer ORDER BY: exact rows lead because their half of the UNION ALL stands first.
  TkxSqliteConnection& db = *s.m_base_connection;
  // The exact spelling first (whatever its weight and layer), then the
  // strict extensions with corpus or path evidence, then by prior and weight.
  TkxCachedStatement stmt(
      db,
      u"WITH prefix_probe AS (SELECT b.pinyin, b.text, b.weight, COALESCE(p.popularity_prior, -1), "
      u"COALESCE(p.corpus_score, 0), COALESCE(p.document_score, 0), COALESCE(p.source_count, 0), "
      u"COALESCE(p.path_score, 0), COALESCE(p.vertical_penalty, 0), COALESCE(p.layer_kind, 0) FROM dict_base b "
      u"LEFT JOIN dict_base_completion_prior p ON p.pinyin=b.pinyin AND p.text=b.text WHERE b.pinyin > ?1 AND "
      u"b.pinyin < ?2 AND b.weight > 0 AND b.comment='' AND COALESCE(p.layer_kind, 0) <> 4 ORDER BY CASE WHEN "
      u"p.corpus_score > 0 OR p.path_score >= 120 THEN 1 ELSE 0 END DESC, (COALESCE(p.popularity_prior,0) + "
      u"b.weight) DESC, b.pinyin, b.text LIMIT ?3) SELECT b.pinyin, b.text, b.weight, "
      u"COALESCE(p.popularity_prior, -1), COALESCE(p.corpus_score, 0), COALESCE(p.document_score, 0), "
      u"COALESCE(p.source_count, 0), COALESCE(p.path_score, 0), COALESCE(p.vertical_penalty, 0), "
      u"COALESCE(p.layer_kind, 0) FROM dict_base b LEFT JOIN dict_base_completion_prior p ON p.pinyin=b.pinyin AND "
      u"p.text=b.text WHERE b.pinyin = ?1 AND b.comment='' UNION ALL SELECT * FROM prefix_probe");
  // A base database without the prior table still offers its words.
  if (!stmt.ok()) return TkxDictionaryProvider::lookup_candidate_prefix_completions(key, results);
  // ?1 is used twice, as the open lower end of the extension range and as the exact spelling.
  if (!db.bind_text(stmt.get(), 1, key) || !db.bind_text(stmt.get(), 2, pinyin_prefix_upper_bound(key)) ||
      !db.bind_int(stmt.get(), 3, k_candidate_prefix_extension_rows))
    return false;

  TkxOneKeyCompletionList found;
  int rc = 0;
  while ((rc = db.step(stmt.get())) == k_sqlite_row) {
    TkxSqliteStmt* st = stmt.get();
    TkxOneKeyCompletion c = zeroed_completion();
    c.full_pinyin = db.column_text(st, 0);
    c.text = db.column_text(st, 1);
    c.weight = db.column_int(st, 2);
    set_completion_prior_scores(c, read_completion_prior_scores(db, st));
    // The query gives -1 when the word has no prior row, so a stored prior of 0 still counts as
    // present.
    c.has_popularity_prior = c.popularity_prior >= 0;
    c.source = okcs_base_exact;
    found.push_back(std::move(c));
  }
  // As in the full pinyin lookup, rows from an interrupted scan are neither returned nor cached.
  if (rc != k_sqlite_done) return false;
  results = std::move(found);
  clear_all_cache_store(s.m_completions.m_candidate_prefix_completion_cache, k_candidate_prefix_completion_cache_limit,
                        key, results);
  return !results.empty();
}

// --- Slot 6 ---------------------------------------------------------------

bool TkxSqliteDictionary::lookup_word_completions(const StringArray& syllables, std::int32_t max_syllables,
                                                  std::int32_t limit, TkxOneKeyCompletionList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  if (syllables.empty() || limit < 1) return false;
  // A completion has to add at least one syllable, so a maximum equal to the number typed can give
  // nothing.
  if (static_cast<std::int64_t>(syllables.size()) >= max_syllables) return false;

  TkxWordCompletionRequest req;
  req.max_syllables = max_syllables;
  req.limit = limit;
  for (const std::u16string& syllable : syllables) {
    std::u16string sy = ascii_lower(trim_view(syllable));
    // One invalid item refuses the whole request, since the joined prefix would no longer stand
    // for the typed syllables.
    if (!is_pinyin_syllable(sy)) return false;
    req.joined += sy;
    req.syllables.push_back(std::move(sy));
  }

  // The apostrophe keeps different divisions apart: xi and an give xi'an, while the single
  // syllable xian gives xian. Both bounds belong to the key because they change which words are
  // returned.
  const std::u16string cache_key =
      ascii_lower(join_text(syllables, u"'")) + u'|' + int_to_text(max_syllables) + u'|' + int_to_text(limit);
  if (s.m_completions.m_word_completion_cache.find(cache_key, results)) return !results.empty();
  if (!ensure_dictionary_ready(s) || !base_usable(s)) return false;

  results = read_word_completions(s, req);
  s.m_completions.m_word_completion_cache.store(cache_key, results, k_word_completion_cache_limit);
  return !results.empty();
}

// --- Slot 7 ---------------------------------------------------------------

bool TkxSqliteDictionary::lookup_next_characters(const std::u16string& tail, std::int32_t limit,
                                                 StringArray& characters) {
  characters.clear();
  TkxSqliteStore& s = *m_store;
  if (tail.empty() || limit < 1) return false;
  const std::u16string cache_key = tail + kx_key_sep + int_to_text(limit);
  if (s.m_completions.m_next_character_cache.find(cache_key, characters)) return !characters.empty();
  if (!ensure_dictionary_ready(s) || !base_usable(s)) return false;

  TkxSqliteConnection& db = *s.m_base_connection;
  // The range from the tail to the tail plus U+FFFF covers the n-grams that begin with it, and the
  // length test keeps those exactly one character longer: for 中国 only three-character ones.
  TkxCachedStatement stmt(db,
                          u"SELECT ngram FROM dict_base_char_lm WHERE ngram > ?1 AND ngram < ?2 AND "
                          u"length(ngram) = ?3 ORDER BY score DESC, ngram ASC LIMIT ?4");
  // SQLite's length() counts characters, so a tail holding a pair from
  // outside the Basic Multilingual Plane is measured the same way.
  const std::int64_t want_chars = std::int64_t{count_text_units(tail)} + 1;
  // Two rows beyond the limit make up for some of those dropped in the loop. The sum is done in 64
  // bits and capped, so a limit of INT32_MAX does not overflow.
  if (stmt.ok() && db.bind_text(stmt.get(), 1, tail) && db.bind_text(stmt.get(), 2, tail + u'\uFFFF') &&
      db.bind_int(stmt.get(), 3, static_cast<std::int32_t>(want_chars)) &&
      db.bind_int(stmt.get(), 4,
                  static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{limit} + 2, INT32_MAX)))) {
    while (static_cast<std::int32_t>(characters.size()) < limit && db.step(stmt.get()) == k_sqlite_row) {
      const std::u16string ngram = db.column_text(stmt.get(), 0);
      // Counted in UTF-16 units here, unlike in the SQL. A next character that takes a surrogate
      // pair adds two units and is skipped, so back() is always a whole character.
      if (ngram.size() != tail.size() + 1) continue;
      const std::u16string next(1, ngram.back());
      if (next[0] < k_first_han_unit) continue;
      if (std::find(characters.begin(), characters.end(), next) != characters.end()) continue;
      characters.push_back(next);
    }
  }
  // Kept even when no character was found, so a tail without continuations is not searched again.
  s.m_completions.m_next_character_cache.store(cache_key, characters, k_next_character_cache_limit);
  return !characters.empty();
}

// --- Slot 8 ---------------------------------------------------------------

bool TkxSqliteDictionary::lookup_words_starting_with(const std::u16string& prefix, std::int32_t min_length,
                                                     std::int32_t max_length, std::int32_t limit,
                                                     TkxOneKeyCompletionList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  if (prefix.empty() || limit < 1 || min_length < 1 || max_length < min_length) return false;
  // U+0002 first keeps these keys apart from the word completions' keys.
  std::u16string cache_key(1, kx_context_key_sep);
  cache_key += prefix;
  // All three numbers shape the result, so each is part of the key.
  for (std::int32_t n : {min_length, max_length, limit}) {
    cache_key += kx_key_sep;
    cache_key += int_to_text(n);
  }
  if (s.m_completions.m_word_completion_cache.find(cache_key, results)) return !results.empty();
  if (!ensure_dictionary_ready(s) || !base_usable(s)) return false;

  TkxSqliteConnection& db = *s.m_base_connection;
  // The lengths count the whole word, prefix included, and the range includes the prefix itself.
  // For 中国 a min_length of 2 can return 中国 as well; 3 asks only for longer words.
  TkxCachedStatement stmt(db,
                          u"SELECT pinyin, text, weight FROM dict_base WHERE text >= ?1 AND text < ?2 AND weight > 0 "
                          u"AND (comment IS NULL OR comment = '') AND length(text) BETWEEN ?3 AND ?4 "
                          u"ORDER BY weight DESC, text ASC LIMIT ?5");
  // Reads up to twice the limit, because a text with several readings has several rows and yields
  // one completion. The product is capped in 64 bits.
  if (stmt.ok() && db.bind_text(stmt.get(), 1, prefix) && db.bind_text(stmt.get(), 2, prefix + u'\uFFFF') &&
      db.bind_int(stmt.get(), 3, min_length) && db.bind_int(stmt.get(), 4, max_length) &&
      db.bind_int(stmt.get(), 5,
                  static_cast<std::int32_t>(std::min<std::int64_t>(2 * std::int64_t{limit}, INT32_MAX)))) {
    std::unordered_set<std::u16string> taken;
    while (static_cast<std::int32_t>(results.size()) < limit && db.step(stmt.get()) == k_sqlite_row) {
      const std::u16string text = trim(db.column_text(stmt.get(), 1));
      const std::u16string pinyin = without_apostrophes(ascii_lower(db.column_text(stmt.get(), 0)));
      // Since rows come heaviest first, the reading kept for a text is that of its heaviest usable
      // row.
      if (text.empty() || pinyin.empty() || taken.count(text) != 0) continue;
      taken.insert(text);
      TkxOneKeyCompletion c = zeroed_completion();
      c.text = text;
      c.full_pinyin = pinyin;
      c.weight = db.column_int(stmt.get(), 2);
      c.source = okcs_base_exact;
      results.push_back(std::move(c));
    }
  }
  s.m_completions.m_word_completion_cache.store(cache_key, results, k_words_starting_with_cache_limit);
  return !results.empty();
}

// --- The packed base completions ------------------------------------------

void TkxBaseCompletionCodec::write(const Item& completion, std::u16string& out) {
  // read() takes the fields back in this same order, so both have to change together. Only these
  // four are packed; prior scores set on a completion would be lost.
  packed_units::put_text(out, completion.text);
  packed_units::put_text(out, completion.full_pinyin);
  // The cast keeps the bits of a negative weight, and the cast back in read() restores it.
  packed_units::put_u32(out, static_cast<std::uint32_t>(completion.weight));
  packed_units::put_u32(out, static_cast<std::uint32_t>(completion.source));
}

TkxBaseCompletionCodec::Item TkxBaseCompletionCodec::read(std::u16string_view in, std::size_t& at) {
  // Gives the fields that are not packed their zeroed values.
  Item completion = zeroed_completion();
  // Each get moves at past what it has read, so these calls have to stay separate statements in
  // the order of write().
  completion.text = packed_units::get_text(in, at);
  completion.full_pinyin = packed_units::get_text(in, at);
  completion.weight = static_cast<std::int32_t>(packed_units::get_u32(in, at));
  completion.source = static_cast<TkxOneKeyCompletionSource>(packed_units::get_u32(in, at));
  return completion;
}

}  // namespace kx
