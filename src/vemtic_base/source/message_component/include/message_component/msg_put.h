#ifndef MESSAGE_COMPONENT_MSG_PUT_H
#define MESSAGE_COMPONENT_MSG_PUT_H
/* Message records: events and faults of the display programs, dropped without waiting into
 * the POSIX queue "/msg_put_queue", from which the message store collects them.
 * Usable from C and C++. */
#include <stddef.h>
#include <stdint.h>

#include "display_osal/base_types.h"

#define MSG_PUT_QUEUE "/msg_put_queue"
#define MSG_PUT_QUEUE_MSGS 100
/* A record on the queue: 32 bytes of header and 1000 of data, little-endian. */
#define MSG_RECORD_SIZE 1032
#define MSG_RECORD_HEADER_SIZE 32
#define MSG_RECORD_DATA_SIZE 1000
/* Data items a message call builds (the record's data field has room for 1000). */
#define MSG_DATA_BUFFER_SIZE 996

/* Data item tags. */
#define MSG_DATA_TAG_32 0
#define MSG_DATA_TAG_64 1
#define MSG_DATA_TAG_STRING 2
#define MSG_DATA_TAG_BLOB 3

/* Address types (bits 28-31 of an address). */
#define MSG_ADDRESS_MASTER 1
#define MSG_ADDRESS_CAN 2
#define MSG_ADDRESS_DISPLAY 3
/* Every display program's own address: display, component 19. */
#define MSG_OWN_TYPE MSG_ADDRESS_DISPLAY
#define MSG_OWN_ID 19

#ifdef __cplusplus
extern "C" {
#endif

/* A record as it lies in the queue (offsets 0, 8, 12, 16, 20, 24, 26, 32). */
typedef struct msg_record_t {
  uint64_t timestamp_us; /* calendar seconds x 1,000,000 */
  uint32_t reserved;
  uint32_t flags;        /* bits 28-31 group, 24-27 subgroup, 12-15 priority, 0-7 message flags */
  uint32_t code;         /* errorcode_t */
  uint32_t sender;       /* address of the sender */
  uint16_t data_length;
  uint8_t reserved2[6];
  uint8_t data[MSG_RECORD_DATA_SIZE];
} msg_record_t;

/* Writes the record's 32 + data_length bytes (little-endian, unused data zero) into out,
 * which has room for MSG_RECORD_SIZE bytes; returns the number of meaningful bytes. */
uint32_t msg_record_encode(const msg_record_t* record, uint8_t* out);
/* Reads a record received from the queue (full or shortened); 1 on success, 0 when the
 * bytes are too short for the header or for the data length they announce. */
int msg_record_decode(const void* bytes, uint32_t length, msg_record_t* record);

/* Sets the own address (once) and opens the queue (until it is open). 0 when the queue is
 * open, -1 when it could not be opened: that is logged as an error record with the reason
 * (osal::LastQueueFault), and a later call tries again. */
int msg_put_init(uint32_t type, uint32_t id);
/* Closes the queue and forgets the own address (program end, tests). */
void msg_put_close(void);
uint32_t msg_put_own_address(void);

/* Every send returns 0 when the record was queued, -1 when not. Group and subgroup bits and
 * the priority word are passed in place (0xF0000000, 0x0F000000, 0xF000); flags is the
 * message flags byte. A data length above 1000 is refused. */
int msg_put_ext(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                uint32_t sender, uint32_t length, const void* data);
int msg_put_data(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                 uint32_t length, const void* data);
int msg_put(errorcode_t code, uint32_t priority, uint32_t flags);
int msg_put_info(errorcode_t code, uint32_t priority, uint32_t flags, uint32_t info1, uint32_t info2);
int msg_put_info_alt(errorcode_t code, uint32_t priority, uint32_t flags, uint32_t info1, uint32_t info2);
int msg_put_group(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags);
int msg_put_group_info(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                       uint32_t info1, uint32_t info2);
int msg_put_string(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                   const char* text);
int msg_put_string2(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                    const char* text1, const char* text2);
int msg_put_string_float(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                         const char* text, float value);

/* Data items in a buffer of MSG_DATA_BUFFER_SIZE bytes: 1 on success (the position moves past
 * the item), 0 on failure (position unchanged). */
int msg_data_add_u32(uint8_t* buffer, uint16_t* position, uint32_t value);
int msg_data_add_float(uint8_t* buffer, uint16_t* position, float value);
int msg_data_add_u64(uint8_t* buffer, uint16_t* position, uint64_t value);
int msg_data_add_double(uint8_t* buffer, uint16_t* position, double value);
int msg_data_add_string(uint8_t* buffer, uint16_t* position, const char* text);
int msg_data_add_blob(uint8_t* buffer, uint16_t* position, const void* data, uint16_t length);
int msg_data_get_u32(const uint8_t* buffer, uint16_t* position, uint32_t* value);
int msg_data_get_float(const uint8_t* buffer, uint16_t* position, float* value);
int msg_data_get_u64(const uint8_t* buffer, uint16_t* position, uint64_t* value);
int msg_data_get_double(const uint8_t* buffer, uint16_t* position, double* value);
/* *data points at the payload inside the buffer (no copy). */
int msg_data_get_blob(const uint8_t* buffer, uint16_t* position, const uint8_t** data, uint16_t* length);

/* Addresses of message senders. */
uint32_t msg_address_make(uint32_t type, uint32_t id);
uint32_t msg_address_make_can(uint32_t first, uint32_t second, uint32_t id);
uint32_t msg_address_make_display_kind(uint32_t kind, uint32_t id);
uint32_t msg_address_make_display(const char* kind_name, uint32_t id);
uint32_t msg_display_kind_index(const char* name);
uint32_t msg_address_type(uint32_t address);
uint32_t msg_address_id(uint32_t address);
uint32_t msg_address_first(uint32_t address);
uint32_t msg_address_second(uint32_t address);
/* Path form "/Master/MainController", "/CAN/2/5/Kernel", "/Display/camera/Kernel": 1 when it
 * fit into size bytes, 0 when cut, the buffer is null or the address has no path form. */
int msg_address_to_path(char* buffer, size_t size, uint32_t address);
/* 1 on success; 0 on failure, with the parts that could be read stored all the same. */
int msg_address_from_path(uint32_t* address, const char* path);

#ifdef __cplusplus
}
#endif

#endif
