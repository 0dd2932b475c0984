/*
 * Runs both readers over small documents in temporary files and compares error codes, CRCs, texts
 * and message records. ChecksumOf and TextOf open the document through TextFile, call the reader
 * and return its code and outputs in one struct. Tests that look at messages set up a TempRoot and
 * then a MessageStore before the reader runs, and fetch the records afterwards. The last test
 * writes its document with the XML writer, reads the checksum back and lets xmllint parse the same
 * file.
 */
#include "xml/xml_readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "international/xml_write.h"
#include "message_component/test_message_store.h"
#include "utilities/output_stream.h"
#include "vemtic_crc/crc.h"
#include "vemtic_test/temp_root.h"

namespace {

// A file holding the text, open for reading at its start.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    path_ = dir_ / "doc.xml";
    vemtic::test::WriteFile(path_, text);
    file_ = std::fopen(path_.c_str(), "rb");
  }
  ~TextFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FILE* get() const { return file_; }
  const std::string& path() const { return path_; }

 private:
  // Declared first, so the directory exists before the constructor writes into it and is destroyed
  // last, after the destructor has closed the file.
  vemtic::test::TempDir dir_;
  std::string path_;
  FILE* file_ = nullptr;
};

// The expected CRC: the parts in document order, run on with nothing between them. The parts db,
// t, abc stand for a t element with the text abc inside db.
uint32_t Crc(std::initializer_list<const char*> parts) {
  uint32_t crc = crc32_init();
  for (const char* p : parts) crc = crc32_string(p, crc);
  return crc32_close(crc);
}

struct Checksum {
  errorcode_t rc;
  uint32_t computed;
  uint32_t stored;
  int found;
};

Checksum ChecksumOf(const std::string& text, const char* element = "Checksum") {
  TextFile f(text);
  Checksum c{};
  c.rc = xml_file_checksum(f.get(), &c.computed, &c.stored, &c.found, element);
  return c;
}

TEST(XmlChecksum, CoversNamesAttributesAndTexts) {
  vemtic::test::TempRoot root;
  vemtic::test::MessageStore store;
  // Both kinds of quotes, a blank inside a value and an element without text: e still counts by
  // its name, while line ends and indentation do not.
  const Checksum c = ChecksumOf("<db v=\"1\" w='x y'>\n  <t>abc</t>\n  <e/>\n</db>");
  EXPECT_EQ(c.rc, 0u);
  EXPECT_EQ(c.found, 0);
  EXPECT_EQ(c.stored, 0xFFFFFFFFu);
  EXPECT_EQ(c.computed, Crc({"db", "v", "1", "w", "x y", "t", "abc", "e"}));
  EXPECT_TRUE(store.Records().empty());
}

TEST(XmlChecksum, LeavesOutTheNamedElementAndReadsItsValue) {
  const Checksum c = ChecksumOf("<db><t>abc</t><Checksum>8c42F478zz</Checksum></db>");
  EXPECT_EQ(c.rc, 0u);
  EXPECT_EQ(c.found, 1);
  // Eight digits are taken in either case and the zz is left: 8c42F478zz gives 0x8c42f478.
  EXPECT_EQ(c.stored, 0x8c42f478u);
  EXPECT_EQ(c.computed, Crc({"db", "t", "abc"}));
}

TEST(XmlChecksum, IndentationDoesNotCountAttributeValuesDo) {
  const Checksum flat = ChecksumOf("<db><t a='1'>x</t><u/></db>");
  const Checksum indented = ChecksumOf("<db>\r\n\t<t a='1'>x</t>\n    <u/>\n</db>\n");
  const Checksum changed = ChecksumOf("<db><t a='2'>x</t><u/></db>");
  EXPECT_EQ(flat.computed, indented.computed);
  EXPECT_NE(flat.computed, changed.computed);
  // Namespace declarations stay in the attribute list and count.
  const Checksum declared = ChecksumOf("<db xmlns:p='urn:x'><t a='1'>x</t><u/></db>");
  EXPECT_EQ(declared.computed, Crc({"db", "xmlns:p", "urn:x", "t", "a", "1", "x", "u"}));
}

