#pragma once
// The rows of a graph file's embedding, read from the file itself.
//
// A graph that takes its tokens' rows as its first input (token_rows,
// [1, T, width]) instead of their ids leaves its embedding to the output
// layer alone, which the runtime keeps only in the form it packs. The rows
// a run feeds are read from the embedding's bytes in the graph file with
// pread: no mapping, so the file's pages stay in the system's file cache
// and out of the process's resident set (a mapping of the embedding had
// nearly all its pages resident after two minutes of typing, the
// characters typed being spread all over it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::lm {

class TkxEmbeddingRows {
 public:
  TkxEmbeddingRows() = default;
  TkxEmbeddingRows(const TkxEmbeddingRows&) = delete;
  TkxEmbeddingRows& operator=(const TkxEmbeddingRows&) = delete;
  ~TkxEmbeddingRows();

  // Opens the graph file (UTF-8 path) and finds the initializer `name`: a
  // single-precision matrix [rows, width] stored in the file as its raw
  // bytes. Throws TkxLmError when the file cannot be read or the tensor is
  // missing, of another type or shape, or stored elsewhere.
  void open(const std::string& path, const char* name, std::int64_t rows, std::int64_t width);
  bool is_open() const { return m_fd >= 0; }
  std::int64_t rows() const { return m_rows; }
  std::int64_t width() const { return m_width; }
  // Where the matrix's first byte lies in the file.
  std::uint64_t offset() const { return m_offset; }
  // Reads the row of token `id` into out (width floats); throws TkxLmError
  // when the id is out of range or the file gives fewer bytes.
  void read_row(std::int64_t id, float* out) const;

 private:
  int m_fd = -1;
  std::uint64_t m_offset = 0;
  std::int64_t m_rows = 0;
  std::int64_t m_width = 0;
};

// The rows of an embedding a handle read last: slot id % slots holds the
// row of one id. The characters typed recur (a syllable's candidates, the
// context), so most rows a run feeds come from here instead of the file
// (a read is a system call of about 2 us on a loaded machine; 128 slots
// took about six in seven of a typed document's rows).
inline constexpr std::size_t kEmbeddingRowSlots = 128;
class TkxEmbeddingRowCache {
 public:
  explicit TkxEmbeddingRowCache(std::size_t slots = kEmbeddingRowSlots) : m_slots(slots < 1 ? 1 : slots) {}
  // The row of token `id` (the embedding's width of floats, valid until the
  // next call), read from the file when its slot holds another; throws as
  // TkxEmbeddingRows::read_row.
  const float* row(const TkxEmbeddingRows& embedding, std::int64_t id);

 private:
  std::size_t m_slots;
  std::vector<std::int64_t> m_ids;
  std::vector<float> m_rows;
};

}  // namespace kx::lm
