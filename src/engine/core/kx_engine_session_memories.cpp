// Session memories: counted keys bounded by FIFO queues, stamped with the
// commit serial so that bonuses can fade with the number of commits since.
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"

namespace kx {
namespace {

// One record of a counted memory: the key is queued again even when it is
// already queued, so its count is the number of records among the last cap.
void count_key(TkxStringMap<std::int32_t>& counts, TkxStringMap<std::int64_t>* last_seen, TkxStringQueue& order,
               const std::u16string& key, std::int64_t stamp) {
  // A new key starts at 0 here. Count, stamp and queue record have to be written together, because
  // trimming undoes them together.
  std::int32_t& count = counts[key];
  // Stops at the largest value instead of overflowing.
  if (count < std::numeric_limits<std::int32_t>::max()) ++count;
  if (last_seen) (*last_seen)[key] = stamp;
  order.push_back(key);
}

// Drops the oldest records beyond the cap; a key whose count reaches 0 leaves
// the count map and its last-seen stamp with it.
void trim_queue(TkxStringMap<std::int32_t>& counts, TkxStringMap<std::int64_t>* last_seen, TkxStringQueue& order,
                std::size_t cap) {
  // With a cap of 3 and the records A, B, A, C the first A is dropped and A falls from 2 to 1,
  // keeping the stamp of its newer record. If D follows, B is dropped, reaches 0 and is erased.
  while (order.size() > cap) {
    // The key is taken out before pop_front destroys the queue's element, as the count and the
    // stamp are still to be found by it.
    const std::u16string key = std::move(order.front());
    order.pop_front();
    auto it = counts.find(key);
    // A record without a count is just discarded; looking it up with operator[] would create an
    // entry that no queue record could remove again.
    if (it == counts.end()) continue;
    if (--it->second <= 0) {
      counts.erase(it);
      if (last_seen) last_seen->erase(key);
    }
  }
}

bool is_single_cjk(const std::u16string& trimmed) { return is_cjk_char(trimmed); }

// The latest text of a (context, query) pair is read only together with a
// remembered choice of that pair whose text it matches (ASCII case aside):
// once no such choice is left in the bounded memory, the text is dropped.
// Without this the map kept a text for every pair ever committed, a few
// entries a commit for as long as the engine lived. Swept when it holds
// twice as many pairs as the memory holds choices.
void drop_unreadable_context_query_latest_texts(TkxSessionMemoryState& session) {
  TkxStringMap<std::u16string>& latest = session.m_session_context_query_latest_text;
  // The queue must be trimmed before this runs. Each kept pair then needs one of at most cap
  // remembered choices, so a sweep leaves at most cap pairs and removes more than cap. At least
  // cap new pairs must arrive before the next sweep, which spreads its cost over many commits.
  if (latest.size() <= 2 * kx_context_query_choice_cap) return;
  // A choice key is the pair's key, kx_sep_text and the text; the text has
  // no separator, so the last one splits the key.
  std::unordered_multimap<std::u16string_view, std::u16string_view> remembered;
  // The entries are views into the keys of the last-seen map, so that map must not change while
  // they are in use; the sweep erases from the other map only. A multimap is needed because one
  // pair can have several remembered texts.
  remembered.reserve(session.m_session_context_query_choice_last_seen.size());
  for (const auto& [key, stamp] : session.m_session_context_query_choice_last_seen) {
    const std::size_t sep = key.rfind(kx_sep_text);
    if (sep == std::u16string::npos) continue;
    const std::u16string_view k(key);
    remembered.emplace(k.substr(0, sep), k.substr(sep + 1));
  }
  std::erase_if(latest, [&](const auto& entry) {
    // This match works only while context_query_key produces exactly the part of a choice key
    // before its last kx_sep_text. Changing one key format without the other would drop every
    // latest text.
    const auto [first, last] = remembered.equal_range(std::u16string_view(entry.first));
    for (auto it = first; it != last; ++it)
      if (same_text_ascii_ci(it->second, entry.second)) return false;
    return true;
  });
}

void record_query_path(TkxEngineState& e, const std::u16string& query, const std::u16string& path,
                       TkxStringMap<std::int32_t>& counts, TkxStringMap<std::int64_t>& last_seen,
                       TkxStringQueue& order) {
  // The query is normalised here, so choices and penalties recorded with different spellings of
  // its case share one key. The path is only trimmed.
  const std::u16string k = query_path_key(normalize_lookup_key(query), path);
  // The key is empty for an empty query, a blank path or a path of one segment; neither the memory
  // nor the cache is touched then.
  if (k.empty()) return;
  count_key(counts, &last_seen, order, k, session_stamp_serial(e));
  // The next path bonus of this very lookup must see the change.
  e.lookup_caches.m_lookup_query_path_bonus_cache.clear();
  trim_queue(counts, &last_seen, order, kx_query_path_cap);
}

}  // namespace

// Gives the stamp for a record that does not advance the serial itself. It is at least 1 because
// recency_distance treats a stamp of 0 or less as no stamp. A record made at serial 0 has no
// distance until the first commit raises the serial to 1, and then its distance is 0.
std::int64_t session_stamp_serial(const TkxEngineState& e) {
  return e.session.m_session_commit_serial > 0 ? e.session.m_session_commit_serial : 1;
}

std::int64_t recency_distance(const TkxEngineState& e, const TkxStringMap<std::int64_t>& last_seen,
                              const std::u16string& key) {
  auto it = last_seen.find(key);
  if (it == last_seen.end()) return kx_no_distance;
  // A stamp ahead of the serial would give a negative distance, so it is reported as no distance.
  // A stamp of 4 at serial 9 gives 5.
  if (it->second <= 0 || it->second > e.session.m_session_commit_serial) return kx_no_distance;
  return e.session.m_session_commit_serial - it->second;
}

// Expects a query that is already normalised and trims only the text. An empty result means there
// is nothing to record, and callers have to test for it.
std::u16string query_choice_key(const std::u16string& query, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (query.empty() || t.empty()) return {};
  return query + kx_sep_text + t;
}

std::u16string query_path_key(const std::u16string& query, const std::u16string& path) {
  const std::u16string p = trim(path);
  // A path of one segment says nothing about how the text was split, so it gets no key.
  if (query.empty() || p.empty() || count_path_segments(p) <= 1) return {};
  return query + kx_sep_path + p;
}

// Does not reject empty parts. The recorder below calls it only after context_query_choice_key has
// accepted the same item and query.
std::u16string context_query_key(const std::u16string& item, const std::u16string& query) {
  return trim(item) + kx_sep_query + query;
}

std::u16string context_query_choice_key(const std::u16string& item, const std::u16string& query,
                                        const std::u16string& text) {
  const std::u16string i = trim(item);
  const std::u16string t = trim(text);
  if (i.empty() || query.empty() || t.empty()) return {};
  // The part before kx_sep_text must equal context_query_key for the same item and query, since
  // the sweep of latest texts splits the key there.
  return i + kx_sep_query + query + kx_sep_text + t;
}

// Returns the whole trimmed text first and then its tails of at most four units, longest first.
// 一二三四五 gives five items ending in 五, and 今天 gives 今天 and 天. The order matters: bonuses weigh an
// item by its position, so the longest context must come first.
TkxStringArray left_context_variants(TkxEngineState& e, const std::u16string& left) {
  TkxStringArray items;
  const std::u16string whole = trim(left);
  if (whole.empty()) return items;
  items.push_back(whole);
  const TkxStringArray chars = split_text_units(e, whole);
  const std::size_t n = chars.size();
  if (n < 2) return items;
  // Starts at most four units from the end, so together with the whole text there are never more
  // than five items.
  for (std::size_t i = n > 4 ? n - 4 : 0; i < n; ++i) {
    std::u16string tail;
    for (std::size_t j = i; j < n; ++j) tail += chars[j];
    tail = trim(tail);
    if (tail.empty()) continue;
    // With two to four units the first tail is the whole text again, and trimming can make two
    // tails equal. A repeated item would be counted twice for a single commit.
    bool seen = false;
    for (const std::u16string& item : items) seen = seen || item == tail;
    if (!seen) items.push_back(std::move(tail));
  }
  return items;
}

void record_session_text(TkxEngineState& e, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (t.empty()) return;
  // Advanced before the single-character check, so such a commit still ages the other memories,
  // while a blank text does not. The record below uses the new serial and therefore starts at
  // distance 0.
  ++e.session.m_session_commit_serial;
  // Single characters are committed far too often to mean a preference.
  if (is_single_cjk(t)) return;
  count_key(e.session.m_session_text_counts, &e.session.m_session_text_last_seen, e.session.m_session_text_order, t,
            e.session.m_session_commit_serial);
  trim_queue(e.session.m_session_text_counts, &e.session.m_session_text_last_seen, e.session.m_session_text_order,
             kx_session_text_cap);
}

void record_session_query_choice(TkxEngineState& e, const std::u16string& query, const std::u16string& text) {
  const std::u16string q = normalize_lookup_key(query);
  const std::u16string k = query_choice_key(q, text);
  if (k.empty()) return;
  const std::u16string t = trim(text);
  // Leaves before the latest text is written, so a single CJK character does not replace the
  // latest choice of its query either.
  if (is_single_cjk(t)) return;
  count_key(e.session.m_session_query_choice_counts, &e.session.m_session_query_choice_last_seen,
            e.session.m_session_query_choice_order, k, session_stamp_serial(e));
  // Overwritten by each new choice; is_latest_query_choice reads it before it turns to the
  // provider.
  e.session.m_session_query_latest_text[q] = t;
  trim_queue(e.session.m_session_query_choice_counts, &e.session.m_session_query_choice_last_seen,
             e.session.m_session_query_choice_order, kx_query_choice_cap);
}

void record_session_query_path_choice(TkxEngineState& e, const std::u16string& query, const std::u16string& path) {
  record_query_path(e, query, path, e.session.m_session_query_path_choice_counts,
                    e.session.m_session_query_path_choice_last_seen, e.session.m_session_query_path_choice_order);
}

void record_session_query_path_penalty(TkxEngineState& e, const std::u16string& query, const std::u16string& path) {
  record_query_path(e, query, path, e.session.m_session_query_path_penalty_counts,
                    e.session.m_session_query_path_penalty_last_seen, e.session.m_session_query_path_penalty_order);
}

// Removes the penalties of every split of the text under this query, because a penalty is stored
// per path while the caller knows only the joined text. Penalties of other texts and queries stay.
void forget_session_query_path_penalties(TkxEngineState& e, const std::u16string& query, const std::u16string& text) {
  const std::u16string prefix = normalize_lookup_key(query) + kx_sep_path;
  const std::u16string t = trim(text);
  // A prefix shorter than two characters has no query in it, so there is nothing to search for.
  if (prefix.size() < 2 || t.empty()) return;
  TkxStringMap<std::int32_t>& counts = e.session.m_session_query_path_penalty_counts;
  // The keys are copied first because erasing from the map inside the range loop would invalidate
  // its iterator.
  std::vector<std::u16string> spelled;
  for (const auto& [key, count] : counts) {
    if (!starts_with(key, prefix)) continue;
    std::u16string joined;
    // Dropping U+0003 joins the segments, so 你 and 好 with that character between them compare
    // equal to 你好.
    for (char16_t c : std::u16string_view(key).substr(prefix.size()))
      if (c != u'\u0003') joined.push_back(c);
    if (trim(joined) == t) spelled.push_back(key);
  }
  if (spelled.empty()) return;
  TkxStringQueue& order = e.session.m_session_query_path_penalty_order;
  for (const std::u16string& key : spelled) {
    counts.erase(key);
    e.session.m_session_query_path_penalty_last_seen.erase(key);
    // The queued records have to go with the count. If two old records stayed and the path was
    // penalised once more, trimming the first old one would take the new count from 1 to 0 and
    // lose the penalty while its own record was still queued.
    order.erase(std::remove(order.begin(), order.end(), key), order.end());
  }
  // A penalty already cached for this lookup would otherwise be applied after it was forgotten.
  e.lookup_caches.m_lookup_query_path_bonus_cache.clear();
}

void record_session_ranked_query_path(TkxEngineState& e, const std::u16string& query, const std::u16string& path,
                                      std::int32_t score) {
  const std::u16string q = normalize_lookup_key(query);
  const std::u16string p = trim(path);
  // A path needs at least two segments, as for the choice and penalty memories.
  if (q.empty() || p.empty() || count_path_segments(p) < 2) return;
  // One queue entry per query: a repeated record updates it in place.
  if (!e.session.m_session_ranked_query_paths.count(q)) e.session.m_session_ranked_query_path_order.push_back(q);
  // Replaces the path and score but not the place in the queue, so a query is evicted by the age
  // of its first record, even if it was updated recently.
  e.session.m_session_ranked_query_paths[q] = p;
  // A negative score is stored as 0.
  e.session.m_session_ranked_query_path_scores[q] = score < 0 ? 0 : score;
  e.lookup_caches.m_lookup_query_path_bonus_cache.clear();
  while (e.session.m_session_ranked_query_path_order.size() > kx_ranked_query_path_cap) {
    const std::u16string oldest = std::move(e.session.m_session_ranked_query_path_order.front());
    e.session.m_session_ranked_query_path_order.pop_front();
    e.session.m_session_ranked_query_paths.erase(oldest);
    e.session.m_session_ranked_query_path_scores.erase(oldest);
  }
}

void record_session_context_query_choice(TkxEngineState& e, const std::u16string& left, const std::u16string& query,
                                         const std::u16string& text) {
  const std::u16string t = trim(text);
  // Checked before the left text is split into items, so commits with nothing to learn leave
  // early.
  if (trim_view(left).empty() || query.empty() || t.empty() || is_single_cjk(t)) return;
  const std::u16string q = normalize_lookup_key(query);
  const TkxStringArray items = left_context_variants(e, left);
  if (items.empty()) return;

  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  // The provider is taught only about texts it already has as a base or user entry for this query;
  // the session memory takes the others as well.
  const bool provider_learning = provider && (provider->is_base_entry(q, t) || provider->is_user_entry(q, t));
  // Shared by the normal and the failure path. The queue is trimmed first because the sweep keeps
  // a latest text only for choices that still have a stamp.
  auto trim_memory = [&e] {
    trim_queue(e.session.m_session_context_query_choice_counts, &e.session.m_session_context_query_choice_last_seen,
               e.session.m_session_context_query_choice_order, kx_context_query_choice_cap);
    drop_unreadable_context_query_latest_texts(e.session);
  };
  // One commit can teach the provider several items; the batch lets a failure in between undo them
  // together.
  if (provider_learning) provider->begin_learning_batch();
  try {
    // One stamp for all items, so they age at the same pace.
    const std::int64_t stamp = session_stamp_serial(e);
    for (const std::u16string& item : items) {
      const std::u16string k = context_query_choice_key(item, q, t);
      // Happens when normalising leaves no query, which the check on the raw query above cannot
      // see.
      if (k.empty()) continue;
      count_key(e.session.m_session_context_query_choice_counts, &e.session.m_session_context_query_choice_last_seen,
                e.session.m_session_context_query_choice_order, k, stamp);
      e.session.m_session_context_query_latest_text[context_query_key(item, q)] = t;
      const std::int32_t units = count_text_units(e, item);
      // Of the items of 一二三四五 the provider gets 二三四五, 三四五 and 四五. The five-unit whole and the
      // single 五 stay in the session memory only.
      if (provider_learning && units >= 2 && units <= 4) provider->record_context_query_choice(item, q, t);
    }
  } catch (...) {
    // Undoes the provider's part only; the session counts made so far remain, and the exception
    // goes on to the caller after trimming.
    if (provider_learning) provider->rollback_learning_batch();
    // The memory keeps what was recorded, but never beyond its bound.
    trim_memory();
    throw;
  }
  if (provider_learning) provider->commit_learning_batch();
  trim_memory();
}

// Counts the text after each item of the left text: 今天 followed by 天气 is stored under 今天 and under
// 天, so another left text ending in 天 also finds it. Unlike the other recorders it takes the text
// untrimmed, so lookups must use the same form.
void record_context_pair(TkxEngineState& e, const std::u16string& left, const std::u16string& text) {
  if (left.empty() || text.empty()) return;
  const TkxStringArray items = left_context_variants(e, left);
  if (items.empty()) return;
  // These answers outlive a single lookup as long as the left text is the same, so a new pair has
  // to drop them explicitly, together with the left text they belong to.
  e.lookup_caches.m_context_db_bonus_cache.clear();
  e.lookup_caches.m_context_db_bonus_cache_key.clear();
  for (const std::u16string& item : items) {
    // This memory keeps no stamps, so its pairs do not fade with later commits and leave only
    // through the queue; the 0 is not stored.
    count_key(e.session.m_context_pairs, nullptr, e.session.m_context_order, item + kx_sep_text + text, 0);
    trim_queue(e.session.m_context_pairs, nullptr, e.session.m_context_order, kx_context_pair_cap);
  }
}

// The caller builds the key and supplies the stamp. Pairs and triples share one queue and one cap,
// so many triples can push out older pairs.
void add_phrase_context(TkxEngineState& e, const std::u16string& key, std::int64_t serial) {
  if (key.empty()) return;
  count_key(e.session.m_phrase_context_pairs, &e.session.m_phrase_context_last_seen, e.session.m_phrase_context_order,
            key, serial);
  trim_queue(e.session.m_phrase_context_pairs, &e.session.m_phrase_context_last_seen, e.session.m_phrase_context_order,
             kx_phrase_context_cap);
}

// Links each output to the one or two before it. After 今天 and 出发, the text 吧 adds the pair 出发, 吧
// and the triple 今天, 出发, 吧. A blank text leaves the chain as it is, and the serial is not advanced
// here.
void record_output_phrase_context(TkxEngineState& e, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (t.empty()) return;
  const std::int64_t s = session_stamp_serial(e);
  const std::u16string& last = e.session.m_last_output_commit_text;
  const std::u16string& prev = e.session.m_prev_output_commit_text;
  if (!last.empty()) add_phrase_context(e, last + kx_sep_text + t, s);
  if (!prev.empty() && !last.empty()) add_phrase_context(e, prev + kx_sep_query + last + kx_sep_text + t, s);
  // last and prev are references to these two fields, so the keys must be built before this point.
  // The previous text also has to take the old last one before that is overwritten.
  e.session.m_prev_output_commit_text = e.session.m_last_output_commit_text;
  e.session.m_last_output_commit_text = t;
}

// Learns the same pair and triple keys from inside one path: 我, 爱, 你 gives 我, 爱 and 爱, 你 and the
// triple of all three. The chain of last outputs is neither read nor changed.
void record_path_phrase_contexts(TkxEngineState& e, const std::u16string& path) {
  if (path.empty()) return;
  const std::int64_t s = session_stamp_serial(e);
  TkxStringArray segments;
  for (const std::u16string& part : split_text(path, kx_sep_segment)) {
    std::u16string t = trim(part);
    // Blank segments are skipped, so their neighbours are treated as adjacent.
    if (!t.empty()) segments.push_back(std::move(t));
  }
  if (segments.size() < 2) return;
  for (std::size_t i = 1; i < segments.size(); ++i) {
    add_phrase_context(e, segments[i - 1] + kx_sep_text + segments[i], s);
    if (i >= 2) add_phrase_context(e, segments[i - 2] + kx_sep_query + segments[i - 1] + kx_sep_text + segments[i], s);
  }
}

// The caches are emptied with the memories because they hold amounts computed from them. The
// context answers are cleared separately since they are kept across lookups.
void clear_session_memories(TkxEngineState& e) {
  e.session.clear_memories();
  e.lookup_caches.clear_context_db_bonuses();
  e.lookup_caches.clear();
}

bool is_latest_query_choice(TkxEngineState& e, const std::u16string& text) {
  const std::u16string& key = e.last_lookup.m_last_lookup_key;
  const std::u16string t = trim(text);
  if (key.empty() || t.empty()) return false;
  // A text remembered in this session decides alone: if it differs, the result is false and the
  // provider's older answer is not consulted.
  if (auto it = e.session.m_session_query_latest_text.find(key); it != e.session.m_session_query_latest_text.end())
    return same_text_ascii_ci(it->second, t);
  if (!e.dictionary.m_dictionary) return false;
  std::u16string latest;
  if (auto it = e.lookup_caches.m_lookup_query_latest_text_cache.find(key);
      it != e.lookup_caches.m_lookup_query_latest_text_cache.end()) {
    latest = it->second;
  } else {
    latest = get_query_latest_choice_text_cached(e, key);
    // An empty answer is cached too, so the provider is not asked again for a query without a
    // latest choice. It cannot match below, because t is not empty.
    e.lookup_caches.m_lookup_query_latest_text_cache[key] = latest;
  }
  return same_text_ascii_ci(latest, t);
}

}  // namespace kx
