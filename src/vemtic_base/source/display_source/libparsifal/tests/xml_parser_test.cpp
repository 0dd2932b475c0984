/*
 * Pins down what the XML parser reports: its events, error codes, messages and positions. A
 * typical test hands a document, a block size, flags and an encoding name to Parse, then compares
 * the Result, whose events are strings in order of arrival. Tests that look at parser fields,
 * bring their own input source or reuse a parser create one, attach a Recorder where events
 * matter, and free it themselves. Two tables feed parameterised tests that run each row with
 * blocks of 512 bytes and of a single byte. Event indexes count from "start-document", which moves
 * from 0 to 1 when an XML declaration precedes it.
 */
#include "libparsifal/xml_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "xml_test_support.h"

namespace {

using xmltest::Parse;
using xmltest::Result;
using Events = std::vector<std::string>;

// A literal with embedded NUL bytes, all of them counted.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N includes the terminator that the compiler appends, so N - 1 keeps the embedded NUL bytes and
  // drops only that one. Building the string from a plain pointer would stop at the first NUL.
  return std::string(text, N - 1);
}

// The default flags with just the namespace bit cleared, so the other defaults stay in force.
constexpr unsigned kNoNamespaces = XML_FLAGS_DEFAULT & ~XML_FLAG_NAMESPACES;

// One row of the error table. The input is a std::string so that wide-encoding rows can carry NUL
// bytes, and the last two members have defaults, so most rows leave them out.
struct ErrorCase {
  const char* name;
  std::string input;
  int code;
  const char* message;
  unsigned flags = XML_FLAGS_DEFAULT;
  const char* encoding = nullptr;
};

class ParserErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParserErrors, RaisesCodeAndMessage) {
  const ErrorCase& c = GetParam();
  // Block boundaries must not change the verdict: whole blocks and single bytes.
  for (int chunk : {512, 1}) {
    // The same row runs twice. With single-byte blocks, each token, multi-byte character and
    // byte-order mark is cut at every possible place, and code and message must still match.
    const Result r = Parse(c.input, chunk, c.flags, c.encoding);
    EXPECT_EQ(r.ok, 0) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name << " chunk " << chunk << ": " << r.message;
    EXPECT_EQ(r.message, c.message) << c.name << " chunk " << chunk;
  }
}

