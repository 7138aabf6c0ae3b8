#include "common/kx_text_hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace kx {
namespace {

// Every unit of a key counts, wherever it stands (the words of four and the
// shorter tail alike), and so does its length: a key with a NUL added, or the
// empty key, is another key.
TEST(TextKeyHash, EveryUnitAndTheLengthCount) {
  std::set<std::u16string> keys = {u"", std::u16string(2, u'\0')};
  for (std::size_t length = 1; length <= 11; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char16_t unit : {u'a', u'b', u'\u4E2D', u'\0'}) {
        std::u16string key(length, u'x');
        key[at] = unit;
        keys.insert(key);
      }
    }
  }
  std::set<std::uint64_t> hashes;
  for (const std::u16string& key : keys) hashes.insert(text_key_hash(key));
  EXPECT_EQ(hashes.size(), keys.size());
  // The same text hashes alike wherever it lies.
  const std::u16string a = u"zhongguo";
  const std::u16string b = u"..zhongguo..";
  EXPECT_EQ(text_key_hash(a), text_key_hash(std::u16string_view(b).substr(2, 8)));
}

}  // namespace
}  // namespace kx
