// Code-page tables and conversions between code pages and UTF-8.
#include "international/codepage.h"

#include "vemtic_crc/crc.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One table per code page with characters: the code point of each byte 0x80-0xFF.
// Positions a page leaves undefined (and the C1 controls of the ISO pages) give a space.
const uint16_t kIso8859_1[128] = {
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// The index is the byte minus 0x80: byte 0xA1 reads entry 33, U+0104.
const uint16_t kIso8859_2[128] = {
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// From 0xC0 on the code point is the byte plus 0x350, so 0xC0 is U+0410 and 0xFF is U+044F. The
// lower half follows no such rule.
const uint16_t kWindows1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0020, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// From 0xC0 on the code point is the byte plus 0x2D0, except for 0xD2 and 0xFF, which give a
// space.
const uint16_t kIso8859_7[128] = {
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x00A0, 0x02BD, 0x02BC, 0x00A3, 0x0020, 0x0020, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x0020, 0x00AB, 0x00AC, 0x00AD, 0x0020, 0x2015,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x0385, 0x0386, 0x00B7,
    0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,
    0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397,
    0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
    0x03A0, 0x03A1, 0x0020, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,
    0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,
    0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7,
    0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF,
    0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7,
    0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0x0020,
};
// Equal to kIso8859_1 except at 0xD0, 0xDD, 0xDE, 0xF0, 0xFD and 0xFE.
const uint16_t kIso8859_9[128] = {
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,
};
const uint16_t kIso8859_4[128] = {
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x00A0, 0x0104, 0x0138, 0x0156, 0x00A4, 0x0128, 0x013B, 0x00A7,
    0x00A8, 0x0160, 0x0112, 0x0122, 0x0166, 0x00AD, 0x017D, 0x00AF,
    0x00B0, 0x0105, 0x02DB, 0x0157, 0x00B4, 0x0129, 0x013C, 0x02C7,
    0x00B8, 0x0161, 0x0113, 0x0123, 0x0167, 0x014A, 0x017E, 0x014B,
    0x0100, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x012E,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x0116, 0x00CD, 0x00CE, 0x012A,
    0x0110, 0x0145, 0x014C, 0x0136, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x0172, 0x00DA, 0x00DB, 0x00DC, 0x0168, 0x016A, 0x00DF,
    0x0101, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x012F,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x0117, 0x00ED, 0x00EE, 0x012B,
    0x0111, 0x0146, 0x014D, 0x0137, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x0173, 0x00FA, 0x00FB, 0x00FC, 0x0169, 0x016B, 0x02D9,
};
// Sparse: most bytes give a space, and the characters stand mainly from 0xDF upwards. Converting
// towards this page drops whatever has no entry.
const uint16_t kLcdController[128] = {
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x2219, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x00AD, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x00B0,
    0x03B1, 0x00E4, 0x03B2, 0x03B5, 0x03BC, 0x03C3, 0x03C1, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x00F6,
    0x0020, 0x0020, 0x03B8, 0x221E, 0x03A9, 0x00FC, 0x03A3, 0x03C0,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x220E,
};
// Bytes 0xC0-0xFF match kIso8859_2; the two pages differ below that, where this one also has
// characters in 0x80-0x9F.
const uint16_t kWindows1250[128] = {
    0x20AC, 0x0020, 0x201A, 0x0020, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0020, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0020, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// Many entries lie above U+07FF and take three bytes in UTF-8: 0xB0 is U+2591, stored as E2 96 91.
// Buffers for converted text have to allow for this growth.
const uint16_t kPc850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BB,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x0110, 0x0206, 0x00CB, 0x00C8, 0x2503, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x275A, 0x0020, 0x00A6, 0x00CC, 0x0020,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x03BC, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x02C9, 0x02CA,
    0x2501, 0x00B1, 0x003D, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x220E, 0x0020,
};

// Null means that the id has no single-byte table, which covers UTF-8, UTF-16 and unknown ids;
// callers use it to choose their branch. The tables are static, so nothing is to be freed.
const uint16_t* TableOf(uint32_t id) {
  switch (id) {
    case CODEPAGE_ISO8859_1: return kIso8859_1;
    case CODEPAGE_ISO8859_2: return kIso8859_2;
    case CODEPAGE_CP1251: return kWindows1251;
    case CODEPAGE_ISO8859_7: return kIso8859_7;
    case CODEPAGE_ISO8859_9: return kIso8859_9;
    case CODEPAGE_ISO8859_4: return kIso8859_4;
    case CODEPAGE_LCD: return kLcdController;
    case CODEPAGE_CP1250: return kWindows1250;
    case CODEPAGE_PC850: return kPc850;
    default: return nullptr;
  }
}

// The ids in the list are plain numbers and have to agree with the CODEPAGE_ constants that
// TableOf switches on.
struct CodepageName {
  const char* name;
  uint32_t id;
};

// The first name of each id is its canonical name.
const CodepageName kNames[] = {
    {"iso88591", 0}, {"iso 8859-1", 0}, {"iso8859-1", 0}, {"mon88591", 0},
    {"iso88592", 1}, {"iso 8859-2", 1}, {"iso8859-2", 1}, {"mon88592", 1},
    {"cp1251", 2},   {"cp 1251", 2},    {"mon1251", 2},
    {"iso88597", 3}, {"iso 8859-7", 3}, {"iso8859-7", 3}, {"mon88597", 3},
    {"iso88599", 4}, {"iso 8859-9", 4}, {"iso8859-9", 4}, {"mon88599", 4},
    {"utf8", 5},     {"utf-8", 5},
    {"iso88594", 6}, {"iso 8859-4", 6}, {"iso8859-4", 6}, {"mon88594", 6},
    {"lcd_splc780a1", 7},
    {"unicode", 8},
    {"cp1250", 9},
    {"pc850", 11},
};

// A terminating zero fails this test, so sequence checks stop at the end of a string instead of
// reading past it.
bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed sequence of one to three bytes at p, 0 when it is malformed
// or cut (no overlong test).
size_t SequenceLength(const uint8_t* p) {
  // A zero byte also counts as length 1, so callers test for the end of the text before they ask.
  if (p[0] < 0x80) return 1;
  if ((p[0] & 0xE0) == 0xC0) return IsContinuation(p[1]) ? 2 : 0;
  // The third byte is looked at only after the second has passed, which keeps a text cut after its
  // lead byte from being read beyond its terminator.
  if ((p[0] & 0xF0) == 0xE0) return IsContinuation(p[1]) && IsContinuation(p[2]) ? 3 : 0;
  // Stray continuation bytes and the leads of four-byte sequences end here, so characters above
  // U+FFFF count as malformed.
  return 0;
}

// Byte offset of the character at a position, walking and testing each sequence up to and
// including that character; -1 for a bad sequence on the way or a position at or beyond the end.
long OffsetOfChar(const char* text, uint32_t position, size_t* char_length) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  size_t offset = 0;
  for (uint32_t i = 0;; ++i) {
    if (p[offset] == 0) return -1;
    size_t len = SequenceLength(p + offset);
    if (len == 0) return -1;
    if (i == position) {
      *char_length = len;
      return static_cast<long>(offset);
    }
    offset += len;
  }
}

// Appends the UTF-8 form of a code-page text to out.
std::string ToUtf8(const char* source, const uint16_t* table) {
  std::string out;
  // Three bytes are enough because table entries are 16 bits wide. There is no terminator; the
  // returned length tells how much to append.
  char bytes[3];
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(source); *p; ++p) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p));
    } else {
      out.append(bytes, utf8_encode(table[*p - 0x80], bytes));
    }
  }
  return out;
}