const ErrorCase kErrorCases[] = {
    {"cdata_end_in_text", "<a>]]></a>", 3, "Invalid token"},
    {"char_ref_without_digits", "<a>&#;</a>", 3, "Invalid token"},
    {"char_ref_bad_digit", "<a>&#12a;</a>", 3, "Invalid token"},
    {"char_ref_capital_x", "<a>&#X41;</a>", 3, "Invalid token"},
    {"char_ref_cut", "<a>&#12", 3, "Invalid token"},
    {"less_than_in_value", "<a b='<'/>", 3, "Invalid token"},
    {"doctype_after_root", "<a/><!DOCTYPE a>", 3, "Invalid token"},
    {"doctype_twice", "<!DOCTYPE a><!DOCTYPE a><a/>", 3, "Invalid token"},
    {"cut_in_start_tag", "<a b='1'", 3, "Invalid token"},
    {"bad_name_start", "<1a/>", 4, "Invalid name"},
    {"bad_name_char", "<a\xC3\x97/>", 4, "Invalid name"},
    {"element_prefix_xml", "<xml:a/>", 4, "Invalid name"},
    {"bad_char_after_reference_name", "<a>&b!</a>", 4, "Invalid name"},
    {"end_tag_after_root", "<a/></a>", 5, "End tag 'a' was not expected here"},
    {"space_after_pi_question", "<? x?><a/>", 7, "Whitespace not allowed here"},
    {"space_before_reference_semicolon", "<a>&b ;</a>", 7, "Whitespace not allowed here"},
    {"attributes_without_space", "<a b='1'c='2'/>", 8, "Whitespace required"},
    {"doctype_without_space", "<!DOCTYPEa><a/>", 8, "Whitespace required"},
    {"unclosed", "<a><b></b>", 9, "Tag 'a' was not closed"},
    {"mismatch", "<a></b>", 10, "Expected 'a', found 'b'"},
    {"missing_equals", "<a b/>", 11, "Expected '='"},
    {"unquoted_value", "<a b=1/>", 11, "Expected 'String'"},
    {"empty_name", "<></>", 11, "Expected 'Name'"},
    {"empty_pi_target", "<?" "?><a/>", 11, "Expected 'Name'"},
    {"comment_not_closed", "<a/><!-- x", 11, "Expected '-->'"},
    {"double_hyphen_in_comment", "<!-- a -- b --><a/>", 11, "Expected '>'"},
    {"pi_not_closed", "<a/><?pi x", 11, "Expected '?>'"},
    {"cdata_not_closed", "<a><![CDATA[x", 11, "Expected ']]>'"},
    {"doctype_keyword", "<!DOCTYPE a FOO 'x'><a/>", 11, "Expected 'PUBLIC or SYSTEM'"},
    {"reference_cut", "<a>&b", 11, "Expected ';'"},
    {"empty_document", "", 11, "Expected 'document element'"},
    {"only_comment", "<!-- c -->", 11, "Expected 'document element'"},
    {"second_root", "<a/><b/>", 12, "Only one top level element is allowed"},
    {"text_before_root", "x<a/>", 13, "Invalid at the top level of the document"},
    {"text_after_root", "<a/>\nx", 13, "Invalid at the top level of the document"},
    {"reference_at_top", "&amp;<a/>", 13, "Invalid at the top level of the document"},
    {"cdata_at_top", "<![CDATA[x]]><a/>", 13, "Invalid at the top level of the document"},
    {"undeclared_element_prefix", "<p:a/>", 14, "Undefined namespace prefix 'p'"},
    {"undeclared_attribute_prefix", "<a q:b='1'/>", 14, "Undefined namespace prefix 'q'"},
    {"prefix_out_of_scope", "<a><b xmlns:p='u'/><p:c/></a>", 14, "Undefined namespace prefix 'p'"},
    {"duplicate_attribute", "<a b='1' b='2'/>", 15, "Duplicate attribute 'b'"},
    {"duplicate_attribute_many",
     "<a a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a10='' a11='' a12='' a13='' a14='' a15='' a16='' "
     "a17='' a18='' a5=''/>",
     15, "Duplicate attribute 'a5'"},
    {"lead_byte_continuation", "<a>\x80</a>", 16, "Encoding error"},
    {"missing_continuation", "<a>\xC3x</a>", 16, "Encoding error"},
    {"overlong", "<a>\xC0\x80</a>", 16, "Encoding error"},
    {"cut_sequence", "<a>\xE2\x82", 16, "Encoding error"},
    {"lead_byte_fe", "<a>\xFE</a>", 16, "Encoding error"},
    {"utf16_mark", Bytes("\xFF\xFE<\0a\0/\0>\0"), 17, "Unsupported encoding 'UTF-16'"},
    {"utf16_big_endian_mark", Bytes("\xFE\xFF\0<\0a\0/\0>"), 17, "Unsupported encoding 'UTF-16'"},
    {"ucs4_mark", Bytes("\0\0\xFE\xFF"), 17, "Unsupported encoding 'UCS-4'"},
    {"wide_declaration", Bytes("<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0U\0T\0F\0-\0" "1\0" "6\0'\0?\0>\0"),
     17, "Unsupported encoding 'UTF-16'"},
    {"wide_declaration_without_encoding", Bytes("\0<\0?\0x\0m\0l\0?\0>"), 11, "Expected 'EncodingDecl'"},
    {"wide_without_declaration", Bytes("<\0\0\0a\0\0\0"), 11, "Expected 'EncodingDecl'"},
    {"declared_unsupported", "<?xml version='1.0' encoding='latin9'?><a/>", 17, "Unsupported encoding 'latin9'"},
    {"caller_unsupported", "<a/>", 17, "Unsupported encoding 'EBCDIC'", XML_FLAGS_DEFAULT, "EBCDIC"},
    {"version_not_1_0", "<?xml version='1.1'?><a/>", 18, "Invalid XML declaration"},
    {"version_not_first", "<?xml encoding='UTF-8' version='1.0'?><a/>", 18, "Invalid XML declaration"},
    {"standalone_value", "<?xml version='1.0' standalone='maybe'?><a/>", 18, "Invalid XML declaration"},
    {"unknown_pseudo_attribute", "<?xml version='1.0' foo='x'?><a/>", 18, "Invalid XML declaration"},
    {"declaration_not_closed", "<?xml version='1.0'", 18, "Invalid XML declaration"},
    {"declaration_later", "<a/><?xml version='1.0'?>", 18, "Invalid xml declaration"},
    {"pi_named_XmL", "<?XmL x?><a/>", 18, "Invalid xml declaration"},
    {"internal_subset", "<!DOCTYPE a [<!ENTITY e 'x'>]><a/>", 18, "Invalid doctype declaration"},
    {"doctype_without_end", "<!DOCTYPE a SYSTEM 'x' junk><a/>", 18, "Invalid doctype declaration"},
    {"empty_prefix_declaration", "<a xmlns:p=''/>", 19, "Invalid value for attribute 'xmlns:p'"},
    {"xml_space_value", "<a xml:space='keep'/>", 19, "Invalid value for attribute 'xml:space'"},
    {"control_character", "<a>\x01</a>", 21, "Illegal character"},
    {"control_in_attribute", "<a b='\x02'/>", 21, "Illegal character"},
    {"char_ref_zero", "<a>&#0;</a>", 21, "Illegal character"},
    {"char_ref_fffe", "<a>&#xFFFE;</a>", 21, "Illegal character"},
    {"char_ref_beyond", "<a>&#x110000;</a>", 21, "Illegal character"},
    {"char_ref_huge", "<a>&#99999999999999999999;</a>", 21, "Illegal character"},
    {"char_fffe", "<a>\xEF\xBF\xBE</a>", 21, "Illegal character"},
    {"surrogate", "<a>\xED\xA0\x80</a>", 21, "Illegal character"},
    {"beyond_unicode", "<a>\xF4\x90\x80\x80</a>", 21, "Illegal character"},
    {"switch_encoding", "<?xml version='1.0' encoding='UTF-8'?><a/>", 24,
     "Switch from encoding 'ISO-8859-1' to 'UTF-8' is not supported", XML_FLAGS_DEFAULT, "ISO-8859-1"},
    {"switch_from_utf8", "<?xml version='1.0' encoding='US-ASCII'?><a/>", 24,
     "Switch from encoding 'UTF-8' to 'US-ASCII' is not supported", XML_FLAGS_DEFAULT, "utf-8"},
};