TEST(XmlChecksum, SecondCheckedElementStopsTheParse) {
  vemtic::test::TempRoot root;
  vemtic::test::MessageStore store;
  const Checksum c = ChecksumOf("<db>\n<Checksum>1</Checksum>\n<Checksum>2</Checksum></db>");
  // The start handler returns 1 at the second Checksum, so the code is the one for a stop and not
  // for a malformed document. The value 2 is never read.
  EXPECT_EQ(c.rc, XML_READ_ERR_CHECKSUM_STOP);
  EXPECT_EQ(c.computed, 0xFFFFFFFFu);
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_EQ(records.size(), 1u);
  const msg_record_t r = records[0];
  EXPECT_EQ(r.code, XML_READ_ERR_CHECKSUM_STOP);
  EXPECT_EQ(r.flags & 0xF000u, 0xA000u);
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 0), 3u);  // the line of the second element
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 1), XML_READ_ERR_TWICE);
}

TEST(XmlChecksum, MalformedDocument) {
  vemtic::test::TempRoot root;
  vemtic::test::MessageStore store;
  // The end tag of db comes while t is still open. No handler stops this parse, so the code is the
  // one for malformed documents.
  const Checksum c = ChecksumOf("<db><t></db>");
  EXPECT_EQ(c.rc, XML_READ_ERR_CHECKSUM_XML);
  EXPECT_EQ(c.computed, 0xFFFFFFFFu);
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_FALSE(records.empty());
  const msg_record_t r = records[0];
  EXPECT_EQ(r.code, XML_READ_ERR_CHECKSUM_XML);
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 1), 10u);  // the parser's mismatch code
}

TEST(XmlChecksum, NullArguments) {
  // These need no start value: the null check returns before the reader touches them.
  uint32_t a, b;
  int found;
  EXPECT_EQ(xml_file_checksum(nullptr, &a, &b, &found, "Checksum"), XML_READ_ERR_NULL);
  TextFile f("<a/>");
  EXPECT_EQ(xml_file_checksum(f.get(), nullptr, &b, &found, "Checksum"), XML_READ_ERR_NULL);
  EXPECT_EQ(xml_file_checksum(f.get(), &a, nullptr, &found, "Checksum"), XML_READ_ERR_NULL);
  EXPECT_EQ(xml_file_checksum(f.get(), &a, &b, nullptr, "Checksum"), XML_READ_ERR_NULL);
}

struct ElementText {
  errorcode_t rc;
  std::string text;
  uint32_t count;
};

ElementText TextOf(const std::string& doc, const char* element, size_t size) {
  TextFile f(doc);
  // The X filling shows that an empty text comes from the NUL the reader writes and not from a
  // buffer that was zero before.
  std::string buffer(size, 'X');
  ElementText e{};
  e.rc = xml_file_element_text(f.get(), element, buffer.data(), size, &e.count);
  e.text = buffer.c_str();
  return e;
}

TEST(XmlElementText, FitsTheBufferOrFails) {
  vemtic::test::TempRoot root;
  vemtic::test::MessageStore store;
  const ElementText fits = TextOf("<r><Version>12345</Version></r>", "Version", 6);
  EXPECT_EQ(fits.rc, 0u);
  EXPECT_EQ(fits.text, "12345");
  EXPECT_EQ(fits.count, 1u);
  // Six characters leave no room for the NUL in six bytes. The start tag has been counted by then,
  // hence a count of 1 with an empty text.
  const ElementText too_long = TextOf("<r><Version>123456</Version></r>", "Version", 6);
  EXPECT_EQ(too_long.rc, XML_READ_ERR_ELEMENT_STOP);
  EXPECT_EQ(too_long.text, "");
  EXPECT_EQ(too_long.count, 1u);
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_FALSE(records.empty());
  const msg_record_t r = records[0];
  EXPECT_EQ(r.code, XML_READ_ERR_ELEMENT_STOP);
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 1), XML_READ_ERR_TOO_LONG);
}