// Longest prefix of a UTF-8 text made of whole characters that fits max_bytes.
size_t WholeCharPrefix(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // The byte at the limit exists because the text is longer than max_bytes. For 61 C3 A4 and a
  // limit of 2, that byte is the continuation A4, so the end moves back to 1 and only 61 is kept.
  size_t end = max_bytes;
  // Step back to the start of the character cut by the limit.
  while (end > 0 && IsContinuation(static_cast<uint8_t>(text[end]))) --end;
  return end;
}

}  // namespace

// The comparison ignores case but covers the whole string, so "UTF-8" is found while a name with a
// trailing blank is not. Null and unknown names both give CODEPAGE_NONE.
uint32_t codepage_from_name(const char* name) {
  if (name == nullptr) return CODEPAGE_NONE;
  for (const CodepageName& entry : kNames) {
    if (strcasecmp(entry.name, name) == 0) return entry.id;
  }
  return CODEPAGE_NONE;
}

// The list is searched from the front, so the order of kNames decides which spelling comes back.
// The pointer refers to static text; an id without a name gives null.
const char* codepage_name(uint32_t id) {
  for (const CodepageName& entry : kNames) {
    if (entry.id == id) return entry.name;
  }
  return nullptr;
}

// Bytes below 0x80 stand for themselves whatever the id. Higher bytes give 0 when the id has no
// table, UTF-8 included.
uint16_t codepage_code_point(uint32_t id, uint8_t byte) {
  if (byte < 0x80) return byte;
  const uint16_t* table = TableOf(id);
  return table ? table[byte - 0x80] : 0;
}

