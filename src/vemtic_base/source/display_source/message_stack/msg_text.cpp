// Message texts: finding a message's wording, expanding its placeholders, and the eleven
// layouts of a message.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "datetime/time_date.h"
#include "international/xml_write.h"
#include "message_component/msg_put.h"
#include "message_stack/msgstack.h"
#include "msgstack_internal.h"
#include "syscheck/errorcode.h"
#include "utilities/system_record.h"

namespace {

// A wording that refers to other messages through '%m' is followed this deep, no deeper:
// a message whose wording names itself must not recurse without end.
constexpr int kMaxNesting = 4;

// The first index is the group, the second the subgroup. Both are cut to four bits before use, so
// a lookup stays inside the table. A slot that was never registered is null and means that no
// built-in text exists for it.
msg_text_provider_fn g_providers[16][16];

// A flags word carries the group in bits 28 to 31, the subgroup in bits 24 to 27, the occurrence
// field in bits 16 to 23 and the priority in bits 12 to 15. For example 0xA3015000 is group 10,
// subgroup 3, occurrence field 1, priority 5.
uint32_t GroupOf(uint32_t flags) { return (flags >> 28) & 0xF; }
uint32_t SubgroupOf(uint32_t flags) { return (flags >> 24) & 0xF; }
uint32_t PriorityOf(uint32_t flags) { return (flags >> 12) & 0xF; }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  // The extra byte takes the NUL that vsnprintf writes; the resize below drops it again.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it must be started afresh for the second
  // pass.
  va_start(args, format);
  vsnprintf(&big[0], big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  return big;
}

// Copies a text into the caller's buffer, cut at a whole UTF-8 character, NUL-terminated.
void CopyOut(const std::string& text, char* out, size_t size) {
  // With no buffer nothing can be written, not even the terminator.
  if (out == nullptr || size == 0) return;
  size_t n = text.size();
  if (n > size - 1) {
    // text[n] is the first byte that is dropped. While it is a continuation byte the cut lies
    // inside a character and moves back. With "aé" (61 C3 A9) and size 3, n starts at 2, sees A9,
    // goes to 1, sees the lead byte C3 and stops, which leaves "a".
    n = size - 1;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

struct Languages {
  std::string primary;
  std::string fallback;  // empty when none
};

// A null or empty language and "system" mean the system record's language, and English when that
// is empty too. English in any letter case becomes lower-case "english", because the name goes
// into the pool file's path. It has no fallback; any other language falls back to it.
Languages ChooseLanguages(const char* language) {
  std::string chosen;
  if (language != nullptr && language[0] != '\0' && strcasecmp(language, "system") != 0) {
    chosen = language;
  } else if (system_record()->language[0] != '\0') {
    chosen = system_record()->language;
  }
  if (chosen.empty() || strcasecmp(chosen.c_str(), "english") == 0) return {"english", ""};
  return {chosen, "english"};
}

errorcode_t Expand(const std::string& wording, const msgstack_entry_t& record, const char* language, int depth,
                   std::string* out);

// The wording of a record, unexpanded; flags as msg_text_lookup's result flags.
errorcode_t FindWording(const msgstack_entry_t& record, const char* language, std::string* wording,
                        char language_code[4], uint32_t* flags) {
  *flags = 0;
  // PoolLookup leaves the code untouched when it finds no file, and a provider gives none, so the
  // default has to be set first.
  memcpy(language_code, "eng", 4);
  const Languages langs = ChooseLanguages(language);
  const uint32_t g = GroupOf(record.flags), s = SubgroupOf(record.flags);
  const bool deactivated = (record.flags & MSGSTACK_DEACTIVATED) != 0;
  const bool pool_on = msgstack_internal::PoolEnabled();
  if (pool_on) {
    bool found = false, exists = false;
    // Pool files number their entries within the group and subgroup of their directives.
    const uint32_t number = record.code & 0x00FFFFFFu;
    errorcode_t rc = msgstack_internal::PoolLookup(langs.primary, number, g, s, deactivated, wording, &found,
                                                   &exists, language_code);
    // This flag speaks of the chosen language's file only; whether the fallback file exists is not
    // passed on.
    if (exists) *flags |= MSGTEXT_POOL_EXISTS;
    // English is tried only when the first lookup ran without error and had no entry. An error in
    // the chosen language's file is reported instead of being hidden behind an English text.
    if (rc == 0 && !found && !langs.fallback.empty()) {
      bool fallback_exists = false;
      rc = msgstack_internal::PoolLookup(langs.fallback, number, g, s, deactivated, wording, &found,
                                         &fallback_exists, language_code);
      if (found) *flags |= MSGTEXT_FALLBACK;
    }
    // The error wins even when the wording was found, since the first scan of a file can also
    // return a faulty directive. The provider is not asked in that case.
    if (rc != 0) {
      msg_put_info(rc, MSG_PRIORITY_WARNING, 0, record.code, record.info1);
      return rc;
    }
    if (found) {
      *flags |= MSGTEXT_FOUND | MSGTEXT_FROM_POOL;
      return 0;
    }
  }
  msg_text_provider_fn provider = g_providers[g][s];
  if (provider != nullptr) {
    // The provider sees the record's flags only while the pool is enabled, otherwise 0.
    const char* text = provider(record.code, s, pool_on ? record.flags : 0);
    if (text != nullptr) {
      *wording = text;
      *flags |= MSGTEXT_FOUND;
      // The provider is not told the language, so its text counts as a fallback whenever something
      // other than English was chosen.
      if (!langs.fallback.empty()) *flags |= MSGTEXT_FALLBACK;
    }
  }
  // A missing wording is no error: callers must test MSGTEXT_FOUND, not just the return code.
  return 0;
}

errorcode_t Expand(const std::string& wording, const msgstack_entry_t& record, const char* language, int depth,
                   std::string* out) {
  // Placeholders take their values from left to right: info1, then info2, then 0 for the rest.
  // "Axis %u at %x" with info1 3 and info2 16 gives "Axis 3 at 0x00000010".
  int used_values = 0;
  auto next_value = [&]() -> uint32_t {
    const int n = used_values++;
    return n == 0 ? record.info1 : n == 1 ? record.info2 : 0;
  };
  const size_t len = wording.size();
  for (size_t i = 0; i < len; ++i) {
    const char c = wording[i];
    // Raw line breaks are dropped, so the line end of a pool file entry cannot get into the
    // message. Breaks come from the escapes below.
    if (c == '\r' || c == '\n') continue;
    if (c == '\\') {
      if (++i >= len) break;
      switch (wording[i]) {
        case '\\': *out += '\\'; break;
        // Each of the two escapes gives a full CR LF, so a wording that holds both in a row gets
        // two line breaks.
        case 'n':
        case 'r': *out += "\r\n"; break;
        case 't': *out += '\t'; break;
        default: break;  // both dropped
      }
      continue;
    }
    if (c != '%') {
      *out += c;
      continue;
    }
    if (++i >= len) break;  // a lone '%' ends the text
    if (wording[i] == '%') {
      *out += '%';
      continue;
    }
    // -1 stands for "not given", which '%f' needs to tell from 0.
    int width = -1, precision = -1;
    // Digits past the largest width that means anything (200) are read but not counted, so a
    // long run of them cannot overflow.
    while (i < len && wording[i] >= '0' && wording[i] <= '9') {
      const int digit = wording[i++] - '0';
      // "%12i" goes from -1 to 1 to 12. "%999i" reaches 999 and is cut to 200 below. A leading
      // zero is just a digit: "%05u" gives width 5, padded with blanks.
      width = width > 200 ? width : (width < 0 ? 0 : width * 10) + digit;
    }
    if (i < len && wording[i] == '.') {
      ++i;
      // A '.' without digits means precision 0, not the default.
      precision = 0;
      while (i < len && wording[i] >= '0' && wording[i] <= '9') {
        const int digit = wording[i++] - '0';
        precision = precision > 60 ? precision : precision * 10 + digit;
      }
    }
    // The wording ended inside a placeholder; what was expanded so far stays.
    if (i >= len) break;
    if (width > 200) width = 200;
    if (precision > 60) precision = 60;
    const int w = width < 0 ? 0 : width;
    switch (wording[i]) {
      case 'i': *out += Printf("%*d", w, static_cast<int32_t>(next_value())); break;
      case 'u': *out += Printf("%*u", w, next_value()); break;
      case 'x': *out += Printf("0x%8.8x", next_value()); break;
      case 'c': {
        // Only the low byte counts. A zero byte is left out because it would end the text early
        // for readers of the C string.
        const char ch = static_cast<char>(next_value() & 0xFF);
        if (ch != '\0') *out += ch;
        break;
      }
      case 'f': {
        // The value holds the bit pattern of a float, not a number to convert. 0x41480000 is 12.5,
        // so "%5.1f" prints " 12.5".
        const uint32_t bits = next_value();
        float f;
        memcpy(&f, &bits, sizeof f);
        *out += Printf("%*.*f", width < 0 ? 6 : width, precision < 0 ? 6 : precision, static_cast<double>(f));
        break;
      }
      case 't': {
        char stamp[32];
        *out += time_format(next_value(), stamp, sizeof stamp, TIME_FORMAT_DATETIME);
        break;
      }
      // 'v' shows the upper and 'w' the lower 16 bits, both signed: 0xFFFE0005 gives -2 and 5.
      // Each uses up a whole value, so "%v %w" shows the upper half of info1 and the lower half of
      // info2.
      case 'v': *out += Printf("%*d", w, static_cast<int16_t>(next_value() >> 16)); break;
      case 'w': *out += Printf("%*d", w, static_cast<int16_t>(next_value() & 0xFFFF)); break;
      case 'm': {
        // The value is taken before the depth check, so that later placeholders keep their place
        // even when the nested message is left out.
        const uint32_t code = next_value();
        if (depth >= kMaxNesting) break;
        // The top eight bits of the code supply the nested message's group and subgroup. Its info
        // values are 0, so numbers in its wording come out as zero.
        msgstack_entry_t nested{code & 0xFF000000u, 0, code, 0, 0};
        std::string nested_wording;
        char code3[4];
        uint32_t flags = 0;
        // A nested message without a wording, or with a failed lookup, adds nothing and does not
        // fail the outer text.
        if (FindWording(nested, language, &nested_wording, code3, &flags) == 0 && (flags & MSGTEXT_FOUND)) {
          Expand(nested_wording, nested, language, depth + 1, out);
        }
        break;
      }
      case '_':
      case 's':
      case 'y':
      case 'z':
        // These print nothing but still use up a value, so in "%s %u" the number shown is info2.
        // An unknown letter, by contrast, uses up none.
        next_value();
        break;
      default:
        break;
    }
  }
  return 0;
}

// The expanded wording of a record ("" when there is none).
errorcode_t Wording(const msgstack_entry_t& record, const char* language, std::string* text, char language_code[4],
                    uint32_t* flags) {
  std::string wording;
  errorcode_t rc = FindWording(record, language, &wording, language_code, flags);
  if (rc != 0) return rc;
  if (*flags & MSGTEXT_FOUND) Expand(wording, record, language, 0, text);
  return 0;
}

const char* Bool(uint32_t flags, uint32_t bit) { return (flags & bit) ? "true" : "false"; }

std::string OccurrenceLine(uint32_t flags) {
  // The field counts the repeats after the first occurrence: 0 gives no line, 1 gives "2", and 255
  // is the field's limit, hence "or more".
  const uint32_t field = (flags >> 16) & 0xFF;
  if (field == 255) return "number of occurences: 256 or more\r\n";
  if (field >= 1) return Printf("number of occurences: %i\r\n", static_cast<int>(field + 1));
  return "";
}

// Only the top four bits matter, so a code and a flags word both serve. The name becomes an XML
// tag, which must not be empty, hence "undefined".
std::string GroupElementName(uint32_t code_or_flags) {
  const char* name = errorcode_group_name(code_or_flags & 0xF0000000u);
  return name[0] ? name : "undefined";
}

std::string AdditionalInfos(const msgstack_entry_t& e, const std::string& outer, const std::string& inner) {
  return outer + "<AdditionalInfos>\r\n" + inner + Printf("<AdditionalInfo>%u</AdditionalInfo>\r\n", e.info1) + inner +
         Printf("<AdditionalInfo>%u</AdditionalInfo>\r\n", e.info2) + outer + "</AdditionalInfos>\r\n";
}

// A "Grouping" element whose child is named after the group and holds the subgroup name.
std::string Grouping(const msgstack_entry_t& e, const std::string& outer, const std::string& inner) {
  const std::string group = GroupElementName(e.flags);
  return outer + "<Grouping>\r\n" + inner + "<" + group + ">" +
         xml_escape(msg_subgroup_name(e.flags, SubgroupOf(e.flags))) + "</" + group + ">\r\n" + outer +
         "</Grouping>\r\n";
}

// The "Message" element of the XML layouts; indent 1 writes children one tab in.
std::string MessageElement(const msgstack_entry_t* records, uint32_t count, uint32_t number,
                           const std::string& wording, const char* language_code, bool indented) {
  const msgstack_entry_t& r = records[0];
  // Without indentation only the tabs go; the line breaks stay in both forms.
  const std::string t1 = indented ? "\t" : "", t2 = indented ? "\t\t" : "", t3 = indented ? "\t\t\t" : "";
  const std::string t4 = indented ? "\t\t\t\t" : "";
  char date[32], time[32];
  time_format(r.time, date, sizeof date, TIME_FORMAT_DATE);
  time_format(r.time, time, sizeof time, TIME_FORMAT_TIME);
  std::string x;
  x += Printf("<Message Deactive=\"%s\" FirstSinceStartup=\"%s\" ServiceAcknowledged=\"%s\" UserAcknowledged=\"%s\">\r\n",
              Bool(r.flags, 0x01), Bool(r.flags, 0x02), Bool(r.flags, 0x04), Bool(r.flags, 0x08));
  x += t1 + Printf("<Code>%u</Code>\r\n", r.code);
  x += AdditionalInfos(r, t1, t2);
  x += t1 + "<TimeStamp>\r\n";
  x += t2 + Printf("<AbsoluteTime>%sT%s</AbsoluteTime>\r\n", date, time);
  x += t1 + "</TimeStamp>\r\n";
  const uint32_t field = (r.flags >> 16) & 0xFF;
  // Here the field's limit, 255, is written as plain 256, without the "or more" of the text
  // layouts.
  if (field != 0) x += t1 + Printf("<NumberOfOccurences>%i</NumberOfOccurences>\r\n", static_cast<int>(field + 1));
  x += Grouping(r, t1, t2);
  x += t1 + "<Priority>" + xml_escape(msg_priority_name(PriorityOf(r.flags))) + "</Priority>\r\n";
  // Number 0 means that the record was not read from a stack position, so there is no index to
  // show.
  if (number != 0) x += t1 + Printf("<StackEntryIndex>%i</StackEntryIndex>\r\n", static_cast<int>(number));
  if (!wording.empty()) {
    x += t1 + "<Text Language=\"" + xml_escape(language_code) + "\">" + xml_escape(wording) + "</Text>\r\n";
  }
  // The flag alone is not enough: the successor may not have been readable, and then records[1]
  // does not exist. Just one successor gets an element, though the text above may hold the
  // wordings of several.
  if ((r.flags & MSGSTACK_STACKED) && count > 1) {
    const msgstack_entry_t& s = records[1];
    x += t1 + "<StackedMessages>\r\n";
    // The successor shows its service acknowledgement from bit 3 and its user
    // acknowledgement from bit 2, the other way round from the message itself.
    x += t2 + Printf("<StackedMessage Deactive=\"%s\" FirstSinceStartup=\"%s\" ServiceAcknowledged=\"%s\" "
                     "UserAcknowledged=\"%s\">\r\n",
                     Bool(s.flags, 0x01), Bool(s.flags, 0x02), Bool(s.flags, 0x08), Bool(s.flags, 0x04));
    x += t3 + Printf("<Code>%u</Code>\r\n", s.code);
    x += AdditionalInfos(s, t3, t4);
    x += Grouping(s, t3, t4);
    x += t3 + "<Priority>" + xml_escape(msg_priority_name(PriorityOf(s.flags))) + "</Priority>\r\n";
    x += t2 + "</StackedMessage>\r\n";
    x += t1 + "</StackedMessages>\r\n";
  }
  x += "</Message>\r\n";
  return x;
}

}  // namespace

void msg_text_provider_register(uint32_t group, uint32_t subgroup, msg_text_provider_fn provider) {
  // Numbers out of range are ignored. A later call replaces the earlier provider, and a null
  // provider clears the slot.
  if (group < 16 && subgroup < 16) g_providers[group][subgroup] = provider;
}

errorcode_t msg_text_lookup(char* text, size_t size, const msgstack_entry_t* record, const char* language,
                            char* language_code, uint32_t* result_flags) {
  char code3[4];
  uint32_t flags = 0;
  std::string out;
  // On an error the text stays empty, but the language code and the flags gathered so far are
  // still handed out.
  errorcode_t rc = record ? Wording(*record, language, &out, code3, &flags) : 0;
  if (record == nullptr) memcpy(code3, "eng", 4);
  CopyOut(out, text, size);
  if (language_code) memcpy(language_code, code3, 4);
  if (result_flags) *result_flags = flags;
  return rc;
}

errorcode_t msg_format_record(char* text, size_t size, uint32_t mode, const msgstack_entry_t* records,
                              uint32_t record_count, uint32_t number, uint32_t number_mode, const char* language,
                              uint32_t* result_flags) {
  if (result_flags) *result_flags = 0;
  if (records == nullptr || record_count == 0) {
    CopyOut("", text, size);
    return 0;
  }
  const msgstack_entry_t& r = records[0];
  char date[32], time[32];
  time_format(r.time, date, sizeof date, TIME_FORMAT_DATE);
  time_format(r.time, time, sizeof time, TIME_FORMAT_TIME);
  const int n = static_cast<int>(number);
  // The stack is counted only for a real position; without one the layouts show "0 of 0".
  const int m = number == 0 ? 0 : static_cast<int>(msgstack_count(number_mode));
  const char* group = msg_group_name(r.flags);
  const char* subgroup = msg_subgroup_name(r.flags, SubgroupOf(r.flags));
  const char* priority = msg_priority_name(PriorityOf(r.flags));
  const bool deactive = (r.flags & MSGSTACK_DEACTIVATED) != 0;
  const bool first = (r.flags & MSGSTACK_FIRST_SINCE_STARTUP) != 0;

  // The wording of the record and of its stacked successors.
  char code3[4] = "eng";
  uint32_t flags = 0;
  std::string wording;
  errorcode_t rc = Wording(r, language, &wording, code3, &flags);
  // Each record's flag says whether the next one belongs to it. With three records, the first two
  // flagged, i = 0 adds the second wording and i = 1 the third. An error ends the loop, but the
  // layout is still written and the error returned.
  for (uint32_t i = 0; rc == 0 && i + 1 < record_count && (records[i].flags & MSGSTACK_STACKED); ++i) {
    std::string next;
    char ignored[4];
    uint32_t next_flags = 0;
    rc = Wording(records[i + 1], language, &next, ignored, &next_flags);
    wording += "\r\n" + next;
  }
  // The flags describe the first record's wording; those of the successors are dropped.
  if (result_flags) *result_flags = flags;

  std::string out;
  // The text layouts build only the head and leave the switch, so that the wording is appended
  // once at the end. An unknown mode therefore gives the bare wording.
  switch (mode) {
    case 0:
    case 1:
      out = Printf("%s: 0x%8.8X %i of %i  time: %s", "message", r.code, n, m, time);
      if (mode == 1) out += Printf("  date: %s", date);
      out += Printf("\r\n%s:%s-%s  priority:%s  additional info: 0x%8.8X 0x%8.8X\r\n", "group", group, subgroup,
                    priority, r.info1, r.info2);
      if (deactive) out += "deactive\r\n";
      if (mode == 1) out += OccurrenceLine(r.flags);
      break;
    case 2:
      out = Printf("%s: 0x%8.8X %i of %i  time: %s\r\ngroup:%s-%s  priority:%s\r\n", "message", r.code, n, m, time,
                   group, subgroup, priority);
      break;
    case 3:
      out = Printf("%s: 0x%8.8X %i of %i  time: %s  date: %s\r\ngroup:%s-%s  priority:%s\r\n", "message", r.code, n,
                   m, time, date, group, subgroup, priority);
      break;
    case 4:
      // Codes that fit in 16 bits are written with four digits: 0x1A2 gives "M01A2: ", 0x12345
      // gives "M00012345: ".
      out = r.code < 0x10000 ? Printf("M%4.4X: ", r.code) : Printf("M%8.8X: ", r.code);
      break;
    case 5:
      out = Printf("%s %s (%lu)\r\n", date, time, static_cast<unsigned long>(r.code));
      break;
    case 6:
    case 10:
      // The element already contains the wording, so this case returns before the common end would
      // append it a second time.
      out = MessageElement(records, record_count, number, wording, code3, mode == 10);
      CopyOut(out, text, size);
      return rc;
    case 7:
      out = Printf("%s: 0x%8.8X time: %s  date: %s\r\n%s:%s-%s  priority:%s  additional info: 0x%8.8X 0x%8.8X\r\n",
                   "message", r.code, time, date, "group", group, subgroup, priority, r.info1, r.info2);
      if (deactive) out += "deactive\r\n";
      if (first) out += "first since startup\r\n";
      out += OccurrenceLine(r.flags);
      break;
    case 8:
      out = Printf("%s: 0x%8.8X  group:%s-%s\r\n", "message", r.code, group, subgroup);
      break;
    case 9:
      out = Printf("S: %s\r\nM: 0x%8.8X T: %s  D: %s\r\nG:%s-%s  P:%s  A: 0x%8.8X 0x%8.8X\r\n", "", r.code, time, date,
                   group, subgroup, priority, r.info1, r.info2);
      if (deactive) out += "deactive\r\n";
      if (first) out += "first since startup\r\n";
      break;
    default:
      break;
  }
  out += wording;
  CopyOut(out, text, size);
  return rc;
}

errorcode_t msg_format_text(char* text, size_t size, uint32_t mode, const msgstack_entry_t* record,
                            const char* language, uint32_t* result_flags) {
  // A null record is passed on with count 0, which gives an empty text and return code 0.
  return msg_format_record(text, size, mode, record, record ? 1 : 0, 0, 0, language, result_flags);
}

errorcode_t msgstack_format_entry(char* text, size_t size, uint32_t mode, uint32_t number, uint32_t number_mode,
                                  const char* language, uint32_t* result_flags) {
  msgstack_entry_t records[2];
  errorcode_t rc = msgstack_get_raw(number, number_mode, &records[0]);
  // The caller's buffer and flags are reset here too, so nothing from an earlier call is left in
  // them.
  if (rc != 0) {
    CopyOut("", text, size);
    if (result_flags) *result_flags = 0;
    return rc;
  }
  uint32_t count = 1;
  // The successor is the entry with the next number. If it cannot be read, the message is
  // formatted alone and no error is returned.
  if ((records[0].flags & MSGSTACK_STACKED) && msgstack_get_raw(number + 1, number_mode, &records[1]) == 0) {
    // The array ends with this record, so its copy must not announce another one.
    records[1].flags &= ~static_cast<uint32_t>(MSGSTACK_STACKED);
    count = 2;
  }
  return msg_format_record(text, size, mode, records, count, number, number_mode, language, result_flags);
}
