/*
 * Builds the candidates that paging walks through for a key of several syllables, and cuts the
 * shown page from them. Both builders fill a local TkxVisiblePool pass by pass; pool.keys turns
 * repeats away, so the order of the passes decides which form of an entry is kept and where it
 * stands. The finished pool is moved into the engine's stored pool. The head tests are shared by
 * the passes and keep parsed comments in the pool's memo. The items and sources lists are
 * parallel, so a step that inserts, moves or reorders must treat both alike.
 */
#include "engine/page/kx_page_head_pool.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"
#include "engine/page/kx_page_admission.h"
#include "engine/page/kx_page_backing.h"
#include "engine/page/kx_page_full_pool.h"
#include "engine/page/kx_page_insertions.h"
#include "engine/page/kx_page_protection.h"
#include "engine/solvers/kx_solvers_long_pool_text.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// The comment is part of the key, so the same text with a different rest of the key stays a
// separate entry.
std::u16string pool_key(const TkxPageServices& e, const TkxCandidate& c, const std::u16string& comment) {
  return e.variant_candidate_dedup_key(c, comment);
}

// The exact lookup is asked first; the provider may be null, and then that lookup alone decides.
bool is_entry_of(const TkxPageServices& e, const std::u16string& key, const std::u16string& text) {
  if (exact_lookup_has_text(e, key, text)) return true;
  TkxDictionaryProvider* provider = e.provider;
  return provider && (provider->is_base_entry(key, text) || provider->is_user_entry(key, text));
}

// The count is read back from the pool's size, so a duplicate does not use up one of the two
// places. This holds because the pool is still empty when the pass starts.
void add_leading_completes(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool, std::int32_t& leading) {
  for (std::size_t i = 0; i < frame.page.size() && leading < 2; ++i) {
    const TkxCandidate& c = frame.page[i];
    if (!c.is_complete() || trim_view(c.text).empty()) continue;
    add_visible_pool_entry(e, frame, pool, c, frame.page_sources[i], true, false);
    leading = static_cast<std::int32_t>(pool.items.size());
  }
}

// Over a list whose entries name their rows by sources (the page) or by
// position (m_candidates: sources empty).
template <class Visit>
void each_entry(const TkxCandidateList& list, const TkxIntArray* sources, Visit visit) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    // With sources given, the list must be as long as they are; build_partial_head_visible_pool
    // pads page_sources for this reason. The visitor returns false to stop the walk.
    const std::int32_t s = sources ? (*sources)[i] : static_cast<std::int32_t>(i);
    if (!visit(list[i], s)) return;
  }
}

void add_unsupported_long_heads(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool,
                                std::int32_t& leading) {
  const TkxCandidateList& page = frame.page;
  const TkxIntArray& page_sources = frame.page_sources;
  const TkxCandidateList& list = e.list;
  // The page goes first and the whole list second. A row found in both is turned away by its key
  // the second time and does not raise the count, so the two places go to different entries.
  for (const TkxIntArray* sources : {&page_sources, static_cast<const TkxIntArray*>(nullptr)}) {
    if (leading >= 2) return;
    each_entry(sources ? page : list, sources, [&](const TkxCandidate& c, std::int32_t s) {
      if (is_unsupported_long_partial_head(e, frame, c, s, &pool.comments) &&
          add_visible_pool_entry(e, frame, pool, c, s, true, false))
        ++leading;
      return leading < 2;
    });
  }
}

// Called once for heads of several syllables and once for single ones, which puts the longer heads
// first without a sort. Within a call, page entries come before list rows.
void add_supported_heads(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool, bool single) {
  const TkxCandidateList& page = frame.page;
  const TkxIntArray& page_sources = frame.page_sources;
  const TkxCandidateList& list = e.list;
  for (const TkxIntArray* sources : {&page_sources, static_cast<const TkxIntArray*>(nullptr)})
    each_entry(sources ? page : list, sources, [&](const TkxCandidate& c, std::int32_t s) {
      std::int32_t h = 0;
      bool path_backed = false;
      if (is_supported_partial_head(e, frame, c, s, h, path_backed, &pool.comments) && (h == 1) == single)
        add_visible_pool_entry(e, frame, pool, c, s, false, path_backed);
      return true;
    });
}

