// S-record images: the file checker and the file reader with its piece-by-piece hand-out.
#include "uds/srecord.h"

#include <cstdio>
#include <cstring>

extern "C" {

T_MEMORY_BLOCK MBTable[MB_TABLE_SIZE];
uint8_t SG_Identification[SG_IDENT_SIZE];
strFileReader strReader;

}  // extern "C"

namespace {

constexpr uint32_t kSectorStarts[16] = {0x000000, 0x004000, 0x010000, 0x01C000, 0x020000, 0x030000,
                                        0x040000, 0x060000, 0x080000, 0x0A0000, 0x0C0000, 0x0E0000,
                                        0x100000, 0x120000, 0x140000, 0x160000};

// Hexadecimal digit values; 0xFF for any other character.
struct HexTable {
  uint8_t v[256];
  constexpr HexTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = 0xFF;
    for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
      v['A' + i] = static_cast<uint8_t>(10 + i);
      v['a' + i] = static_cast<uint8_t>(10 + i);
    }
  }
};
constexpr HexTable kHex;

inline uint8_t HexByte(const char *p) {
  return static_cast<uint8_t>(kHex.v[static_cast<uint8_t>(p[0])] << 4 | kHex.v[static_cast<uint8_t>(p[1])]);
}

std::FILE *F(void *file) { return static_cast<std::FILE *>(file); }

uint32_t BlockType(const T_MEMORY_BLOCK &b) { return uint32_t{b.header[18]} << 8 | b.header[19]; }
uint32_t OtherBlockStart(const T_MEMORY_BLOCK &b) {
  return uint32_t{b.header[128]} << 24 | uint32_t{b.header[129]} << 16 | uint32_t{b.header[130]} << 8 |
         b.header[131];
}
uint32_t BlockCrc(const T_MEMORY_BLOCK &b) {
  return uint32_t{b.header[12]} << 24 | uint32_t{b.header[13]} << 16 | uint32_t{b.header[14]} << 8 | b.header[15];
}

// A format error: the event with its detail and line, and the check's result.
uint32_t FormatError(uint32_t detail, uint32_t line) {
  if (detail == 3) udslib_Trace(1, UDS_TRACE_IMAGE, detail, line, "S-record: no hexadecimal digit");
  udslib_LogEvent(UDS_ERR_IMAGE_FORMAT, detail, line);
  return UDS_ERR_IMAGE_FORMAT;
}

uint32_t ZFDriveDetail(const T_MEMORY_BLOCK *t, uint32_t count) {
  if (count < 2 || t[0].used != 1 || t[1].used != 1) return 10;
  const T_MEMORY_BLOCK &a = t[0];
  const T_MEMORY_BLOCK &b = t[1];
  if (BlockType(a) == BLOCK_TYPE_PROGRAM) {
    if (BlockType(b) != BLOCK_TYPE_DATAFIELD) return 14;
    if (a.start_address != TCU_PROGRAM_BLOCK_START) return 11;
    if (b.start_address != OtherBlockStart(a)) return 12;
    return 0;
  }
  if (BlockType(a) == BLOCK_TYPE_DATAFIELD) {
    if (BlockType(b) != BLOCK_TYPE_PROGRAM) return 13;
    if (b.start_address != TCU_PROGRAM_BLOCK_START) return 11;
    if (a.start_address != OtherBlockStart(b)) return 12;
    return 0;
  }
  return 14;
}

void CopyBounded(char *field, size_t size, const uint8_t *from, size_t n) {
  size_t i = 0;
  for (; i < n && i + 1 < size && from[i] != 0; ++i) field[i] = static_cast<char>(from[i]);
  field[i] = '\0';
}

bool UsedBlock(uint32_t block) {
  return strReader.file != nullptr && block < MB_TABLE_SIZE && MBTable[block].used == 1;
}

const T_MEMORY_BLOCK *FirstOfType(uint32_t type) {
  if (strReader.file == nullptr) return nullptr;
  for (const T_MEMORY_BLOCK &b : MBTable)
    if (b.used == 1 && BlockType(b) == type) return &b;
  return nullptr;
}

