// A document far larger than the parser should ever hold of it, generated block by block:
// the parse adds less than a twentieth of the document's size to resident memory (about
// 200 kB under the sanitizers, whatever the size).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "libparsifal/xml_parser.h"

namespace {

// Peak resident memory of the process in kB.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Stream {
  size_t total;
  size_t produced = 0;
  std::string pending;
};

// "<root>", then small elements up to the size, then "</root>".
int Generate(char* buffer, int size, int* got, void* user) {
  auto* s = static_cast<Stream*>(user);
  static const std::string kItem = "<item id=\"42\" kind='small'>some text &amp; more</item>\n";
  while (s->pending.size() < static_cast<size_t>(size)) {
    if (s->produced == 0) {
      s->pending += "<root>\n";
    } else if (s->produced >= s->total) {
      s->pending += "</root>\n";
      break;
    } else {
      s->pending += kItem;
    }
    s->produced += s->produced == 0 ? 7 : kItem.size();
  }
  const size_t n = std::min(s->pending.size(), static_cast<size_t>(size));
  std::memcpy(buffer, s->pending.data(), n);
  s->pending.erase(0, n);
  *got = static_cast<int>(n);
  return s->produced >= s->total && s->pending.empty() ? 1 : 0;
}

TEST(ParserMemory, LargeDocumentStaysSmall) {
  std::unique_ptr<xml_parser_t, void (*)(xml_parser_t*)> p(xml_parser_create(nullptr), xml_parser_free);
  size_t attributes_seen = 0;
  p->user_data = &attributes_seen;
  p->on_start_element = [](void* u, const char*, const char*, const char*, xml_item_vector_t* attributes) {
    *static_cast<size_t*>(u) += static_cast<size_t>(attributes->length);
    return 0;
  };
  // A first small parse brings every lazily made table into memory.
  Stream warm{1 << 20, 0, {}};
  ASSERT_EQ(xml_parser_parse(p.get(), Generate, &warm, nullptr), 1) << p->error_code;
  const long before = PeakKb();
  Stream big{24u << 20, 0, {}};
  ASSERT_EQ(xml_parser_parse(p.get(), Generate, &big, nullptr), 1) << p->error_code;
  const long after = PeakKb();
  EXPECT_GT(attributes_seen, 2 * 400000u);
  EXPECT_LT(after - before, 1024) << "peak resident memory grew by " << (after - before) << " kB";
}

}  // namespace
