/*
 * Sorts each download by name into a region of the flash image, a tuple or a plain file of the
 * flash file store. For a region, store_part erases it, lets parse_hex fill it, has
 * rom_read_trailer check it where the part carries a trailer, and writes it back as HEX text. At
 * start, init has load merge a directory's HEX files into the same image, then looks up the parts
 * by their header letters and hands fonts and key tables to the host's hooks. The image is shared
 * by all these steps and is not locked here, so calls on one RomImage must not overlap.
 */
#include "vemtic_source/rom_image.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <istream>
#include <utility>
#include <streambuf>

#include "display_std_lib/logging.h"
#include "utilities/file_util.h"
#include "vemtic_source/ffs.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A fixed-width hexadecimal field: a character that is no digit ends the number, the digits
// before it keeping their place values.
uint32_t HexField(const std::string& text, size_t pos, size_t width) {
  // The result is built from the top digit down, so missing digits count as zero: "A" at the end
  // of the text read with width 4 gives 0xA000, not 0xA.
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    if (pos + i >= text.size()) break;
    char c = text[pos + i];
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                            : -1;
    if (digit < 0) break;
    value |= static_cast<uint32_t>(digit) << (4 * (width - 1 - i));
  }
  return value;
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One downloadable region [start, end) of the image. With verified set, the region ends in a
// trailer that must match the master's CRC, and code is the answer when it does not.
struct PartName {
  const char* name;
  uint32_t start, end;
  bool verified;
  errorcode_t code;
};
// Regions overlap: MON3TOTL spans the whole image, and MON3PIKT shares its range with MON_PIKT.
// Storing a part erases its region first, so it also removes what an overlapping part put there.
// The starts are multiples of 16, which WriteSegment relies on.
constexpr PartName kParts[] = {
    {"MON_PIKT", 0x20000, 0x50000, true, kRomPicturesBad},
    {"MON_INIT", 0x50000, 0x60000, true, kRomInitBad},
    {"MON_FONT", 0x60000, 0x70000, true, kRomFontsBad},
    {"MON3TOTL", 0x00000, 0x80000, false, 0},
    {"MON3Z1", 0x10000, 0x11410, false, 0},
    {"MON3Z2", 0x11410, 0x12820, false, 0},
    {"MON3Z3", 0x12820, 0x13230, false, 0},
    {"MON3Z4", 0x13230, 0x134C0, false, 0},
    {"MON3TAST", 0x134C0, 0x13560, false, 0},
    {"MON3NATI", 0x13560, 0x13800, false, 0},
    {"MON3INIT", 0x13800, 0x20000, false, 0},
    {"MON3PIKT", 0x20000, 0x50000, false, 0},
    {"MON3IHLT", 0x00200, 0x00300, false, 0},
};

// Key codes of the key-table part, in table order.
constexpr uint8_t kKeyCodes[36] = {0,  60, 61, 59, 58, 0,  40, 62, 63, 64, 65, 0,  35, 36, 34, 37, 38, 33,
                                   23, 80, 22, 79, 0,  7,  32, 39, 31, 55, 19, 30, 5,  15, 4,  8,  9,  16};

void PutMessage(const RomImageHost& host, errorcode_t code) {
  if (host.put_message) host.put_message(code, 0xA000);
}

RomPartHeader ReadHeader(const uint8_t* image, uint32_t at) {
  // Numbers in the header are big-endian, and byte 11 holds two values: 0x3A gives nibble_high 3
  // and nibble_low 10. The name fills its 8 bytes without a terminator, so one is added.
  RomPartHeader h;
  const uint8_t* p = image + at;
  h.type = p[0];
  h.byte1 = p[1];
  memcpy(h.name, p + 2, 8);
  h.name[8] = '\0';
  h.byte10 = p[10];
  h.nibble_high = p[11] >> 4;
  h.nibble_low = p[11] & 0x0F;
  h.value24 = (uint32_t{p[12]} << 16) | (uint32_t{p[13]} << 8) | p[14];
  h.byte15 = p[15];
  h.data = static_cast<int32_t>(at + 0x10);
  return h;
}