// Fills the piece from S3 records at the file's position until it is full, the block ends or
// the file ends. *filled counts the bytes already in the buffer.
uint32_t ReadRecordsIntoPiece(uint8_t *buffer, uint32_t maximum, uint32_t *filled, uint32_t block_start) {
  char line[SREC_BUFFER + 2];
  uint8_t data[256];
  strReader.continuation = 0;
  for (;;) {
    uint32_t position = 0;
    const int32_t status = FileChecker__GetRecordFromFile(strReader.file, line, &position);
    if (status == REC_EOF) return UDS_OK;
    if (status == REC_NO_ARGS) return UDS_ERR_INV_PTR;
    if (status == REC_READ_ERROR) return UDS_ERR_FILE_IO;
    ++strReader.line_number;
    if (status == REC_NO_RECORD || (line[1] != '3' && status == REC_OK)) continue;
    if (status == REC_TOO_LONG) return FormatError(2, strReader.line_number);
    uint32_t count = 0, address = 0;
    const uint32_t detail = FileChecker__ParseS3Record(line, &count, &address, data);
    if (detail != 0) return FormatError(detail, strReader.line_number);
    if (address < block_start) continue;
    if (address != strReader.next_address) return UDS_OK;  // the block ends here
    const uint32_t n = count - 5;
    strReader.next_address = address + n;
    const uint32_t take = n < maximum - *filled ? n : maximum - *filled;
    std::memcpy(buffer + *filled, data, take);
    *filled += take;
    if (take < n) {
      strReader.carry_count = static_cast<uint16_t>(n - take);
      std::memcpy(strReader.carry, data + take, n - take);
    }
    if (*filled == maximum) {
      strReader.continuation = 1;
      return UDS_OK;
    }
  }
}

uint32_t OpenAndCheck(const char *file_name, T_VERSION *version, bool stop_after_areas) {
  if (strReader.file != nullptr) return UDS_ERR_BUSY;
  FileChecker__ResetMBTable(MBTable, MB_TABLE_SIZE);
  strReader.line_number = 0;
  strReader.sent_bytes = 0;
  if (file_name == nullptr || version == nullptr) return UDS_ERR_INV_PTR;
  void *file = raroda_fopen(file_name, "rb");
  if (file == nullptr) return UDS_ERR_FILE_OPEN;
  // Both areas start empty: bytes an image does not cover must not come from the one before.
  std::memset(SG_Identification, 0, sizeof SG_Identification);
  std::memset(version->ident_text, 0, sizeof version->ident_text);
  uint8_t area_2[ID_TEXT_SIZE] = {};
  const uint32_t result = FileChecker__CheckSRecordFile(file, MBTable, MB_TABLE_SIZE, SG_Identification,
                                                        SG_IDENT_SIZE, area_2, ID_TEXT_SIZE, stop_after_areas);
  CopyBounded(version->ident_text, sizeof version->ident_text, area_2, ID_TEXT_SIZE);
  if (result == UDS_OK) tcu_helper__Split_SG_Identification(SG_Identification, SG_IDENT_SIZE, version);
  if (result != UDS_OK || stop_after_areas) {
    raroda_fclose(file);
    return result;
  }
  strReader.file = file;
  return UDS_OK;
}

}  // namespace

