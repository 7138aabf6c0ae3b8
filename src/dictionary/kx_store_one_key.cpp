// One-key completion lookups: the ranked whole words or phrases that the
// typed pinyin begins, from the user's words, the precomputed completion
// table (or the base dictionary when the table has nothing) and transition
// completions, with the user's accept and reject counts; plus the further
// base completions gathered on the way (the extras).
//
// One call of lookup_one_key_completions runs over a TkxOneKeyContext; the
// steps are the free functions below, in the order the lookup runs them.
#include "dictionary/kx_store_one_key.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_completions.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_user_script.h"
#include "input/kx_pinyin_parser.h"
#include "common/kx_int_math.h"

namespace kx {

namespace {

// Size of each ranked list while the answer is built, and while extras are.
constexpr std::size_t k_ranked_limit = 8;
// Applies while collect_completion_extras raises ctx.limit; the lists behind the answer keep to 8.
constexpr std::size_t k_ranked_extra_limit = 40;
// Enough for the fullest answer: 8 user words, 16 table rows and 8 transitions, or 8 each from the
// user, weight, popularity and transition lists.
constexpr std::size_t k_result_limit = 32;
constexpr std::size_t k_extra_limit = 64;
// The one-key cache is emptied (with the extras cache) above this size.
constexpr std::size_t k_one_key_cache_limit = 4095;
// Far more rows are read than a list can hold, because many fail completion_extends_typed or
// repeat a word already listed.
constexpr std::int32_t k_user_range_rows = 256;
// Also serves get_base_range as a test: a read that returns exactly this many rows may have been
// cut.
constexpr std::size_t k_base_range_rows = 256;
constexpr std::int32_t k_lookup_table_rows = 16;
constexpr std::int32_t k_transition_rows = 8;
// A base word whose head is an exact word of the typed syllables.
constexpr std::int32_t k_exact_head_bonus = 80;
// Rows of this layer kind never complete anything.
constexpr std::int32_t k_excluded_layer_kind = 4;

// The half-open range from ?1 to the upper bound of the prefix stands for "begins with ?1". The
// order matters together with the limit: it decides which words survive when more than 256 match.
constexpr std::u16string_view k_sql_user_range =
    u"SELECT pinyin, text, weight, last_used FROM dict_user WHERE pinyin >= ?1 AND pinyin < ?2 "
    u"ORDER BY weight DESC, last_used DESC, text ASC LIMIT ?3";
constexpr std::u16string_view k_sql_literal_range =
    u"SELECT pinyin, text, created_at FROM dict_user_literal WHERE pinyin >= ?1 AND pinyin < ?2 "
    u"ORDER BY created_at DESC, text ASC LIMIT ?3";
// Columns 3 to 9 are the prior scores and stand at the same places as in k_sql_base_range_head,
// because read_completion_prior_scores reads both results. Column 10, prefix_anchored, exists here
// alone.
constexpr std::u16string_view k_sql_lookup_table =
    u"SELECT full_pinyin, text, weight, popularity_prior, corpus_score, document_score, source_count, path_score, "
    u"vertical_penalty, layer_kind, prefix_anchored FROM dict_base_completion_lookup WHERE typed_prefix = ?1 AND "
    u"layer_kind <> 4 ORDER BY rank_order ASC LIMIT 16";
constexpr std::u16string_view k_sql_exact_heads =
    u"SELECT pinyin, text FROM dict_base WHERE pinyin = ?1 OR pinyin = ?2";
// The outer join keeps words that have no prior row. Their popularity becomes -1, so an unknown
// prior differs from a known prior of 0. The text ends in a space because an ORDER BY clause is
// appended to it.
constexpr std::u16string_view k_sql_base_range_head =
    u"SELECT b.pinyin, b.text, b.weight, COALESCE(p.popularity_prior, -1), COALESCE(p.corpus_score, 0), "
    u"COALESCE(p.document_score, 0), COALESCE(p.source_count, 0), COALESCE(p.path_score, 0), "
    u"COALESCE(p.vertical_penalty, 0), COALESCE(p.layer_kind, 0) FROM dict_base b LEFT JOIN "
    u"dict_base_completion_prior p ON p.pinyin = b.pinyin AND p.text = b.text WHERE b.pinyin >= ?1 AND "
    u"b.pinyin < ?2 AND b.weight > 0 AND COALESCE(b.comment, '') = '' AND COALESCE(p.layer_kind, 0) <> 4 ";
constexpr std::u16string_view k_sql_base_range_by_weight =
    u"ORDER BY b.weight DESC, length(b.text) ASC, b.text ASC LIMIT ?3";
// sort_base_rows_by_popularity repeats this order in memory; change both together, or the ranking
// would depend on how many rows a prefix has.
constexpr std::u16string_view k_sql_base_range_by_popularity =
    u"ORDER BY COALESCE(p.popularity_prior, -1) DESC, b.weight DESC, length(b.text) ASC, b.text ASC LIMIT ?3";
constexpr std::u16string_view k_sql_transition_exact =
    u"SELECT full_pinyin, text, path_text, evidence FROM dict_base_transition_completion WHERE typed_prefix = ?1 "
    u"AND evidence > 0 ORDER BY evidence DESC, length(text) ASC, text ASC LIMIT ?2";
// Takes three parameters where the exact form takes two, so the row limit is bound at another
// index.
constexpr std::u16string_view k_sql_transition_range =
    u"SELECT full_pinyin, text, path_text, evidence FROM dict_base_transition_completion WHERE typed_prefix >= ?1 "
    u"AND typed_prefix < ?2 AND evidence > 0 ORDER BY evidence DESC, length(text) ASC, text ASC LIMIT ?3";
constexpr std::u16string_view k_sql_feedback =
    u"SELECT full_pinyin, text, accept_count, reject_count FROM dict_user_completion_feedback WHERE typed_prefix = ?1";

// A completion with its rank. What primary and secondary mean depends on the source (weight and
// last use, score and negative length, evidence and negative length), so ranks are compared within
// one list and not across lists.
struct TkxRankedCompletion {
  TkxOneKeyCompletion item;
  std::int32_t primary = 0;
  std::int64_t secondary = 0;
};
using TkxRankedCompletionList = std::vector<TkxRankedCompletion>;

// A base row as read, before any filtering. The two sort fields are computed once per row so that
// the comparisons need not convert the text again.
struct TkxBaseRangeRow {
  std::u16string pinyin;
  std::u16string text;
  std::string sort_text;         // the text as UTF-8 bytes
  std::int32_t sort_length = 0;  // code points
  std::int32_t weight = 0;
  TkxCompletionPriorScores prior;
};

// The rows of one pinyin prefix in both orders. The flags are separate from the vectors because an
// empty result is a valid one and must not be queried again.
struct TkxBaseRange {
  std::u16string stored_prefix;
  bool weight_loaded = false;
  bool popularity_loaded = false;
  std::vector<TkxBaseRangeRow> by_weight;
  std::vector<TkxBaseRangeRow> by_popularity;
};

// What one offer carries besides the pinyin and text.
struct TkxCompletionOffer {
  std::int32_t weight = 0;
  TkxOneKeyCompletionSource source = okcs_none;
  std::u16string path_text;
  bool prefix_anchored = false;
  std::int32_t primary = 0;
  std::int64_t secondary = 0;
  // User and transition offers leave this untouched, so has_popularity_prior and not the value 0
  // tells whether a prior is known.
  TkxCompletionPriorScores prior{.popularity_prior = 0};
  bool has_popularity_prior = false;
};

// The working state of one lookup, gone when it returns; what outlives it is copied into the
// store's caches at the end.
struct TkxOneKeyContext {
  explicit TkxOneKeyContext(TkxSqliteStore& store) : s(store) {}