// Returns the bytes written without the terminator. The result is terminated whenever dest has
// room for at least one byte, and text that does not fit is cut. Source and dest must not overlap,
// since the output can grow faster than the input is read.
size_t codepage_convert(char* dest, size_t dest_size, const char* source, uint32_t id) {
  if (dest == nullptr || dest_size == 0) return 0;
  dest[0] = '\0';
  if (source == nullptr) return 0;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(source);
  size_t written = 0;
  const uint16_t* table = TableOf(id);
  if (table != nullptr) {
    char bytes[3];
    for (; *src; ++src) {
      uint32_t n = *src < 0x80 ? 1 : utf8_encode(table[*src - 0x80], bytes);
      // The extra 1 keeps room for the terminator, and a character that does not fit whole is left
      // out. With a dest_size of 3 and the ISO 8859-1 bytes 61 E4, the second needs two bytes, 1 +
      // 2 + 1 is 4, and only 61 is written.
      if (written + n + 1 > dest_size) break;
      if (*src < 0x80) {
        dest[written] = static_cast<char>(*src);
      } else {
        memcpy(dest + written, bytes, n);
      }
      written += n;
    }
  } else if (id == CODEPAGE_UTF8) {
    while (*src) {
      size_t n = SequenceLength(src);
      // A malformed sequence ends the copy; what was written before it stays.
      if (n == 0 || written + n + 1 > dest_size) break;
      memcpy(dest + written, src, n);
      written += n;
      src += n;
    }
  } else if (id != CODEPAGE_UNICODE) {
    // Ids without a table are copied byte for byte, so one counter serves both sides.
    // CODEPAGE_UNICODE is excluded and yields an empty string, because its text cannot be walked
    // as single bytes.
    while (src[written] && written + 1 < dest_size) {
      dest[written] = static_cast<char>(src[written]);
      ++written;
    }
  }
  dest[written] = '\0';
  return written;
}

void codepage_to_utf8_in_place(char* buffer, uint32_t id, size_t buffer_size) {
  if (buffer == nullptr || buffer_size == 0) return;
  // Bounds the text before it is walked, so an unterminated buffer is read no further than its
  // size. A buffer filled to the last byte loses that byte, even when the id has no table.
  buffer[buffer_size - 1] = '\0';
  const uint16_t* table = TableOf(id);
  if (table == nullptr) return;
  // Converted in a separate string because the result can be longer than the source and would
  // overwrite bytes not yet read.
  std::string converted = ToUtf8(buffer, table);
  size_t n = WholeCharPrefix(converted, buffer_size - 1);
  memcpy(buffer, converted.data(), n);
  buffer[n] = '\0';
}

void utf8_to_codepage_in_place(char* text, uint32_t id) {
  if (text == nullptr) return;
  const uint16_t* table = TableOf(id);
  if (table == nullptr) return;
  // Both pointers can share the buffer: each character read takes at least one byte and leaves at
  // most one, so write does not overtake read.
  const char* read = text;
  char* write = text;
  while (*read) {
    uint32_t cp = utf8_next_char(&read);
    if (cp == 0) continue;  // invalid sequence: nothing written
    if (cp < 0x80) {
      *write++ = static_cast<char>(cp);
      continue;
    }
    // Reverse lookup by linear search; the lowest matching byte wins and a character not in the
    // page is dropped. The filler spaces cannot match, as code points below 0x80 were handled
    // above. For ISO 8859-1, C3 A4 is U+00E4, found at i = 100 and written as E4.
    for (int i = 0; i < 128; ++i) {
      if (table[i] == cp) {
        *write++ = static_cast<char>(0x80 + i);
        break;
      }
    }
  }
  *write = '\0';
}

