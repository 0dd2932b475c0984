// Parse throughput on a generated 20 MB Database XML document: this parser and libexpat
// side by side, both fed in 512-byte blocks with handlers that only count events; and one
// element with a text or an attribute value of many MiB.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstring>
#include <string>

#include "libparsifal/xml_parser.h"

namespace {

const std::string& Document() {
  static const std::string doc = [] {
    std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Database VersionCompatible=\"1\">\n";
    d += "  <Version>00014</Version>\n";
    for (int t = 1; d.size() < 20u * 1024 * 1024; ++t) {
      d += "  <Table>\n    <TableID>" + std::to_string(t) + "</TableID>\n    <TableName>tblParameter" +
           std::to_string(t) + "</TableName>\n    <Writeable>true</Writeable>\n";
      for (int c = 0; c < 10; ++c) {
        d += "    <Column>\n      <ColumnName>Column" + std::to_string(c) +
             "</ColumnName>\n      <DataType><integer/></DataType>\n";
        for (int r = 0; r < 20; ++r) d += "      <Row>" + std::to_string(r * 37 + c) + "</Row>\n";
        d += "    </Column>\n";
      }
      d += "  </Table>\n";
    }
    d += "  <Checksum>00000000</Checksum>\n</Database>\n";
    return d;
  }();
  return doc;
}

struct Input {
  const std::string* text;
  size_t pos;
};

int Read(char* buffer, int size, int* got, void* user) {
  auto* in = static_cast<Input*>(user);
  size_t n = in->text->size() - in->pos;
  if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  std::memcpy(buffer, in->text->data() + in->pos, n);
  in->pos += n;
  *got = static_cast<int>(n);
  return in->pos >= in->text->size() ? 1 : 0;
}

size_t g_events = 0;

// Parses the document once per iteration, then frees the parser.
void ParseEach(benchmark::State& state, xml_parser_t* p, const std::string& doc) {
  for (auto _ : state) {
    Input in{&doc, 0};
    if (xml_parser_parse(p, Read, &in, nullptr) != 1) state.SkipWithError("parse failed");
  }
  xml_parser_free(p);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_Parser(benchmark::State& state) {
  const std::string& doc = Document();
  xml_parser_t* p = xml_parser_create(nullptr);
  p->on_start_element = [](void*, const char*, const char*, const char*, xml_item_vector_t*) {
    ++g_events;
    return 0;
  };
  p->on_end_element = [](void*, const char*, const char*, const char*) {
    ++g_events;
    return 0;
  };
  p->on_characters = [](void*, const char*, int) {
    ++g_events;
    return 0;
  };
  ParseEach(state, p, doc);
}
BENCHMARK(BM_Parser)->Unit(benchmark::kMillisecond);

// One element whose text (argument 0) or attribute value (argument 1) holds the given number
// of MiB: the time grows with the size, not with its square.
void BM_LargeValue(benchmark::State& state) {
  const bool attribute = state.range(0) == 1;
  const size_t size = static_cast<size_t>(state.range(1)) << 20;
  const std::string body(size, 'x');
  const std::string doc = attribute ? "<a v='" + body + "'/>" : "<a>" + body + "</a>";
  xml_parser_t* p = xml_parser_create(nullptr);
  p->on_characters = [](void*, const char*, int) {
    ++g_events;
    return 0;
  };
  ParseEach(state, p, doc);
}
BENCHMARK(BM_LargeValue)->ArgsProduct({{0, 1}, {2, 32, 48}})->Unit(benchmark::kMillisecond);

void XMLCALL ExpatStart(void*, const XML_Char*, const XML_Char**) { ++g_events; }
void XMLCALL ExpatEnd(void*, const XML_Char*) { ++g_events; }
void XMLCALL ExpatText(void*, const XML_Char*, int) { ++g_events; }

void BM_Expat(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetElementHandler(p, ExpatStart, ExpatEnd);
    XML_SetCharacterDataHandler(p, ExpatText);
    for (size_t pos = 0; pos < doc.size(); pos += 512) {
      const size_t n = std::min<size_t>(512, doc.size() - pos);
      if (XML_Parse(p, doc.data() + pos, static_cast<int>(n), pos + n >= doc.size()) != XML_STATUS_OK) {
        state.SkipWithError("expat failed");
        break;
      }
    }
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
