// The parser against libexpat on generated documents: both must agree on whether a
// document is well-formed and, when it is, on its elements, attributes and texts.
// Documents that use what this parser defines differently (unknown entities passed
// through, internal DTD subsets refused, the "xml" prefix checked, prefixed names whose
// prefix or local part is no name of its own accepted) are left out of the comparison, and
// counted.
#include <expat.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libparsifal/xml_parser.h"
#include "xml_test_support.h"

namespace {

struct Stream {
  std::vector<std::string> events;
  std::string pending_text;
  bool odd = false;  // something the two parsers define differently

  void Text(const char* t, int n) { pending_text.append(t, static_cast<size_t>(n)); }
  void Flush() {
    if (!pending_text.empty()) events.push_back("text:" + pending_text);
    pending_text.clear();
  }
  void Add(std::string e) {
    Flush();
    events.push_back(std::move(e));
  }
};

std::string Expanded(const char* uri, const char* local, const char* qname) {
  if (*uri == '\0') return *local != '\0' ? local : qname;
  return std::string(uri) + "\x01" + local;
}

// Whether the text starts with a character that may begin a name without a colon. Of the
// non-ASCII name characters the generator writes, only the middle dot (U+00B7) may not.
bool StartsName(const char* s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == 0xC2 && static_cast<unsigned char>(s[1]) == 0xB7) return false;
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// A prefixed name whose prefix or local part is no name of its own (empty, a second colon,
// a first character such as '-', '.', a digit or the middle dot): this parser checks the
// qualified name as one name and splits it at its first colon, expat refuses it.
bool OddName(const char* qname) {
  const char* colon = std::strchr(qname, ':');
  if (colon == nullptr) return false;
  return !StartsName(qname) || !StartsName(colon + 1) || std::strchr(colon + 1, ':') != nullptr;
}

// ----- this parser -----

int OurStart(void* u, const char* uri, const char* local, const char* qname, xml_item_vector_t* attributes) {
  auto* s = static_cast<Stream*>(u);
  std::string e = "start:" + Expanded(uri, local, qname);
  s->odd = s->odd || OddName(qname);
  std::set<std::string> expanded;
  for (int i = 0; i < attributes->length; ++i) {
    auto* a = static_cast<xml_attribute_t*>(xml_item_vector_get(attributes, i));
    const std::string name = Expanded(a->uri, a->local_name, a->qualified_name);
    s->odd = s->odd || OddName(a->qualified_name) || !expanded.insert(name).second;
    e += " " + name + "=" + a->value;
  }
  s->Add(e);
  return 0;
}

int OurEnd(void* u, const char* uri, const char* local, const char* qname) {
  static_cast<Stream*>(u)->Add("end:" + Expanded(uri, local, qname));
  return 0;
}

int OurText(void* u, const char* t, int n) {
  static_cast<Stream*>(u)->Text(t, n);
  return 0;
}

int OurComment(void* u, const char* t, int n) {
  static_cast<Stream*>(u)->Add("comment:" + std::string(t, static_cast<size_t>(n)));
  return 0;
}

int OurPi(void* u, const char* target, const char* data) {
  static_cast<Stream*>(u)->Add("pi:" + std::string(target) + "|" + data);
  return 0;
}

bool OurParse(const std::string& doc, int chunk, Stream* s) {
  xml_parser_t* p = xml_parser_create(nullptr);
  p->user_data = s;
  p->on_start_element = OurStart;
  p->on_end_element = OurEnd;
  p->on_characters = OurText;
  p->on_ignorable_whitespace = OurText;
  p->on_comment = OurComment;
  p->on_processing_instruction = OurPi;
  xmltest::MemorySource src{doc, 0, chunk};
  const bool ok = xml_parser_parse(p, xmltest::ReadMemory, &src, nullptr) == 1;
  s->Flush();
  xml_parser_free(p);
  return ok;
}

// ----- libexpat -----

std::string ExpatName(const char* name) {
  // "uri\x01local" or "local"
  return name;
}

void XMLCALL ExStart(void* u, const XML_Char* name, const XML_Char** atts) {
  std::string e = "start:" + ExpatName(name);
  for (int i = 0; atts[i] != nullptr; i += 2) e += " " + ExpatName(atts[i]) + "=" + atts[i + 1];
  static_cast<Stream*>(u)->Add(e);
}
void XMLCALL ExEnd(void* u, const XML_Char* name) { static_cast<Stream*>(u)->Add("end:" + ExpatName(name)); }
void XMLCALL ExText(void* u, const XML_Char* t, int n) { static_cast<Stream*>(u)->Text(t, n); }
void XMLCALL ExComment(void* u, const XML_Char* t) { static_cast<Stream*>(u)->Add(std::string("comment:") + t); }
void XMLCALL ExPi(void* u, const XML_Char* target, const XML_Char* data) {
  static_cast<Stream*>(u)->Add(std::string("pi:") + target + "|" + data);
}

bool ExpatParse(const std::string& doc, Stream* s) {
  XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
  XML_SetUserData(p, s);
  XML_SetElementHandler(p, ExStart, ExEnd);
  XML_SetCharacterDataHandler(p, ExText);
  XML_SetCommentHandler(p, ExComment);
  XML_SetProcessingInstructionHandler(p, ExPi);
  const bool ok = XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
  s->Flush();
  XML_ParserFree(p);
  return ok;
}

// ----- documents -----

// Every draw from the random source is a statement of its own: the order in which the
// operands of one expression or the arguments of one call are evaluated differs between
// compilers, and the corpus must be the same document for document with every compiler.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string WellFormed() {
    std::string d;
    if (Chance(3)) d += Pick({"<?xml version=\"1.0\"?>", "<?xml version='1.0' encoding='UTF-8'?>\n",
                              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n"});
    if (Chance(4)) d += Pick({"\n", " ", "\r\n\t"});
    if (Chance(5)) d += Pick({"<!-- head -->", "<?style a='1'?>", "<!DOCTYPE r SYSTEM \"r.dtd\">\n",
                              "<!DOCTYPE r PUBLIC \"-//K//D 1//EN\" 'r.dtd'>"});
    prefixes_.clear();
    Element(&d, 0);
    if (Chance(3)) d += Pick({"\n", "<!--t-->", "<?end?>", " \r\n"});
    return d;
  }

  std::string Mutated() {
    std::string d = WellFormed();
    const int n = 1 + Int(3);
    for (int i = 0; i < n && !d.empty(); ++i) {
      const size_t at = static_cast<size_t>(Int(static_cast<int>(d.size())));
      switch (Int(5)) {
        case 0:
          d.erase(at, 1);
          break;
        case 1:
        case 2:
          d.insert(at, 1, Pick({"<", ">", "&", ";", "\"", "'", "/", "=", " ", "\x01", "\x80", "\xC3", "]", "-", "?",
                                "!", "a", "#", "\xEF\xBF\xBF", "\x7F", "x"})[0]);
          break;
        case 3:
          d.resize(at);
          break;
        case 4:
          d.insert(at, d.substr(at / 2, 1 + static_cast<size_t>(Int(8))));
          break;
      }
    }
    return d;
  }

 private:
  int Int(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int one_in) { return Int(one_in) == 0; }
  std::string Pick(std::initializer_list<const char*> items) {
    auto it = items.begin();
    std::advance(it, Int(static_cast<int>(items.size())));
    return *it;
  }

  std::string Name() {
    std::string n = Pick({"a", "b", "item", "_x", "n.1", "x-y", "\xC3\xA9t\xC3\xA9", "\xE5\x90\x8D", "\xCE\xB1\xCE\xB2",
                          "T", "row", "Column", "k\xC2\xB7z"});
    if (!prefixes_.empty() && Chance(3)) n = prefixes_[static_cast<size_t>(Int(static_cast<int>(prefixes_.size())))] + ":" + n;
    return n;
  }

  std::string Text() {
    std::string t;
    const int parts = Int(4);
    for (int i = 0; i < parts; ++i) {
      t += Pick({"plain", " ", "\n", "\r\n", "\t", "&lt;", "&gt;", "&amp;", "&quot;", "&apos;", "&#65;", "&#x3B1;",
                 "&#x10000;", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "]", "]]", "a>b", "\xC2\x85", "'\"", "\r"});
    }
    return t;
  }

  void Element(std::string* d, int depth) {
    const size_t mark = prefixes_.size();
    std::string attrs;
    std::set<std::string> used;
    if (Chance(4)) {
      const std::string p = Pick({"p", "q", "ns1"});
      if (used.insert("xmlns:" + p).second) {
        attrs += " xmlns:" + p + "=\"urn:" + p + std::to_string(Int(3)) + "\"";
        prefixes_.push_back(p);
      }
    }
    if (Chance(6)) attrs += Pick({" xmlns=\"urn:default\"", " xmlns=''"});
    const int count = Int(4);
    for (int i = 0; i < count; ++i) {
      const std::string n = Name();
      if (n.find(':') != std::string::npos) continue;  // prefixed attributes could collide after expansion
      if (!used.insert(n).second) continue;
      const char q = Chance(2) ? '"' : '\'';
      std::string v = Text();
      for (char& c : v) {
        if (c == q) c = 'Q';
      }
      const std::string equals = Pick({"=", " = "});
      const std::string space = Pick({" ", "\n", "\t", "  "});
      attrs += space + n + equals + q + v + q;
    }
    const std::string name = Name();
    *d += "<" + name + attrs + Pick({"", " ", "\n"});
    if (depth > 3 || Chance(4)) {
      *d += "/>";
    } else {
      *d += ">";
      const int children = Int(5);
      for (int i = 0; i < children; ++i) {
        switch (Int(6)) {
          case 0:
          case 1:
            Element(d, depth + 1);
            break;
          case 2:
            *d += "<![CDATA[" + Pick({"", "x<y>&z", "]]]", "\xE2\x82\xAC"}) + "]]>";
            break;
          case 3:
            *d += Pick({"<!--c-->", "<!-- a - b -->", "<?pi data?>", "<?t?>"});
            break;
          default:
            *d += Text();
            break;
        }
      }
      *d += "</" + name + Pick({">", " >", "\n>"});
    }
    prefixes_.resize(mark);
  }

  std::mt19937 rng_;
  std::vector<std::string> prefixes_;
};

// A reference to a named entity other than the five predefined ones.
bool UnknownEntity(const std::string& d) {
  static const char* const kKnown[] = {"lt", "gt", "amp", "apos", "quot"};
  for (size_t i = d.find('&'); i != std::string::npos; i = d.find('&', i + 1)) {
    if (i + 1 >= d.size() || !(StartsName(d.c_str() + i + 1) || d[i + 1] == ':')) continue;
    const size_t end = d.find_first_of(";<&'\" \t\r\n", i + 1);
    if (end == std::string::npos || d[end] != ';') continue;
    const std::string name = d.substr(i + 1, end - i - 1);
    bool known = false;
    for (const char* k : kKnown) known = known || name == k;
    if (!known) return true;
  }
  return false;
}

// A namespace declaration whose prefix is not a plain name: this parser binds whatever
// stands after "xmlns:".
bool OddDeclaration(const std::string& d) {
  for (size_t i = d.find("xmlns:"); i != std::string::npos; i = d.find("xmlns:", i + 1)) {
    const size_t end = d.find_first_of("= \t\r\n/>", i + 6);
    const std::string prefix = d.substr(i + 6, end == std::string::npos ? std::string::npos : end - i - 6);
    if (prefix.empty() || !StartsName(prefix.c_str()) || prefix.find(':') != std::string::npos) return true;
  }
  return false;
}

// Differences this parser defines: compared only where neither side can be affected.
bool Excluded(const std::string& d, bool mutated) {
  if (UnknownEntity(d) || OddDeclaration(d)) return true;
  if (d.find("xml:") != std::string::npos || d.find("xmlns:xml") != std::string::npos) return true;
  if (mutated && d.find("<!DOCTYPE") != std::string::npos) return true;
  const size_t decl = d.find("<?xml ");
  if (decl != std::string::npos && d.compare(decl, 19, "<?xml version=\"1.0\"") != 0 &&
      d.compare(decl, 19, "<?xml version='1.0'") != 0) {
    return true;
  }
  return false;
}

// The document in ISO-8859-1 with a declaration saying so; empty when a character does not
// fit that encoding.
std::string ToLatin1(std::string doc) {
  if (doc.compare(0, 5, "<?xml") == 0) doc.erase(0, doc.find("?>") + 2);
  std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  for (size_t i = 0; i < doc.size(); ++i) {
    const auto b = static_cast<unsigned char>(doc[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < doc.size()) {
      out.push_back(static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(doc[++i]) & 0x3F)));
    } else {
      return "";
    }
  }
  return out;
}