// The row name becomes the test's suffix. GoogleTest accepts only letters, digits and underscores
// there, and two rows must not share a name.
INSTANTIATE_TEST_SUITE_P(All, ParserErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(Parser, EmptyInputRunsDocumentHandlers) {
  // The document handlers run as a pair even when the parse fails because no element was found.
  const Result r = Parse("");
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.events, (Events{"start-document", "end-document"}));
}

TEST(Parser, EmptyElementDocument) {
  const Result r = Parse("<a/>");
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.code, 0);
  // An element is written as its qualified name, the namespace URI in braces, then the local name.
  // Without a namespace, both the URI and the local name are empty, hence "a{}".
  EXPECT_EQ(r.events, (Events{"start-document", "start:a{}", "end:a{}", "end-document"}));
}

TEST(Parser, MismatchNamesBothTags) {
  xml_parser_t* p = xml_parser_create(nullptr);
  xmltest::Recorder rec;
  xmltest::Attach(p, &rec);
  xmltest::MemorySource src{"<a>\n  <b>\n</c>", 0, 512};
  EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &src, nullptr), 0);
  EXPECT_EQ(p->error_code, 10);
  EXPECT_STREQ(p->error_text, "Expected 'b', found 'c'");
  EXPECT_EQ(p->error_line, 3);
  EXPECT_EQ(p->error_column, 4);
  // The recorder writes one line per error as code@line:column and the message, so the handler saw
  // the same values that the parser's fields hold.
  EXPECT_EQ(rec.errors, "10@3:4 Expected 'b', found 'c'\n");
  // The line stays readable after the parse; the column does not.
  EXPECT_EQ(xml_parser_line(p), 3);
  EXPECT_EQ(xml_parser_column(p), -1);
  xml_parser_free(p);
}

TEST(Parser, WithoutErrorHandlerOnlyTheCodeIsSet) {
  xml_parser_t* p = xml_parser_create(nullptr);
  xmltest::MemorySource src{"<a></b>", 0, 512};
  EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &src, nullptr), 0);
  EXPECT_EQ(p->error_code, 10);
  // Text and position are filled in only when an error handler is attached; without one, the
  // caller has just the code to go by.
  EXPECT_STREQ(p->error_text, "");
  EXPECT_EQ(p->error_line, 0);
  xml_parser_free(p);
}

TEST(Parser, UnknownEntityPassesThrough) {
  // The unknown &nbsp; stays in the text with its ampersand and semicolon, while the five
  // predefined entities and the character references are replaced. All of it arrives as one text
  // event at index 2, after start-document and the start tag.
  const Result r = Parse("<a>x &nbsp; &lt;&gt;&amp;&apos;&quot; &#65;&#x42;&#x3b1;</a>");
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.events[2], "text:x &nbsp; <>&'\" AB\xCE\xB1");
}

TEST(Parser, WhitespaceOnlyIsIgnorable) {
  const Result r = Parse(" \n<a> </a>\n");
  EXPECT_EQ(r.ok, 1);
  // White space outside the document element produces no event; inside it, a run made up of
  // nothing else is reported as "ws" instead of "text".
  EXPECT_EQ(r.events, (Events{"start-document", "start:a{}", "ws: ", "end:a{}", "end-document"}));
  // A reference that produces white space keeps the run ignorable.
  const Result ref = Parse("<a>&#32;&#x9;</a>");
  EXPECT_EQ(ref.events[2], "ws: \t");
}

TEST(Parser, TextRunsEndAtMarkup) {
  const Result r = Parse("<a>one<!--c-->two<?p d?>three<![CDATA[<four>]]><![CDATA[]]></a>");
  EXPECT_EQ(r.ok, 1);
  // Comments, processing instructions and CDATA sections each end the current text run, so "one",
  // "two" and "three" arrive separately. The empty CDATA section still gives its start and end
  // events, with no text between them.
  EXPECT_EQ(r.events, (Events{"start-document", "start:a{}", "text:one", "comment:c", "text:two", "pi:p|d", "text:three",
                              "start-cdata", "text:<four>", "end-cdata", "start-cdata", "end-cdata", "end:a{}",
                              "end-document"}));
}

