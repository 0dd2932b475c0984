// The flashing configuration file and the four flashing operators with their log file.
#include "uds/flashing.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ctl/binding.h"
#include "uds/reprog.h"
#include "uds/tcu_diag.h"
#include "uds/upload.h"
#include "vemtic_crc/crc.h"

extern "C" {

// Chooses a TCU image for a spec type from raroda.cnf, or takes the only S37 file on the card, and
// offers four operators: choose the image, identify the module, programme it and save its gearbox
// statistics. An operator's results stay in its own outC structure; the first delivers the path
// and versions that the programming operator takes as arguments. All four write to one log file,
// which moves aside once it reaches raroda_log_max_bytes. The reset functions must run before the
// operators, since they set up the text pointers and defaults.
uint32_t raroda_log_max_bytes = RARODA_LOG_MAX_DEFAULT;

}  // extern "C"

namespace {

constexpr uint32_t kPriorityInformation = 0x4000;
constexpr uint32_t kPriorityError = 0xA000;

// Over-long texts are cut to their field.
template <size_t N>
void CopyBounded(char (&field)[N], const char *text) {
  // N comes from the array type, so the size always fits the field and a bare pointer does not
  // compile.
  udslib_CopyText(field, N, text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The terminator counts as a line end, so a last line without a newline is read like any other.
bool EndsLine(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// A field and whether it holds a "."; 0 error, 1 none, 2 field.
int32_t NextField(const char **position, char *field, const char **dot) {
  // find_field moves the position only when it returns 1 or 2; after an error it still points at
  // the field's start.
  const int32_t r = find_field(position, field);
  *dot = r == 2 ? std::strchr(field, '.') : nullptr;
  return r;
}

bool ParseUnsigned(const char *text, int base, unsigned long *value) {
  // strtoul itself would skip blanks and accept a sign, turning "-1" into a huge number, so these
  // are refused beforehand, as is an empty text.
  if (*text == '\0' || *text == '-' || *text == '+' || IsBlank(*text)) return false;
  char *end = nullptr;
  *value = std::strtoul(text, &end, base);
  // Anything left over, as in "12a", makes the whole text invalid. With base 0 the prefix 0x
  // selects hexadecimal.
  return *end == '\0';
}

// Evaluates an image entry line whose first field (the image name) has been read.
void ReadEntry(const char *p, const char *name, _raroda_conf_file_t *conf, long *spec_type, bool *has_spec_type,
               bool *error) {
  // The name is stored before the line is known to fit; a later entry overwrites it as long as
  // none has matched.
  CopyBounded(conf->image_name, name);
  char field[RARODA_CONF_LINE];
  for (;;) {
    const char *dot = nullptr;
    const int32_t r = NextField(&p, field, &dot);
    if (r == 0) *error = true;
    if (r != 2 || dot == nullptr) return;  // line end, error, or a field without "."
    // An entry such as "a.s37 spectype.3 sw_partnr.S12" yields the pairs spectype/3 and
    // sw_partnr/S12. Only the first "." separates, so a value may hold further ones.
    const char *value = dot + 1;
    const size_t key_length = static_cast<size_t>(dot - field);
    // Both length and characters must agree, so a shortened key such as "spec" does not match
    // "spectype".
    auto key_is = [&](const char *k) { return std::strlen(k) == key_length && std::strncmp(field, k, key_length) == 0; };
    unsigned long number = 0;
    if (key_is("spectype")) {
      // The limit keeps the number within int32_t, the type of the spec type it is compared with.
      if (ParseUnsigned(value, 10, &number) && number <= 0x7FFFFFFFul) {
        *spec_type = static_cast<long>(number);
        *has_spec_type = true;
      }
    } else if (key_is("sw_partnr")) {
      CopyBounded(conf->sw_partnr, value);
    } else if (key_is("hw_partnr")) {
      CopyBounded(conf->hw_partnr, value);
    }
  }
}

// ---- the log file ----

struct Quoted {
  // Room for RARODA_PATH_MAX characters that all need two places, plus the terminator.
  char text[2 * RARODA_PATH_MAX + 1];
  explicit Quoted(const char *s) {
    size_t n = 0;
    // Stops while an escaped pair and the terminator still fit, so a pair is never cut in half. A
    // null text becomes an empty one.
    for (; s != nullptr && *s != '\0' && n + 2 < sizeof text; ++s) {
      const char c = *s;
      // Line breaks are escaped so that a text cannot split a log line, and the backslash so that
      // the escapes stay unambiguous: CF2:\a is logged as CF2:\\a.
      if (c == '\r' || c == '\n' || c == '\\') {
        text[n++] = '\\';
        text[n++] = c == '\r' ? 'r' : c == '\n' ? 'n' : '\\';
      } else {
        text[n++] = c;
      }
    }
    text[n] = '\0';
  }
  // Points into the object itself. As an argument of Log the temporary lives until the call has
  // returned.
  const char *c_str() const { return text; }
};

std::FILE *OpenLog() {
  auto *f = static_cast<std::FILE *>(raroda_fopen(RARODA_LOG_FILE, "ab+"));
  if (f == nullptr) return nullptr;
  // In append mode the initial position is not dependable, so the end is sought before asking for
  // the size.
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  // A failed ftell gives -1 and leaves the log in place.
  if (size >= 0 && static_cast<unsigned long>(size) >= raroda_log_max_bytes) {
    // The full log moves aside once; the older one it replaces is dropped.
    raroda_fclose(f);
    // Removed first, because renaming onto an existing file does not work on every system.
    filetools_remove(RARODA_LOG_FILE_OLD);
    filetools_rename(RARODA_LOG_FILE, RARODA_LOG_FILE_OLD);
    f = static_cast<std::FILE *>(raroda_fopen(RARODA_LOG_FILE, "ab+"));
  }
  return f;
}

__attribute__((format(printf, 2, 3))) void Log(std::FILE *f, const char *format, ...) {
  // A log that could not be opened silences the output without stopping the operator; CloseLog
  // accepts null as well.
  if (f == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
}

void CloseLog(std::FILE *f) {
  if (f != nullptr) raroda_fclose(f);
}

void Message(uint32_t code, uint32_t priority, uint32_t value_1, uint32_t value_2) {
  ctl::CallCore<ctl_rt::slot::kMessagePut>(code, 0x60000000u, 0x08000000u, priority, 0u, value_1, value_2);
}

uint32_t VersionsCrc(const char *sw_version, const char *data_version) {
  // The second text continues the first one's checksum, so the order matters. Both identifying
  // operators go through here, which makes the checksum of a file comparable with that of a
  // module.
  return crc16_string(data_version, crc16_string(sw_version, crc16_init()));
}

// The image's path on the card: names stay inside "CF2:\" (no other device, no absolute path,
// no ".."). False for any other name.
bool ImagePath(const char *name, char (&path)[RARODA_NAME_SIZE + 8]) {
  const char *rest = name;
  // The card prefix is optional in the configuration; search_bin_file delivers names that already
  // carry it.
  if (std::strncmp(name, RARODA_CARD_DIR, std::strlen(RARODA_CARD_DIR)) == 0) rest += std::strlen(RARODA_CARD_DIR);
  if (*rest == '\0' || *rest == '\\' || *rest == '/' || std::strchr(rest, ':') != nullptr) return false;
  for (const char *p = rest; *p != '\0';) {
    // Only a whole path part of ".." is refused: "a\..\b.s37" fails, while "a..b.s37" passes.
    const size_t n = std::strcspn(p, "\\/");
    if (n == 2 && p[0] == '.' && p[1] == '.') return false;
    p += n;
    if (*p != '\0') ++p;
  }
  // A cut path would name another file.
  const int n = std::snprintf(path, sizeof path, "%s%s", RARODA_CARD_DIR, rest);
  // snprintf returns the length it would have needed, so a value of sizeof path or more reveals a
  // cut path.
  return n > 0 && static_cast<size_t>(n) < sizeof path;
}

struct DirContext {
  const char *directory;
  _raroda_conf_file_t *conf;
};

int32_t _addfilename(void *user, const char *file_name) {
  auto *c = static_cast<DirContext *>(user);
  // Each hit overwrites the one before, so the name is usable only if search_bin_file has counted
  // exactly one.
  std::snprintf(c->conf->image_name, sizeof c->conf->image_name, "%s%s", c->directory, file_name);
  return 0;
}

}  // namespace

extern "C" {

// Returns 0 for an error, 1 for the line's end or a comment, 2 for a field. The quote marks are
// dropped, so "my file.s37" in quotes arrives as one field with its blank.
int32_t find_field(const char **position, char field[RARODA_CONF_LINE]) {
  if (position == nullptr || *position == nullptr || field == nullptr) return 0;
  const char *p = *position;
  while (IsBlank(*p)) ++p;
  field[0] = '\0';
  if (EndsLine(*p) || *p == '#') {
    *position = p;
    return 1;
  }
  bool quoted = false;
  int scanned = 0;
  int n = 0;
  for (;; ++p) {
    const char c = *p;
    if (EndsLine(c)) {
      if (quoted) return 0;  // a quote left open at the line's end
      break;
    }
    // Inside quotes neither a blank nor # ends the field. An unquoted # is left unread, so the
    // next call returns 1.
    if (!quoted && (IsBlank(c) || c == '#')) break;
    // Quote marks count too, so n never exceeds RARODA_CONF_LINE - 1 and the terminator fits.
    if (++scanned >= RARODA_CONF_LINE) return 0;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    field[n++] = c;
  }
  field[n] = '\0';
  *position = p;
  return 2;
}

int32_t find_token(const char **position, char key[RARODA_CONF_LINE], char value[RARODA_CONF_LINE]) {
  char field[RARODA_CONF_LINE];
  const char *dot = nullptr;
  const int32_t r = NextField(position, field, &dot);
  if (r != 2) return r;
  // A field without "." is an error here, whereas ReadEntry just stops at one.
  if (dot == nullptr || key == nullptr || value == nullptr) return 0;
  const size_t k = static_cast<size_t>(dot - field);
  // The field crc.0x1A2B gives the key "crc" and the value "0x1A2B".
  std::memcpy(key, field, k);
  key[k] = '\0';
  std::snprintf(value, RARODA_CONF_LINE, "%s", dot + 1);
  return 2;
}

uint32_t raroda_read_conf_file(const char *path, int32_t spec_type, _raroda_conf_file_t *conf) {
  if (conf == nullptr) return RARODA_ERR_NO_CONF;
  // Cleared before the file is opened, so a caller may go on filling the structure after
  // RARODA_ERR_NO_CONF, as opLoadImgFile does with search_bin_file.
  std::memset(conf, 0, sizeof *conf);
  auto *f = static_cast<std::FILE *>(raroda_fopen(path, "r"));
  if (f == nullptr) return RARODA_ERR_NO_CONF;
  uint32_t crc = crc32_init();
  uint32_t result = RARODA_ERR_NO_ENTRY;
  bool matched = false, has_spec_type = false, error = false;
  long entry_spec_type = 0;
  char line[RARODA_CONF_LINE];
  char first[RARODA_CONF_LINE];
  while (!error && std::fgets(line, sizeof line, f) != nullptr) {
    const char *p = line;
    const int32_t r = find_field(&p, first);
    if (r == 2 && std::strcmp(first, "raroda.cnf") == 0) {
      char key[RARODA_CONF_LINE], value[RARODA_CONF_LINE];
      unsigned long written = 0;
      if (find_token(&p, key, value) != 2 || std::strcmp(key, "crc") != 0 || !ParseUnsigned(value, 0, &written) ||
          written > 0xFFFFFFFFul) {
        break;  // any other second field ends the reading
      }
      // Covers the lines read before this one; the running value is not changed and goes on with
      // the lines after it.
      conf->crc_computed = crc32_close(crc);
      conf->crc_in_file = static_cast<uint32_t>(written);
      conf->crc_line = 1;
      continue;  // the checksum line stays out of the checksum
    }
    // Counted before the line is judged, so comments, blank lines and faulty lines are part of the
    // checksum.
    crc = crc32_string(line, crc);
    if (r == 0) break;
    // After a match the file is read on for the checksum only, so switches below the matching
    // entry have no effect.
    if (r == 1 || matched) continue;
    if (std::strcmp(first, "RARODA_TCU_FLASH_ALWAYS") == 0) {
      conf->flash_always = 1;
    } else if (std::strcmp(first, "RARODA_TCU_DISABLE_HW_CHECK") == 0) {
      conf->hw_check_off = 1;
    } else if (std::strcmp(first, "RARODA_UPLOAD_GEARBOX_STATISTICS") == 0) {
      conf->upload_statistics = 1;
      // Stands only until a later entry matches; the result is then UDS_OK, while
      // upload_statistics stays set.
      result = RARODA_ERR_UPLOAD_ASKED;
    } else {
      ReadEntry(p, first, conf, &entry_spec_type, &has_spec_type, &error);
      // An entry without a software part number never matches, even when its spec type fits.
      if (has_spec_type && entry_spec_type == spec_type && conf->sw_partnr[0] != '\0') {
        result = UDS_OK;
        matched = true;
      }
    }
  }
  raroda_fclose(f);
  return result;
}

uint32_t search_bin_file(const char *directory, _raroda_conf_file_t *conf) {
  if (directory == nullptr || conf == nullptr) return RARODA_ERR_NOT_ONE_IMAGE;
  char pattern[RARODA_PATH_MAX];
  // The directory must end with its separator, as none is inserted here.
  std::snprintf(pattern, sizeof pattern, "%s*.s37", directory);
  DirContext context{directory, conf};
  uint32_t count = 0, word = 0;
  // Two images are as bad as none, since nothing says which one is meant.
  if (filetools_dirx(pattern, "", &count, 0, &word, &context, _addfilename) != 0 || count != 1) {
    return RARODA_ERR_NOT_ONE_IMAGE;
  }
  // A bare image comes without configured part numbers, so the two switches are set as if the file
  // had asked for them.
  conf->flash_always = 1;
  conf->hw_check_off = 1;
  conf->crc_computed = conf->crc_in_file = 0;
  return UDS_OK;
}

kcg_bool check_file_exists(const char *name) {
  // Existence is tested by opening for reading, so a file that cannot be opened counts as absent.
  void *f = raroda_fopen(name, "r");
  if (f == nullptr) return kcg_false;
  raroda_fclose(f);
  return kcg_true;
}

uint32_t find_free_filename(const char *name, char out[RARODA_PATH_MAX]) {
  if (name == nullptr || out == nullptr) return RARODA_ERR_NOT_ONE_IMAGE;
  if (!check_file_exists(name)) {
    std::snprintf(out, RARODA_PATH_MAX, "%s", name);
    return UDS_OK;
  }
  // The number goes before the last ".", so the extension is kept. A taken name without any "." is
  // refused.
  const char *dot = std::strrchr(name, '.');
  if (dot == nullptr) return RARODA_ERR_NOT_ONE_IMAGE;
  const int stem = static_cast<int>(dot - name);
  // The unnumbered name counts as the first, so a.bin is followed by a_0002.bin and the last
  // attempt is a_0299.bin.
  for (int n = 2; n < 300; ++n) {
    std::snprintf(out, RARODA_PATH_MAX, "%.*s_%04d%s", stem, name, n, dot);
    if (!check_file_exists(out)) return UDS_OK;
  }
  return RARODA_ERR_NO_FREE_NAME;
}

uint32_t find_free_filename2(const char *directory, const char *name, char out[RARODA_PATH_MAX]) {
  if (directory == nullptr || name == nullptr || out == nullptr) return RARODA_ERR_NO_FREE_NAME;
  // Numbers from the first file on: the directory "d" and the name "x" give d\x_0001.bin. The
  // separator is added here, so the directory comes without one.
  for (int n = 1; n < 300; ++n) {
    std::snprintf(out, RARODA_PATH_MAX, "%s\\%s_%04d.bin", directory, name, n);
    if (!check_file_exists(out)) return UDS_OK;
  }
  return RARODA_ERR_NO_FREE_NAME;
}

void _getdatetime(char out[16]) {
  const time_t seconds = static_cast<time_t>(ctl::CallCore<ctl_rt::slot::kCalendarSeconds>(0));
  std::tm t{};
  localtime_r(&seconds, &t);
  // The remainders hold each part to its width: 8 digits, T and 6 digits make 15 characters, which
  // with the terminator fill out exactly. 5 March 2024, 07:08:09 gives 20240305T070809.
  std::snprintf(out, 16, "%04u%02u%02uT%02u%02u%02u", static_cast<unsigned>(t.tm_year + 1900) % 10000u,
                static_cast<unsigned>(t.tm_mon + 1) % 100u, static_cast<unsigned>(t.tm_mday) % 100u,
                static_cast<unsigned>(t.tm_hour) % 100u, static_cast<unsigned>(t.tm_min) % 100u,
                static_cast<unsigned>(t.tm_sec) % 100u);
}

void analyze_sw_partnr(const char *text, uint32_t *number) {
  if (number == nullptr) return;
  *number = 0;
  if (text == nullptr || std::strlen(text) < 2) return;
  // The first character is skipped whatever it is, and later non-digits are passed over: "S60-123"
  // gives 60123 and "12A3" gives 23. Larger numbers wrap at 32 bits.
  for (const char *p = text + 1; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') *number = *number * 10u + static_cast<uint32_t>(*p - '0');
  }
}

void analyze_sw_versions(const char *sw_version, const char *data_version, int32_t *v1, int32_t *v2, int32_t *v3,
                         int32_t *v4) {
  int32_t *out[4] = {v1, v2, v3, v4};
  // A number that the texts do not contain stays -1, which tells it apart from a real 0.
  for (int32_t *o : out)
    if (o != nullptr) *o = -1;
  const char *sw = sw_version != nullptr ? sw_version : "";
  const char *dv = data_version != nullptr ? data_version : "";
  char text[2 * RARODA_PATH_MAX];
  // Equal texts are read once only, otherwise their numbers would appear twice. "V1.2" and "D3.4"
  // give 1, 2, 3, 4; "1.2" for both gives 1, 2, -1, -1.
  if (std::strcmp(sw, dv) != 0) {
    std::snprintf(text, sizeof text, "%s %s", sw, dv);
  } else {
    std::snprintf(text, sizeof text, "%s", sw);
  }
  int found = 0;
  for (const char *p = text; *p != '\0' && found < 4;) {
    if (*p < '0' || *p > '9') {
      ++p;
      continue;
    }
    int64_t v = 0;
    // Stops growing once the int32_t maximum is reached, yet still consumes the remaining digits,
    // so that they do not start another number.
    for (; *p >= '0' && *p <= '9'; ++p) v = v < 0x7FFFFFFF ? v * 10 + (*p - '0') : v;
    if (out[found] != nullptr) *out[found] = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(v);
    ++found;
  }
}

// ---- operators ----

void opLoadImgFile_reset_UDS_Lib(outC_opLoadImgFile_UDS_Lib *outC) {
  std::memset(outC, 0, sizeof *outC);
  // These pointers refer into this very structure; a copy of it would still point at the original.
  outC->p_image_path = outC->image_path;
  outC->p_hw_version = outC->hw_version;
}

void opLoadImgFile_init_UDS_Lib(outC_opLoadImgFile_UDS_Lib *outC) { opLoadImgFile_reset_UDS_Lib(outC); }

void opLoadImgFile_UDS_Lib(kcg_bool trigger, kcg_int spec_type, outC_opLoadImgFile_UDS_Lib *outC) {
  if (!trigger) return;
  // Cleared first, so that each early return below leaves the result invalid.
  outC->valid = 0;
  outC->upload_statistics = 0;
  std::FILE *log = OpenLog();
  outC->crc16_versions = crc16_init();
  Log(log, "Spectype <%d>\r\n", spec_type);
  _raroda_conf_file_t conf;
  const uint32_t read = raroda_read_conf_file(RARODA_CONF_FILE, spec_type, &conf);
  bool usable = read == UDS_OK;
  // Only a missing file leads to the search for a single image; a file without a fitting entry
  // ends as corrupt.
  if (read == RARODA_ERR_NO_CONF) {
    if (search_bin_file(RARODA_CARD_DIR, &conf) != UDS_OK) {
      Log(log, "No S37 File\r\n");
      CloseLog(log);
      return;
    }
    conf.upload_statistics = 1;
    // The checksum is tested before the upload request, so a file that fails it cannot ask for an
    // upload either. Without a checksum line the test does not apply.
    usable = true;
  } else if (conf.crc_line && conf.crc_computed != conf.crc_in_file) {
    usable = false;  // a checksum line that does not fit the file: nothing of it is used
  } else if (read == RARODA_ERR_UPLOAD_ASKED) {
    // An upload without an image is a regular outcome: valid stays 0 and only the request is
    // passed on.
    outC->upload_statistics = static_cast<uint8_t>(conf.upload_statistics);
    CloseLog(log);
    return;
  }
  if (usable) usable = ImagePath(conf.image_name, outC->image_path);
  if (!usable) {
    Log(log, "Corrupt config file raroda.cnf\r\n");
    CloseLog(log);
    return;
  }
  outC->p_image_path = outC->image_path;
  Log(log, "S37 File <%s> selected!\r\n", Quoted(outC->image_path).c_str());
  CopyBounded(outC->bl_version, "-");
  // Part number and versions come from the image itself, not from the configuration entry that
  // selected it.
  const uint32_t ident = raroda_get_module_ident_file(outC->image_path, outC->hw_version, outC->sw_partnr,
                                                      outC->data_version, outC->sw_version, outC->ident_text);
  if (ident != UDS_OK) {
    Log(log, "Error raroda_get_module_ident_file <0x%X>\r\n", ident);
    CloseLog(log);
    return;
  }
  Log(log, "File Info [BLC<%s> HwV<%s> FwV<%s> DtV<%s>]\r\n", Quoted(outC->ident_text).c_str(),
      Quoted(outC->hw_version).c_str(), Quoted(outC->sw_version).c_str(), Quoted(outC->data_version).c_str());
  outC->crc16_versions = VersionsCrc(outC->sw_version, outC->data_version);
  analyze_sw_partnr(outC->sw_partnr, &outC->sw_partnr_number);
  // Set only after path, identification and checksum are complete.
  outC->valid = 1;
  outC->upload_statistics = static_cast<uint8_t>(conf.upload_statistics);
  CloseLog(log);
}

void opGetModuleID_reset_UDS_Lib(outC_opGetModuleID_UDS_Lib *outC) {
  std::memset(outC, 0, sizeof *outC);
  // Stands until an identification succeeds, so a reader gets a text and not an empty field.
  CopyBounded(outC->hw_partnr, "NA");
  outC->p_hw_partnr = outC->hw_partnr;
}

void opGetModuleID_init_UDS_Lib(outC_opGetModuleID_UDS_Lib *outC) { opGetModuleID_reset_UDS_Lib(outC); }

void opGetModuleID_UDS_Lib(kcg_int line, outC_opGetModuleID_UDS_Lib *outC) {
  std::FILE *log = OpenLog();
  Log(log, "------\r\n");
  int32_t spare = 0;
  const uint32_t result = raroda_get_module_identification(
      static_cast<uint8_t>(line), &outC->valid, outC->hw_partnr, outC->sw_partnr, outC->data_version,
      outC->sw_version, outC->bl_version, outC->ident_text, &spare);
  // On a failure the diagnostic record and the derived numbers keep their former values.
  if (result != UDS_OK) {
    Log(log, "Could not get module identification Return Code=<%d/0x%X>\r\n", static_cast<int32_t>(result), result);
    CloseLog(log);
    return;
  }
  Log(log, "BLV<%s> HwPn<%s> SwPn<%s> SwV<%s> DtV<%s> SPInfo<%d>\r\n", Quoted(outC->bl_version).c_str(),
      Quoted(outC->hw_partnr).c_str(), Quoted(outC->sw_partnr).c_str(), Quoted(outC->sw_version).c_str(),
      Quoted(outC->data_version).c_str(), spare);
  // The record is optional; without it the results are still delivered in outC.
  if (pGlobDiag != nullptr) {
    CopyBounded(pGlobDiag->hw_partnr, outC->hw_partnr);
    CopyBounded(pGlobDiag->sw_partnr, outC->sw_partnr);
    CopyBounded(pGlobDiag->sw_version, outC->sw_version);
    CopyBounded(pGlobDiag->data_version, outC->data_version);
    CopyBounded(pGlobDiag->bl_version, outC->bl_version);
    switch (spare) {
      case 1:
        CopyBounded(pGlobDiag->spare_part_info, "Spare Part TCU");
        break;
      case 2:
        CopyBounded(pGlobDiag->spare_part_info, "Series TCU");
        break;
      case 3:
        CopyBounded(pGlobDiag->spare_part_info, "Series TCU/SW Mismatch");
        break;
      default:
        std::snprintf(pGlobDiag->spare_part_info, sizeof pGlobDiag->spare_part_info, "SPInfo Unknown<%d>", spare);
        break;
    }
  }
  analyze_sw_versions(outC->sw_version, outC->data_version, &outC->version[0], &outC->version[1],
                      &outC->version[2], &outC->version[3]);
  analyze_sw_partnr(outC->sw_partnr, &outC->sw_partnr_number);
  outC->crc16_hw_partnr = crc16_string(outC->hw_partnr, crc16_init());
  outC->crc16_versions = VersionsCrc(outC->sw_version, outC->data_version);
  outC->p_hw_partnr = outC->hw_partnr;
  outC->spare_part = spare;
  outC->valid = 1;
  CloseLog(log);
}

void opDownloadFile_reset_UDS_Lib(outC_opDownloadFile_UDS_Lib *outC) { std::memset(outC, 0, sizeof *outC); }
void opDownloadFile_init_UDS_Lib(outC_opDownloadFile_UDS_Lib *outC) { opDownloadFile_reset_UDS_Lib(outC); }

void opDownloadFile_UDS_Lib(kcg_int, kcg_int, kcg_int line, const char *image_path, const char *bl_version,
                            const char *hw_version, const char *sw_version, const char *data_version,
                            outC_opDownloadFile_UDS_Lib *outC) {
  // An empty path serves as "nothing to do" and leaves the former result standing. Each call with
  // a path starts a programming.
  if (image_path == nullptr || image_path[0] == '\0') return;
  outC->done = kcg_false;
  outC->result = 0;
  std::FILE *log = OpenLog();
  char ok_marker[RARODA_PATH_MAX], fail_marker[RARODA_PATH_MAX];
  // The markers lie beside the image: a.s37 gets a.s37.OK or a.s37.FAIL.
  std::snprintf(ok_marker, sizeof ok_marker, "%s.OK", image_path);
  std::snprintf(fail_marker, sizeof fail_marker, "%s.FAIL", image_path);
  // A marker of an earlier success must not outlast the start of a new attempt.
  filetools_remove(ok_marker);
  // Stays behind when the programming is interrupted.
  raroda_fclose(raroda_fopen(fail_marker, "w"));
  Log(log, "Starting flash process [BLV<%s> HwV<%s> FwV<%s> DtV<%s>] ...", Quoted(bl_version).c_str(),
      Quoted(hw_version).c_str(), Quoted(sw_version).c_str(), Quoted(data_version).c_str());
  // Hands the start entry on before the long programming begins, so that it does not wait in the
  // buffer meanwhile.
  if (log != nullptr) std::fflush(log);
  uint8_t flash_result = 0;
  const uint32_t result = raroda_download_component(static_cast<uint8_t>(line), "", image_path, &flash_result);
  if (result == UDS_OK) {
    Message(RARODA_MSG_PROGRAMMED, kPriorityInformation, 0, flash_result);
    raroda_fclose(raroda_fopen(ok_marker, "w"));
    // Removed after the other marker has been written, so an interruption between the two steps
    // leaves both rather than none.
    filetools_remove(fail_marker);
    Log(log, "OK\r\n");
    outC->done = kcg_true;
  } else {
    Message(RARODA_MSG_PROGRAMMING_FAILED, kPriorityError, result, flash_result);
    Log(log, "NOK Return Code=<%d/0x%X>\r\n", static_cast<int32_t>(result), result);
  }
  CloseLog(log);
  outC->result = static_cast<kcg_int>(result);
}

void opUploadGearbStat_reset_UDS_Lib(outC_opUploadGearbStat_UDS_Lib *outC) { std::memset(outC, 0, sizeof *outC); }
void opUploadGearbStat_init_UDS_Lib(outC_opUploadGearbStat_UDS_Lib *outC) { opUploadGearbStat_reset_UDS_Lib(outC); }

void opUploadGearbStat_UDS_Lib(kcg_bool trigger, kcg_int line, kcg_int first, kcg_int second,
                               outC_opUploadGearbStat_UDS_Lib *outC) {
  if (!trigger) return;
  std::FILE *log = OpenLog();
  // Unlike the other operators, this one does nothing without a log, and its former outputs stay.
  if (log == nullptr) return;
  outC->done = kcg_false;
  outC->result = 0;
  char when[16];
  _getdatetime(when);
  char wanted[RARODA_PATH_MAX], name[RARODA_PATH_MAX];
  std::snprintf(wanted, sizeof wanted, "CF2:\\gearb_stat_%d_%d_%s.bin", first, second, when);
  // The time stamp makes a clash unlikely; if one occurs, a number from _0002 on is put before
  // ".bin".
  uint32_t result = find_free_filename(wanted, name);
  // Without a free name nothing is uploaded; the attempt is logged with the name it wanted.
  Log(log, "Upload gearbox statistics <%s> ...", Quoted(result == UDS_OK ? name : wanted).c_str());
  // Skipped when no free name was found, so that error is reported below as the upload's result.
  if (result == UDS_OK) result = raroda_upload_component(static_cast<uint8_t>(line), "gearbox_statistics", name);
  if (result == UDS_OK) {
    Message(RARODA_MSG_UPLOADED, kPriorityInformation, 0, 0);
    Log(log, "OK\r\n");
    outC->done = kcg_true;
  } else {
    Message(RARODA_MSG_UPLOAD_FAILED, kPriorityError, result, 0);
    Log(log, "NOK Return Code=<%d/0x%X>\r\n", static_cast<int32_t>(result), result);
  }
  CloseLog(log);
  outC->result = static_cast<kcg_int>(result);
}

}  // extern "C"
