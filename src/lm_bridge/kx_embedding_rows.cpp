/*
 * Serves single rows of a float matrix stored inside a model's graph file, without loading the
 * file. Opening walks the nested length-delimited fields from model to graph to initializers,
 * finds the tensor by name, checks its type and shape, and keeps the descriptor and the offset of
 * its bytes. A row read is then one offset calculation and a positioned read, so opening must have
 * succeeded first. The row cache sits on top and goes back to the file when its slot holds another
 * id. Failures are reported as TkxLmError.
 */
#include "lm_bridge/kx_embedding_rows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lm_bridge/kx_ort_api.h"

namespace kx::lm {

// Rows are read straight into float memory with no byte swapping, so a big-endian build has to
// fail here.
static_assert(std::endian::native == std::endian::little, "the graph file's floats are little-endian");

namespace {

// The graph file's fields, in the wire form of its schema: the model's
// graph is field 7, the graph's initializers field 5, and a tensor's dims
// field 1, its element type field 2, its name field 8, its raw bytes field
// 9 and where its data lies field 14 (1: in another file).
constexpr std::uint64_t kModelGraph = 7;
constexpr std::uint64_t kGraphInitializer = 5;
constexpr std::uint64_t kTensorDims = 1;
constexpr std::uint64_t kTensorType = 2;
constexpr std::uint64_t kTensorName = 8;
constexpr std::uint64_t kTensorRawData = 9;
constexpr std::uint64_t kTensorLocation = 14;
constexpr std::uint64_t kFloatType = 1;

// Being noreturn, it lets varint and skip end in a failure without returning a value.
[[noreturn]] void fail(const std::string& what) { throw TkxLmError("character LM graph: " + what); }

// Reads fields of a span of the file through pread.
class TkxFieldReader {
 public:
  // Covers the half-open range [begin, end) and keeps m_pos at or below m_end, which the unsigned
  // subtractions below depend on. The descriptor is borrowed and not closed here.
  TkxFieldReader(int fd, std::uint64_t begin, std::uint64_t end) : m_fd(fd), m_pos(begin), m_end(end) {}
  bool done() const { return m_pos >= m_end; }
  std::uint64_t pos() const { return m_pos; }

  // Decodes seven bits per byte, lowest first, while the high bit is set: bytes AC 02 give 0x2C +
  // (2 << 7) = 300 and move the position by 2. Ten bytes are enough for 64 bits, and the read is
  // cut to the span so that a number cannot run into the next field.
  std::uint64_t varint() {
    unsigned char bytes[10];
    const std::uint64_t left = m_end - m_pos;
    const std::size_t want = left < sizeof bytes ? static_cast<std::size_t>(left) : sizeof bytes;
    const ssize_t got = ::pread(m_fd, bytes, want, static_cast<off_t>(m_pos));
    // Also reached when the span is used up, as a read of zero bytes returns 0.
    if (got <= 0) fail("truncated file");
    std::uint64_t v = 0;
    for (ssize_t i = 0; i < got; ++i) {
      v |= static_cast<std::uint64_t>(bytes[i] & 0x7F) << (7 * i);
      if ((bytes[i] & 0x80) == 0) {
        m_pos += static_cast<std::uint64_t>(i) + 1;
        return v;
      }
    }
    fail("malformed file");
  }

  // The next field's number and wire type.
  std::pair<std::uint64_t, std::uint64_t> tag() {
    // The low three bits are the wire type: tag byte 0x3A is 58, which gives field 7 with type 2,
    // the model's graph.
    const std::uint64_t t = varint();
    return {t >> 3, t & 7};
  }

  // The span of the next length-delimited field numbered `number`, the
  // fields before it skipped; false when the span holds no more of them.
  bool next_message(std::uint64_t number, std::pair<std::uint64_t, std::uint64_t>& out) {
    while (!done()) {
      const auto [field, wire] = tag();
      if (field == number && wire == 2) {
        // The position now lies behind the span, so the next call goes on with the following
        // sibling, whatever the caller reads inside this one.
        out = span();
        return true;
      }
      skip(wire);
    }
    return false;
  }

  // A length-delimited field's span [begin, end).
  std::pair<std::uint64_t, std::uint64_t> span() {
    const std::uint64_t n = varint();
    // Compared with what is left instead of adding n to the position, since a huge length could
    // wrap the sum around.
    if (n > m_end - m_pos) fail("truncated file");
    const std::uint64_t begin = m_pos;
    m_pos += n;
    return {begin, m_pos};
  }

  void skip(std::uint64_t wire) {
    switch (wire) {
      case 0: varint(); return;
      case 1: advance(8); return;
      case 2: span(); return;
      case 5: advance(4); return;
      // Group markers, wire types 3 and 4, end up here too and are refused.
      default: fail("malformed file");
    }
  }

  std::string text(std::uint64_t begin, std::uint64_t end) const {
    std::string s(static_cast<std::size_t>(end - begin), '\0');
    if (!s.empty() && ::pread(m_fd, s.data(), s.size(), static_cast<off_t>(begin)) != static_cast<ssize_t>(s.size()))
      fail("truncated file");
    return s;
  }

 private:
  void advance(std::uint64_t n) {
    if (n > m_end - m_pos) fail("truncated file");
    m_pos += n;
  }