// Splits a code point into a page of 128 characters in the low half and the index within it in the
// high half. U+20AC is 8364 = 65 * 128 + 44, giving 0x002C0041.
uint32_t unicode_font_page(uint32_t code_point) {
  return ((code_point / 128) & 0xFFFF) | ((code_point % 128) << 16);
}

// Undoes unicode_font_page: 0x002C0041 gives U+20AC, written as E2 82 AC and a zero, with 3
// returned. The terminator is why out needs four bytes.
uint32_t font_code_to_utf8(uint32_t font_code, char out[4]) {
  uint32_t page = font_code & 0xFFFF;
  uint32_t index = (font_code >> 16) & 0x7F;
  uint32_t cp = page * 128 + index;
  uint32_t n = utf8_encode(cp, out);
  out[n] = '\0';
  return n;
}

// Writes no terminator and returns the length. U+00E4 gives C3 A4: 0xE4 >> 6 is 3 and the low six
// bits are 0x24. The three-byte form keeps 16 bits, so callers have to stay within U+FFFF.
uint32_t utf8_encode(uint32_t cp, char out[3]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | ((cp >> 12) & 0x0F));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

// Moves *text past what it consumed, at least one byte even for invalid input, so loops over it
// make progress. 0 stands for an invalid sequence as well as for the terminator; callers therefore
// test for the end first, or the pointer steps beyond it.
uint32_t utf8_next_char(const char** text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*text);
  uint8_t lead = *p++;
  uint32_t cp = 0;
  int follow = 0;
  if (lead < 0x80) {
    *text = reinterpret_cast<const char*>(p);
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F;
    follow = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F;
    follow = 2;
  } else {
    *text = reinterpret_cast<const char*>(p);
    return 0;
  }
  for (int i = 0; i < follow; ++i) {
    // The offending byte is not consumed and starts the next character: C3 41 gives 0 first and
    // then 0x41.
    if (!IsContinuation(*p)) {
      *text = reinterpret_cast<const char*>(p);
      return 0;
    }
    // Each following byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
    cp = (cp << 6) | (*p++ & 0x3F);
  }
  *text = reinterpret_cast<const char*>(p);
  return cp;
}

// Null counts as an empty text. One malformed sequence makes the whole count 0 with an error, and
// count itself may be null when only the check is wanted.
errorcode_t utf8_count(const char* text, uint32_t* count) {
  uint32_t n = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
  while (*p) {
    size_t len = SequenceLength(p);
    if (len == 0) {
      if (count) *count = 0;
      return UTF8_ERR_INVALID;
    }
    p += len;
    ++n;
  }
  if (count) *count = n;
  return 0;
}

// Returns 0 for malformed text as well as for an empty one; utf8_count tells the two apart.
uint32_t utf8_strlen(const char* text) {
  uint32_t n = 0;
  return utf8_count(text, &n) == 0 ? n : 0;
}

errorcode_t utf8_delete_char(char* text, uint32_t position) {
  if (text == nullptr) return UTF8_ERR_INVALID;
  size_t len = 0;
  long offset = OffsetOfChar(text, position, &len);
  if (offset < 0) return UTF8_ERR_INVALID;
  char* at = text + offset;
  // The ranges overlap, hence memmove, and the extra byte takes the terminator along. Bytes behind
  // the deleted character are moved unchecked.
  memmove(at, at + len, strlen(at + len) + 1);
  return 0;
}

// Replaces the text by its one character at the position. A failed lookup empties the text,
// whereas utf8_delete_char leaves it as it was.
errorcode_t utf8_char_at(char* text, uint32_t position) {
  if (text == nullptr) return UTF8_ERR_INVALID;
  size_t len = 0;
  long offset = OffsetOfChar(text, position, &len);
  if (offset < 0) {
    text[0] = '\0';
    return UTF8_ERR_INVALID;
  }
  memmove(text, text + offset, len);
  text[len] = '\0';
  return 0;
}