void add_first_syllable_chars(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool) {
  // For womenqushangxuele the first key is wo and the second menqushangxuele. An empty one means
  // there is no usable split, and the pass adds nothing.
  const std::u16string f = query_span_key(frame, 0, 1);
  const std::u16string r = query_span_key(frame, 1, frame.syllable_count - 1);
  TkxCandidateList entries;
  if (f.empty() || r.empty() || !lookup_exact_display_cached(e, f, entries)) return;
  for (const TkxCandidate& entry : entries) {
    if (!entry.is_complete() || count_text_units(trim_view(entry.text)) != 1) continue;
    TkxCandidate c = entry;
    // The dictionary entry stands for the first syllable alone, so the rest of the key becomes its
    // comment. Its weight is cleared with it, and the source is -1 because no list row belongs to
    // the entry.
    c.comment = r;
    c.has_dict_weight = false;
    c.dict_weight = 0;
    c.display_kind = cdk_default;
    add_visible_pool_entry(e, frame, pool, std::move(c), -1, false, false);
  }
}

void insert_first_syllable_resplits(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool) {
  TkxCandidateList partials;
  TkxIntArray positions;
  if (!collect_first_syllable_resplit_partials(e, frame, pool.items, -1, partials, positions)) return;
  // Each partial goes where inserting them one after another, the last
  // first, puts it. The places are worked out on the entries' numbers (i for
  // the pool's entry i, -1 - k for partial k), so that every entry is moved
  // once.
  std::vector<std::int32_t> order(pool.items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
  bool inserted = false;
  // Going backwards keeps partials with the same position in their own order. With three pool
  // entries and two partials both at 1, the order becomes 0, -2, 1, 2 and then 0, -1, -2, 1, 2.
  for (std::size_t k = partials.size(); k-- > 0;) {
    TkxCandidate& c = partials[k];
    c.has_dict_weight = false;
    c.dict_weight = 0;
    c.display_kind = cdk_default;
    // The key is recorded here because these entries do not pass through add_visible_pool_entry;
    // without it a later pass could add the same entry again.
    if (!pool.keys.emplace(pool_key(e, c, c.comment), true).second) continue;
    // A position below zero counts as the front and one past the end as the end, so the insertion
    // stays in range.
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, positions[k])), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), -1 - static_cast<std::int32_t>(k));
    inserted = true;
  }
  if (!inserted) return;
  TkxCandidateList items;
  TkxIntArray sources;
  items.reserve(order.size());
  sources.reserve(order.size());
  for (const std::int32_t o : order) {
    if (o >= 0) {
      items.push_back(std::move(pool.items[static_cast<std::size_t>(o)]));
      sources.push_back(pool.sources[static_cast<std::size_t>(o)]);
    } else {
      // The number is turned back into an index: -1 gives partial 0 and -2 gives partial 1.
      // Skipped duplicates have no number in the order and are left behind.
      items.push_back(std::move(partials[static_cast<std::size_t>(-1 - o)]));
      sources.push_back(-1);
    }
  }
  pool.items = std::move(items);
  pool.sources = std::move(sources);
}

// Reads the stored pool, not the local one, whose lists have been moved out by then. It must
// therefore run after store_long_visible_pool.
void show_pool_page(const TkxPageServices& e, TkxPageFrame& frame, std::int32_t page_index) {
  const TkxVisibleCacheState& v = e.visible;
  slice_candidate_page(v.m_long_visible_candidate_pool_cache, v.m_long_visible_candidate_pool_source_indices_cache,
                       page_index, frame.page_size, frame.page, frame.page_sources);
}

}  // namespace

bool add_visible_pool_entry(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool, const TkxCandidate& c,
                            std::int32_t source, bool as_top, bool as_compound) {
  return add_visible_pool_entry(e, frame, pool, TkxCandidate(c), source, as_top, as_compound);
}

bool add_visible_pool_entry(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool, TkxCandidate&& c,
                            std::int32_t source, bool as_top, bool as_compound) {
  TkxCandidate copy = std::move(c);
  // Cleaning comes before the tests below, so that an entry is judged empty or repeated by the
  // text that will be shown.
  normalize_page_candidate(e, frame, copy);
  // as_top wins when both flags are set. With neither flag, the display kind stays as the cleaned
  // entry has it.
  if (as_top)
    copy.display_kind = copy.is_complete() ? cdk_default : cdk_sentence_prefix;
  else if (as_compound)
    copy.display_kind = cdk_lm_compound;
  if (trim_view(copy.text).empty()) return false;
  // The emplace both tests and records the key. A known key ends the call before either list has
  // grown, so items and sources keep equal lengths.
  if (!pool.keys.emplace(pool_key(e, copy, pool.comments.of(trim_view(copy.comment)).lookup_key), true).second)
    return false;
  pool.items.push_back(std::move(copy));
  pool.sources.push_back(source);
  return true;
}

