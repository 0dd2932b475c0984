/* S-record images of the transmission control unit: the file checker (records,
 * memory blocks that start at flash sectors, block headers, identification
 * areas, the two-block structure) and the file reader that opens an image,
 * fills its identification record and hands out each block's data in pieces
 * of one TransferData request. */
#ifndef CTL_UDS_SRECORD_H
#define CTL_UDS_SRECORD_H

#include <stdint.h>

#include "uds/udslib.h"

CTL_EXTERN_C_BEGIN

#define SREC_LINE_MAX 515
#define SREC_BUFFER 516
#define MB_HEADER_SIZE 132
#define MB_TABLE_SIZE 16
#define TCU_FLASH_END 0x180000u
#define TCU_PROGRAM_BLOCK_START 0x40000u
#define BLOCK_TYPE_PROGRAM 0x0202u
#define BLOCK_TYPE_DATAFIELD 0x0200u
#define SG_IDENT_ADDRESS 0x3005Cu
#define SG_IDENT_SIZE 240u
#define ID_TEXT_ADDRESS 0x40084u
#define ID_TEXT_SIZE 32u
#define CARRY_MAX 258

/* Record status of FileChecker__GetRecordFromFile. */
enum {
  REC_OK = 0,
  REC_EOF = 1,
  REC_TOO_LONG = 2,
  REC_NO_RECORD = 3,
  REC_NO_ARGS = 4,
  REC_READ_ERROR = 5
};

typedef struct {
  uint32_t used; /* 1 = used */
  uint32_t start_address;
  uint32_t length;
  uint32_t file_position;
  uint8_t header[MB_HEADER_SIZE];
} T_MEMORY_BLOCK;

typedef struct {
  char data_version[13];
  char hw_partnr[13];
  char sw_partnr[13];
  char tcu_hw_partnr[17]; /* filled only from the TCU */
  char sw_version[13];
  char bl_version[33];
  char ident_text[33];
} T_VERSION;

/* The file reader's single state. */
typedef struct {
  void *file;
  uint32_t line_number;
  uint8_t continuation;
  uint32_t sent_bytes;
  uint32_t next_address;
  uint16_t carry_count;
  uint8_t carry[CARRY_MAX];
} strFileReader;

extern T_MEMORY_BLOCK MBTable[MB_TABLE_SIZE];
extern uint8_t SG_Identification[SG_IDENT_SIZE];
extern strFileReader strReader;

void FileChecker__Init(void);
void FileChecker__ResetMBTable(T_MEMORY_BLOCK *table, uint32_t count);
uint32_t FileChecker__CheckSRecordFile(void *file, T_MEMORY_BLOCK *table, uint32_t table_size, uint8_t *area_1,
                                       uint32_t area_1_size, uint8_t *area_2, uint32_t area_2_size,
                                       uint8_t stop_after_areas);
uint8_t FileChecker__IsSectorStartAddress(uint32_t address);
uint8_t FileChecker__GetSectorSize(uint32_t address, uint32_t *size);
uint8_t FileChecker__VerifyZFDrive(const T_MEMORY_BLOCK *table, uint32_t count);
/* One line of the file into buffer (SREC_BUFFER characters); *position gets its file offset. */
int32_t FileChecker__GetRecordFromFile(void *file, char *buffer, uint32_t *position);
int32_t FileChecker__GetLineBreakFromFile(void *file);
uint8_t FileChecker__IsHexString(const char *text, uint32_t length);
uint8_t FileChecker__ParseHexNumber(const char *text, uint32_t digits, uint32_t *value);
uint8_t FileChecker__GetByteCountFromRecord(const char *record, uint32_t *count);
uint8_t FileChecker__GetAddressFromRecord(const char *record, uint32_t *address);
uint8_t FileChecker__GetByteCountAndAddress(const char *record, uint32_t *count, uint32_t *address);
/* The data bytes of an S3 record (count - 5 of them) into data. */
uint8_t FileChecker__GetDataFromRecord(const char *record, uint32_t count, uint8_t *data);
uint8_t FileChecker__VerifyChecksumFromRecord(const char *record, uint32_t count);
/* Checks an S3 line whole: 0 or the format detail (3 to 7); count, address and data out. */
uint32_t FileChecker__ParseS3Record(const char *record, uint32_t *count, uint32_t *address, uint8_t *data);
/* Copies the record's bytes that fall into [area_address, +size) to the area at their offset. */
void FileChecker__CheckAndGetIDData(uint32_t address, const uint8_t *data, uint32_t n, uint32_t area_address,
                                    uint8_t *area, uint32_t size);

void tcu_helper__Split_SG_Identification(const uint8_t *identification, uint32_t length, T_VERSION *version);
/* Digits of text (from the first 1 to 9, non-digits skipped, at most max_digits) into out. */
void tcu_helper__MovePart2RightPos(const uint8_t *text, uint32_t length, char *out, uint32_t out_size,
                                   uint32_t max_digits);

void FileReader__Init(void);
uint32_t FileReader__AccessFileContent(const char *file_name, T_VERSION *version);
uint32_t FileReader__RetrieveSoftwareIdentifications(const char *file_name, T_VERSION *version);
uint8_t FileReader__CloseDownloadFile(void);
uint32_t FileReader__GetFirstTelegram(uint32_t block, uint8_t *buffer, uint32_t maximum, uint32_t *length);
uint32_t FileReader__GetNextTelegram(uint8_t *buffer, uint32_t maximum, uint32_t *length);
uint32_t FileReader__GetNumberOfBlocks(void);
uint32_t FileReader__GetBlockAddress(uint32_t block);
uint32_t FileReader__GetBlockLength(uint32_t block);
uint32_t FileReader__GetBlockType(uint32_t block);
uint32_t FileReader__GetCRC_ZFDrive(void);
uint32_t FileReader__GetCRC_ZFDatafield(void);
uint32_t FileReader__GetFileSize(void);
uint32_t FileReader__GetSentBytes(void);
uint8_t FileReader__GetAllBlocksRange(uint32_t *start, uint32_t *length);

CTL_EXTERN_C_END

#endif