TEST(XmlElementText, LastOfSeveralAndAbsent) {
  // The second V lies one level deeper, inside x: depth plays no part in the match.
  const ElementText twice = TextOf("<r><V>one</V><x><V>two</V></x></r>", "V", 16);
  EXPECT_EQ(twice.rc, 0u);
  EXPECT_EQ(twice.text, "two");
  EXPECT_EQ(twice.count, 2u);
  const ElementText none = TextOf("<r><W>one</W></r>", "V", 16);
  EXPECT_EQ(none.rc, 0u);
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(none.count, 0u);
  vemtic::test::TempRoot root;
  vemtic::test::MessageStore store;
  // The end tag of r is missing. V was complete by then, so count is 1 although the parse fails.
  const ElementText broken = TextOf("<r><V>one</V>", "V", 16);
  EXPECT_EQ(broken.rc, XML_READ_ERR_ELEMENT_XML);
  EXPECT_EQ(broken.count, 1u);
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].code, XML_READ_ERR_ELEMENT_XML);
  uint32_t count = 7;
  char buffer[4];
  EXPECT_EQ(xml_file_element_text(nullptr, "V", buffer, sizeof buffer, &count), XML_READ_ERR_NULL);
}

// A document written by the XML writer: its running CRC is the one the checksum reader
// computes, and libxml2 reads the file as well-formed.
TEST(XmlWriterRoundTrip, WriterChecksumMatchesAndXmllintAccepts) {
  vemtic::test::TempDir dir;
  const std::string path = dir / "written.xml";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  output_stream_t* out = output_stream_for_file(file);
  uint32_t crc = crc32_init();
  const char* names[] = {"id", "unit"};
  const char* values[] = {"7", "km/h"};
  output_stream_puts(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  ASSERT_EQ(xml_write_element(out, "Database", nullptr, &crc, XML_ELEMENT_START), 0u);
  ASSERT_EQ(xml_write_element_with_attributes(out, "Table", nullptr, 2, names, values, &crc, XML_ELEMENT_START), 0u);
  ASSERT_EQ(xml_write_element(out, "Text", "a<b & \"c\" 'd' > \xC3\xA4\xE2\x82\xAC", &crc, XML_ELEMENT_WHOLE), 0u);
  // An XML parser turns a raw carriage return into a line feed. The CRC comparison below holds
  // only if the reader gets back the same characters that the writer counted.
  ASSERT_EQ(xml_write_element(out, "Lines", "one\rtwo", &crc, XML_ELEMENT_WHOLE | XML_ELEMENT_CR_REF), 0u);
  ASSERT_EQ(xml_write_element(out, "Empty", "", &crc, XML_ELEMENT_WHOLE), 0u);
  ASSERT_EQ(xml_write_element(out, "Table", nullptr, &crc, XML_ELEMENT_END), 0u);
  char hex[16];
  // The CRC is taken after the last counted element and before Checksum is written. Checksum then
  // runs into a CRC of its own, because the reader leaves out its name and value. The padding
  // keeps eight digits: 0x1a2b becomes 00001a2b.
  std::snprintf(hex, sizeof hex, "%08x", crc32_close(crc));
  uint32_t ignored = crc32_init();
  ASSERT_EQ(xml_write_element(out, "Checksum", hex, &ignored, XML_ELEMENT_WHOLE), 0u);
  ASSERT_EQ(xml_write_element(out, "Database", nullptr, &crc, XML_ELEMENT_END), 0u);
  output_stream_close(out);
  std::fclose(file);

  FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  uint32_t computed = 0, stored = 0;
  int found = 0;
  EXPECT_EQ(xml_file_checksum(in, &computed, &stored, &found, "Checksum"), 0u);
  std::fclose(in);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(stored, computed);

  const vemtic::CommandResult lint = vemtic::ProcessCommandRunner().Run(
      {"xmllint", "--noout", path}, std::chrono::seconds(20));
  // 127 is the shell's code for a command that was not found. The skip comes after the CRC checks,
  // so these have run even without xmllint.
  if (!lint.started || lint.exit_code == 127) GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
  EXPECT_TRUE(lint.ok()) << lint.output;
  const vemtic::CommandResult text = vemtic::ProcessCommandRunner().Run(
      {"xmllint", "--xpath", "string(/Database/Table/Text)", path}, std::chrono::seconds(20));
  EXPECT_EQ(text.output, "a<b & \"c\" 'd' > \xC3\xA4\xE2\x82\xAC\n");  // xmllint ends its output with a line end
}

}  // namespace
