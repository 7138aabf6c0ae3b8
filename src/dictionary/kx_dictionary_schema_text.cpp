// Generated from the dictionary schema text; do not edit by hand.
#include "dictionary/kx_dictionary_schema_text.h"

namespace kx {

namespace {

// Lines end with CR LF, as in the schema text the store has always applied.
constexpr char16_t k_builtin_schema_text[] =
    u"CREATE TABLE IF NOT EXISTS meta (\r\n"
    u"    key TEXT PRIMARY KEY,\r\n"
    u"    value TEXT NOT NULL\r\n"
    u");\r\n"
    u"\r\n"
    u"INSERT OR IGNORE INTO meta(key, value) VALUES('schema_version', '24');\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base (\r\n"
    u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    weight INTEGER DEFAULT 0,\r\n"
    u"    comment TEXT DEFAULT '',\r\n"
    u"    contains_popularity_eligible INTEGER NOT NULL DEFAULT 1\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_pinyin ON dict_base(pinyin);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_pinyin_weight ON dict_base(pinyin, weight);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_text_weight ON dict_base(text, weight);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_single_char_pinyin ON dict_base(pinyin) WHERE length(text) = 1;\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_completion_prior (\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    popularity_prior INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    corpus_score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    document_score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    source_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    path_score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    vertical_penalty INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    layer_kind INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    PRIMARY KEY(pinyin, text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_prior_pinyin ON dict_base_completion_prior(pinyin, popularity_prior DESC);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_completion_lookup (\r\n"
    u"    typed_prefix TEXT NOT NULL,\r\n"
    u"    full_pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    weight INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    popularity_prior INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    corpus_score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    document_score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    source_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    path_score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    vertical_penalty INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    layer_kind INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    prefix_anchored INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    rank_order INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    PRIMARY KEY(typed_prefix, full_pinyin, text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_lookup_prefix ON dict_base_completion_lookup(typed_prefix, rank_order);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_completion_competition (\r\n"
    u"    context_width INTEGER NOT NULL,\r\n"
    u"    context_suffix TEXT NOT NULL,\r\n"
    u"    typed_prefix TEXT NOT NULL,\r\n"
    u"    full_pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    evidence_score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    occurrence_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    source_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    PRIMARY KEY(context_width, context_suffix, typed_prefix, full_pinyin, text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_competition_query ON dict_base_completion_competition(typed_prefix, context_width, context_suffix, evidence_score DESC);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_completion_pair_audit (\r\n"
    u"    context_width INTEGER NOT NULL,\r\n"
    u"    context_suffix TEXT NOT NULL,\r\n"
    u"    typed_prefix TEXT NOT NULL,\r\n"
    u"    baseline_full_pinyin TEXT NOT NULL,\r\n"
    u"    baseline_text TEXT NOT NULL,\r\n"
    u"    challenger_full_pinyin TEXT NOT NULL,\r\n"
    u"    challenger_text TEXT NOT NULL,\r\n"
    u"    decision INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    keep_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    switch_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    keep_source_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    switch_source_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    confidence_milli INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    PRIMARY KEY(context_width, context_suffix, typed_prefix, baseline_full_pinyin, baseline_text, challenger_full_pinyin, challenger_text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_pair_audit_query ON dict_base_completion_pair_audit(typed_prefix, baseline_full_pinyin, baseline_text, challenger_full_pinyin, challenger_text, context_width DESC, context_suffix);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_short_promotion (\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    baseline_text TEXT NOT NULL,\r\n"
    u"    promoted_text TEXT NOT NULL,\r\n"
    u"    lead INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    candidates TEXT NOT NULL DEFAULT '',\r\n"
    u"    PRIMARY KEY(pinyin, baseline_text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_pinyin_alias (\r\n"
    u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    u"    compact_pinyin TEXT NOT NULL,\r\n"
    u"    word_id INTEGER NOT NULL,\r\n"
    u"    UNIQUE(compact_pinyin, word_id),\r\n"
    u"    FOREIGN KEY(word_id) REFERENCES dict_base(id) ON DELETE CASCADE\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_pinyin_alias_compact ON dict_base_pinyin_alias(compact_pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_jianpin (\r\n"
    u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    u"    word_id INTEGER NOT NULL,\r\n"
    u"    jianpin TEXT NOT NULL,\r\n"
    u"    weight INTEGER DEFAULT 0,\r\n"
    u"    UNIQUE(word_id, jianpin),\r\n"
    u"    FOREIGN KEY(word_id) REFERENCES dict_base(id) ON DELETE CASCADE\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_jianpin_key ON dict_jianpin(jianpin);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_jianpin_key_weight_word ON dict_jianpin(jianpin, weight DESC, word_id);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user (\r\n"
    u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    weight INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    UNIQUE(pinyin, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_pinyin ON dict_user(pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_literal (\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    jianpin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    created_at INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(pinyin, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_pinyin ON dict_user_literal(pinyin);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_compact_pinyin ON dict_user_literal(REPLACE(pinyin, char(39), substr(pinyin, 1, 0)));\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_jianpin ON dict_user_literal(jianpin);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_text ON dict_user_literal(text);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_stats (\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    commit_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    previous_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(pinyin, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_stats_pinyin ON dict_user_stats(pinyin);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_stats_text ON dict_user_stats(text);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_fuzzy_choice (\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    commit_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(pinyin, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_fuzzy_choice_pinyin ON dict_user_fuzzy_choice(pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_query_latest (\r\n"
    u"    query_pinyin TEXT NOT NULL PRIMARY KEY,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    last_used INTEGER DEFAULT 0\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_query_latest_text ON dict_user_query_latest(text);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_context_query_choice (\r\n"
    u"    context_suffix TEXT NOT NULL,\r\n"
    u"    query_pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    commit_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(context_suffix, query_pinyin, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_context_query_choice_lookup ON dict_user_context_query_choice(context_suffix, query_pinyin);\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_context_query_choice_last_used ON dict_user_context_query_choice(last_used);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_completion_feedback (\r\n"
    u"    typed_prefix TEXT NOT NULL,\r\n"
    u"    full_pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    accept_count INTEGER DEFAULT 0,\r\n"
    u"    reject_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(typed_prefix, full_pinyin, text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_completion_feedback_prefix ON dict_user_completion_feedback(typed_prefix, accept_count DESC, last_used DESC);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_long_completion_feedback (\r\n"
    u"    anchor_path TEXT NOT NULL,\r\n"
    u"    suffix_text TEXT NOT NULL,\r\n"
    u"    accept_count INTEGER DEFAULT 0,\r\n"
    u"    reject_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(anchor_path, suffix_text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_long_completion_feedback_anchor ON dict_user_long_completion_feedback(anchor_path, accept_count DESC, last_used DESC);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_penalty (\r\n"
    u"    pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    penalty INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(pinyin, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_penalty_pinyin ON dict_user_penalty(pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_typed_gram (\r\n"
    u"    text TEXT NOT NULL PRIMARY KEY,\r\n"
    u"    count INTEGER DEFAULT 0,\r\n"
    u"    followed INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_bigram (\r\n"
    u"    left_text TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    commit_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(left_text, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_bigram_left_text ON dict_user_bigram(left_text);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_trigram (\r\n"
    u"    prev_prev_text TEXT NOT NULL,\r\n"
    u"    prev_text TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    commit_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(prev_prev_text, prev_text, text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_trigram_prev_pair ON dict_user_trigram(prev_prev_text, prev_text);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_query_path (\r\n"
    u"    query_pinyin TEXT NOT NULL,\r\n"
    u"    path_text TEXT NOT NULL,\r\n"
    u"    commit_count INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(query_pinyin, path_text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_query_path_query ON dict_user_query_path(query_pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_user_query_path_penalty (\r\n"
    u"    query_pinyin TEXT NOT NULL,\r\n"
    u"    path_text TEXT NOT NULL,\r\n"
    u"    penalty INTEGER DEFAULT 0,\r\n"
    u"    last_used INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(query_pinyin, path_text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_query_path_penalty_query ON dict_user_query_path_penalty(query_pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_query_path (\r\n"
    u"    query_pinyin TEXT NOT NULL,\r\n"
    u"    path_text TEXT NOT NULL,\r\n"
    u"    weight INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(query_pinyin, path_text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_query_path_query ON dict_base_query_path(query_pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_lm_transition (\r\n"
    u"    query_pinyin TEXT NOT NULL,\r\n"
    u"    path_text TEXT NOT NULL,\r\n"
    u"    weight INTEGER DEFAULT 0,\r\n"
    u"    PRIMARY KEY(query_pinyin, path_text)\r\n"
    u");\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_lm_transition_query ON dict_base_lm_transition(query_pinyin);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_transition_completion (\r\n"
    u"    typed_prefix TEXT NOT NULL,\r\n"
    u"    full_pinyin TEXT NOT NULL,\r\n"
    u"    text TEXT NOT NULL,\r\n"
    u"    path_text TEXT NOT NULL,\r\n"
    u"    evidence INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    PRIMARY KEY(typed_prefix, full_pinyin, text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_transition_completion_prefix ON dict_base_transition_completion(typed_prefix, evidence DESC);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_long_completion (\r\n"
    u"    anchor_path TEXT NOT NULL,\r\n"
    u"    suffix_pinyin TEXT NOT NULL,\r\n"
    u"    suffix_text TEXT NOT NULL,\r\n"
    u"    suffix_path TEXT NOT NULL,\r\n"
    u"    evidence INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    source_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    PRIMARY KEY(anchor_path, suffix_pinyin, suffix_text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_long_completion_anchor ON dict_base_long_completion(anchor_path, evidence DESC, source_count DESC);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_long_completion_text (\r\n"
    u"    anchor_text TEXT NOT NULL,\r\n"
    u"    anchor_path TEXT NOT NULL,\r\n"
    u"    suffix_pinyin TEXT NOT NULL,\r\n"
    u"    suffix_text TEXT NOT NULL,\r\n"
    u"    suffix_path TEXT NOT NULL,\r\n"
    u"    evidence INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    source_count INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    PRIMARY KEY(anchor_text, anchor_path, suffix_pinyin, suffix_text)\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE INDEX IF NOT EXISTS idx_dict_base_long_completion_text_anchor ON dict_base_long_completion_text(anchor_text, evidence DESC, source_count DESC);\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_char_lm (\r\n"
    u"    ngram TEXT NOT NULL PRIMARY KEY,\r\n"
    u"    score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    backoff INTEGER NOT NULL DEFAULT 0\r\n"
    u") WITHOUT ROWID;\r\n"
    u"\r\n"
    u"CREATE TABLE IF NOT EXISTS dict_base_char_reverse_lm (\r\n"
    u"    ngram TEXT NOT NULL PRIMARY KEY,\r\n"
    u"    score INTEGER NOT NULL DEFAULT 0,\r\n"
    u"    backoff INTEGER NOT NULL DEFAULT 0\r\n"
    u") WITHOUT ROWID;\r\n"
    ;

constexpr TkxSchemaStatement k_schema_statements[] = {
    {u"meta",
     u"CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"},
    {u"dict_base",
     u"CREATE TABLE IF NOT EXISTS dict_base (id INTEGER PRIMARY KEY AUTOINCREMENT, pinyin TEXT NOT NULL, text TEXT NOT NULL, weight INTEGER DEFAULT 0, comment TEXT DEFAULT '', contains_popularity_eligible INTEGER NOT NULL DEFAULT 1);"},
    {u"idx_dict_base_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_pinyin ON dict_base(pinyin);"},
    {u"idx_dict_base_pinyin_weight",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_pinyin_weight ON dict_base(pinyin, weight);"},
    {u"idx_dict_base_text_weight",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_text_weight ON dict_base(text, weight);"},
    {u"idx_dict_base_single_char_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_single_char_pinyin ON dict_base(pinyin) WHERE length(text) = 1;"},
    {u"dict_base_completion_prior",
     u"CREATE TABLE IF NOT EXISTS dict_base_completion_prior (pinyin TEXT NOT NULL, text TEXT NOT NULL, popularity_prior INTEGER NOT NULL DEFAULT 0, corpus_score INTEGER NOT NULL DEFAULT 0, document_score INTEGER NOT NULL DEFAULT 0, source_count INTEGER NOT NULL DEFAULT 0, path_score INTEGER NOT NULL DEFAULT 0, vertical_penalty INTEGER NOT NULL DEFAULT 0, layer_kind INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(pinyin, text)) WITHOUT ROWID;"},
    {u"idx_dict_base_completion_prior_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_prior_pinyin ON dict_base_completion_prior(pinyin, popularity_prior DESC);"},
    {u"dict_base_completion_lookup",
     u"CREATE TABLE IF NOT EXISTS dict_base_completion_lookup (typed_prefix TEXT NOT NULL, full_pinyin TEXT NOT NULL, text TEXT NOT NULL, weight INTEGER NOT NULL DEFAULT 0, popularity_prior INTEGER NOT NULL DEFAULT 0, corpus_score INTEGER NOT NULL DEFAULT 0, document_score INTEGER NOT NULL DEFAULT 0, source_count INTEGER NOT NULL DEFAULT 0, path_score INTEGER NOT NULL DEFAULT 0, vertical_penalty INTEGER NOT NULL DEFAULT 0, layer_kind INTEGER NOT NULL DEFAULT 0, prefix_anchored INTEGER NOT NULL DEFAULT 0, rank_order INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(typed_prefix, full_pinyin, text)) WITHOUT ROWID;"},
    {u"idx_dict_base_completion_lookup_prefix",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_lookup_prefix ON dict_base_completion_lookup(typed_prefix, rank_order);"},
    {u"dict_base_completion_competition",
     u"CREATE TABLE IF NOT EXISTS dict_base_completion_competition (context_width INTEGER NOT NULL, context_suffix TEXT NOT NULL, typed_prefix TEXT NOT NULL, full_pinyin TEXT NOT NULL, text TEXT NOT NULL, evidence_score INTEGER NOT NULL DEFAULT 0, occurrence_count INTEGER NOT NULL DEFAULT 0, source_count INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(context_width, context_suffix, typed_prefix, full_pinyin, text)) WITHOUT ROWID;"},
    {u"idx_dict_base_completion_competition_query",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_competition_query ON dict_base_completion_competition(typed_prefix, context_width, context_suffix, evidence_score DESC);"},
    {u"dict_base_completion_pair_audit",
     u"CREATE TABLE IF NOT EXISTS dict_base_completion_pair_audit (context_width INTEGER NOT NULL, context_suffix TEXT NOT NULL, typed_prefix TEXT NOT NULL, baseline_full_pinyin TEXT NOT NULL, baseline_text TEXT NOT NULL, challenger_full_pinyin TEXT NOT NULL, challenger_text TEXT NOT NULL, decision INTEGER NOT NULL DEFAULT 0, keep_count INTEGER NOT NULL DEFAULT 0, switch_count INTEGER NOT NULL DEFAULT 0, keep_source_count INTEGER NOT NULL DEFAULT 0, switch_source_count INTEGER NOT NULL DEFAULT 0, confidence_milli INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(context_width, context_suffix, typed_prefix, baseline_full_pinyin, baseline_text, challenger_full_pinyin, challenger_text)) WITHOUT ROWID;"},
    {u"idx_dict_base_completion_pair_audit_query",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_completion_pair_audit_query ON dict_base_completion_pair_audit(typed_prefix, baseline_full_pinyin, baseline_text, challenger_full_pinyin, challenger_text, context_width DESC, context_suffix);"},
    {u"dict_base_short_promotion",
     u"CREATE TABLE IF NOT EXISTS dict_base_short_promotion (pinyin TEXT NOT NULL, baseline_text TEXT NOT NULL, promoted_text TEXT NOT NULL, lead INTEGER NOT NULL DEFAULT 0, candidates TEXT NOT NULL DEFAULT '', PRIMARY KEY(pinyin, baseline_text)) WITHOUT ROWID;"},
    {u"dict_base_pinyin_alias",
     u"CREATE TABLE IF NOT EXISTS dict_base_pinyin_alias (id INTEGER PRIMARY KEY AUTOINCREMENT, compact_pinyin TEXT NOT NULL, word_id INTEGER NOT NULL, UNIQUE(compact_pinyin, word_id), FOREIGN KEY(word_id) REFERENCES dict_base(id) ON DELETE CASCADE);"},
    {u"idx_dict_base_pinyin_alias_compact",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_pinyin_alias_compact ON dict_base_pinyin_alias(compact_pinyin);"},
    {u"dict_jianpin",
     u"CREATE TABLE IF NOT EXISTS dict_jianpin (id INTEGER PRIMARY KEY AUTOINCREMENT, word_id INTEGER NOT NULL, jianpin TEXT NOT NULL, weight INTEGER DEFAULT 0, UNIQUE(word_id, jianpin), FOREIGN KEY(word_id) REFERENCES dict_base(id) ON DELETE CASCADE);"},
    {u"idx_dict_jianpin_key",
     u"CREATE INDEX IF NOT EXISTS idx_dict_jianpin_key ON dict_jianpin(jianpin);"},
    {u"idx_dict_jianpin_key_weight_word",
     u"CREATE INDEX IF NOT EXISTS idx_dict_jianpin_key_weight_word ON dict_jianpin(jianpin, weight DESC, word_id);"},
    {u"dict_user",
     u"CREATE TABLE IF NOT EXISTS dict_user (id INTEGER PRIMARY KEY AUTOINCREMENT, pinyin TEXT NOT NULL, text TEXT NOT NULL, weight INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, UNIQUE(pinyin, text));"},
    {u"idx_dict_user_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_pinyin ON dict_user(pinyin);"},
    {u"dict_user_literal",
     u"CREATE TABLE IF NOT EXISTS dict_user_literal (pinyin TEXT NOT NULL, jianpin TEXT NOT NULL, text TEXT NOT NULL, created_at INTEGER DEFAULT 0, PRIMARY KEY(pinyin, text));"},
    {u"idx_dict_user_literal_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_pinyin ON dict_user_literal(pinyin);"},
    {u"idx_dict_user_literal_compact_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_compact_pinyin ON dict_user_literal(REPLACE(pinyin, char(39), substr(pinyin, 1, 0)));"},
    {u"idx_dict_user_literal_jianpin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_jianpin ON dict_user_literal(jianpin);"},
    {u"idx_dict_user_literal_text",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_literal_text ON dict_user_literal(text);"},
    {u"dict_user_stats",
     u"CREATE TABLE IF NOT EXISTS dict_user_stats (pinyin TEXT NOT NULL, text TEXT NOT NULL, commit_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, previous_used INTEGER DEFAULT 0, PRIMARY KEY(pinyin, text));"},
    {u"idx_dict_user_stats_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_stats_pinyin ON dict_user_stats(pinyin);"},
    {u"idx_dict_user_stats_text",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_stats_text ON dict_user_stats(text);"},
    {u"dict_user_fuzzy_choice",
     u"CREATE TABLE IF NOT EXISTS dict_user_fuzzy_choice (pinyin TEXT NOT NULL, text TEXT NOT NULL, commit_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(pinyin, text));"},
    {u"idx_dict_user_fuzzy_choice_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_fuzzy_choice_pinyin ON dict_user_fuzzy_choice(pinyin);"},
    {u"dict_user_query_latest",
     u"CREATE TABLE IF NOT EXISTS dict_user_query_latest (query_pinyin TEXT NOT NULL PRIMARY KEY, text TEXT NOT NULL, last_used INTEGER DEFAULT 0);"},
    {u"idx_dict_user_query_latest_text",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_query_latest_text ON dict_user_query_latest(text);"},
    {u"dict_user_context_query_choice",
     u"CREATE TABLE IF NOT EXISTS dict_user_context_query_choice (context_suffix TEXT NOT NULL, query_pinyin TEXT NOT NULL, text TEXT NOT NULL, commit_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(context_suffix, query_pinyin, text));"},
    {u"idx_dict_user_context_query_choice_lookup",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_context_query_choice_lookup ON dict_user_context_query_choice(context_suffix, query_pinyin);"},
    {u"idx_dict_user_context_query_choice_last_used",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_context_query_choice_last_used ON dict_user_context_query_choice(last_used);"},
    {u"dict_user_completion_feedback",
     u"CREATE TABLE IF NOT EXISTS dict_user_completion_feedback (typed_prefix TEXT NOT NULL, full_pinyin TEXT NOT NULL, text TEXT NOT NULL, accept_count INTEGER DEFAULT 0, reject_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(typed_prefix, full_pinyin, text)) WITHOUT ROWID;"},
    {u"idx_dict_user_completion_feedback_prefix",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_completion_feedback_prefix ON dict_user_completion_feedback(typed_prefix, accept_count DESC, last_used DESC);"},
    {u"dict_user_long_completion_feedback",
     u"CREATE TABLE IF NOT EXISTS dict_user_long_completion_feedback (anchor_path TEXT NOT NULL, suffix_text TEXT NOT NULL, accept_count INTEGER DEFAULT 0, reject_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(anchor_path, suffix_text)) WITHOUT ROWID;"},
    {u"idx_dict_user_long_completion_feedback_anchor",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_long_completion_feedback_anchor ON dict_user_long_completion_feedback(anchor_path, accept_count DESC, last_used DESC);"},
    {u"dict_user_penalty",
     u"CREATE TABLE IF NOT EXISTS dict_user_penalty (pinyin TEXT NOT NULL, text TEXT NOT NULL, penalty INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(pinyin, text));"},
    {u"idx_dict_user_penalty_pinyin",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_penalty_pinyin ON dict_user_penalty(pinyin);"},
    {u"dict_user_typed_gram",
     u"CREATE TABLE IF NOT EXISTS dict_user_typed_gram (text TEXT NOT NULL PRIMARY KEY, count INTEGER DEFAULT 0, followed INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0) WITHOUT ROWID;"},
    {u"dict_user_bigram",
     u"CREATE TABLE IF NOT EXISTS dict_user_bigram (left_text TEXT NOT NULL, text TEXT NOT NULL, commit_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(left_text, text));"},
    {u"idx_dict_user_bigram_left_text",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_bigram_left_text ON dict_user_bigram(left_text);"},
    {u"dict_user_trigram",
     u"CREATE TABLE IF NOT EXISTS dict_user_trigram (prev_prev_text TEXT NOT NULL, prev_text TEXT NOT NULL, text TEXT NOT NULL, commit_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(prev_prev_text, prev_text, text));"},
    {u"idx_dict_user_trigram_prev_pair",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_trigram_prev_pair ON dict_user_trigram(prev_prev_text, prev_text);"},
    {u"dict_user_query_path",
     u"CREATE TABLE IF NOT EXISTS dict_user_query_path (query_pinyin TEXT NOT NULL, path_text TEXT NOT NULL, commit_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(query_pinyin, path_text));"},
    {u"idx_dict_user_query_path_query",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_query_path_query ON dict_user_query_path(query_pinyin);"},
    {u"dict_user_query_path_penalty",
     u"CREATE TABLE IF NOT EXISTS dict_user_query_path_penalty (query_pinyin TEXT NOT NULL, path_text TEXT NOT NULL, penalty INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(query_pinyin, path_text));"},
    {u"idx_dict_user_query_path_penalty_query",
     u"CREATE INDEX IF NOT EXISTS idx_dict_user_query_path_penalty_query ON dict_user_query_path_penalty(query_pinyin);"},
    {u"dict_base_query_path",
     u"CREATE TABLE IF NOT EXISTS dict_base_query_path (query_pinyin TEXT NOT NULL, path_text TEXT NOT NULL, weight INTEGER DEFAULT 0, PRIMARY KEY(query_pinyin, path_text));"},
    {u"idx_dict_base_query_path_query",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_query_path_query ON dict_base_query_path(query_pinyin);"},
    {u"dict_base_lm_transition",
     u"CREATE TABLE IF NOT EXISTS dict_base_lm_transition (query_pinyin TEXT NOT NULL, path_text TEXT NOT NULL, weight INTEGER DEFAULT 0, PRIMARY KEY(query_pinyin, path_text));"},
    {u"idx_dict_base_lm_transition_query",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_lm_transition_query ON dict_base_lm_transition(query_pinyin);"},
    {u"dict_base_transition_completion",
     u"CREATE TABLE IF NOT EXISTS dict_base_transition_completion (typed_prefix TEXT NOT NULL, full_pinyin TEXT NOT NULL, text TEXT NOT NULL, path_text TEXT NOT NULL, evidence INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(typed_prefix, full_pinyin, text)) WITHOUT ROWID;"},
    {u"idx_dict_base_transition_completion_prefix",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_transition_completion_prefix ON dict_base_transition_completion(typed_prefix, evidence DESC);"},
    {u"dict_base_long_completion",
     u"CREATE TABLE IF NOT EXISTS dict_base_long_completion (anchor_path TEXT NOT NULL, suffix_pinyin TEXT NOT NULL, suffix_text TEXT NOT NULL, suffix_path TEXT NOT NULL, evidence INTEGER NOT NULL DEFAULT 0, source_count INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(anchor_path, suffix_pinyin, suffix_text)) WITHOUT ROWID;"},
    {u"idx_dict_base_long_completion_anchor",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_long_completion_anchor ON dict_base_long_completion(anchor_path, evidence DESC, source_count DESC);"},
    {u"dict_base_long_completion_text",
     u"CREATE TABLE IF NOT EXISTS dict_base_long_completion_text (anchor_text TEXT NOT NULL, anchor_path TEXT NOT NULL, suffix_pinyin TEXT NOT NULL, suffix_text TEXT NOT NULL, suffix_path TEXT NOT NULL, evidence INTEGER NOT NULL DEFAULT 0, source_count INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(anchor_text, anchor_path, suffix_pinyin, suffix_text)) WITHOUT ROWID;"},
    {u"idx_dict_base_long_completion_text_anchor",
     u"CREATE INDEX IF NOT EXISTS idx_dict_base_long_completion_text_anchor ON dict_base_long_completion_text(anchor_text, evidence DESC, source_count DESC);"},
    {u"dict_base_char_lm",
     u"CREATE TABLE IF NOT EXISTS dict_base_char_lm (ngram TEXT NOT NULL PRIMARY KEY, score INTEGER NOT NULL DEFAULT 0, backoff INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"},
    {u"dict_base_char_reverse_lm",
     u"CREATE TABLE IF NOT EXISTS dict_base_char_reverse_lm (ngram TEXT NOT NULL PRIMARY KEY, score INTEGER NOT NULL DEFAULT 0, backoff INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"},
};

}  // namespace

std::u16string_view builtin_schema_text() {
  return {k_builtin_schema_text, sizeof(k_builtin_schema_text) / sizeof(char16_t) - 1};
}

std::span<const TkxSchemaStatement> builtin_schema_statements() { return k_schema_statements; }

}  // namespace kx