// The header at `at` when it carries the letter, else an absent entry.
RomPartHeader Locate(const uint8_t* image, uint32_t at, char letter) {
  // Erased flash reads 0xFF and so matches no letter; the absent entry keeps type 0xFF and data
  // -1, which init tests.
  if (image[at] != static_cast<uint8_t>(letter)) return RomPartHeader{};
  return ReadHeader(image, at);
}

}  // namespace


int rom_month_number(const char* month) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (month == nullptr) return 0;
  for (int i = 0; i < 12; ++i) {
    if (strcasecmp(month, kMonths[i]) == 0) return i + 1;
  }
  return 0;
}

RomPartTrailer rom_read_trailer(const uint8_t* image, uint32_t start, uint32_t end) {
  RomPartTrailer t;
  // The trailer is the last 10 bytes of the region: date (4), CRC (2), end address (4), all
  // big-endian. For 0x50000-0x60000 it starts at 0x5FFF6. The region word below is little-endian
  // instead.
  const uint8_t* p = image + end - 10;
  t.date = Be32(p);
  t.crc = static_cast<crc16_t>((p[4] << 8) | p[5]);
  t.end_address = Be32(p + 6);
  const uint8_t* w = image + start + 16;
  t.region_word = uint32_t{w[0]} | (uint32_t{w[1]} << 8) | (uint32_t{w[2]} << 16) | (uint32_t{w[3]} << 24);
  // The CRC covers the region up to the end address; an end address outside the region (it
  // could reach beyond the image) makes the part invalid.
  if (t.end_address < start || t.end_address >= end) return t;
  crc16_t crc = crc16_init_itut();
  // The end address is inclusive. While it stays below the trailer, the date there can be replaced
  // without upsetting the CRC.
  for (uint32_t a = start; a <= t.end_address; ++a) crc = crc16_update(crc, image[a]);
  t.valid = crc == t.crc;
  return t;
}

RomImage::RomImage(RomImageHost host) : host_(std::move(host)) {}
RomImage::~RomImage() = default;

void RomImage::ensure_image() {
  // Allocates only when there is no image yet; a later call keeps the contents.
  if (!image_) image_ = std::make_shared<std::vector<uint8_t>>(kRomImageSize, 0xFF);
}

errorcode_t RomImage::parse_hex(std::istream& input, uint8_t* target, uint32_t base, uint32_t lowest_allowed,
                                uint32_t highest_allowed, uint32_t* lowest, uint32_t* highest) {
  *lowest = 0xFFFFFFFF;
  *highest = 0;
  // Kept in 64 bits, as are the sums below: 0xFFFF0000 plus an address of 0xFFFF plus a count
  // would wrap around in 32 bits and slip past the range check.
  uint64_t extension = 0;
  std::streambuf* in = input.rdbuf();
  if (in == nullptr) return 0;
  for (;;) {
    int c;
    // Anything between records is skipped, so blank lines and foreign text do no harm.
    while ((c = in->sbumpc()) != EOF && c != ':') {
    }
    if (c == EOF) return 0;
    std::string record(1, ':');
    for (;;) {
      // Only peeks, so that a ':' directly after a record stays in the buffer and starts the next
      // one. A record takes effect once a line end or such a ':' follows it; one cut off by the
      // end of the stream is not applied.
      c = in->sgetc();
      if (c == EOF) return 0;
      if (c == ':') break;
      in->sbumpc();
      if (c == '\r' || c == '\n') break;
      record += static_cast<char>(c);
      // With the length rule below, this limits a record to 121 data bytes (11 + 242 = 253
      // characters).
      if (record.size() > 254) return kRomHexTooLong;
    }
    // Layout of a record: ':', count at 1, address at 3, type at 7, data from 9, then two checksum
    // digits. That is 11 characters plus two per data byte, so a count of 0x10 needs 43.
    const uint32_t count = HexField(record, 1, 2);
    const uint32_t address = HexField(record, 3, 4);
    const uint32_t type = HexField(record, 7, 2);
    if (type > 4) return kRomHexBadType;
    // The count must match the record's length: a short record must not hand over bytes
    // that never arrived.
    if (record.size() != 11 + 2 * size_t{count}) return kRomHexChecksum;
    if (type == 0) {
      const uint64_t absolute = uint64_t{address} + extension;
      // The range is widened before the record is checked, so after an error it may include the
      // refused record. 16 bytes at 0x100 give lowest 0x100 and highest 0x10F.
      if (absolute < *lowest) *lowest = static_cast<uint32_t>(std::min<uint64_t>(absolute, 0xFFFFFFFF));
      const uint64_t last = absolute + count - (count ? 1 : 0);
      if (last > *highest) *highest = static_cast<uint32_t>(std::min<uint64_t>(last, 0xFFFFFFFF));
      // highest_allowed is exclusive. The test comes before the first write, so no byte lands
      // outside the allowed range.
      if (absolute < lowest_allowed || absolute + count > highest_allowed || absolute < base) return kRomHexOutside;
      uint32_t sum = count + (address & 0xFF) + (address >> 8) + type;
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = static_cast<uint8_t>(HexField(record, 9 + 2 * i, 2));
        // Bytes reach the target before the checksum is known, so after an error the target holds
        // part of the input and the caller must decide what to do with it.
        target[absolute - base + i] = byte;
        sum += byte;
      }
      sum += HexField(record, 9 + 2 * count, 2);
      if ((sum & 0xFF) != 0) return kRomHexChecksum;
    } else if (type == 2) {
      // The extension stays in force until another one replaces it. A type 2 value counts in units
      // of 16: 0x5000 puts the following data at 0x50000. A type 1 record changes nothing, and
      // reading goes on to the end of the stream.
      extension = uint64_t{HexField(record, 9, 4)} << 4;
    } else if (type == 3 || type == 4) {
      extension = uint64_t{HexField(record, 9, 4)} << 16;
    }
  }
}