  TkxSqliteStore& s;
  // The normalized key, which is also the key of both caches.
  std::u16string norm;
  std::u16string compact;
  std::vector<std::u16string> typed;
  // Equals compact when the whole key splits into syllables, else a shorter prefix. For nihaoz,
  // split as ni and hao, compact is nihaoz, lookup_prefix is nihao and apos is ni'hao.
  std::u16string lookup_prefix;
  std::u16string apos;
  TkxOneKeyCompletionList results;
  TkxOneKeyCompletionList extras;
  TkxRankedCompletionList user_list;
  TkxRankedCompletionList weight_list;
  TkxRankedCompletionList popularity_list;
  TkxRankedCompletionList transition_list;
  TkxRankedCompletionList extra_weight_list;
  TkxRankedCompletionList extra_popularity_list;
  std::size_t limit = k_ranked_limit;
  std::unordered_set<std::u16string> exact_heads;
  bool exact_heads_loaded = false;
  TkxBaseRange ranges[2];
};

std::u16string concat(const std::vector<std::u16string>& parts, std::size_t from) {
  std::u16string joined;
  for (std::size_t i = from; i < parts.size(); ++i) joined += parts[i];
  return joined;
}

// A completion is identified by pinyin and text together, so the same text under another reading
// counts as a different one.
bool same_completion(const TkxOneKeyCompletion& a, const std::u16string& full_pinyin, const std::u16string& text) {
  return same_text_ascii_ci(a.full_pinyin, full_pinyin) && same_text_ascii_ci(a.text, text);
}

bool list_holds(const TkxOneKeyCompletionList& list, const TkxOneKeyCompletion& c) {
  return std::any_of(list.begin(), list.end(),
                     [&](const TkxOneKeyCompletion& e) { return same_completion(e, c.full_pinyin, c.text); });
}

// Fixes the typed syllables and the prefix under which the precomputed
// tables are asked. A key ending in an incomplete syllable completes from its
// longest complete prefix of two or more syllables.
bool resolve_typed_syllables(TkxOneKeyContext& ctx) {
  std::vector<std::u16string> syllables = split_full_pinyin_syllables(ctx.norm);
  if (syllables.size() >= 2) {
    ctx.typed = std::move(syllables);
    ctx.lookup_prefix = ctx.compact;
    return true;
  }
  const std::u16string lowered = ascii_lower(trim_view(ctx.norm));
  const TkxPinyinParser parser;
  const TkxPinyinParseResult pieces = parser.parse(lowered);
  // Tries the longest cut first and stops above 0; the start value guards the unsigned subtraction
  // for an empty key.
  for (std::size_t k = ctx.norm.size() > 0 ? ctx.norm.size() - 1 : 0; k >= 1; --k) {
    std::u16string u = ctx.norm.substr(0, k);
    while (!u.empty() && u.back() == u'\'') u.pop_back();
    std::vector<std::u16string> parts = split_full_pinyin_syllables(u);
    // One syllable is too little to complete from, and the parser must have found at least as many
    // pieces as are compared next.
    if (parts.size() <= 1 || pieces.size() < parts.size()) continue;
    bool leading_equal = true;
    // The cut must agree with how the parser divides the entire key; otherwise the prefix could
    // end inside a syllable that later letters complete differently.
    for (std::size_t i = 0; i < parts.size() && leading_equal; ++i) leading_equal = pieces[i].text == parts[i];
    if (!leading_equal) continue;
    const std::u16string c = pinyin_letter_key(u);
    // The cut must drop at least one letter. Removing just an apostrophe leaves the same letters
    // and would gain nothing.
    if (c.size() >= ctx.compact.size() || !starts_with_ci(ctx.compact, c)) continue;
    ctx.typed = std::move(parts);
    ctx.lookup_prefix = c;
    return true;
  }
  // No usable syllables: the lookup returns false before it opens or asks the store.
  return false;
}

// The stored completion continues what is typed: its letters strictly extend
// the typed letters, it has one character per syllable, and the typed
// syllables are its leading ones (the last typed one may be a short prefix
// of the completion's syllable).
bool completion_extends_typed(TkxOneKeyContext& ctx, const std::u16string& pinyin, const std::u16string& text,
                              std::u16string& compact_form) {
  const TkxPinyinShape shape = get_pinyin_shape(ctx.s, pinyin);
  // Set before the tests, so callers may use it just when the function returns true.
  compact_form = shape.compact;
  if (shape.syllables.empty() || shape.compact.size() <= ctx.compact.size() ||
      !starts_with_ci(shape.compact, ctx.compact))
    return false;
  // Counts characters and not UTF-16 units, so a character beyond the BMP still pairs with one
  // syllable.
  if (std::size_t(count_text_units(text)) != shape.syllables.size()) return false;
  for (std::size_t i = 0; i < ctx.typed.size(); ++i) {
    if (i < shape.syllables.size() && same_text_ascii_ci(ctx.typed[i], shape.syllables[i])) continue;
    if (i >= shape.syllables.size()) return false;
    // At the first syllable that differs, everything typed from there on must be the beginning of
    // this one syllable. Typed zhong, gu against zhong'guo leaves "gu", which begins "guo" and is
    // accepted. A rest of four or more letters is refused.
    const std::u16string rest = concat(ctx.typed, i);
    const std::u16string& syllable = shape.syllables[i];
    return rest.size() < 4 && rest.size() < syllable.size() && starts_with_ci(syllable, rest);
  }
  // Every typed syllable matched in full, so the completion must add at least one more.
  return shape.syllables.size() > ctx.typed.size();
}

// A strict order, higher numbers first and then the lower-case text; two entries equal in all
// three rank neither before the other.
bool ranks_before(const TkxRankedCompletion& a, const TkxRankedCompletion& b) {
  if (a.primary != b.primary) return a.primary > b.primary;
  if (a.secondary != b.secondary) return a.secondary > b.secondary;
  return ascii_lower(a.item.text) < ascii_lower(b.item.text);
}

// A selection sort, cheap enough as the lists hold at most 40 entries. It is not stable, so
// entries that tie completely may change places.
void sort_ranked_completions(TkxRankedCompletionList& list) {
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < list.size(); ++j)
      if (ranks_before(list[j], list[best])) best = j;
    if (best != i) std::swap(list[i], list[best]);
  }
}