// The prefixed names left out of the comparison: this parser accepts them, expat refuses
// them, and the exclusion recognises each.
TEST(ParserAgainstExpat, PrefixedNamesThatAreNoPairOfNames) {
  const char* const docs[] = {
      "<p:-y xmlns:p=\"umlnsrn:p2\" xmlns='' _x=\"\" row='' />",
      "<p:1y xmlns:p='u'/>",
      "<p:\xC2\xB7z xmlns:p='u'/>",
      "<p: xmlns:p='u'/>",
      "<p:a:b xmlns:p='u'/>",
      "<a xmlns:p='u' p:.b='1'/>",
      "<a xmlns:p='u' p:='1'/>",
      "<a xmlns:p='u' p:b:c='1'/>",
  };
  for (const char* doc : docs) {
    Stream ours, theirs;
    EXPECT_TRUE(OurParse(doc, 512, &ours)) << doc;
    EXPECT_TRUE(ours.odd) << doc;
    EXPECT_FALSE(ExpatParse(doc, &theirs)) << doc;
  }
  // A well-formed prefixed name is compared.
  Stream plain;
  EXPECT_TRUE(OurParse("<p:a xmlns:p='u' p:b='1'/>", 512, &plain));
  EXPECT_FALSE(plain.odd);
}

TEST(ParserAgainstExpat, Latin1CorpusAgrees) {
  Generator gen(4711);
  std::mt19937 rng(4711);
  int compared = 0, with_high_bytes = 0, mismatches = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string doc = ToLatin1(gen.WellFormed());
    if (doc.empty()) continue;
    const bool mutate = i % 2 == 1;
    if (mutate) {
      // Two draws, one statement each (see Generator).
      const char added = "\xE4\x80\xFF<&;'\"x"[rng() % 9];
      const size_t at = rng() % doc.size();
      doc.insert(at, 1, added);
    }
    if (Excluded(doc, mutate)) continue;
    Stream ours, theirs;
    const bool our_ok = OurParse(doc, 512, &ours);
    const bool their_ok = ExpatParse(doc, &theirs);
    if (ours.odd) continue;
    ++compared;
    if (doc.find_first_of("\x80\xE4\xE9\xFF\xB7") != std::string::npos) ++with_high_bytes;
    if (!mutate) {
      EXPECT_TRUE(our_ok) << doc;
    }
    if ((our_ok != their_ok || (our_ok && ours.events != theirs.events)) && ++mismatches <= 5) {
      ADD_FAILURE() << "verdict ours " << our_ok << " expat " << their_ok << " on:\n[" << doc << "]";
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 1000);
  EXPECT_GT(with_high_bytes, 200);
}