  int m_fd;
  std::uint64_t m_pos;
  std::uint64_t m_end;
};

// The raw bytes are kept as file offsets, so examining a large tensor does not read its data. A
// location of 0 also stands for an absent field, meaning that the data is in this file.
struct TkxTensorFields {
  std::string name;
  std::vector<std::int64_t> dims;
  std::uint64_t type = 0;
  std::uint64_t location = 0;
  bool has_raw = false;
  std::uint64_t raw_begin = 0, raw_end = 0;
};

TkxTensorFields read_tensor(int fd, std::uint64_t begin, std::uint64_t end) {
  TkxFieldReader r(fd, begin, end);
  TkxTensorFields t;
  while (!r.done()) {
    const auto [field, wire] = r.tag();
    if (field == kTensorDims && wire == 0) {
      t.dims.push_back(static_cast<std::int64_t>(r.varint()));
    } else if (field == kTensorDims && wire == 2) {
      // Repeated dims may come as one number per tag or packed into one field; both forms append
      // in file order.
      const auto [b, e] = r.span();
      TkxFieldReader packed(fd, b, e);
      while (!packed.done()) t.dims.push_back(static_cast<std::int64_t>(packed.varint()));
    } else if (field == kTensorType && wire == 0) {
      t.type = r.varint();
    } else if (field == kTensorLocation && wire == 0) {
      t.location = r.varint();
    } else if (field == kTensorName && wire == 2) {
      const auto [b, e] = r.span();
      // A name over 256 bytes is not read and becomes empty, so a huge length cannot force a large
      // allocation.
      t.name = e - b <= 256 ? r.text(b, e) : std::string();
    } else if (field == kTensorRawData && wire == 2) {
      std::tie(t.raw_begin, t.raw_end) = r.span();
      t.has_raw = true;
    } else {
      r.skip(wire);
    }
  }
  return t;
}

}  // namespace

TkxEmbeddingRows::~TkxEmbeddingRows() {
  if (m_fd >= 0) ::close(m_fd);
}

void TkxEmbeddingRows::open(const std::string& path, const char* name, std::int64_t rows, std::int64_t width) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open " + path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) {
    ::close(fd);
    fail("cannot read " + path);
  }
  // From here on a failure must close the new descriptor. The members are assigned after the last
  // check, so a failed call leaves a previously opened file in use.
  try {
    TkxFieldReader model(fd, 0, static_cast<std::uint64_t>(st.st_size));
    bool found = false;
    TkxTensorFields emb;
    std::pair<std::uint64_t, std::uint64_t> graph_span, tensor_span;
    while (!found && model.next_message(kModelGraph, graph_span)) {
      TkxFieldReader graph(fd, graph_span.first, graph_span.second);
      while (!found && graph.next_message(kGraphInitializer, tensor_span)) {
        emb = read_tensor(fd, tensor_span.first, tensor_span.second);
        found = emb.name == name;
      }
    }
    if (!found) fail(std::string("no initializer ") + name);
    if (emb.type != kFloatType || emb.location != 0 || !emb.has_raw)
      fail(std::string(name) + " is not stored as single-precision bytes in the file");
    // The signs are checked before the unsigned multiplication below. The first dimension must be
    // the row count and the second the width.
    if (rows <= 0 || width <= 0 || emb.dims.size() != 2 || emb.dims[0] != rows || emb.dims[1] != width)
      fail(std::string(name) + " does not match the vocabulary and the token rows' width");
    // For 100 rows of width 8 this is 100 * 8 * 4 = 3200 bytes, and the stored span must have
    // exactly that length.
    const auto bytes = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(width) * sizeof(float);
    if (emb.raw_end - emb.raw_begin != bytes) fail(std::string(name) + " holds the wrong number of bytes");
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_offset = emb.raw_begin;
    m_rows = rows;
    m_width = width;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

void TkxEmbeddingRows::read_row(std::int64_t id, float* out) const {
  if (id < 0 || id >= m_rows) throw TkxLmError("character LM token id out of range");
  const std::size_t bytes = static_cast<std::size_t>(m_width) * sizeof(float);
  // With the data at offset 1000 and a width of 8, a row takes 32 bytes and row 3 starts at 1000 +
  // 96 = 1096.
  const std::uint64_t at = m_offset + static_cast<std::uint64_t>(id) * bytes;
  std::size_t done = 0;
  // A read may deliver less than was asked for, so it continues at the first missing byte. An
  // interrupted call is repeated, and an end of file inside the row is an error; out may then be
  // partly written.
  while (done < bytes) {
    const ssize_t got = ::pread(m_fd, reinterpret_cast<char*>(out) + done, bytes - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw TkxLmError("cannot read the character LM's embedding");
    done += static_cast<std::size_t>(got);
  }
}

// Each id has one possible slot, its remainder by m_slots: with 4 slots, ids 1 and 5 would evict
// each other. The returned pointer therefore holds its row until a colliding id or a change of
// width replaces it. Slots remember the id but not the embedding, so a cache belongs to one
// embedding.
const float* TkxEmbeddingRowCache::row(const TkxEmbeddingRows& embedding, std::int64_t id) {
  const auto w = static_cast<std::size_t>(embedding.width());
  // True on first use and when the width has changed; all slots are then emptied, as the old rows
  // no longer line up.
  if (m_ids.empty() || m_rows.size() != m_slots * w) {
    m_ids.assign(m_slots, -1);
    m_rows.assign(m_slots * w, 0.0F);
  }
  const std::size_t slot = static_cast<std::size_t>(id < 0 ? 0 : id) % m_slots;
  float* out = m_rows.data() + slot * w;
  if (m_ids[slot] != id) {
    // The slot names the id only once its row is read whole.
    m_ids[slot] = -1;
    embedding.read_row(id, out);
    m_ids[slot] = id;
  }
  return out;
}

}  // namespace kx::lm