// Keeps a list at the best ctx.limit entries without sorting it; callers sort once after their
// last offer. An offer is filtered, then merged with an equal entry, then added or exchanged for
// the weakest one.
void offer_ranked_completion(TkxOneKeyContext& ctx, TkxRankedCompletionList& list, const std::u16string& pinyin,
                             const std::u16string& text, const TkxCompletionOffer& offer) {
  if (offer.source == okcs_base_exact && offer.prior.layer_kind == k_excluded_layer_kind) return;
  const std::u16string t = trim(text);
  if (t.empty()) return;
  std::u16string compact_form;
  if (!completion_extends_typed(ctx, pinyin, t, compact_form)) return;

  TkxRankedCompletion candidate;
  TkxOneKeyCompletion& item = candidate.item;
  item.text = t;
  // Stores the letters without apostrophes, so a word found under both spellings, as nihao and
  // ni'hao, is recognized as the same completion.
  item.full_pinyin = compact_form;
  item.path_text = trim(offer.path_text);
  item.weight = offer.weight;
  set_completion_prior_scores(item, offer.prior);
  item.has_popularity_prior = offer.has_popularity_prior;
  item.prefix_anchored = offer.prefix_anchored;
  item.source = offer.source;
  candidate.primary = offer.primary;
  candidate.secondary = offer.secondary;

  // An equal entry is replaced in place if the new one ranks higher. The return comes either way,
  // so a word never takes two places.
  for (TkxRankedCompletion& entry : list) {
    if (!same_completion(entry.item, item.full_pinyin, item.text)) continue;
    if (ranks_before(candidate, entry)) entry = std::move(candidate);
    return;
  }
  if (list.size() < ctx.limit) {
    list.push_back(std::move(candidate));
    return;
  }
  if (list.empty()) return;
  // The list is full: with 40 as its lowest primary, an offer of 50 takes that place and an offer
  // of 30 is dropped.
  std::size_t worst = 0;
  for (std::size_t j = 1; j < list.size(); ++j)
    if (ranks_before(list[worst], list[j])) worst = j;
  if (ranks_before(candidate, list[worst])) list[worst] = std::move(candidate);
}