TkxHeadCommentMemo::TkxEntry& TkxHeadCommentMemo::of(std::u16string_view trimmed_comment) {
  // The transparent hash lets a view be looked up without building a string; a string is made for
  // a new comment alone. The returned reference stays valid when more comments are added, since an
  // unordered_map does not move its elements on a rehash. Callers must trim first, or one comment
  // would get several entries.
  auto it = entries.find(trimmed_comment);
  if (it == entries.end()) {
    TkxEntry entry;
    entry.lookup_key = normalize_lookup_key(trimmed_comment);
    it = entries.emplace(std::u16string(trimmed_comment), std::move(entry)).first;
  }
  return it->second;
}

bool partial_head_syllables(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c, std::int32_t& h,
                            TkxHeadCommentMemo* memo) {
  h = 0;
  // The u/v variant is asked before the completeness test, so such a head counts even when the
  // candidate is marked complete.
  const std::int32_t uv = u_v_variant_head_units(e, frame, c);
  if (uv > 0) {
    h = uv;
    return true;
  }
  if (c.is_complete()) return false;
  const std::int32_t n = frame.syllable_count;
  std::int32_t rest = 0;
  if (memo == nullptr) {
    rest = e.count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
  } else {
    TkxHeadCommentMemo::TkxEntry& entry = memo->of(trim_view(c.comment));
    // The syllables are counted on first need, as add_visible_pool_entry wants the lookup key
    // alone and leaves the count at -1.
    if (entry.syllables < 0) entry.syllables = e.count_key_syllables(entry.lookup_key, false);
    rest = entry.syllables;
  }
  // With six syllables and the comment shangxuele, the rest is 3 and the head 3, so the text must
  // have three characters: 我们去 passes and 我们 does not. A comment that yields no syllables is
  // refused, and h is then still 0.
  const std::int32_t head = n - rest;
  if (rest <= 0 || head <= 0 || head >= n || count_text_units(trim_view(c.text)) != head) return false;
  h = head;
  return true;
}

bool is_path_backed_compound_head(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                  std::int32_t source, std::int32_t h) {
  const TkxCandidateList& list = e.list;
  const bool valid = source >= 0 && static_cast<std::size_t>(source) < list.size();
  // With a valid source the list row decides the display kind, so a kind changed on the page copy
  // has no effect. Otherwise the candidate speaks for itself and its path is asked for with -1.
  const TkxCandidate& row = valid ? list[static_cast<std::size_t>(source)] : c;
  if (row.display_kind != cdk_lm_compound || h > 5) return false;
  const std::vector<std::u16string> segments =
      split_text(e.get_candidate_segment_path(c, valid ? source : -1), u'\u0003');
  if (segments.size() != 2) return false;
  std::int32_t o = 0;
  std::u16string joined;
  for (const std::u16string& raw : segments) {
    const std::u16string s = trim(raw);
    // One character stands for one syllable, so the character count of a segment is also the width
    // of its span. For 我们 and 去 with h = 3, the spans are syllables 0 to 1 and syllable 2, and o
    // ends at 3. Each segment has to be an entry of its own span.
    const std::int32_t n = e.count_text_units(s);
    if (n < 1 || o + n > h) return false;
    const std::u16string span = query_span_key(frame, o, n);
    if (span.empty() || !is_entry_of(e, span, s)) return false;
    o += n;
    joined += s;
  }
  // The segments must cover the head exactly and spell the shown text; a path that belongs to
  // another text does not back this one.
  return o == h && same_text_ascii_ci(joined, trim_view(c.text));
}

bool is_supported_partial_head(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                               std::int32_t source, std::int32_t& h, bool& path_backed, TkxHeadCommentMemo* memo) {
  path_backed = false;
  if (!partial_head_syllables(e, frame, c, h, memo)) return false;
  // These two kinds of support need no dictionary entry for the whole head, so they are tested
  // before the lookups.
  if (h <= 6 && (u_v_variant_head_units(e, frame, c) > 0 || two_plus_two_partial_support(e, frame, c) > 0)) return true;
  const std::u16string k = query_span_key(frame, 0, h);
  const std::u16string t = trim(c.text);
  if (k.empty() || t.empty()) return false;
  TkxDictionaryProvider* provider = e.provider;
  // A single character is settled here. It cannot be backed by the fuzzy or compound routes below.
  if (h == 1) return provider && (provider->single_char_matches_pinyin(k, t) || exact_lookup_has_text(e, k, t));
  if (h <= 6) {
    if (exact_lookup_has_text(e, k, t)) return true;
    if (provider && (provider->is_base_entry(k, t) || provider->is_user_entry(k, t))) return true;
    if (c.fuzzy_cost > 0 && c.has_dict_weight) return true;
  }
  // Reached without an entry for the whole head. The compound test refuses heads over five
  // syllables, so a head of more than six has no support at all. path_backed is true on this route
  // alone, and callers use it to mark the entry as a compound.
  path_backed = is_path_backed_compound_head(e, frame, c, source, h);
  return path_backed;
}

