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
#include <cstdint>
#include <string>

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

}  // namespace kx::lm