// Texts and attribute values of many MB come through whole and unchanged.
TEST(Parser, LargeTextAndAttributeValue) {
  std::string text, value;
  while (text.size() < (16u << 20)) text += "text of a large element &lt;0123456789&gt;\n";
  while (value.size() < (4u << 20)) value += "attribute value &amp; more ";
  // Builds the expected text independently of the parser, handling just the three references used
  // above. Each branch advances i by one less than the reference's length, since the loop adds the
  // last step: 3 for "&lt;", 4 for "&amp;".
  auto unescape = [](const std::string& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t.compare(i, 4, "&lt;") == 0) out += '<', i += 3;
      else if (t.compare(i, 4, "&gt;") == 0) out += '>', i += 3;
      else if (t.compare(i, 5, "&amp;") == 0) out += '&', i += 4;
      else out += t[i];
    }
    return out;
  };
  const Result r = Parse("<a v='" + value + "'>" + text + "</a>", 65536);
  ASSERT_EQ(r.ok, 1) << r.message;
  ASSERT_GE(r.events.size(), 4u);
  // The value must arrive whole in one event. Comparing inside EXPECT_TRUE and printing only the
  // size keeps a failure from dumping megabytes into the log.
  EXPECT_TRUE(r.events[1] == "start:a{} v{}|=" + unescape(value)) << r.events[1].size();
  // The text is joined before comparing, so the test does not depend on how many text events a run
  // of 16 MB is delivered in.
  std::string joined;
  for (const std::string& e : r.events) {
    if (e.compare(0, 5, "text:") == 0) joined += e.substr(5);
  }
  EXPECT_TRUE(joined == unescape(text)) << joined.size();
}

TEST(Parser, LineEndsBecomeLineFeeds) {
  // A lone CR and a CR LF pair each become one line feed in text. In an attribute value, that line
  // feed and the tab then turn into spaces, so "x\r\ny\tz" reads "x y z", with one space for the
  // pair.
  const Result r = Parse("<a b='x\r\ny\tz'>1\r2\r\n3\n</a>");
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.events[1], "start:a{} b{}|=x y z");
  EXPECT_EQ(r.events[2], "text:1\n2\n3\n");
  // The raw flag switches off only the change to spaces; the CR LF pair is still reduced to a
  // single line feed.
  const Result raw = Parse("<a b='x\r\ny\tz'/>", 512, XML_FLAGS_DEFAULT | XML_FLAG_RAW_ATTRIBUTE_WHITESPACE);
  EXPECT_EQ(raw.events[1], "start:a{} b{}|=x\ny\tz");
  // A character reference keeps its character even without the raw flag.
  const Result ref = Parse("<a b='x&#9;y&#10;z'/>");
  EXPECT_EQ(ref.events[1], "start:a{} b{}|=x\ty\nz");
}

TEST(Parser, CarriageReturnSplitAcrossBlocks) {
  // With blocks of 5 bytes, the first ends right after the CR ("<a>1\r") and the second begins
  // with its LF. The parser must remember the CR across the boundary, or it would report two line
  // feeds.
  const Result r = Parse("<a>1\r\n2</a>", 5);
  EXPECT_EQ(r.events[2], "text:1\n2");
}

TEST(Parser, DuplicateAttributeNamed) {
  // The two x attributes are not neighbours, so comparing each attribute only with the previous
  // one would miss the duplicate.
  const Result r = Parse("<a x='1' y='2' x='3'/>");
  EXPECT_EQ(r.code, 15);
  EXPECT_EQ(r.message, "Duplicate attribute 'x'");
}

TEST(Parser, Latin1DeclarationConvertsToUtf8) {
  // Each Latin-1 byte above 0x7F becomes two UTF-8 bytes: E4 gives C3 A4, and 85 gives C2 85,
  // which is passed on as a character and not turned into a line feed. The declaration event shows
  // version, encoding and standalone, with "(null)" for the part that is absent.
  const Result r = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v='\xE4'>\xE4\x85</a>");
  ASSERT_EQ(r.ok, 1) << r.message;
  EXPECT_EQ(r.events[0], "decl:1.0|ISO-8859-1|(null)");
  EXPECT_EQ(r.events[2], "start:a{} v{}|=\xC3\xA4");
  EXPECT_EQ(r.events[3], "text:\xC3\xA4\xC2\x85");
  // The same when the caller names it, and under US-ASCII.
  EXPECT_EQ(Parse("<a>\xE4</a>", 512, XML_FLAGS_DEFAULT, "iso-8859-1").events[2], "text:\xC3\xA4");
  // A declared US-ASCII does not reject bytes above 0x7F; they are converted just as under
  // ISO-8859-1. The text is at index 3 here because the declaration adds an event.
  EXPECT_EQ(Parse("<?xml version='1.0' encoding='US-ASCII'?><a>\xE4</a>").events[3], "text:\xC3\xA4");
  // A UTF-8 byte-order mark is skipped whatever the encoding.
  EXPECT_EQ(Parse("\xEF\xBB\xBF<a>\xE4</a>", 512, XML_FLAGS_DEFAULT, "ISO-8859-1").events[2], "text:\xC3\xA4");
}