void collect_user_completions(TkxOneKeyContext& ctx, const std::u16string& p, bool literal) {
  TkxSqliteStore& s = ctx.s;
  if (!user_usable(s)) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  TkxCachedStatement stmt(db, literal ? k_sql_literal_range : k_sql_user_range);
  // A statement that cannot be prepared or bound adds no rows, and the lookup goes on with its
  // other sources.
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, p) || !db.bind_text(stmt.get(), 2, pinyin_prefix_upper_bound(p)) ||
      !db.bind_int(stmt.get(), 3, k_user_range_rows))
    return;
  while (db.step(stmt.get()) == k_sqlite_row) {
    const std::u16string pinyin = db.column_text(stmt.get(), 0);
    // The text is converted before it is offered, so duplicates are found in the form the user
    // will see.
    const std::u16string text = to_user_script_text(s, pinyin, trim(db.column_text(stmt.get(), 1)));
    TkxCompletionOffer offer;
    offer.source = okcs_user_exact;
    offer.prefix_anchored = true;
    if (literal) {
      // Literal words lead, the newest first.
      offer.weight = 0;
      offer.primary = std::numeric_limits<std::int32_t>::max();
      offer.secondary = db.column_int64(stmt.get(), 2);
    } else {
      offer.weight = db.column_int(stmt.get(), 2);
      offer.primary = offer.weight;
      offer.secondary = db.column_int64(stmt.get(), 3);
    }
    offer_ranked_completion(ctx, ctx.user_list, pinyin, text, offer);
  }
}

// Appends straight to the results and bypasses the ranked lists, which keeps the table's
// rank_order. Returns true if at least one row was added; false, also when the rows were all
// rejected or already present, makes the caller search the base dictionary.
bool collect_lookup_table_completions(TkxOneKeyContext& ctx) {
  TkxSqliteConnection& db = *ctx.s.m_base_connection;
  TkxCachedStatement stmt(db, k_sql_lookup_table);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, ctx.lookup_prefix)) return false;
  bool added = false;
  while (db.step(stmt.get()) == k_sqlite_row) {
    TkxSqliteStmt* st = stmt.get();
    const std::u16string text = trim(db.column_text(st, 1));
    std::u16string compact_form;
    // Needed because lookup_prefix can be shorter than what was typed: rows for nihao that do not
    // continue with z must go when the key is nihaoz.
    if (text.empty() || !completion_extends_typed(ctx, db.column_text(st, 0), text, compact_form)) continue;
    TkxOneKeyCompletion c;
    c.text = text;
    c.full_pinyin = compact_form;
    if (list_holds(ctx.results, c)) continue;
    if (ctx.results.size() >= k_result_limit) break;
    c.weight = db.column_int(st, 2);
    set_completion_prior_scores(c, read_completion_prior_scores(db, st));
    c.has_popularity_prior = true;
    c.prefix_anchored = db.column_int(st, 10) != 0;
    c.source = okcs_base_exact;
    ctx.results.push_back(std::move(c));
    added = true;
  }
  return added;
}