// buffer_size is the full size of the text buffer including its terminator. When space is short,
// both text and insert_text can be shortened in place, so insert_text has to be writable.
errorcode_t utf8_insert(char* text, uint32_t position, char* insert_text, size_t buffer_size) {
  if (text == nullptr) return UTF8_ERR_INVALID;
  uint32_t count = 0;
  if (utf8_count(text, &count) != 0) return UTF8_ERR_INVALID;
  // A position beyond the end is refused only for a text that has characters; in an empty text any
  // position is taken as 0 further down.
  if (position > count && count != 0) return UTF8_ERR_INVALID;
  if (insert_text == nullptr || insert_text[0] == '\0') return 0;
  if (position > count) position = count;

  // Byte offset of the position (the end of the text when the position is the count).
  size_t at = 0;
  // utf8_count has already accepted the text, so no length here is 0 and the walk cannot stall.
  for (uint32_t i = 0; i < position; ++i) at += SequenceLength(reinterpret_cast<uint8_t*>(text) + at);

  size_t text_len = strlen(text);
  size_t insert_len = strlen(insert_text);
  // Drop characters from the end of the text while some stand behind the position.
  while (text_len + insert_len + 1 > buffer_size && text_len > at) {
    // Goes from the last byte back to the start of its character, so no partial sequence remains.
    // With "abcd", position 1, "XY" and a buffer of 6, 4 + 2 + 1 is one too many; "d" goes and the
    // result is "aXYbc".
    size_t end = text_len - 1;
    while (end > at && IsContinuation(static_cast<uint8_t>(text[end]))) --end;
    text_len = end;
    text[text_len] = '\0';
  }
  // Then from the end of the insert text.
  while (text_len + insert_len + 1 > buffer_size && insert_len > 0) {
    size_t end = insert_len - 1;
    while (end > 0 && IsContinuation(static_cast<uint8_t>(insert_text[end]))) --end;
    insert_len = end;
    insert_text[insert_len] = '\0';
  }
  // Success does not prove that something was inserted: 0 also comes back when no part of the
  // insert text fits.
  if (insert_len == 0 || text_len + insert_len + 1 > buffer_size) return 0;
  // The tail has to move, terminator included, before the insert text is copied over its old
  // place.
  memmove(text + at + insert_len, text + at, text_len - at + 1);
  memcpy(text + at, insert_text, insert_len);
  return 0;
}

// Expects the file at its start. It is left right behind a recognised mark, or back at the start
// when there is none, so the caller can read the content straight away.
uint32_t file_detect_bom(FILE* file) {
  if (file == nullptr) return CODEPAGE_NONE;
  uint8_t mark[3] = {0, 0, 0};
  size_t n = fread(mark, 1, 3, file);
  if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    // Up to three bytes were read, but this mark has two; without the seek the first content byte
    // would be lost.
    fseek(file, 2, SEEK_SET);
    return CODEPAGE_UNICODE;
  }
  if (n == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return CODEPAGE_UTF8;
  rewind(file);
  return CODEPAGE_NONE;
}

errorcode_t file_write_bom(FILE* file, uint32_t id) {
  static const char kUtf8Mark[] = "\xEF\xBB\xBF";
  static const char kUtf16Mark[] = "\xFF\xFE";
  const char* mark = id == CODEPAGE_UTF8 ? kUtf8Mark : id == CODEPAGE_UNICODE ? kUtf16Mark : nullptr;
  // Ids without a mark succeed before the file is looked at, so a null file is an error only when
  // there is something to write.
  if (mark == nullptr) return 0;
  if (file == nullptr) return CODEPAGE_ERR_BOM_WRITE;
  size_t len = strlen(mark);
  return fwrite(mark, 1, len, file) == len ? 0 : CODEPAGE_ERR_BOM_WRITE;
}

errorcode_t file_write_text(const char* text, FILE* file, uint32_t id) {
  return file_write_text_crc(text, file, nullptr, id);
}