TEST(Parser, CallerNamedEncodingReadsPastMarks) {
  // With an encoding named, a UTF-16 mark is not skipped but read in that encoding.
  const Result r = Parse("\xFE\xFF<a/>", 512, XML_FLAGS_DEFAULT, "ISO-8859-1");
  // In ISO-8859-1 the bytes FE and FF are two ordinary characters standing before the root
  // element, which is code 13 for text at the top level.
  EXPECT_EQ(r.code, 13);
}

TEST(Parser, Utf8MarkAndDeclaration) {
  // The encoding name is reported as the document spells it, in lower case, and the space before
  // "?>" is allowed.
  const Result r = Parse("\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<a>\xE2\x82\xAC</a>");
  ASSERT_EQ(r.ok, 1) << r.message;
  EXPECT_EQ(r.events[0], "decl:1.0|utf-8|yes");
  EXPECT_EQ(r.events[1], "start-document");
  EXPECT_EQ(r.events[3], "text:\xE2\x82\xAC");
}

TEST(Parser, HandlerStopAbortsWithCode20) {
  xml_parser_t* p = xml_parser_create(nullptr);
  xmltest::Recorder rec;
  xmltest::Attach(p, &rec);
  // The recorder makes the handler stop the parse at the event with exactly this text. That event
  // is still recorded, but the end of b and the element c are not, while end-document runs all the
  // same.
  rec.stop_at = "start:b{}";
  xmltest::MemorySource src{"<a><b/><c/></a>", 0, 512};
  EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &src, nullptr), 0);
  EXPECT_EQ(p->error_code, 20);
  EXPECT_STREQ(p->error_text, "Parsing aborted");
  EXPECT_EQ(rec.events, (Events{"start-document", "start:a{}", "start:b{}", "end-document"}));
  // Stopped by on_start_document: no end-document.
  rec.events.clear();
  rec.stop_at = "start-document";
  // The first parse has moved the source forward, so it must be rewound before the same document
  // is parsed again with the same parser.
  src.pos = 0;
  EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &src, nullptr), 0);
  EXPECT_EQ(p->error_code, 20);
  EXPECT_EQ(rec.events, (Events{"start-document"}));
  xml_parser_free(p);
}

TEST(Parser, Doctype) {
  const Result plain = Parse("<!DOCTYPE a><a/>");
  EXPECT_EQ(plain.ok, 1);
  // The event lists the name, public identifier, system identifier and whether an internal subset
  // follows.
  EXPECT_EQ(plain.events[1], "doctype:a|(null)|(null)|0");
  EXPECT_EQ(plain.events[2], "end-doctype");
  // The public identifier is normalised: outer spaces are removed and inner runs become one space,
  // so '  -//X//  Y  ' is reported as "-//X// Y".
  const Result pub = Parse("<!DOCTYPE a PUBLIC '  -//X//  Y  ' \"s.dtd\" ><a/>");
  EXPECT_EQ(pub.ok, 1) << pub.message;
  EXPECT_EQ(pub.events[1], "doctype:a|-//X// Y|s.dtd|0");
  const Result sys = Parse("<!DOCTYPE a SYSTEM 'x.dtd'><a/>");
  EXPECT_EQ(sys.events[1], "doctype:a|(null)|x.dtd|0");
  // The doctype handler is told about the internal subset (the final 1) before the parse fails
  // with code 18, so end-doctype does not follow.
  const Result subset = Parse("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>");
  EXPECT_EQ(subset.code, 18);
  EXPECT_EQ(subset.events, (Events{"start-document", "doctype:a|(null)|(null)|1", "end-document"}));
}

TEST(Parser, NamespacesResolveAndScope) {
  const Result r = Parse(
      "<r xmlns='urn:d' xmlns:p='urn:p' p:x='1' y='2' xml:lang='en'>"
      "<p:a xmlns=''><b/></p:a><c/></r>");
  ASSERT_EQ(r.ok, 1) << r.message;
  // The default namespace applies to the element r but not to the unprefixed attribute y. The
  // prefix xml is bound without a declaration, and the xmlns attributes themselves are left out of
  // the list. For an attribute, the part after "|" is its prefix.
  EXPECT_EQ(r.events[1], "start:r{urn:d}r p:x{urn:p}x|p=1 y{}|=2 xml:lang{http://www.w3.org/XML/1998/namespace}lang|xml=en");
  EXPECT_EQ(r.events[2], "start:p:a{urn:p}a");
  EXPECT_EQ(r.events[3], "start:b{}");  // the default namespace was removed
  // Index 6 comes after the end tags of b and p:a. Leaving p:a ends its xmlns='', so c is back in
  // urn:d.
  EXPECT_EQ(r.events[6], "start:c{urn:d}c");
}