// The base words spelled exactly as the typed syllables; a longer word that
// begins with one of them is anchored on what was typed.
void load_exact_head_texts(TkxOneKeyContext& ctx) {
  if (ctx.exact_heads_loaded) return;
  // Set before the query, so a failed read is not repeated when the extras ask again; the set then
  // stays empty and no word gets the head bonus.
  ctx.exact_heads_loaded = true;
  TkxSqliteConnection& db = *ctx.s.m_base_connection;
  TkxCachedStatement stmt(db, k_sql_exact_heads);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, ctx.lookup_prefix) || !db.bind_text(stmt.get(), 2, ctx.apos)) return;
  while (db.step(stmt.get()) == k_sqlite_row) {
    if (!same_pinyin_letters(db.column_text(stmt.get(), 0), ctx.lookup_prefix)) continue;
    std::u16string text = trim(db.column_text(stmt.get(), 1));
    if (!text.empty()) ctx.exact_heads.insert(std::move(text));
  }
}

void load_base_range_rows(TkxOneKeyContext& ctx, const std::u16string& p, std::u16string_view order_clause,
                          std::vector<TkxBaseRangeRow>& rows) {
  rows.clear();
  TkxSqliteConnection& db = *ctx.s.m_base_connection;
  std::u16string sql(k_sql_base_range_head);
  sql += order_clause;
  TkxCachedStatement stmt(db, sql);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, p) || !db.bind_text(stmt.get(), 2, pinyin_prefix_upper_bound(p)) ||
      !db.bind_int(stmt.get(), 3, std::int32_t(k_base_range_rows)))
    return;
  while (db.step(stmt.get()) == k_sqlite_row) {
    TkxSqliteStmt* st = stmt.get();
    TkxBaseRangeRow row;
    row.pinyin = db.column_text(st, 0);
    row.text = db.column_text(st, 1);
    // UTF-8 byte order follows code points, while UTF-16 order does not: U+20000 begins with the
    // unit D840 and would sort before U+F900.
    row.sort_text = u8(row.text);
    row.sort_length = count_text_units(row.text);
    row.weight = db.column_int(st, 2);
    row.prior = read_completion_prior_scores(db, st);
    rows.push_back(std::move(row));
  }
}

// Orders like the popularity statement: prior, weight, fewer code points,
// then the UTF-8 bytes (a proper prefix first).
void sort_base_rows_by_popularity(std::vector<TkxBaseRangeRow>& rows) {
  // Rows that tie on all four values, such as one text under two readings, keep their order from
  // the weight read.
  std::stable_sort(rows.begin(), rows.end(), [](const TkxBaseRangeRow& a, const TkxBaseRangeRow& b) {
    if (a.prior.popularity_prior != b.prior.popularity_prior)
      return a.prior.popularity_prior > b.prior.popularity_prior;
    if (a.weight != b.weight) return a.weight > b.weight;
    if (a.sort_length != b.sort_length) return a.sort_length < b.sort_length;
    return a.sort_text < b.sort_text;
  });
}

// Two range slots per call: the compact key and the apostrophe form.
TkxBaseRange& base_range_slot(TkxOneKeyContext& ctx, const std::u16string& p) {
  TkxBaseRange& first = ctx.ranges[0];
  TkxBaseRange& second = ctx.ranges[1];
  // An empty stored_prefix marks an unused slot, which works because a prefix is never empty here.
  // In one lookup the compact key takes the first slot and the apostrophe form the second, and the
  // extras find both again.
  if (first.stored_prefix == p || (first.stored_prefix.empty() && second.stored_prefix != p)) {
    first.stored_prefix = p;
    return first;
  }
  if (second.stored_prefix != p) {
    // Replacing the slot also clears both loaded flags, without which the rows of the old prefix
    // would be returned for the new one.
    second = TkxBaseRange{};
    second.stored_prefix = p;
  }
  return second;
}

// Returns a reference into the context, so the rows are read once and shared by the answer and the
// extras. The weight order is loaded even for a popularity request, since its size decides how the
// popularity order is obtained.
const std::vector<TkxBaseRangeRow>& get_base_range(TkxOneKeyContext& ctx, const std::u16string& p, bool by_popularity) {
  TkxBaseRange& range = base_range_slot(ctx, p);
  if (!range.weight_loaded) {
    load_base_range_rows(ctx, p, k_sql_base_range_by_weight, range.by_weight);
    range.weight_loaded = true;
  }
  if (!by_popularity) return range.by_weight;
  if (!range.popularity_loaded) {
    if (range.by_weight.size() == k_base_range_rows) {
      // The weight read was cut: the most popular words may lie beyond it.
      load_base_range_rows(ctx, p, k_sql_base_range_by_popularity, range.by_popularity);
    } else {
      // With fewer than 256 rows the whole range is in memory, so sorting a copy replaces a second
      // query.
      range.by_popularity = range.by_weight;
      sort_base_rows_by_popularity(range.by_popularity);
    }
    range.popularity_loaded = true;
  }
  return range.by_popularity;
}