// With a crc pointer, *crc is both the start value and the result, so the checksum can run on over
// several writes; the caller has to set it before the first one. The text is UTF-8 and id names
// the form in the file.
errorcode_t file_write_text_crc(const char* text, FILE* file, uint32_t* crc, uint32_t id) {
  if (file == nullptr) return CODEPAGE_ERR_TEXT_WRITE;
  if (text == nullptr) return 0;
  std::string out;
  const uint16_t* table = TableOf(id);
  if (id == CODEPAGE_UNICODE) {
    const char* p = text;
    while (*p) {
      uint32_t cp = utf8_next_char(&p);
      if (cp == 0) continue;
      // Low byte first: U+20AC is written as AC 20. utf8_next_char yields at most 16 bits, so one
      // unit per character is enough. No mark is added here.
      out.push_back(static_cast<char>(cp & 0xFF));
      out.push_back(static_cast<char>(cp >> 8));
    }
  } else if (table != nullptr) {
    // Works on a copy, as the conversion overwrites its input. The string still has its old size
    // afterwards and is cut to the new terminator, or stale bytes would reach the file.
    out = text;
    utf8_to_codepage_in_place(&out[0], id);
    out.resize(strlen(out.c_str()));
  } else {
    out = text;
  }
  if (out.empty()) return 0;
  size_t written = fwrite(out.data(), 1, out.size(), file);
  // Covers the converted bytes that were really written, also when the write fell short.
  if (crc != nullptr) *crc = crc32_memory(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(written), *crc);
  return written == out.size() ? 0 : CODEPAGE_ERR_TEXT_WRITE;
}

// The text comes back as UTF-8 in a malloc buffer that the caller frees. A short read still hands
// over the partial text together with the error, so the buffer has to be freed in that case too.
errorcode_t file_read_text(char** text, const char* path, uint32_t id) {
  if (text == nullptr) return CODEPAGE_ERR_NO_MEMORY;
  *text = nullptr;
  if (path == nullptr) return CODEPAGE_ERR_FILE_OPEN;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return CODEPAGE_ERR_FILE_OPEN;
  struct stat st;
  // The buffers are sized from st_size, which describes the content only for regular files.
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(file);
    return CODEPAGE_ERR_FILE_OPEN;
  }
  size_t size = static_cast<size_t>(st.st_size);
  errorcode_t rc = 0;
  char* buffer = nullptr;
  // A mark in the file overrides id, which matters only in the default branch below.
  uint32_t mark = file_detect_bom(file);
  // A file that grew behind a mark after its size was taken is read as far as the size goes.
  if ((mark == CODEPAGE_UTF8 && size < 3) || (mark == CODEPAGE_UNICODE && size < 2)) size = 3;
  switch (mark) {
    case CODEPAGE_UTF8: {
      // The content is size - 3 bytes after the mark, plus one for the terminator.
      buffer = static_cast<char*>(malloc(size - 2));
      if (buffer == nullptr) {
        rc = CODEPAGE_ERR_NO_MEMORY;
        break;
      }
      size_t n = fread(buffer, 1, size - 3, file);
      buffer[n] = '\0';
      if (n < size - 3) rc = CODEPAGE_ERR_SHORT_READ;
      break;
    }
    case CODEPAGE_UNICODE: {
      // Each two-byte unit grows to at most three bytes. A size of 10 holds four units after the
      // mark, at most 12 bytes and a terminator, within the 16 allocated.
      buffer = static_cast<char*>(malloc(size * 3 / 2 + 1));
      if (buffer == nullptr) {
        rc = CODEPAGE_ERR_NO_MEMORY;
        break;
      }
      // Read no more units than the size announced, so that a file growing meanwhile
      // cannot overrun the buffer.
      size_t written = 0;
      uint8_t unit[2];
      // The division drops an odd last byte.
      for (size_t units = (size - 2) / 2; units > 0 && fread(unit, 1, 2, file) == 2; --units) {
        written += utf8_encode(unit[0] | (unit[1] << 8), buffer + written);
      }
      buffer[written] = '\0';
      break;
    }
    default: {
      // Three times the size, because each single-byte character can need three bytes once it is
      // converted in place.
      buffer = static_cast<char*>(malloc(size * 3 + 1));
      if (buffer == nullptr) {
        rc = CODEPAGE_ERR_NO_MEMORY;
        break;
      }
      size_t n = fread(buffer, 1, size, file);
      buffer[n] = '\0';
      if (n < size) rc = CODEPAGE_ERR_SHORT_READ;
      // Text in these three cases is handed over as it was read; other ids go through their table.
      if (id != CODEPAGE_UTF8 && id != CODEPAGE_UNICODE && id != CODEPAGE_NONE) {
        codepage_to_utf8_in_place(buffer, id, size * 3 + 1);
      }
      break;
    }
  }
  fclose(file);
  *text = buffer;
  return rc;
}