extern "C" {

void FileChecker__Init(void) {}

void FileChecker__ResetMBTable(T_MEMORY_BLOCK *table, uint32_t count) {
  if (table == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t position = table[i].file_position;
    std::memset(&table[i], 0, sizeof table[i]);
    table[i].file_position = position;
  }
}

uint8_t FileChecker__IsSectorStartAddress(uint32_t address) {
  for (uint32_t s : kSectorStarts)
    if (s == address) return 1;
  return 0;
}

uint8_t FileChecker__GetSectorSize(uint32_t address, uint32_t *size) {
  if (size == nullptr || address >= TCU_FLASH_END) return 0;
  const uint64_t wanted = uint64_t{address} + *size;
  uint64_t end = TCU_FLASH_END;
  for (uint32_t s : kSectorStarts) {
    if (s >= wanted && s > address) {
      end = s;
      break;
    }
  }
  if (wanted > end) end = wanted;  // beyond the flash: the size stays as given
  *size = static_cast<uint32_t>(end - address);
  return 1;
}

uint8_t FileChecker__VerifyZFDrive(const T_MEMORY_BLOCK *table, uint32_t count) {
  if (table == nullptr) return 0;
  const uint32_t detail = ZFDriveDetail(table, count);
  if (detail == 0) return 1;
  udslib_LogEvent(UDS_ERR_IMAGE_FORMAT, detail, 0);
  return 0;
}

int32_t FileChecker__GetLineBreakFromFile(void *file) {
  for (;;) {
    const int c = std::fgetc(F(file));
    if (c == '\n') return REC_OK;
    if (c == EOF) return std::ferror(F(file)) ? REC_READ_ERROR : REC_OK;
  }
}

int32_t FileChecker__GetRecordFromFile(void *file, char *buffer, uint32_t *position) {
  if (file == nullptr || buffer == nullptr || position == nullptr) return REC_NO_ARGS;
  const long at = std::ftell(F(file));
  *position = at < 0 ? 0 : static_cast<uint32_t>(at);
  // Room for the longest record and its carriage return and line feed.
  if (std::fgets(buffer, SREC_BUFFER + 2, F(file)) == nullptr) {
    return std::ferror(F(file)) ? REC_READ_ERROR : REC_EOF;
  }
  size_t n = std::strlen(buffer);
  const bool broke = n > 0 && buffer[n - 1] == '\n';
  if (!broke && !std::feof(F(file))) {
    if (FileChecker__GetLineBreakFromFile(file) == REC_READ_ERROR) return REC_READ_ERROR;
    return REC_TOO_LONG;
  }
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = '\0';
  if (n > SREC_LINE_MAX - 1) return REC_TOO_LONG;
  if (n < 2 || (buffer[0] != 'S' && buffer[0] != 's')) return REC_NO_RECORD;
  return REC_OK;
}

uint8_t FileChecker__IsHexString(const char *text, uint32_t length) {
  if (text == nullptr) return 0;
  for (uint32_t i = 0; i < length; ++i)
    if (kHex.v[static_cast<uint8_t>(text[i])] == 0xFF) return 0;
  return 1;
}

uint8_t FileChecker__ParseHexNumber(const char *text, uint32_t digits, uint32_t *value) {
  if (text == nullptr || value == nullptr || digits == 0 || digits > 8) return 0;
  uint32_t v = 0;
  for (uint32_t i = 0; i < digits; ++i) {
    const uint8_t d = kHex.v[static_cast<uint8_t>(text[i])];
    if (d == 0xFF) return 0;
    v = v << 4 | d;
  }
  *value = v;
  return 1;
}

uint8_t FileChecker__GetByteCountFromRecord(const char *record, uint32_t *count) {
  if (record == nullptr || std::strlen(record) < 4) return 0;
  return FileChecker__ParseHexNumber(record + 2, 2, count);
}

uint8_t FileChecker__GetAddressFromRecord(const char *record, uint32_t *address) {
  if (record == nullptr || std::strlen(record) < 12) return 0;
  return FileChecker__ParseHexNumber(record + 4, 8, address);
}

uint8_t FileChecker__GetByteCountAndAddress(const char *record, uint32_t *count, uint32_t *address) {
  return FileChecker__GetByteCountFromRecord(record, count) && FileChecker__GetAddressFromRecord(record, address);
}

uint8_t FileChecker__GetDataFromRecord(const char *record, uint32_t count, uint8_t *data) {
  if (record == nullptr || data == nullptr || count < 5) return 0;
  const char *p = record + 12;
  for (uint32_t i = 0; i < count - 5; ++i, p += 2) data[i] = HexByte(p);
  return 1;
}

uint8_t FileChecker__VerifyChecksumFromRecord(const char *record, uint32_t count) {
  if (record == nullptr || count == 0) return 0;
  uint32_t sum = count;
  const char *p = record + 4;
  for (uint32_t i = 0; i + 1 < count; ++i, p += 2) sum += HexByte(p);
  return static_cast<uint8_t>(~sum & 0xFF) == HexByte(p) ? 1 : 0;
}

uint32_t FileChecker__ParseS3Record(const char *record, uint32_t *count, uint32_t *address, uint8_t *data) {
  const size_t n = std::strlen(record);
  if (!FileChecker__IsHexString(record + 2, static_cast<uint32_t>(n - 2))) return 3;
  if (!FileChecker__GetByteCountFromRecord(record, count) || *count < 5 || n != 4 + 2 * size_t{*count}) return 4;
  if (!FileChecker__GetAddressFromRecord(record, address)) return 5;
  const uint64_t end = uint64_t{*address} + *count - 5;
  if (*address >= TCU_FLASH_END || end > TCU_FLASH_END) return 7;
  if (!FileChecker__VerifyChecksumFromRecord(record, *count)) return 6;
  FileChecker__GetDataFromRecord(record, *count, data);
  return 0;
}

void FileChecker__CheckAndGetIDData(uint32_t address, const uint8_t *data, uint32_t n, uint32_t area_address,
                                    uint8_t *area, uint32_t size) {
  if (area == nullptr || data == nullptr) return;
  const uint64_t lo = address > area_address ? address : area_address;
  const uint64_t hi_record = uint64_t{address} + n;
  const uint64_t hi_area = uint64_t{area_address} + size;
  const uint64_t hi = hi_record < hi_area ? hi_record : hi_area;
  for (uint64_t a = lo; a < hi; ++a) area[a - area_address] = data[a - address];
}

uint32_t FileChecker__CheckSRecordFile(void *file, T_MEMORY_BLOCK *table, uint32_t table_size, uint8_t *area_1,
                                       uint32_t area_1_size, uint8_t *area_2, uint32_t area_2_size,
                                       uint8_t stop_after_areas) {
  if (file == nullptr || table == nullptr) return UDS_ERR_INV_PTR;
  FileChecker__ResetMBTable(table, table_size);
  uint32_t next_address = 0, blocks = 0, line_number = 0;
  T_MEMORY_BLOCK *block = nullptr;
  char line[SREC_BUFFER + 2];
  uint8_t data[256];
  int32_t status;
  for (;;) {
    uint32_t position = 0;
    status = FileChecker__GetRecordFromFile(file, line, &position);
    if (status == REC_EOF || status == REC_NO_ARGS || status == REC_READ_ERROR) break;
    ++line_number;
    if (status == REC_NO_RECORD) continue;
    const char type = line[1];
    if (type == '1' || type == '2') return FormatError(1, line_number);
    if (status == REC_TOO_LONG) {
      const bool record = line[0] == 'S' || line[0] == 's';
      if (record && type != '\0' && std::strchr("035789", type) != nullptr) return FormatError(2, line_number);
      continue;
    }
    if (type != '3') continue;
    uint32_t count = 0, address = 0;
    const uint32_t detail = FileChecker__ParseS3Record(line, &count, &address, data);
    if (detail == 0 && address < next_address) return FormatError(8, line_number);
    if (detail != 0) return FormatError(detail, line_number);
    const uint32_t n = count - 5;
    if (block == nullptr || address != next_address) {
      if (!FileChecker__IsSectorStartAddress(address)) return FormatError(9, line_number);
      if (++blocks > table_size) return FormatError(10, line_number);
      block = &table[blocks - 1];
      block->used = 1;
      block->start_address = address;
      block->file_position = position;
      block->length = 0;
    }
    const uint32_t header_used = block->length < MB_HEADER_SIZE ? block->length : MB_HEADER_SIZE;
    if (header_used < MB_HEADER_SIZE) {
      const uint32_t take = n < MB_HEADER_SIZE - header_used ? n : MB_HEADER_SIZE - header_used;
      std::memcpy(block->header + header_used, data, take);
    }
    block->length += n;
    next_address = address + n;
    if (area_1 != nullptr && area_2 != nullptr) {
      FileChecker__CheckAndGetIDData(address, data, n, SG_IDENT_ADDRESS, area_1, area_1_size);
      FileChecker__CheckAndGetIDData(address, data, n, ID_TEXT_ADDRESS, area_2, area_2_size);
      if (stop_after_areas && address >= ID_TEXT_ADDRESS + area_2_size) break;
    }
  }
  if (status == REC_NO_ARGS) return UDS_ERR_INV_PTR;
  if (status == REC_READ_ERROR) return UDS_ERR_FILE_IO;
  if (!FileChecker__VerifyZFDrive(table, table_size)) return UDS_ERR_IMAGE_FORMAT;
  return UDS_OK;
}

void tcu_helper__MovePart2RightPos(const uint8_t *text, uint32_t length, char *out, uint32_t out_size,
                                   uint32_t max_digits) {
  if (out == nullptr || out_size == 0) return;
  uint32_t k = 0;
  bool started = false;
  for (uint32_t i = 0; text != nullptr && i < length && k < max_digits && k + 1 < out_size; ++i) {
    const uint8_t c = text[i];
    if (c < '0' || c > '9') continue;
    if (!started && c == '0') continue;
    started = true;
    out[k++] = static_cast<char>(c);
  }
  out[k] = '\0';
}

void tcu_helper__Split_SG_Identification(const uint8_t *identification, uint32_t length, T_VERSION *version) {
  if (identification == nullptr || version == nullptr) return;
  std::memset(version->sw_version, 0, sizeof version->sw_version);
  std::memset(version->data_version, 0, sizeof version->data_version);
  auto field = [&](uint32_t from, uint32_t n) -> uint32_t {  // bytes of [from, from+n) present
    return length <= from ? 0 : (length - from < n ? length - from : n);
  };
  CopyBounded(version->sw_partnr, sizeof version->sw_partnr, identification + 24, field(24, 12));
  tcu_helper__MovePart2RightPos(identification + 48, field(48, 12), version->hw_partnr, sizeof version->hw_partnr,
                                10);
  const uint32_t n = field(36, 12);
  const uint8_t *v = identification + 36;
  uint32_t underscore = n;
  for (uint32_t i = 0; i < n && v[i] != 0; ++i) {
    if (v[i] == '_') {
      underscore = i;
      break;
    }
  }
  CopyBounded(version->sw_version, sizeof version->sw_version, v, underscore);
  if (underscore < n) {
    CopyBounded(version->data_version, sizeof version->data_version, v + underscore + 1, n - underscore - 1);
  } else {
    std::memcpy(version->data_version, version->sw_version, sizeof version->data_version);
  }
}

void FileReader__Init(void) {
  if (strReader.file != nullptr) raroda_fclose(strReader.file);
  std::memset(&strReader, 0, sizeof strReader);
  std::memset(MBTable, 0, sizeof MBTable);
}

uint32_t FileReader__AccessFileContent(const char *file_name, T_VERSION *version) {
  return OpenAndCheck(file_name, version, false);
}

uint32_t FileReader__RetrieveSoftwareIdentifications(const char *file_name, T_VERSION *version) {
  return OpenAndCheck(file_name, version, true);
}

uint8_t FileReader__CloseDownloadFile(void) {
  if (strReader.file == nullptr) return 1;
  const int32_t r = raroda_fclose(strReader.file);
  strReader.file = nullptr;
  return r == 0 ? 1 : 0;
}

uint32_t FileReader__GetFirstTelegram(uint32_t block, uint8_t *buffer, uint32_t maximum, uint32_t *length) {
  strReader.carry_count = 0;
  strReader.continuation = 0;
  if (strReader.file == nullptr) return UDS_ERR_BUSY;
  if (!UsedBlock(block) || buffer == nullptr || length == nullptr) return UDS_ERR_INV_PTR;
  *length = 0;
  const T_MEMORY_BLOCK &b = MBTable[block];
  if (std::fseek(F(strReader.file), static_cast<long>(b.file_position), SEEK_SET) != 0) return UDS_ERR_FILE_IO;
  strReader.next_address = b.start_address;
  uint32_t filled = 0;
  const uint32_t result = ReadRecordsIntoPiece(buffer, maximum, &filled, b.start_address);
  *length = filled;
  strReader.sent_bytes += filled;
  return result;
}

uint32_t FileReader__GetNextTelegram(uint8_t *buffer, uint32_t maximum, uint32_t *length) {
  if (strReader.file == nullptr) return UDS_ERR_BUSY;
  if (buffer == nullptr || length == nullptr) return UDS_ERR_INV_PTR;
  *length = 0;
  if (strReader.continuation == 0 || maximum == 0) return UDS_OK;
  uint32_t filled = strReader.carry_count < maximum ? strReader.carry_count : maximum;
  std::memcpy(buffer, strReader.carry, filled);
  strReader.carry_count = static_cast<uint16_t>(strReader.carry_count - filled);
  std::memmove(strReader.carry, strReader.carry + filled, strReader.carry_count);
  uint32_t result = UDS_OK;
  if (strReader.carry_count > 0 || filled == maximum) {
    strReader.continuation = 1;
  } else {
    result = ReadRecordsIntoPiece(buffer, maximum, &filled, 0);
  }
  *length = filled;
  strReader.sent_bytes += filled;
  return result;
}

uint32_t FileReader__GetNumberOfBlocks(void) {
  if (strReader.file == nullptr) return 0;
  uint32_t n = 0;
  while (n < MB_TABLE_SIZE && MBTable[n].used == 1) ++n;
  return n;
}

uint32_t FileReader__GetBlockAddress(uint32_t block) { return UsedBlock(block) ? MBTable[block].start_address : 0; }
uint32_t FileReader__GetBlockLength(uint32_t block) { return UsedBlock(block) ? MBTable[block].length : 0; }
uint32_t FileReader__GetBlockType(uint32_t block) { return UsedBlock(block) ? BlockType(MBTable[block]) : 0; }

uint32_t FileReader__GetCRC_ZFDrive(void) {
  const T_MEMORY_BLOCK *b = FirstOfType(BLOCK_TYPE_PROGRAM);
  return b != nullptr ? BlockCrc(*b) : 0;
}

uint32_t FileReader__GetCRC_ZFDatafield(void) {
  const T_MEMORY_BLOCK *b = FirstOfType(BLOCK_TYPE_DATAFIELD);
  return b != nullptr ? BlockCrc(*b) : 0;
}

uint32_t FileReader__GetFileSize(void) {
  if (strReader.file == nullptr) return 0;
  uint32_t sum = 0;
  for (const T_MEMORY_BLOCK &b : MBTable)
    if (b.used == 1) sum += b.length;
  return sum;
}

uint32_t FileReader__GetSentBytes(void) { return strReader.sent_bytes; }

uint8_t FileReader__GetAllBlocksRange(uint32_t *start, uint32_t *length) {
  if (start == nullptr || length == nullptr) return 0;
  bool any = false;
  uint32_t lo = 0, hi_start = 0, hi_length = 0;
  for (const T_MEMORY_BLOCK &b : MBTable) {
    if (b.used != 1) continue;
    if (!any || b.start_address < lo) lo = b.start_address;
    if (!any || b.start_address >= hi_start) {
      hi_start = b.start_address;
      hi_length = b.length;
    }
    any = true;
  }
  if (!any) return 0;
  uint32_t size = hi_length;
  FileChecker__GetSectorSize(hi_start, &size);
  *start = lo;
  *length = hi_start + size - lo;
  return 1;
}

}  // extern "C"