std::int32_t lowest_primary(const TkxRankedCompletionList& list) {
  std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
  for (const TkxRankedCompletion& e : list) lowest = std::min(lowest, e.primary);
  return lowest;
}

void collect_base_range_completions(TkxOneKeyContext& ctx, const std::u16string& p, TkxRankedCompletionList& target,
                                    bool by_popularity) {
  const std::vector<TkxBaseRangeRow>& rows = get_base_range(ctx, p, by_popularity);
  for (const TkxBaseRangeRow& row : rows) {
    const bool prior_known = row.prior.popularity_prior >= 0;
    // A word without a known prior is scored by its weight, in the popularity list too. The sum is
    // kept in 64 bits so that the bonus cannot overflow before the value is saturated.
    std::int64_t score = (prior_known && by_popularity) ? row.prior.popularity_prior : row.weight;
    TkxCompletionOffer offer;
    const std::u16string text = trim(row.text);
    // Compares as many leading characters as there are typed syllables. With ni and hao typed and
    // 你好 in the base, 你好吗 of weight 100 scores 180, while its reported weight stays 100.
    if (ctx.exact_heads.count(leading_text_units(text, int(ctx.typed.size()))) != 0) {
      score += k_exact_head_bonus;
      offer.prefix_anchored = true;
    }
    offer.weight = row.weight;
    offer.source = okcs_base_exact;
    offer.primary = saturate_int32(score);
    // Negative so that shorter texts win a tie: -3 ranks above -4.
    offer.secondary = -std::int64_t(count_text_units(text));
    offer.prior = row.prior;
    offer.has_popularity_prior = prior_known;
    offer_ranked_completion(ctx, target, row.pinyin, text, offer);
    // No later row can still enter a full list whose weakest entry leads by
    // more than the head bonus.
    if (target.size() >= ctx.limit && std::int64_t(lowest_primary(target)) > score + k_exact_head_bonus) break;
  }
}

// A transition whose text reads the typed syllables with a secondary reading
// of a character is left out.
bool transition_rereads_typed(TkxOneKeyContext& ctx, const std::u16string& full_pinyin, const std::u16string& text) {
  const std::vector<std::u16string> pieces = split_text(full_pinyin, u'\'');
  // The check needs one pinyin piece per UTF-16 unit of the text; where the numbers differ the row
  // is kept.
  if (pieces.size() != text.size()) return false;
  std::vector<std::u16string> taken;
  std::size_t joined_length = 0;
  // Takes whole pieces as long as they fit into the typed letters. For nihaom against ni'hao'ma it
  // takes ni and hao, as ma would make seven letters out of six.
  for (const std::u16string& piece : pieces) {
    if (joined_length + piece.size() > ctx.compact.size()) break;
    taken.push_back(ascii_lower(piece));
    joined_length += piece.size();
  }
  const std::u16string joined = concat(taken, 0);
  if (taken.empty() || joined.empty() || !starts_with_ci(ctx.compact, joined)) return false;
  return ctx.s.m_self.text_rereads_typed_syllables(text, taken);
}

// Anchored means that the first segment of the path has one character per typed syllable: two
// typed syllables need a head of two characters. A path without a separator, or one that starts
// with it, is not anchored.
bool path_head_covers_typed(const TkxOneKeyContext& ctx, const std::u16string& path) {
  const std::size_t sep = path.find(kx_segment_path_sep);
  if (sep == std::u16string::npos || sep == 0) return false;
  return std::size_t(count_text_units(std::u16string_view(path).substr(0, sep))) == ctx.typed.size();
}

// Reads up to eight rows, either for exactly this key or for the prefixes that begin with it. The
// limit applies before the filters, so fewer may be listed.
void read_transition_rows(TkxOneKeyContext& ctx, bool range, const std::u16string& key) {
  TkxSqliteConnection& db = *ctx.s.m_base_connection;
  TkxCachedStatement stmt(db, range ? k_sql_transition_range : k_sql_transition_exact);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, key)) return;
  if (range) {
    if (!db.bind_text(stmt.get(), 2, pinyin_prefix_upper_bound(key)) || !db.bind_int(stmt.get(), 3, k_transition_rows))
      return;
  } else if (!db.bind_int(stmt.get(), 2, k_transition_rows)) {
    return;
  }
  while (db.step(stmt.get()) == k_sqlite_row) {
    TkxSqliteStmt* st = stmt.get();
    const std::u16string full_pinyin = db.column_text(st, 0);
    const std::u16string text = trim(db.column_text(st, 1));
    const std::u16string path = db.column_text(st, 2);
    if (transition_rereads_typed(ctx, full_pinyin, text)) continue;
    TkxCompletionOffer offer;
    offer.weight = db.column_int(st, 3);
    offer.source = okcs_transition;
    offer.path_text = path;
    offer.prefix_anchored = path_head_covers_typed(ctx, path);
    offer.primary = offer.weight;
    offer.secondary = -std::int64_t(count_text_units(text));
    offer_ranked_completion(ctx, ctx.transition_list, full_pinyin, text, offer);
  }
}

