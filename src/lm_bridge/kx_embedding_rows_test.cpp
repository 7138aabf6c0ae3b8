#include "lm_bridge/kx_embedding_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lm_bridge/kx_ort_api.h"
#include "platform/testing/kx_test_environment.h"

namespace kx::lm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The wire form of a graph file, written by hand: only what the reader
// walks through, and fields it must step over.
void wire_varint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}
void wire_tag(Bytes& out, std::uint64_t field, std::uint64_t wire) { wire_varint(out, field << 3 | wire); }
void field_varint(Bytes& out, std::uint64_t field, std::uint64_t v) {
  wire_tag(out, field, 0);
  wire_varint(out, v);
}
void field_bytes(Bytes& out, std::uint64_t field, const Bytes& bytes) {
  wire_tag(out, field, 2);
  wire_varint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}
Bytes wire_text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct TkxTensorSpec {
  std::string name = "emb";
  std::vector<std::uint64_t> dims = {3, 2};
  bool packed_dims = true;
  std::uint64_t type = 1;
  std::uint64_t location = 0;
  std::vector<float> values = {0.5F, -1.0F, 2.0F, 3.25F, -4.5F, 8.0F};
  bool raw = true;
};

Bytes wire_tensor(const TkxTensorSpec& t) {
  Bytes out;
  if (t.packed_dims) {
    Bytes dims;
    for (auto d : t.dims) wire_varint(dims, d);
    field_bytes(out, 1, dims);
  } else {
    for (auto d : t.dims) field_varint(out, 1, d);
  }
  field_varint(out, 2, t.type);
  field_bytes(out, 8, wire_text(t.name));
  Bytes raw(t.values.size() * sizeof(float));
  if (!raw.empty()) std::memcpy(raw.data(), t.values.data(), raw.size());
  if (t.raw) field_bytes(out, 9, raw);
  if (t.location != 0) field_varint(out, 14, t.location);
  return out;
}

// A model of ir_version 8 whose graph has a node, a name and the tensors
// given, the embedding among them after another initializer.
Bytes wire_model(const std::vector<TkxTensorSpec>& tensors) {
  Bytes graph;
  Bytes node;
  field_bytes(node, 1, wire_text("ids"));
  field_bytes(node, 4, wire_text("Gather"));
  field_bytes(graph, 1, node);
  field_bytes(graph, 2, wire_text("char_lm"));
  for (const auto& t : tensors) field_bytes(graph, 5, wire_tensor(t));
  Bytes model;
  field_varint(model, 1, 8);
  field_bytes(model, 2, wire_text("maker"));
  wire_tag(model, 3, 5);  // a fixed32 field
  model.insert(model.end(), {1, 2, 3, 4});
  field_bytes(model, 7, graph);
  return model;
}

TkxTensorSpec wire_other() {
  TkxTensorSpec t;
  t.name = "pos";
  t.values = {9.0F, 9.0F, 9.0F, 9.0F, 9.0F, 9.0F};
  return t;
}

std::vector<float> read_row_of(const TkxEmbeddingRows& rows, std::int64_t id) {
  std::vector<float> out(static_cast<std::size_t>(rows.width()), -99.0F);
  rows.read_row(id, out.data());
  return out;
}

// The rows are the embedding's own, found past the fields before it and
// another tensor of the same shape; the offset is where its bytes begin.
TEST(TkxEmbeddingRowsTest, ReadsEachTokensRowFromTheEmbeddingsBytes) {
  kx::TkxTempFolder folder("kx_emb_rows");
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed);
    TkxTensorSpec emb;
    emb.packed_dims = packed;
    const Bytes file = wire_model({wire_other(), emb});
    const std::string path = folder.write("model.onnx", file);
    TkxEmbeddingRows rows;
    rows.open(path, "emb", 3, 2);
    ASSERT_TRUE(rows.is_open());
    ASSERT_LE(rows.offset() + 24, file.size());
    float first;
    std::memcpy(&first, file.data() + rows.offset(), sizeof first);
    EXPECT_EQ(first, 0.5F);
    EXPECT_EQ(read_row_of(rows, 0), (std::vector<float>{0.5F, -1.0F}));
    EXPECT_EQ(read_row_of(rows, 1), (std::vector<float>{2.0F, 3.25F}));
    EXPECT_EQ(read_row_of(rows, 2), (std::vector<float>{-4.5F, 8.0F}));
    EXPECT_THROW(read_row_of(rows, 3), TkxLmError);
    EXPECT_THROW(read_row_of(rows, -1), TkxLmError);
  }
}

// A graph whose embedding the rows cannot be read from as stored is
// refused when it is opened, not read wrong at a run.
TEST(TkxEmbeddingRowsTest, RefusesAnEmbeddingItCannotReadAsStored) {
  kx::TkxTempFolder folder("kx_emb_rows");
  TkxTensorSpec renamed, half, shape, elsewhere, short_data, no_raw;
  renamed.name = "emb_t";
  half.type = 10;
  shape.dims = {2, 3};
  elsewhere.location = 1;
  short_data.values.pop_back();
  no_raw.raw = false;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"no embedding", wire_model({wire_other(), renamed})},
      {"half precision", wire_model({half})},
      {"another shape", wire_model({shape})},
      {"data in another file", wire_model({elsewhere})},
      {"fewer bytes than its shape", wire_model({short_data})},
      {"no raw bytes", wire_model({no_raw})},
      {"cut short",
       [] {
         Bytes b = wire_model({wire_other(), TkxTensorSpec{}});
         b.resize(b.size() - 5);
         return b;
       }()},
      {"empty file", Bytes{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.write("model.onnx", c.file);
    TkxEmbeddingRows rows;
    EXPECT_THROW(rows.open(path, "emb", 3, 2), TkxLmError);
    EXPECT_FALSE(rows.is_open());
  }
  TkxEmbeddingRows rows;
  EXPECT_THROW(rows.open(folder.file("missing.onnx"), "emb", 3, 2), TkxLmError);
}

// Ids that share a slot take it in turn, each read answering its own row;
// a row kept is answered without reading the file again until its slot is
// taken, also by an id out of range.
TEST(TkxEmbeddingRowCacheTest, EachIdGetsItsOwnRowThroughSharedSlots) {
  kx::TkxTempFolder folder("kx_emb_rows");
  TkxTensorSpec emb;
  const std::string path = folder.write("model.onnx", wire_model({emb}));
  TkxEmbeddingRows rows;
  rows.open(path, "emb", 3, 2);
  TkxEmbeddingRowCache cache(2);  // ids 0 and 2 share slot 0, 1 and 3 slot 1
  const auto cached = [&](std::int64_t id) {
    const float* r = cache.row(rows, id);
    return std::vector<float>(r, r + 2);
  };
  for (const std::int64_t id : {0, 2, 0, 1, 2, 2, 1, 0, 0}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(cached(id), read_row_of(rows, id));
  }

  // Row 1 changes in the file: the row kept is answered until id 3 (out of
  // range, a failed read) takes its slot.
  emb.values[2] = 7.0F;
  folder.write("model.onnx", wire_model({emb}));
  EXPECT_EQ(cached(1), (std::vector<float>{2.0F, 3.25F}));
  EXPECT_EQ(cached(2), (std::vector<float>{-4.5F, 8.0F}));
  EXPECT_EQ(cached(1), (std::vector<float>{2.0F, 3.25F}));
  EXPECT_THROW(cache.row(rows, 3), TkxLmError);
  EXPECT_EQ(cached(1), (std::vector<float>{7.0F, 3.25F}));
}

}  // namespace
}  // namespace kx::lm