TEST(ParserAgainstExpat, GeneratedCorpusAgrees) {
  Generator gen(20261217);
  int compared = 0, excluded = 0, wellformed = 0, malformed = 0, mismatches = 0;
  for (int i = 0; i < 9000; ++i) {
    const bool mutate = i % 3 != 0;
    const std::string doc = mutate ? gen.Mutated() : gen.WellFormed();
    if (Excluded(doc, mutate)) {
      ++excluded;
      continue;
    }
    Stream ours, theirs;
    const bool our_ok = OurParse(doc, i % 5 == 0 ? 1 + i % 13 : 512, &ours);
    const bool their_ok = ExpatParse(doc, &theirs);
    if (ours.odd) {
      ++excluded;
      continue;
    }
    ++compared;
    ++(their_ok ? wellformed : malformed);
    const bool same = our_ok == their_ok && (!our_ok || ours.events == theirs.events);
    if (!mutate) {
      EXPECT_TRUE(their_ok) << "generator made a malformed document:\n" << doc;
    }
    if (!same && ++mismatches <= 5) {
      ADD_FAILURE() << "verdict ours " << our_ok << " expat " << their_ok << " on:\n[" << doc << "]";
      if (our_ok && their_ok) {
        for (size_t k = 0; k < std::max(ours.events.size(), theirs.events.size()); ++k) {
          const std::string a = k < ours.events.size() ? ours.events[k] : "-";
          const std::string b = k < theirs.events.size() ? theirs.events[k] : "-";
          if (a != b) {
            ADD_FAILURE() << "first difference at event " << k << ": ours [" << a << "] expat [" << b << "]";
            break;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The corpus must exercise both verdicts in quantity.
  EXPECT_GT(wellformed, 2500);
  EXPECT_GT(malformed, 2500);
  EXPECT_LT(excluded, compared / 2);
  RecordProperty("compared", compared);
  RecordProperty("excluded", excluded);
  std::printf("compared %d (well-formed %d, malformed %d), excluded %d\n", compared, wellformed, malformed, excluded);
}

}  // namespace
