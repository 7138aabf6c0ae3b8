/*
 * Reads clause files, scores what the engine answered for each clause and formats the results as
 * Markdown tables and tab-separated lines. An outcome added to the summary goes into the overall
 * tally and, if its length fits, into one length bucket; the table functions then read those
 * tallies without changing them. Lengths and edit distances count code points rather than UTF-16
 * units, so a character outside the basic plane weighs as much as any other. The conversion
 * benchmark's options and usage text are handled here too.
 */
#include "conversion/kx_conversion_metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/kx_text.h"
#include "common/kx_surrogates.h"

namespace kx {
namespace {

// The characters of a text as code points; a lone surrogate stays one unit.
std::vector<char32_t> code_points(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // Joins the two halves of a surrogate pair. For D840 DC00 the high half gives 0x40 shifted
      // by ten bits, 0x10000, and the low half 0, so the sum is U+20000.
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // The low half is already used, so the loop must step over it or it would be counted as a
      // second character.
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Keeps empty fields, so column positions hold: two tabs in a row give an empty field between
// them, and a line without a tab is one field. The fields are views into the line and must not
// outlive its text.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// An empty text passes, which is how a clause may leave its syllables column empty; the caller
// checks separately that typed is not.
bool is_key_text(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'\''; });
}

std::string line_error(std::int32_t line, const char* what) { return "line " + std::to_string(line) + ": " + what; }

std::string format_fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string percent(std::int64_t part, std::int64_t whole) {
  // An empty bucket prints a dash instead of dividing by zero. Otherwise 1 of 3 gives 33.3%.
  if (whole <= 0) return "-";
  return format_fixed(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + "%";
}

std::string ms_of_us(std::int64_t us) { return format_fixed(static_cast<double>(us) / 1000.0, 2); }

// A text as one column of a tab-separated line.
std::string column_text(std::u16string_view text) {
  // A tab or line break inside a text would shift the columns or split the line, so each becomes
  // one space.
  std::string out = u8(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string tally_row(const std::string& label, const TkxConversionTally& t) {
  std::string row = "| " + label + " | " + std::to_string(t.clauses) + " | " + percent(t.top1, t.clauses) + " | " +
                    percent(t.top5, t.clauses) + " | ";
  row += t.clauses > 0 ? format_fixed(100.0 * t.char_accuracy(), 1) + "%" : std::string("-");
  // Sorts a copy, so the tally keeps its latencies in the order they were added. The last element
  // of the sorted copy is then the maximum for the final column.
  std::vector<std::int64_t> sorted = t.key_latencies_us;
  std::sort(sorted.begin(), sorted.end());
  // Without latencies the row still needs its three percentile cells and the maximum, hence four
  // dashes.
  if (sorted.empty()) return row + " | - | - | - | - |\n";
  for (double p : {50.0, 95.0, 99.0}) row += " | " + ms_of_us(percentile(sorted, p));
  return row + " | " + ms_of_us(sorted.back()) + " |\n";
}

}  // namespace

bool read_clause_file(const std::string& path, std::vector<TkxConversionClause>& clauses, std::string& error) {
  // Binary mode leaves line endings as they are in the file; the parser strips the carriage return
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  if (!parse_conversion_tsv(buffer.str(), clauses, error)) {
    // The parser knows the line but not the file, so the path is put in front of its message. An
    // empty file is no error: it gives no clauses and returns true.
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool open_bench_output(const std::string& path, std::ofstream& out) {
  // An empty path means the output was not asked for. That counts as success and leaves the stream
  // closed, so callers test is_open() before they write.
  if (path.empty()) return true;
  out.open(path, std::ios::binary | std::ios::trunc);
  if (out) return true;
  std::cerr << "cannot write " << path << "\n";
  return false;
}

// Uses the steady clock, so setting the system time during a run does not bend the figure.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool read_clause_file_or_say(const std::string& path, std::vector<TkxConversionClause>& clauses) {
  std::string error;
  if (read_clause_file(path, clauses, error)) return true;
  std::cerr << error << "\n";
  return false;
}

bool parse_conversion_tsv(std::string_view text, std::vector<TkxConversionClause>& clauses, std::string& error) {
  // Old clauses are dropped first. When a later line fails, the clauses read before it stay in the
  // vector, so a caller must go by the result and not by whether the vector is empty.
  clauses.clear();
  error.clear();
  std::int32_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its line break. The end is then the text's size, and the next start
    // lies one past it, which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so the number in an error message and in
    // the clause is the line's place in the file.
    ++line_number;
    // Lines that end in CR LF leave a carriage return behind. Without this it would stick to the
    // last column, and a blank line would not look empty.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = split_tabs(line);
    // Typed, syllables and expected are required, though syllables may be empty. A fourth column
    // is taken as the source and further ones are ignored.
    if (fields.size() < 3) {
      error = line_error(line_number, "expected the columns typed, syllables and expected");
      return false;
    }
    TkxConversionClause clause;
    clause.typed = u16(fields[0]);
    clause.syllables = u16(fields[1]);
    clause.expected = u16(fields[2]);
    if (fields.size() > 3) clause.source = u16(fields[3]);
    clause.line = line_number;
    if (clause.typed.empty() || clause.expected.empty()) {
      error = line_error(line_number, "typed and expected must not be empty");
      return false;
    }
    if (!is_key_text(clause.typed) || !is_key_text(clause.syllables)) {
      error = line_error(line_number, "typed and syllables may hold letters and apostrophes only");
      return false;
    }
    clauses.push_back(std::move(clause));
  }
  return true;
}

std::int32_t char_count(std::u16string_view text) { return static_cast<std::int32_t>(code_points(text).size()); }

std::int32_t char_edit_distance(std::u16string_view a, std::u16string_view b) {
  const std::vector<char32_t> x = code_points(a);
  const std::vector<char32_t> y = code_points(b);
  // One row of the distance matrix at a time.
  std::vector<std::int32_t> row(y.size() + 1);
  // The first row is the cost of building each prefix of b from nothing, so an empty a returns the
  // length of b.
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = static_cast<std::int32_t>(j);
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::int32_t diagonal = row[0];
    row[0] = static_cast<std::int32_t>(i);
    for (std::size_t j = 1; j <= y.size(); ++j) {
      // The row is overwritten in place, so the old value is saved first: it is the deletion cost
      // here and the diagonal for the next column.
      const std::int32_t above = row[j];
      const std::int32_t substitute = diagonal + (x[i - 1] == y[j - 1] ? 0 : 1);
      // Takes the cheapest of deleting, inserting and substituting. For 七点 against 起点 the row goes
      // from 0 1 2 to 1 1 2 and then 2 2 1, so the distance is 1.
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// Nearest-rank percentile: it returns a value that was measured, never an average of two. With ten
// values p50 is the fifth and p95 the tenth, since 9.5 rounds up. The vector is taken by value, so
// sorting leaves the caller's untouched.
std::int64_t percentile(std::vector<std::int64_t> values, double percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  double rank = std::ceil(percent / 100.0 * n);
  // A percent of 0 would give rank 0, and the index below would wrap around; the clamps keep the
  // rank between 1 and the number of values.
  if (rank < 1) rank = 1;
  if (rank > n) rank = n;
  return values[static_cast<std::size_t>(rank) - 1];
}

// A single character or more than 24 gives -1. Such a clause counts in the overall row but in no
// bucket, so the bucket rows need not add up to it. The numbers must stay in step with the labels
// below.
int length_bucket(std::int32_t chars) {
  if (chars >= 2 && chars <= 4) return 0;
  if (chars >= 5 && chars <= 8) return 1;
  if (chars >= 9 && chars <= 14) return 2;
  if (chars >= 15 && chars <= 24) return 3;
  return -1;
}

const char* length_bucket_label(int bucket) {
  static const char* const labels[kx_length_bucket_count] = {"2-4", "5-8", "9-14", "15-24"};
  return bucket >= 0 && bucket < kx_length_bucket_count ? labels[bucket] : "";
}

// Gives the place from 1 to 5 at which the expected text stands, or 0 when the first five do not
// hold it. The match is exact, so one different character is a miss.
int rank_of_expected(const TkxClauseOutcome& outcome) {
  const std::size_t n = std::min<std::size_t>(outcome.top_texts.size(), 5);
  for (std::size_t i = 0; i < n; ++i)
    if (outcome.top_texts[i] == outcome.expected) return static_cast<int>(i) + 1;
  return 0;
}

void TkxConversionTally::add(const TkxClauseOutcome& outcome) {
  ++clauses;
  const int rank = rank_of_expected(outcome);
  if (rank == 1) ++top1;
  if (rank >= 1) ++top5;
  // The first page is scored apart from the final one, so the page table can show how often
  // finishing the page changed the top text to or from the right one.
  if (!outcome.first_top_texts.empty() && outcome.first_top_texts.front() == outcome.expected) ++first_top1;
  final_latencies_us.insert(final_latencies_us.end(), outcome.final_latencies_us.begin(),
                            outcome.final_latencies_us.end());
  // An empty page is scored as an empty text, which costs the full length of the expected one
  // instead of being left out.
  const std::u16string first = outcome.top_texts.empty() ? std::u16string() : outcome.top_texts.front();
  edit_distance_sum += char_edit_distance(first, outcome.expected);
  length_sum += char_count(outcome.expected);
  key_latencies_us.insert(key_latencies_us.end(), outcome.key_latencies_us.begin(), outcome.key_latencies_us.end());
}

double TkxConversionTally::char_accuracy() const {
  if (length_sum <= 0) return 0;
  // Pools edits and lengths over the clauses, so long clauses weigh more than short ones. The
  // result can fall below zero: a top text of five characters that contains an expected text of
  // two costs 3 edits, and 1 - 3/2 is -0.5.
  return 1.0 - static_cast<double>(edit_distance_sum) / static_cast<double>(length_sum);
}

void TkxConversionSummary::add(const TkxClauseOutcome& outcome) {
  overall.add(outcome);
  // The bucket follows the expected text's characters, not the keys typed or the text the engine
  // gave.
  const int bucket = length_bucket(char_count(outcome.expected));
  if (bucket >= 0) buckets[static_cast<std::size_t>(bucket)].add(outcome);
}

std::string format_summary_table(const TkxConversionSummary& summary, const TkxConversionRunFigures& figures) {
  std::string out =
      "| length | clauses | top-1 | top-5 | char accuracy | key p50 ms | key p95 ms | key p99 ms | key max ms |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  out += tally_row("all", summary.overall);
  for (int b = 0; b < kx_length_bucket_count; ++b)
    out += tally_row(length_bucket_label(b), summary.buckets[static_cast<std::size_t>(b)]);
  out += "\n| load ms | run ms | keys | peak RSS KiB |\n|---:|---:|---:|---:|\n";
  // The key count is the number of latencies, as the benchmark stores one for each key it drives.
  out += "| " + format_fixed(figures.load_ms, 1) + " | " + format_fixed(figures.run_ms, 1) + " | " +
         std::to_string(summary.overall.key_latencies_us.size()) + " | " + std::to_string(figures.peak_rss_kb) + " |\n";
  return out;
}

std::string format_page_table(const TkxConversionSummary& summary) {
  std::string out =
      "| length | clauses | first-page top-1 | final top-1 | first p50 ms | first p95 ms | first p99 ms | final p50 ms "
      "| final p95 ms | final p99 ms |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  const auto row = [&out](const std::string& label, const TkxConversionTally& t) {
    out += "| " + label + " | " + std::to_string(t.clauses) + " | " + percent(t.first_top1, t.clauses) + " | " +
           percent(t.top1, t.clauses);
    // The first three figures time keys to their first page, the next three to the final page.
    // Pages that were not finished in time have no final latency, so the two sets can differ in
    // size.
    for (const std::vector<std::int64_t>* times : {&t.key_latencies_us, &t.final_latencies_us})
      for (double p : {50.0, 95.0, 99.0})
        out += " | " + (times->empty() ? std::string("-") : ms_of_us(percentile(*times, p)));
    out += " |\n";
  };
  row("all", summary.overall);
  for (int b = 0; b < kx_length_bucket_count; ++b)
    row(length_bucket_label(b), summary.buckets[static_cast<std::size_t>(b)]);
  return out;
}

std::string format_per_clause_header() { return "#peer\tvirelune\n"; }

// The columns are the expected text, the top text, its rank (0 for a miss), the key latencies in
// microseconds joined by commas, and up to five texts joined by bars. Empty lists leave empty
// columns, so the positions hold.
std::string format_per_clause_line(const TkxClauseOutcome& outcome) {
  std::string out = column_text(outcome.expected) + "\t";
  out += outcome.top_texts.empty() ? std::string() : column_text(outcome.top_texts.front());
  out += '\t';
  out += std::to_string(rank_of_expected(outcome));
  out += '\t';
  for (std::size_t i = 0; i < outcome.key_latencies_us.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(outcome.key_latencies_us[i]);
  }
  out += '\t';
  const std::size_t n = std::min<std::size_t>(outcome.top_texts.size(), 5);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += '|';
    out += column_text(outcome.top_texts[i]);
  }
  // The final latencies and the first page's top text are written only when there is something to
  // report. With the page models on the key's path both are empty, and the line ends after five
  // columns.
  if (outcome.final_latencies_us.empty() && outcome.first_top_texts.empty()) return out + "\n";
  out += '\t';
  for (std::size_t i = 0; i < outcome.final_latencies_us.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(outcome.final_latencies_us[i]);
  }
  out += '\t';
  if (!outcome.first_top_texts.empty()) out += column_text(outcome.first_top_texts.front());
  return out + "\n";
}

// The benchmark writes this after the last clause line, because the run time and peak memory are
// not known earlier.
std::string format_per_clause_meta(std::int32_t clauses, const TkxConversionRunFigures& figures) {
  return "#meta\tclauses=" + std::to_string(clauses) + "\tload_ms=" + format_fixed(figures.load_ms, 1) +
         "\trun_ms=" + format_fixed(figures.run_ms, 1) + "\tpeak_rss_kb=" + std::to_string(figures.peak_rss_kb) + "\n";
}

// These names serve the report and the option parser alike, which compares the value of --budget
// with them, so changing one changes what the command line accepts.
const char* bench_budget_name(TkxBenchBudget budget) {
  switch (budget) {
    case TkxBenchBudget::deterministic: return "deterministic";
    case TkxBenchBudget::production: return "production";
    case TkxBenchBudget::wall_clock: return "wall-clock";
  }
  return "deterministic";
}

bool parse_conversion_bench_args(const std::vector<std::string>& args, TkxConversionBenchOptions& options,
                                 std::string& error) {
  // Starts from the defaults, so nothing carries over from an earlier parse. On failure the
  // options may be partly filled and error says why.
  options = TkxConversionBenchOptions{};
  error.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = arg + " needs a value";
        return false;
      }
      // Moves the loop's index on, so the value is not read again as an option. It is taken even
      // with a leading dash, so --limit -5 fails on its range and not as an unknown option.
      out = args[++i];
      return true;
    };
    // The option's value as a whole number of at least `least`.
    auto whole_value = [&](std::int32_t least, std::int32_t& out) {
      std::string text;
      if (!value(text)) return false;
      std::int32_t n = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // The number must use up the whole text: 12x stops at the x and is refused. A value too
      // large for 32 bits sets the error code and is refused as well.
      if (ec != std::errc() || end != text.data() + text.size() || n < least) {
        error = arg + " needs a whole number of at least " + std::to_string(least) + ", not " + text;
        return false;
      }
      out = n;
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a later bad option is still reported; only the need for a
      // clause file is waived.
      options.help = true;
    } else if (arg == "--apostrophes") {
      options.apostrophes = true;
    } else if (arg == "--limit") {
      if (!whole_value(1, options.limit)) return false;
    } else if (arg == "--per-clause") {
      if (!value(options.per_clause_path)) return false;
    } else if (arg == "--dict") {
      if (!value(options.dictionary_path)) return false;
    } else if (arg == "--trace-models") {
      if (!value(options.trace_models_dir)) return false;
    } else if (arg == "--trace-last-key") {
      options.trace_last_key_only = true;
    } else if (arg == "--no-char-lm") {
      options.char_lm = false;
    } else if (arg == "--context-runs") {
      // A run of one clause would have no clause before it to give as context, so the least is 2.
      if (!whole_value(2, options.context_runs)) return false;
    } else if (arg == "--commit-in-order") {
      options.commit_in_order = true;
    } else if (arg == "--lm-threads") {
      if (!whole_value(1, options.lm_threads)) return false;
    } else if (arg == "--lm-calls") {
      if (!value(options.lm_calls_path)) return false;
    } else if (arg == "--cpu-time") {
      options.cpu_time = true;
    } else if (arg == "--page-models-on-key") {
      options.page_models_on_key = true;
    } else if (arg == "--key-interval-ms") {
      if (!whole_value(1, options.key_interval_ms)) return false;
    } else if (arg == "--space-wait-ms") {
      // Zero is a real choice, no waiting at all. The benchmark takes a negative value as not
      // given and uses the host's wait.
      if (!whole_value(0, options.space_wait_ms)) return false;
    } else if (arg == "--budget") {
      std::string text;
      if (!value(text)) return false;
      bool known = false;
      for (TkxBenchBudget budget :
           {TkxBenchBudget::deterministic, TkxBenchBudget::production, TkxBenchBudget::wall_clock})
        if (text == bench_budget_name(budget)) {
          options.budget = budget;
          known = true;
        }
      if (!known) {
        error = "--budget is deterministic, production or wall-clock, not " + text;
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (!options.tsv_path.empty()) {
      error = "one clause file only, not also " + arg;
      return false;
    } else {
      // A lone dash also lands here, because the option test above asks for more than one
      // character.
      options.tsv_path = arg;
    }
  }
  // Checks that involve several options wait until the loop is done, so the order on the command
  // line does not matter.
  if (options.tsv_path.empty() && !options.help) {
    error = "no clause file given";
    return false;
  }
  if (options.trace_last_key_only && options.trace_models_dir.empty()) {
    error = "--trace-last-key needs --trace-models";
    return false;
  }
  // With the page models on the key's path each key has one page, so a key interval or a wait for
  // Space would have nothing to act on.
  if (options.page_models_on_key && (options.key_interval_ms > 0 || options.space_wait_ms >= 0)) {
    error = "--page-models-on-key leaves no page to finish after its key";
    return false;
  }
  if (!options.char_lm && (options.lm_threads > 0 || !options.lm_calls_path.empty())) {
    // If both options were given without the model, the message names the threads first.
    error = options.lm_threads > 0 ? "--lm-threads needs the character model" : "--lm-calls needs the character model";
    return false;
  }
  return true;
}

// The parser does not read this text, so an option added or changed there has to be changed here
// by hand.
std::string conversion_bench_usage() {
  return "usage: kx_conversion_bench FILE.tsv [--limit N] [--apostrophes] [--per-clause FILE] [--dict FILE]\n"
         "                           [--budget MODE] [--trace-models DIR [--trace-last-key]] [--no-char-lm]\n"
         "                           [--context-runs N] [--commit-in-order] [--lm-threads N] [--lm-calls FILE]\n"
         "                           [--cpu-time] [--page-models-on-key | --key-interval-ms N [--space-wait-ms N]]\n"
         "  Types every clause of FILE.tsv key by key into a fresh engine state and prints\n"
         "  top-1, top-5, character accuracy and per-key latency as Markdown tables.\n"
         "  --limit N         the first N clauses only\n"
         "  --apostrophes     type the syllables column (with apostrophes) instead of typed\n"
         "  --per-clause FILE one tab-separated line per clause, for side-by-side scoring\n"
         "  --dict FILE       the simplified base dictionary (default: base_dict/ beside the program)\n"
         "  --budget MODE     the long searches' budget: deterministic (the default; work alone, so\n"
         "                    the figures repeat), production or wall-clock (cut on the clock, as\n"
         "                    the host does); the report names the mode it ran\n"
         "  --trace-models DIR at every call of a tree model, one line per candidate with its\n"
         "                    features as the trees read them, in DIR/<model>.tsv (for training);\n"
         "                    after each key the host's one-key rerank or continuation choice is\n"
         "                    made as well (traced, not applied)\n"
         "  --trace-last-key  trace only the calls made for the last key of each clause\n"
         "  --no-char-lm      type without the character model (by default the model in char_lm/\n"
         "                    beside the program is loaded as the host loads it, and a model that\n"
         "                    does not load stops the run)\n"
         "  --context-runs N  the clauses come in runs of N consecutive clauses of one document:\n"
         "                    each after the first of its run is typed with the clause before it\n"
         "                    (and \"，\") as the left context a host reports\n"
         "  --commit-in-order the clauses of each run (of the whole file without --context-runs)\n"
         "                    are typed one after another into one session with the user's\n"
         "                    dictionary kept: after its last key each clause is committed as a\n"
         "                    user would, picked with its number key when the page shows it, else\n"
         "                    written by hand (committed text that teaches nothing), then \"，\" is\n"
         "                    typed; the run's text so far is reported as the text before the caret\n"
         "  --lm-threads N    the character model's intra-operator threads (default: the host's\n"
         "                    own choice: the processors it may use, 1 to 8)\n"
         "  --lm-calls FILE   one line per call of the character model or the pinyin repair on it:\n"
         "                    clause, key, kind, microseconds, the caller's return addresses (for\n"
         "                    addr2line), min_count, max_nodes, result, text count, context, texts\n"
         "  --cpu-time        time each key by the processor time of the process instead of the\n"
         "                    wall clock: what the key cost without the time it waited for a\n"
         "                    core, to compare two builds on a busy machine (with the\n"
         "                    deterministic budget both do the same work)\n"
         "  Keys are timed to their first page, which the engine shows without its page model\n"
         "  steps' calls (the short rerank, the long top's re-pick, the long repair, the word\n"
         "  placements, the short phrase, the mixed abbreviations); their model work is answered\n"
         "  after the key and the page finished, as the host does (the time to that final page\n"
         "  and the first page's top-1 in a second table). Without --key-interval-ms every page\n"
         "  is finished before the next key, so top-1 and the pages are those of a key that\n"
         "  waited for its models.\n"
         "  --page-models-on-key the page model steps on the key's path instead (one page a key)\n"
         "  --key-interval-ms N keys every N ms, Space N ms after the last: a page is finished only\n"
         "                    where its models answered before the next key (before Space and its\n"
         "                    wait, for the last one); top-1 is then what Space commits\n"
         "  --space-wait-ms N how long Space waits for the last page (default: as the host does)\n";
}

const std::u16string& clause_keys(const TkxConversionBenchOptions& options, const TkxConversionClause& clause) {
  // A clause without syllables falls back to its typed column even with --apostrophes, so there
  // are keys to type. The result refers into the clause and is valid only as long as the clause
  // is.
  return options.apostrophes && !clause.syllables.empty() ? clause.syllables : clause.typed;
}

}  // namespace kx