// Many declarations on one element, each prefix used once, and a prefix bound again inside:
// every look-up finds the innermost binding without walking the others (the test's time-out
// catches a parse that grows with the square of the declarations); a prefix declared twice on
// one tag stays an error.
TEST(Parser, ManyNamespaceDeclarationsResolveInLinearTime) {
  constexpr int kPrefixes = 40000;
  std::string doc = "<r";
  for (int i = 0; i < kPrefixes; ++i) doc += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
  // These attributes all have the local name a but different URIs, so they are no duplicates of
  // each other.
  for (int i = 0; i < kPrefixes; ++i) doc += " p" + std::to_string(i) + ":a='v'";
  doc += "><p7:e xmlns:p7='urn:inner'/><p7:e/></r>";
  const Result r = Parse(doc);
  ASSERT_EQ(r.ok, 1) << r.message;
  ASSERT_EQ(r.events.size(), 8u);
  EXPECT_NE(r.events[1].find(" p39999:a{urn:39999}a|p39999=v"), std::string::npos);
  EXPECT_EQ(r.events[2], "start:p7:e{urn:inner}e");
  // The inner binding of p7 ended with the first p7:e, so the second one must find the outer
  // binding, urn:7, again.
  EXPECT_EQ(r.events[4], "start:p7:e{urn:7}e");
  // A repeated declaration must fail with the same code as a repeated ordinary attribute, whatever
  // that code's number is.
  EXPECT_EQ(Parse("<r xmlns:p='a' xmlns:q='b' xmlns:p='c'/>").code, Parse("<r a='1' a='2'/>").code);
}

TEST(Parser, NamespaceDeclarationsReportedOnRequest) {
  const Result r = Parse("<r xmlns='urn:d' xmlns:p='urn:p'/>", 512, XML_FLAGS_DEFAULT | XML_FLAG_REPORT_XMLNS);
  ASSERT_EQ(r.ok, 1);
  // On request, declarations appear as attributes in the xmlns namespace. The default declaration
  // has no local name or prefix, while xmlns:p has the local name p and the prefix xmlns.
  EXPECT_EQ(r.events[1],
            "start:r{urn:d}r xmlns{http://www.w3.org/2000/xmlns/}|=urn:d xmlns:p{http://www.w3.org/2000/xmlns/}p|xmlns=urn:p");
}

TEST(Parser, NamespacesOffLeavesPrefixesAlone) {
  const Result on = Parse("<p:a q:b='1'/>");
  EXPECT_EQ(on.code, 14);
  // With namespaces off, undeclared prefixes are no error, names stay unsplit with empty braces,
  // and xmlns is listed as an ordinary attribute.
  const Result off = Parse("<p:a q:b='1' xmlns='u'/>", 512, kNoNamespaces);
  ASSERT_EQ(off.ok, 1);
  EXPECT_EQ(off.events[1], "start:p:a{} q:b{}|=1 xmlns{}|=u");
}

// Qualified names are checked as XML names only: a colon is a name character wherever it
// stands, the prefix is what precedes the first colon and the local name everything after it,
// so a local part that could not begin a name of its own, a colon at the end or a second
// colon is accepted and resolved like any prefixed name. A colon at the start makes an empty
// prefix, which no declaration can bind. Expat in namespace mode refuses all of these; the
// comparison with it leaves them out.
struct QualifiedNameCase {
  const char* name;
  const char* input;
  int code;           // 0: the document is accepted
  const char* start;  // the start event when accepted, or the error message
};

class ParserQualifiedNames : public ::testing::TestWithParam<QualifiedNameCase> {};

TEST_P(ParserQualifiedNames, VerdictAndSplit) {
  const QualifiedNameCase& c = GetParam();
  for (int chunk : {512, 1}) {
    // Names are also fed byte by byte, so the check and the split at the colon must not rely on a
    // name lying within one block.
    const Result r = Parse(c.input, chunk);
    EXPECT_EQ(r.code, c.code) << c.name << " chunk " << chunk << ": " << r.message;
    if (c.code == 0) {
      EXPECT_EQ(r.ok, 1) << c.name;
      ASSERT_GE(r.events.size(), 2u) << c.name;
      EXPECT_EQ(r.events[1], c.start) << c.name;
    } else {
      EXPECT_EQ(r.ok, 0) << c.name;
      EXPECT_EQ(r.message, c.start) << c.name;
    }
  }
}

// In "p:-b{u}-b|p=1" the parts are the qualified name, URI, local name, prefix and value. The
// middle dot (C2 B7) may continue a name but not begin one, so it passes after the colon because
// the qualified name is checked as a whole. The multiplication sign (C3 97) is no name character
// at all and fails with code 4.
const QualifiedNameCase kQualifiedNameCases[] = {
    {"local_part_hyphen", "<p:-y xmlns:p=\"umlnsrn:p2\" xmlns='' _x=\"\" row='' />", 0,
     "start:p:-y{umlnsrn:p2}-y _x{}|= row{}|="},
    {"local_part_full_stop", "<p:.y xmlns:p='u'/>", 0, "start:p:.y{u}.y"},
    {"local_part_digit", "<p:1y xmlns:p='u'/>", 0, "start:p:1y{u}1y"},
    {"local_part_middle_dot", "<p:\xC2\xB7z xmlns:p='u'/>", 0, "start:p:\xC2\xB7z{u}\xC2\xB7z"},
    {"element_colon_at_end", "<p: xmlns:p='u'/>", 0, "start:p:{u}"},
    {"element_two_colons", "<p:a:b xmlns:p='u'></p:a:b>", 0, "start:p:a:b{u}a:b"},
    {"attribute_local_part_hyphen", "<a xmlns:p='u' p:-b='1'/>", 0, "start:a{} p:-b{u}-b|p=1"},
    {"attribute_colon_at_end", "<a xmlns:p='u' p:='1'/>", 0, "start:a{} p:{u}|p=1"},
    {"attribute_two_colons", "<a xmlns:p='u' p:b:c='1'/>", 0, "start:a{} p:b:c{u}b:c|p=1"},
    {"element_colon_at_start", "<:a/>", 14, "Undefined namespace prefix ''"},
    {"attribute_colon_at_start", "<a :b='1'/>", 14, "Undefined namespace prefix ''"},
    {"local_part_bad_character", "<p:a\xC3\x97 xmlns:p='u'/>", 4, "Invalid name"},
};