// Widens the search while nothing has been accepted. For ni and hao it asks for nihao, then for
// ni, then for prefixes beginning with nihao. Rows found under ni still have to continue nihao, as
// the offer checks them against the full key.
void collect_transition_completions(TkxOneKeyContext& ctx) {
  read_transition_rows(ctx, false, ctx.lookup_prefix);
  if (ctx.transition_list.empty() && ctx.lookup_prefix == ctx.compact && ctx.typed.size() > 1) {
    std::u16string head;
    for (std::size_t i = 0; i + 1 < ctx.typed.size(); ++i) head += ctx.typed[i];
    if (!head.empty() && head != ctx.lookup_prefix) read_transition_rows(ctx, false, head);
  }
  if (ctx.transition_list.empty()) read_transition_rows(ctx, true, ctx.compact);
}

// The first copy of a word wins, so the order of the calls sets the precedence: a word of the user
// keeps its source and place when the base offers it again.
void append_ranked_completions(TkxOneKeyContext& ctx, const TkxRankedCompletionList& list) {
  for (const TkxRankedCompletion& entry : list) {
    if (ctx.results.size() >= k_result_limit) return;
    if (!list_holds(ctx.results, entry.item)) ctx.results.push_back(entry.item);
  }
}

void collect_completion_extras(TkxOneKeyContext& ctx) {
  ctx.extras.clear();
  // Needed here because the main lookup skips this step when the completion table had an answer.
  load_exact_head_texts(ctx);
  ctx.limit = k_ranked_extra_limit;
  ctx.extra_weight_list.clear();
  ctx.extra_popularity_list.clear();
  collect_base_range_completions(ctx, ctx.compact, ctx.extra_weight_list, false);
  collect_base_range_completions(ctx, ctx.compact, ctx.extra_popularity_list, true);
  if (!same_text_ascii_ci(ctx.apos, ctx.compact)) {
    collect_base_range_completions(ctx, ctx.apos, ctx.extra_weight_list, false);
    collect_base_range_completions(ctx, ctx.apos, ctx.extra_popularity_list, true);
  }
  // Restored before the merging loop, which can return early.
  ctx.limit = k_ranked_limit;
  sort_ranked_completions(ctx.extra_weight_list);
  sort_ranked_completions(ctx.extra_popularity_list);
  // Up to 80 candidates compete for 64 places, and the weight list goes first. Whatever the answer
  // already shows is skipped, so extras and results never share an entry.
  for (const TkxRankedCompletionList* list : {&ctx.extra_weight_list, &ctx.extra_popularity_list}) {
    for (const TkxRankedCompletion& entry : *list) {
      if (ctx.extras.size() >= k_extra_limit) return;
      if (list_holds(ctx.results, entry.item) || list_holds(ctx.extras, entry.item)) continue;
      ctx.extras.push_back(entry.item);
    }
  }
}

// The user's verdicts on earlier proposals; the engine weighs them.
void apply_completion_feedback(TkxOneKeyContext& ctx) {
  TkxSqliteStore& s = ctx.s;
  if ((ctx.results.empty() && ctx.extras.empty()) || !user_usable(s)) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  TkxCachedStatement stmt(db, k_sql_feedback);
  // Feedback is stored under the full typed letters, so it is asked with compact and not with the
  // shorter lookup_prefix.
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, ctx.compact)) return;
  while (db.step(stmt.get()) == k_sqlite_row) {
    const std::u16string full_pinyin = pinyin_letter_key(db.column_text(stmt.get(), 0));
    const std::u16string text = trim(db.column_text(stmt.get(), 1));
    const std::int32_t accepts = db.column_int(stmt.get(), 2);
    const std::int32_t rejects = db.column_int(stmt.get(), 3);
    auto matches = [&](const TkxOneKeyCompletion& c) { return same_completion(c, full_pinyin, text); };
    // An entry stands in one of the two lists, so the extras are searched when the results lack
    // it. Feedback for a word in neither is ignored. The counts are just recorded and the order
    // does not change.
    auto it = std::find_if(ctx.results.begin(), ctx.results.end(), matches);
    if (it == ctx.results.end()) {
      it = std::find_if(ctx.extras.begin(), ctx.extras.end(), matches);
      if (it == ctx.extras.end()) continue;
    }
    it->feedback_count = accepts;
    it->feedback_reject_count = rejects;
  }
}

