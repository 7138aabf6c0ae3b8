#pragma once
// Writes one base dictionary database: the built-in schema, rollback
// journal, every table filled in one transaction, then VACUUM. The file is
// written beside its final path and moved over it only when complete.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kx_char_ngram.h"
#include "kx_dict_assembly.h"

namespace kx {

struct TkxPathWeight {
  std::u16string query_pinyin;
  std::u16string path_text;  // segments joined by U+0003
  std::int32_t weight = 0;
};

struct TkxBaseDatabase {
  std::vector<TkxBaseEntry> entries;
  std::vector<TkxTextScore> word_frequency;
  std::vector<TkxTextScore> conversation_frequency;
  std::vector<TkxCharNgramRow> char_lm;
  std::vector<TkxCharNgramRow> char_reverse_lm;
  std::vector<TkxPathWeight> query_paths;
  std::vector<TkxPathWeight> lm_transitions;
};

// Row counts per table of the written file, read back from it.
using TkxTableCounts = std::map<std::string, std::int64_t>;

bool write_base_database(const std::string& path, const TkxBaseDatabase& data, TkxTableCounts& counts,
                         std::string& error);

}  // namespace kx