INSTANTIATE_TEST_SUITE_P(All, ParserQualifiedNames, ::testing::ValuesIn(kQualifiedNameCases),
                         [](const ::testing::TestParamInfo<QualifiedNameCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Parser, DeclaringPrefixTwiceInOneTag) {
  const Result r = Parse("<a xmlns:p='u' xmlns:q='v'><b xmlns:p='w'/></a>");
  EXPECT_EQ(r.ok, 1);  // redeclaring in a nested tag is fine
}

TEST(Parser, ProcessingInstructionAndComments) {
  // A target that merely begins with "xml" is an ordinary processing instruction, not a
  // declaration. One without data reports an empty string, hence "pi:t|", and comments are
  // reported outside the root element too.
  const Result r = Parse("<?xml-stylesheet href='a'?><!--top--><a><?t?></a><!-- after -->");
  ASSERT_EQ(r.ok, 1) << r.message;
  EXPECT_EQ(r.events, (Events{"start-document", "pi:xml-stylesheet|href='a'", "comment:top", "start:a{}", "pi:t|",
                              "end:a{}", "comment: after ", "end-document"}));
}

TEST(Parser, DocumentElementAndReuse) {
  xml_parser_t* p = xml_parser_create(nullptr);
  // Before the first parse there is no position, and the answer is -1.
  EXPECT_EQ(xml_parser_line(p), -1);
  xmltest::MemorySource one{"<root><x/></root>", 0, 512};
  EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &one, nullptr), 1);
  EXPECT_STREQ(p->document_element, "root");
  // A failed parse still records the document element it got to. The next parse with the same
  // parser starts afresh: the open elements and the error code 9 do not carry over.
  xmltest::MemorySource two{"<a><b>", 0, 512};
  EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &two, nullptr), 0);
  EXPECT_EQ(p->error_code, 9);
  EXPECT_STREQ(p->document_element, "a");
  xmltest::MemorySource three{"<n:a xmlns:n='u'/>", 0, 512};
  EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &three, nullptr), 1);
  EXPECT_EQ(p->error_code, 0);
  EXPECT_STREQ(p->document_element, "n:a");
  xml_parser_free(p);
  // Freeing null does nothing, and asking a null parser for its position gives -1.
  xml_parser_free(nullptr);
  EXPECT_EQ(xml_parser_line(nullptr), -1);
  EXPECT_EQ(xml_parser_column(nullptr), -1);
}

// Known results of the input source map to codes of their own; the others fall under code 2, with
// the source's number in the message.
TEST(Parser, InputSourceFailures) {
  struct Case {
    int source_result;
    int code;
    const char* message;
  } cases[] = {{XML_INPUT_ERROR, 23, "I/O error"},
               {XML_INPUT_NO_MEMORY, 1, "Out of memory"},
               {XML_INPUT_CONVERSION_ERROR, 16, "Encoding error"},
               {XML_INPUT_OUT_OF_BUFFER, 2, "Fatal error (code: -38)"},
               {XML_INPUT_LIMIT, 2, "Fatal error (code: -39)"}};
  for (const Case& c : cases) {
    xml_parser_t* p = xml_parser_create(nullptr);
    xmltest::Recorder rec;
    xmltest::Attach(p, &rec);
    std::string doc = "<a>" + std::string(600, 'x');
    xmltest::MemorySource src{doc, 0, 512, c.source_result};
    EXPECT_EQ(xml_parser_parse(p, xmltest::ReadMemory, &src, nullptr), 0);
    EXPECT_EQ(p->error_code, c.code);
    EXPECT_STREQ(p->error_text, c.message);
    // Nothing after the failure reaches a handler, and the error is not overwritten.
    EXPECT_EQ(rec.events, (Events{"start-document", "start:a{}", "end-document"}));
    // The recorder ends each error with a line feed, so a count of one proves the error handler
    // ran exactly once.
    EXPECT_EQ(std::count(rec.errors.begin(), rec.errors.end(), '\n'), 1);
    xml_parser_free(p);
  }
}