bool is_unsupported_long_partial_head(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                      std::int32_t source, TkxHeadCommentMemo* memo) {
  std::int32_t h = 0;
  bool path_backed = false;
  // Heads of one or two syllables are never long, so a false result here does not mean that the
  // head is supported.
  if (!partial_head_syllables(e, frame, c, h, memo) || h < 3) return false;
  return !is_supported_partial_head(e, frame, c, source, h, path_backed, memo);
}

void pool_add_alternative_split_chars(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool) {
  // A typed apostrophe fixes the boundary, so no other reading is offered then.
  if (e.shuangpin_active() || frame.query_parse.size() < 2 ||
      e.composition.m_composition_text.find(u'\'') != std::u16string::npos)
    return;
  const std::u16string& key = frame.query_key;
  const std::u16string s1 = normalize_lookup_key(frame.query_parse[0].text);
  if (s1.empty() || key.compare(0, s1.size(), s1) != 0) return;
  std::u16string h;
  // fangan split as fang and an gives its g away: the head becomes fan and the rest gan. Split as
  // fan and gan, the second branch takes the g in: head fang, rest an. That branch needs a, e or o
  // after the moved letter, because the rest must be able to start with that vowel.
  if (s1.size() >= 3 && s1.compare(s1.size() - 2, 2, u"ng") == 0) {
    h = s1.substr(0, s1.size() - 1);
  } else if (key.size() >= s1.size() + 2 && (key[s1.size()] == u'g' || key[s1.size()] == u'n') &&
             std::u16string_view(u"aeo").find(key[s1.size() + 1]) != std::u16string_view::npos) {
    h = s1 + key[s1.size()];
  } else {
    return;
  }
  if (!is_pinyin_syllable(h)) return;
  const std::u16string r = key.substr(h.size());
  const TkxPinyinParseResult rest = e.split_query_syllables(r, false);
  if (rest.empty()) return;
  // When the head gave up its g, the rest must really use it. For fangxian the rest would be
  // gxian, and a first syllable of g alone is refused.
  if (h.size() < s1.size()) {
    const std::u16string first = normalize_lookup_key(rest[0].text);
    if (first.size() < 2 || first[0] != u'g') return;
  }
  for (const TkxPinyinSyllable& s : rest)
    if (!is_pinyin_syllable(normalize_lookup_key(s.text))) return;
  TkxCandidateList entries;
  if (!lookup_exact_display_cached(e, h, entries)) return;
  std::int32_t d = -1;
  for (const TkxCandidate& entry : entries) {
    if (!entry.is_complete() || count_text_units(trim_view(entry.text)) != 1) continue;
    TkxCandidate c = entry;
    c.comment = r;
    c.display_kind = cdk_default;
    // d remembers where the first character that was really added stands. Just that one is moved
    // up; the others stay at the end of the pool.
    if (add_visible_pool_entry(e, frame, pool, std::move(c), -1, false, false) && d < 0)
      d = static_cast<std::int32_t>(pool.items.size()) - 1;
  }
  if (d < 0) return;
  // Looks for the first single character with a comment ahead of d. If there is none, i ends at d,
  // the clamp below gives d and nothing moves. If it leads the pool, the new character goes to
  // position 2, otherwise right behind it.
  std::int32_t i = 0;
  while (i < d && !(count_text_units(trim_view(pool.items[static_cast<std::size_t>(i)].text)) == 1 &&
                    !trim_view(pool.items[static_cast<std::size_t>(i)].comment).empty()))
    ++i;
  std::int32_t at = (i == 0 || d == 0) ? 2 : i + 1;
  at = std::min(at, d);
  if (at != d) {
    TkxCandidate moved = std::move(pool.items[static_cast<std::size_t>(d)]);
    // Since at is smaller than d, erasing at d does not shift the target position. The source put
    // back is -1, as for each character this pass adds.
    pool.items.erase(pool.items.begin() + d);
    pool.sources.erase(pool.sources.begin() + d);
    pool.items.insert(pool.items.begin() + at, std::move(moved));
    pool.sources.insert(pool.sources.begin() + at, -1);
  }
  // Short keys get their page here at once; for longer ones the caller cuts the page after storing
  // the pool.
  if (frame.syllable_count <= 4) {
    const std::size_t n =
        std::min<std::size_t>(pool.items.size(), static_cast<std::size_t>(std::max(0, frame.page_size)));
    frame.page.assign(pool.items.begin(), pool.items.begin() + static_cast<std::ptrdiff_t>(n));
    frame.page_sources.assign(pool.sources.begin(), pool.sources.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

void build_partial_head_visible_pool(const TkxPageServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n <= 4) {
    build_short_visible_pool(e, frame);
    return;
  }
  if (frame.short_exact || frame.query_key.empty()) return;
  // A dictionary entry for the whole key keeps the page of five or six syllables as it is. From
  // seven syllables on, the pool is built even so.
  if ((n == 5 || n == 6) && !frame.exact_full_candidates.empty()) return;
  frame.page_sources.resize(frame.page.size(), -1);
  TkxVisiblePool pool;
  std::int32_t leading = 0;
  // The order matters. A head taken as a sentence prefix is a repeat for the later passes and
  // keeps that form, and the two last passes choose places by what the pool already holds.
  add_leading_completes(e, frame, pool, leading);
  if (leading < 2) add_unsupported_long_heads(e, frame, pool, leading);
  add_supported_heads(e, frame, pool, false);
  add_supported_heads(e, frame, pool, true);
  add_first_syllable_chars(e, frame, pool);
  insert_first_syllable_resplits(e, frame, pool);
  pool_add_alternative_split_chars(e, frame, pool);
  // A pool that took nothing (a page of rows that are neither sentences nor
  // head partials, such as the letters of a key of initials) would leave the
  // user an empty page: the page stays as it is and no pool is stored.
  if (pool.items.empty()) return;
  store_long_visible_pool(e, frame.page_size, std::move(pool.items), std::move(pool.sources));
  show_pool_page(e, frame, e.paging.m_page_index);
}

void build_short_visible_pool(const TkxPageServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  // Later pages are left alone, since they are paged from the pool that page 0 stored.
  if (e.paging.m_page_index != 0 || n < 2 || n > 4 || frame.query_key.empty()) return;
  frame.page_sources.resize(frame.page.size(), -1);
  TkxVisiblePool pool;
  // The page goes in first and without admission tests, so what is already shown stays, and the
  // list adds just what is new.
  for (std::size_t i = 0; i < frame.page.size(); ++i)
    add_visible_pool_entry(e, frame, pool, frame.page[i], frame.page_sources[i], false,
                           frame.page[i].display_kind == cdk_lm_compound);
  const std::size_t total = e.list.size();
  for (std::size_t i = 0; i < total; ++i) {
    TkxCandidate c = e.list[i];
    normalize_page_candidate(e, frame, c);
    const std::int32_t row = static_cast<std::int32_t>(i);
    // A protected row skips all the tests below. A backed apostrophe head skips the second group
    // but can still be dropped as a reduplication.
    const bool is_protected = is_protected_page_candidate(e, frame, c);
    if (!is_protected && is_reduplicated_candidate(e, frame, c)) continue;
    if (!is_protected && !is_backed_apostrophe_head_partial(e, frame, c) &&
        (is_overlong_partial_candidate(e, frame, c) || is_unbacked_short_complete_candidate(e, frame, c) ||
         ends_with_doubled_particle(e, frame, c) || is_weak_three_char_composition(e, frame, c, row)))
      continue;
    const bool compound = c.display_kind == cdk_lm_compound;
    add_visible_pool_entry(e, frame, pool, std::move(c), row, false, compound);
  }
  // An entry that is no head partial keeps length 0, which is how the ordering tells it from a
  // head.
  std::vector<std::int32_t> lengths(pool.items.size(), 0);
  for (std::size_t i = 0; i < pool.items.size(); ++i) {
    std::int32_t h = 0;
    if (partial_head_syllables(e, frame, pool.items[i], h, &pool.comments)) lengths[i] = h;
  }
  order_candidates_by_prefix_length(pool.items, pool.sources, lengths, n);
  // Must follow the ordering, which would otherwise move the character away from the place chosen
  // for it.
  pool_add_alternative_split_chars(e, frame, pool);
  // The page is cut before the store, because the store takes the lists by move.
  slice_candidate_page(pool.items, pool.sources, 0, frame.page_size, frame.page, frame.page_sources);
  store_long_visible_pool(e, frame.page_size, std::move(pool.items), std::move(pool.sources));
}

}  // namespace kx