void store_one_key_completion_caches(TkxOneKeyContext& ctx) {
  TkxSqliteStore& s = ctx.s;
  // At 4096 entries both caches are emptied before the new key goes in, so an entry in one keeps
  // its counterpart in the other. Empty lists are stored too, which saves repeating a search that
  // found nothing.
  if (s.m_one_key.m_one_key_completion_cache.size() > k_one_key_cache_limit) {
    s.m_one_key.m_one_key_completion_cache.clear();
    s.m_one_key.m_one_key_completion_extra_cache.clear();
  }
  s.m_one_key.m_one_key_completion_cache.insert_or_assign(ctx.norm, ctx.results);
  s.m_one_key.m_one_key_completion_extra_cache.insert_or_assign(ctx.norm, ctx.extras);
}

}  // namespace

bool TkxSqliteDictionary::lookup_one_key_completions(const std::u16string& pinyin_prefix,
                                                     TkxOneKeyCompletionList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  TkxOneKeyContext ctx(s);
  // The next steps build on one another: the letters come from the normalized key, the syllables
  // from both, and the apostrophe form from the syllables.
  ctx.norm = normalize_query_pinyin(pinyin_prefix);
  ctx.compact = pinyin_letter_key(ctx.norm);
  if (ctx.compact.empty() || !resolve_typed_syllables(ctx)) return false;
  ctx.apos = join_text(ctx.typed, u"'");
  if (!ensure_dictionary_ready(s) || !base_usable(s)) return false;
  // Has to come before the cache is asked, so that the answer is taken from the cache as it stands
  // after the refresh.
  refresh_user_data_freshness(s, false);
  if (cache_get(s.m_one_key.m_one_key_completion_cache, ctx.norm, results)) return !results.empty();

  // A range over nihao cannot reach ni'hao, because the apostrophe sorts before letters; words
  // stored with apostrophes therefore need reads of their own.
  const bool apos_differs = !same_text_ascii_ci(ctx.apos, ctx.compact);
  collect_user_completions(ctx, ctx.compact, false);
  collect_user_completions(ctx, ctx.compact, true);
  if (apos_differs) {
    collect_user_completions(ctx, ctx.apos, false);
    collect_user_completions(ctx, ctx.apos, true);
  }
  // Sorted once after the reads for both spellings, since they share one list of eight.
  sort_ranked_completions(ctx.user_list);
  append_ranked_completions(ctx, ctx.user_list);

  if (!collect_lookup_table_completions(ctx)) {
    load_exact_head_texts(ctx);
    collect_base_range_completions(ctx, ctx.compact, ctx.popularity_list, true);
    collect_base_range_completions(ctx, ctx.compact, ctx.weight_list, false);
    if (apos_differs) {
      collect_base_range_completions(ctx, ctx.apos, ctx.popularity_list, true);
      collect_base_range_completions(ctx, ctx.apos, ctx.weight_list, false);
    }
    sort_ranked_completions(ctx.weight_list);
    sort_ranked_completions(ctx.popularity_list);
    // The weight list goes in first, so a word in both lists keeps its place by weight and the
    // popularity list adds what weight missed.
    append_ranked_completions(ctx, ctx.weight_list);
    append_ranked_completions(ctx, ctx.popularity_list);
  }

  collect_transition_completions(ctx);
  sort_ranked_completions(ctx.transition_list);
  append_ranked_completions(ctx, ctx.transition_list);

  // These three steps depend on their order: the extras leave out what is in the results, the
  // feedback marks entries of both lists, and the caches must receive them with the counts filled
  // in.
  collect_completion_extras(ctx);
  apply_completion_feedback(ctx);
  store_one_key_completion_caches(ctx);
  results = ctx.results;
  return !results.empty();
}

bool TkxSqliteDictionary::lookup_one_key_completion_extras(const std::u16string& pinyin_prefix,
                                                           TkxOneKeyCompletionList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string norm = normalize_query_pinyin(pinyin_prefix);
  if (norm.empty()) return false;
  if (cache_get(s.m_one_key.m_one_key_completion_extra_cache, norm, results)) return !results.empty();
  TkxOneKeyCompletionList discarded;
  // Run for its side effect of filling the extras cache under the same normalized key; the answer
  // itself is not needed.
  s.m_self.lookup_one_key_completions(pinyin_prefix, discarded);
  // Still missing when the lookup stopped early, for example because the key has no usable
  // syllables or the base is not available.
  if (!cache_get(s.m_one_key.m_one_key_completion_extra_cache, norm, results)) return false;
  return !results.empty();
}

}  // namespace kx