TEST(Parser, BadSourceCountIsAFatalError) {
  xml_parser_t* p = xml_parser_create(nullptr);
  // Claims one byte more than the buffer holds. The parser must check the count before using it,
  // or it would read past the end of its buffer.
  auto liar = [](char*, int size, int* got, void*) {
    *got = size + 1;
    return 0;
  };
  EXPECT_EQ(xml_parser_parse(p, liar, nullptr, nullptr), 0);
  EXPECT_EQ(p->error_code, 2);
  // A source that never delivers and never ends does not hang the parse.
  auto silent = [](char*, int, int* got, void*) {
    *got = 0;
    return 0;
  };
  EXPECT_EQ(xml_parser_parse(p, silent, nullptr, nullptr), 0);
  // A source without data is treated like an empty document: code 11, no document element. It also
  // replaces the code 2 left by the previous parse.
  EXPECT_EQ(p->error_code, 11);
  xml_parser_free(p);
}

TEST(Parser, LongNamesValuesAndDeepNesting) {
  const std::string name(3000, 'n');
  const std::string value(10000, 'v');
  std::string doc = "<" + name + " a='" + value + "'>";
  // Each level has its own name, so closing them in reverse order checks that the parser keeps the
  // right name for each of the 2000 open elements.
  for (int i = 0; i < 2000; ++i) doc += "<e" + std::to_string(i) + ">";
  for (int i = 1999; i >= 0; --i) doc += "</e" + std::to_string(i) + ">";
  doc += "</" + name + ">";
  const Result r = Parse(doc, 512);
  ASSERT_EQ(r.ok, 1) << r.message;
  EXPECT_EQ(r.events[1], "start:" + name + "{} a{}|=" + value);
  // Four events belong to the document and the outer element; the 2000 inner elements add a start
  // and an end each.
  EXPECT_EQ(r.events.size(), 4u + 4000u);
}

// Splitting a name whose prefix is long moves its buffer out of the pool while the prefix
// is copied.
TEST(Parser, LongPrefixedNames) {
  const std::string prefix(70, 'p');
  const std::string element = prefix + ":" + std::string(50, 'e');
  const std::string attribute = prefix + ":" + std::string(60, 'a');
  // The 70-character prefix makes an element name of 121 characters and an attribute name of 131,
  // and both must split correctly after their buffers have moved.
  const Result r = Parse("<" + element + " xmlns:" + prefix + "='urn:u' " + attribute + "='v'/>");
  ASSERT_EQ(r.ok, 1) << r.message;
  EXPECT_EQ(r.events[1], "start:" + element + "{urn:u}" + std::string(50, 'e') + " " + attribute + "{urn:u}" +
                             std::string(60, 'a') + "|" + prefix + "=v");
}

TEST(Parser, ColumnsCountCharacters) {
  const Result r = Parse("<a>\xC3\xA4\xC3\xB6<</a>");
  EXPECT_EQ(r.code, 4);  // a second "<" cannot start a name
  EXPECT_EQ(r.line, 1);
  // "<a>" takes columns 1 to 3 and the two umlauts 4 and 5, so the second "<" is in column 7.
  // Counting bytes would give 9.
  EXPECT_EQ(r.column, 7);
}

TEST(Parser, PositionsSurviveBufferDrops) {
  std::string doc = "<a>\n";
  for (int i = 0; i < 2000; ++i) doc += "<b>text</b>\n";
  doc += std::string(5000, 'x') + "<c></d>";
  const Result r = Parse(doc);
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.line, 2002);
  EXPECT_EQ(r.column, 5000 + 6 + 1);  // at the ">" of "</d>"
}

// Every document parses to the same events whatever the block size.
TEST(Parser, BlockSizeDoesNotChangeEvents) {
  // The first document puts tokens that need look-ahead next to each other: CDATA content ending
  // in "]]" right before the closing "]]>", a CR LF pair, references and a Latin-1 byte that grows
  // in conversion. In the second, the euro sign starts at byte offset 1503, so blocks of 2 bytes
  // cut it after its first byte.
  const std::string docs[] = {
      "<?xml version='1.0' encoding='ISO-8859-1'?><!DOCTYPE r SYSTEM 'r.dtd'><r xmlns:p='u' p:a='&lt;\xE4'>"
      "t&amp;t<![CDATA[c]]]]><!--m--><?pi d?>\r\n<p:e/>&#x10000;</r>",
      "<a>" + std::string(1500, 'x') + "\xE2\x82\xAC" + std::string(700, 'y') + "</a>",
  };
  for (const std::string& doc : docs) {
    // The run with blocks of 512 bytes serves as the reference. It must succeed first, otherwise
    // equal but failed results could pass unnoticed.
    const Result whole = Parse(doc, 512);
    ASSERT_EQ(whole.ok, 1) << whole.message;
    for (int chunk : {1, 2, 3, 5, 7, 100}) {
      const Result r = Parse(doc, chunk);
      EXPECT_EQ(r.ok, 1) << chunk;
      EXPECT_EQ(r.events, whole.events) << chunk;
    }
  }
}

}  // namespace