namespace {

void WriteRecord(FILE* out, uint32_t address, uint8_t type, const uint8_t* data, uint32_t count) {
  uint32_t sum = count + (address >> 8) + (address & 0xFF) + type;
  fprintf(out, ":%02X%04X%02X", count, address & 0xFFFF, type);
  for (uint32_t i = 0; i < count; ++i) {
    fprintf(out, "%02X", data[i]);
    sum += data[i];
  }
  // The checksum brings the sum of all bytes to a multiple of 256, as parse_hex demands. The
  // segment record for 0x50000 sums to 02 + 02 + 50 = 54 and so ends in AC: ":020000025000AC".
  fprintf(out, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

void WriteSegment(FILE* out, uint32_t base) {
  // Stores base / 16 in two bytes, so base must be a multiple of 16 and below 0x100000, or bits
  // are lost.
  const uint8_t segment[2] = {static_cast<uint8_t>(base >> 12), static_cast<uint8_t>(base >> 4)};
  WriteRecord(out, 0, 2, segment, 2);
}

}  // namespace

errorcode_t RomImage::write_hex_file(const char* name, uint32_t start, uint32_t end) {
  std::string dir = ffs_download_dir();
  std::replace(dir.begin(), dir.end(), '\\', '/');
  // The ending ".s" is one of those load searches for, so a stored part comes back at the next
  // init.
  std::string path = dir + "/" + Lower(name ? name : "") + ".s";
  // The region's previous file stays until the new one is whole on storage.
  FILE* out = ffs_fcreate_path(path.c_str());
  if (out == nullptr) return kRomHexWriteFailed;
  ensure_image();
  const uint8_t* image = image_->data();
  end = std::min(end, kRomImageSize);
  uint32_t base = start;
  WriteSegment(out, base);
  uint32_t pos = start;
  while (pos < end) {
    // Erased bytes are left out; a reader that starts from an image filled with 0xFF gets them
    // back as gaps.
    if (image[pos] == 0xFF) {
      ++pos;
      continue;
    }
    // The byte at pos is not 0xFF, so run becomes at least 1 and the subtraction below cannot
    // wrap.
    uint32_t run = 0;
    while (run < 16 && pos + run < end && image[pos + run] != 0xFF) ++run;
    // A record's address has 16 bits, so the last byte of the run must lie within 64 KiB of base.
    // From base 0x20000, a run of 16 at 0x2FFF8 would end at offset 0x10007; base moves to 0x2FFF0
    // and the record gets address 8.
    if (pos + run - 1 - base >= 0x10000) {
      base = pos & ~0xFu;
      WriteSegment(out, base);
    }
    WriteRecord(out, pos - base, 0, image + pos, run);
    pos += run;
  }
  fputs(":00000001FF\r\n", out);
  // The writes above are not checked one by one; their failure shows here, and the previous file
  // then stays.
  return ffs_fclose(out) == 0 ? 0 : kRomHexWriteFailed;
}

errorcode_t RomImage::store_part(const char* name, uint32_t start, uint32_t end, bool verified, errorcode_t code,
                                 bool recorded, crc16_t master_crc, time_t date, std::iostream* data) {
  // The content goes to the ".s" file, so an empty file under the part's own name carries the
  // master's CRC and date in the store's records. Verified parts need none, as their trailer holds
  // both.
  if (recorded) {
    FILE* placeholder = ffs_fcreate(name, master_crc, date);
    if (placeholder) ffs_fclose(placeholder);
  }
  ensure_image();
  uint8_t* image = image_->data();
  // parse_hex only sets the bytes its records name; without this, remains of the previous part
  // would survive in the gaps and be written out again.
  memset(image + start, 0xFF, end - start);
  // The stream may have been read to its end already, and seekg does nothing on a stream in a
  // failed state.
  data->clear();
  data->seekg(0);
  uint32_t lowest, highest;
  // Base 0 makes the HEX addresses image offsets, while start and end keep the part inside its own
  // region.
  errorcode_t rc = parse_hex(*data, image, 0, start, end, &lowest, &highest);
  if (rc != 0) return rc;
  if (verified) {
    RomPartTrailer trailer = rom_read_trailer(image, start, end);
    // Two separate checks: the content must match its own trailer, and that trailer must be the
    // one the master announced.
    if (!trailer.valid || trailer.crc != master_crc) return code;
    // The master's date replaces the one in the trailer, in the byte order rom_read_trailer reads.
    // It must follow the check and precede write_hex_file, which writes from the image and so
    // saves the new date.
    uint8_t* p = image + end - 10;
    const uint32_t d = static_cast<uint32_t>(date);
    p[0] = static_cast<uint8_t>(d >> 24);
    p[1] = static_cast<uint8_t>(d >> 16);
    p[2] = static_cast<uint8_t>(d >> 8);
    p[3] = static_cast<uint8_t>(d);
  }
  return write_hex_file(name, start, end);
}

errorcode_t RomImage::store_tuple(const char* name, crc16_t master_crc, time_t date, std::iostream* data) {
  // The name must be at least 4 characters long; store ensures this by matching "TUPL". The id is
  // hexadecimal: "TUPL88" is tuple 136.
  const char* digits = name + 4;
  char* stop = nullptr;
  unsigned long id = strtoul(digits, &stop, 16);
  // strtoul would also take leading blanks or a sign, so the first character must itself be a
  // digit. Characters after the number are ignored.
  if (stop == digits || !std::isxdigit(static_cast<unsigned char>(*digits)) || id > 0xFF) return kRomBadTuple;
  std::vector<uint8_t> bytes;
  // The first byte gives the length, at most 255, and is not kept. A stream that ends early yields
  // the bytes it had, and an empty one leads to an empty file.
  int count = data->get();
  if (count != EOF) {
    for (int i = 0; i < count; ++i) {
      int c = data->get();
      if (c == EOF) break;
      bytes.push_back(static_cast<uint8_t>(c));
    }
  }
  // A tuple the display does not apply (an id outside 136-155, or too short) is still kept as
  // the master sent it, and its download succeeds.
  (void)set_tuple(static_cast<uint32_t>(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
  FILE* file = ffs_fcreate(name, master_crc, date);
  if (file == nullptr) return kRomCreateFailed;
  // A failed write shows at the close, which then drops the file.
  if (!bytes.empty()) (void)fwrite(bytes.data(), 1, bytes.size(), file);
  return ffs_fclose(file) == 0 ? 0 : static_cast<errorcode_t>(errno);
}

errorcode_t RomImage::set_tuple(uint32_t id, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0 || id < 136 || id > 155) return kRomBadTuple;
  if (id == 136) {
    if (length < 3) return kRomBadTuple;
    if (host_.set_display_volume) host_.set_display_volume(data[2]);
    return 0;
  }
  // These two ids are accepted without any effect.
  if (id == 137 || id == 154) return 0;
  if (id == 155) {
    if (host_.on_configuration_set) {
      // The copy adds the terminator that the raw tuple bytes lack.
      std::string value(reinterpret_cast<const char*>(data), length);
      host_.on_configuration_set("set_display_role", value.c_str());
    }
    return 0;
  }
  return kRomBadTuple;
}

errorcode_t RomImage::store(const char* name, crc16_t master_crc, crc16_t computed_crc, time_t date,
                            std::iostream* data) {
  const std::string text = name ? name : "";
  for (const PartName& part : kParts) {
    if (strcasecmp(text.c_str(), part.name) == 0) {
      // Exactly the parts without a verified trailer get a record in the file store.
      return store_part(text.c_str(), part.start, part.end, part.verified, part.code, !part.verified, master_crc,
                        date, data);
    }
  }
  if (strncasecmp(text.c_str(), "TUPL", 4) == 0) return store_tuple(text.c_str(), master_crc, date, data);
  // Answers success without reading the data or storing anything.
  if (strcasecmp(text.c_str(), "MON_OUT") == 0) return 0;
  struct Package {
    const char* name;
    const char* ending;
  } const packages[] = {{"VEMTICAPPSETUP", ".msi"}, {"Q-9-SB", ".tar.gz"}, {"Q-9-SWU", ".swu"},
                        {"CAM/CAM_SB.ZIP", ""}};
  for (const Package& p : packages) {
    if (strcasecmp(text.c_str(), p.name) == 0) {
      // The ending goes only to the install hook; the file itself is stored under the plain name.
      // "Q-9-SWU" is stored as such and installed as "Q-9-SWU.swu".
      std::string target = text + p.ending;
      std::vector<char> buffer(target.begin(), target.end());
      buffer.push_back('\0');
      return store_file(text.c_str(), buffer.data(), master_crc, computed_crc, date, data, true);
    }
  }
  char empty[1] = {'\0'};
  return store_file(text.c_str(), empty, master_crc, computed_crc, date, data, false);
}

errorcode_t RomImage::store_file(const char* name, char* target, crc16_t master_crc, crc16_t computed_crc,
                                 time_t date, std::iostream* data, bool install) {
  const RomImageHost& host = host_;
  if (!host.has_container) return kRomNoContainer;
  if (host.draw_builtin_screens) host.draw_builtin_screens(4);
  if (host.on_configuration_set) host.on_configuration_set("suspend_watchdog", "all");
  // Both values come from the caller. The comparison stands before ffs_fcreate, so a damaged
  // download never touches the existing file.
  if (master_crc != computed_crc) {
    VLOGF_ERROR("crc check error: 0x%.8x dl_crc != calc_crc 0x%.4x != 0x%.4x", kRomCrcMismatch,
                static_cast<unsigned>(master_crc), static_cast<unsigned>(computed_crc));
    return kRomCrcMismatch;
  }
  FILE* file = ffs_fcreate(name, master_crc, date);
  if (file == nullptr) {
    VLOGF_ERROR("ffs_fcreate error: 0x%.8x", kRomCreateFailed);
    return kRomCreateFailed;
  }
  // A pause of 1 ms whenever the bytes still to write are a multiple of 500,000 lets the other
  // threads run during a long write. The bytes go in pieces that never pass such a point, so
  // the pauses fall exactly where a byte-by-byte write would take them.
  constexpr int64_t kPauseEvery = 500000;
  // Measures from the current position to the end and returns there; the stream is not rewound. A
  // position that cannot be told (-1) counts as nothing to write.
  const std::streampos here = data->tellg();
  data->seekg(0, std::ios::end);
  const std::streampos stop = data->tellg();
  data->seekg(here);
  int64_t remaining = (here >= 0 && stop >= here) ? static_cast<int64_t>(stop - here) : 0;
  std::streambuf* in = data->rdbuf();
  std::vector<char> piece(64 * 1024);
  // A write or a hand-over that fails (a full store, a failing device) drops the file: the name
  // keeps its previous file.
  auto drop = [file](int error) {
    // A code of 0 would read as success, so an unset errno becomes EIO.
    const errorcode_t code = static_cast<errorcode_t>(error ? error : EIO);
    VLOGF_ERROR("ffs write error: 0x%.8x", code);
    ffs_fdiscard(file);
    return code;
  };
  while (remaining > 0) {
    if (remaining % kPauseEvery == 0) {
      // The device writes what came before while the thread pauses.
      if (ffs_fpush(file) != 0) return drop(errno);
      if (host.delay) host.delay(1);
    }
    // With 1,200,000 bytes to write, 200,000 are left to the first pause: three pieces of 65,536
    // and one of 3,392. Pauses follow at 1,000,000 and 500,000 remaining, none at 0.
    const int64_t to_pause = remaining % kPauseEvery == 0 ? kPauseEvery : remaining % kPauseEvery;
    const std::streamsize want = static_cast<std::streamsize>(std::min<int64_t>(to_pause, piece.size()));
    const std::streamsize got = in->sgetn(piece.data(), want);
    // Cleared so that drop does not report an error left over from an earlier call.
    errno = 0;
    if (got > 0 && fwrite(piece.data(), 1, static_cast<size_t>(got), file) != static_cast<size_t>(got)) {
      return drop(errno);
    }
    remaining -= got;
    // The source has run dry; without this, a count of 0 would leave remaining unchanged and loop
    // forever.
    if (got < want) break;
  }
  if (host.on_configuration_set) host.on_configuration_set("suspend_watchdog", "all");
  VLOGF_INFO("ffs_fclose");
  if (ffs_fclose(file) != 0) {
    // Read before the log call, which could change errno.
    const errorcode_t error = static_cast<errorcode_t>(errno);
    VLOGF_ERROR("ffs_fclose error: 0x%.8x", error);
    return error;
  }
  // Must follow the close, since only then does the file bear its name.
  if (install) return host.download_install ? host.download_install(target) : 0;
  return 0;
}

namespace {

int CollectOne(const char* folder, const file_walk_entry_t* entry, const char*, void* user, int) {
  auto* files = static_cast<std::vector<std::string>*>(user);
  // Collects at most 1000 files and ignores the rest. Folder and name are joined without adding a
  // separator.
  if (!S_ISDIR(entry->mode) && files->size() < 1000) files->push_back(std::string(folder) + entry->name);
  return 0;
}

}  // namespace

errorcode_t RomImage::load(const char* directory) {
  ensure_image();
  std::vector<std::string> files;
  // The order matters, since later files overwrite earlier ones: the ".s" files written by
  // write_hex_file come last and win over the others.
  for (const char* ext : {"h86", "hex", "s"}) {
    std::string pattern = std::string(directory ? directory : "") + "/*." + ext;
    uint32_t count = 0;
    int64_t total = 0;
    file_find(pattern.c_str(), "", &count, FILE_WALK_DESCEND, &total, &files, CollectOne);
  }
  bool first = true;
  std::vector<uint8_t> scratch;
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      PutMessage(host_, kRomHexOpenFailed);
      continue;
    }
    uint32_t lowest, highest;
    // The first file that opens is parsed straight into the image; each later one goes through
    // scratch and is laid over it.
    if (first) {
      first = false;
      errorcode_t rc = parse_hex(in, image_->data(), 0, 0, kRomImageSize, &lowest, &highest);
      if (rc != 0) return rc;
      continue;
    }
    scratch.assign(kRomImageSize, 0xFF);
    errorcode_t rc = parse_hex(in, scratch.data(), 0, 0, kRomImageSize, &lowest, &highest);
    if (rc != 0) {
      // The next ensure_image starts from an erased image; a record that shares the old one keeps
      // it alive.
      image_.reset();
      return rc;
    }
    // A file without data records leaves lowest above highest. An empty data record at 0x80000
    // passes parse_hex, hence the second test.
    if (lowest <= highest && highest < kRomImageSize) {
      // Copies the whole span, gaps included: a file with bytes only at 0x50000 and 0x50200 also
      // erases what lies between. This brings back the 0xFF bytes that write_hex_file leaves out.
      std::copy(scratch.begin() + lowest, scratch.begin() + highest + 1, image_->begin() + lowest);
    }
  }
  return 0;
}

errorcode_t RomImage::init(RomImageRecord** record, const char* project_directory) {
  // The record belongs to the caller; nothing here deletes it.
  if (*record == nullptr) *record = new RomImageRecord();
  record_ = *record;
  errorcode_t rc = load(project_directory);
  if (rc != 0) return rc;
  RomImageRecord& r = *record_;
  // Cleared only after a successful load, so a failed one leaves the previous contents. Sharing
  // the image keeps the data offsets usable even if the store drops its own pointer.
  r = RomImageRecord{};
  r.image = image_;
  const uint8_t* image = image_->data();

  auto check = [&](RomPartTrailer* trailer, uint32_t start, uint32_t end, errorcode_t code) {
    *trailer = rom_read_trailer(image, start, end);
    // A bad trailer is only reported; the part stays in the record and init goes on.
    if (!trailer->valid) PutMessage(host_, code);
  };
  r.pictures = Locate(image, 0x20200, 'P');
  if (r.pictures.type != 0xFF) check(&r.pictures_trailer, 0x20000, 0x50000, kRomPicturesBad);
  r.init = Locate(image, 0x50200, 'I');
  if (r.init.type != 0xFF) check(&r.init_trailer, 0x50000, 0x60000, kRomInitBad);
  constexpr uint32_t kFonts[4] = {0x60200, 0x61610, 0x62A20, 0x63430};
  constexpr uint32_t kFallbackFonts[4] = {0x10000, 0x11410, 0x12820, 0x13230};
  // Only the first font's letter is tested; the other three headers are then read without a test.
  if (image[kFonts[0]] == 'Z') {
    for (int i = 0; i < 4; ++i) r.fonts[i] = ReadHeader(image, kFonts[i]);
    check(&r.fonts_trailer, 0x60000, 0x70000, kRomFontsBad);
  }
  r.init2 = Locate(image, 0x00200, 'I');
  r.national = Locate(image, 0x13560, 'T');
  r.keys = Locate(image, 0x134C0, 'X');
  // The second choice is the place of the matching MON3 part. Those have no trailer, so the
  // trailer entry stays invalid.
  if (r.pictures.type == 0xFF) r.pictures = Locate(image, 0x20000, 'P');
  if (r.init.type == 0xFF) r.init = Locate(image, 0x13800, 'I');
  if (r.fonts[0].type == 0xFF && image[kFallbackFonts[0]] == 'Z') {
    for (int i = 0; i < 4; ++i) r.fonts[i] = ReadHeader(image, kFallbackFonts[i]);
  }

  const RomImageHost& host = host_;
  // The record is complete by now, so a caller without a container can still use it despite the
  // error code.
  if (!host.has_container) return kRomNoContainer;
  errorcode_t font_rc = host.free_fonts ? host.free_fonts() : 0;
  if (font_rc != 0) return font_rc;
  struct FontLoad {
    // The character ranges fit the regions: MON3Z4 has 0x290 bytes, a 16-byte header and 640 bytes
    // for 32 characters, which makes 20 each; the other three give the same figure.
    int index, first, last;
  } const loads[] = {{3, 0x60, 0x7F}, {2, 0x00, 0x7F}, {1, 0x00, 0xFF}, {0, 0x00, 0xFF}};
  for (const FontLoad& f : loads) {
    const RomPartHeader& h = r.fonts[f.index];
    if (h.data < 0 || !host.load_font) continue;
    font_rc = host.load_font(h.name, image + h.data, f.first, f.last);
    if (font_rc != 0) return font_rc;
  }
  if (r.keys.type != 0xFF) {
    for (int k = 0; k < 4; ++k) {
      // A new table each time, so that one handed out by an earlier init is not changed under its
      // user.
      key_tables_[k] = std::make_shared<std::array<uint8_t, 256>>();
      key_tables_[k]->fill(0);
      // Four tables of 36 bytes follow the header (16 + 144 = 0xA0, the size of MON3TAST). Byte 37
      // is entry 1 of table 1 and goes to key code 60. Code 0 occurs several times in kKeyCodes,
      // and the last one, entry 22, decides its value.
      for (int i = 0; i < 36; ++i) (*key_tables_[k])[kKeyCodes[i]] = image[r.keys.data + k * 36 + i];
      if (host.keyboard_table_set) host.keyboard_table_set(k, key_tables_[k]);
    }
  }
  return 0;
}
