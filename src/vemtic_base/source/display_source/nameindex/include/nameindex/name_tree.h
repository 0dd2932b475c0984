#ifndef NAMEINDEX_NAME_TREE_H
#define NAMEINDEX_NAME_TREE_H
/* String-keyed radix tree (compressed trie): a NUL-terminated key maps to a value pointer
 * and a 16-bit value size. Keys compare byte for byte, with case.
 *
 * A tree can also be packed into one contiguous image (24-byte header with two CRC-32
 * values, then the nodes, then the values) and opened again at another address. Image
 * fields are little-endian 32-bit words; the links inside an image are 32-bit addresses
 * that are valid at the image's base, so an image keeps its byte layout whatever the
 * width of the machine's pointers.
 *
 * No locks: the owner serialises access. Usable from C and C++. */
#include <stdint.h>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

#define NAME_TREE_IMAGE_FORMAT 3u
#define NAME_TREE_IMAGE_HEADER_SIZE 24u

#ifdef __cplusplus
extern "C" {
#endif

typedef struct name_tree_node_t {
  struct name_tree_node_t* sibling; /* next node at the same level */
  struct name_tree_node_t* child;   /* first node of the level below */
  uint32_t fragment_length;
  void* value;
  uint16_t value_size;
  uint8_t end;                      /* 1 when a key ends here */
  char fragment[1];                 /* NUL-terminated key characters of this node */
} name_tree_node_t;

/* A tree handle points at the first node of the top level (a dummy that never matches). */
typedef name_tree_node_t* name_tree_t;

/* Image header; the nodes and values follow in the same block. */
typedef struct name_tree_image_t {
  uint32_t header_crc; /* CRC-32 of bytes 4 to 23 */
  uint32_t size;       /* total bytes, header included */
  uint32_t format;     /* 3 */
  uint32_t base;       /* the address at which the stored addresses are valid */
  uint32_t body_crc;   /* CRC-32 of bytes 24 to the end */
  uint32_t root;       /* address of the first node */
} name_tree_image_t;

typedef void (*name_tree_callback_t)(uint32_t n, const char* key, void* value, uint16_t value_size);

ERRORCODE_NODISCARD errorcode_t name_tree_create(name_tree_t* tree);
ERRORCODE_NODISCARD errorcode_t name_tree_insert(const char* key, name_tree_t tree, void* value, uint16_t value_size);
ERRORCODE_NODISCARD errorcode_t name_tree_add(const char* key, name_tree_t tree, void* value, uint16_t value_size);
int name_tree_find(const char* key, name_tree_t tree, void** value, uint16_t* value_size);
int name_tree_contains(const char* key, name_tree_t tree);
int name_tree_remove(const char* key, name_tree_t tree, const name_tree_image_t* image);
int name_tree_remove_and_free_value(const char* key, name_tree_t tree, const name_tree_image_t* image);
uint32_t name_tree_count_keys(name_tree_t tree);
uint32_t name_tree_count_nodes(name_tree_t tree);
uint32_t name_tree_count_levels(name_tree_t tree);
/* The n-th key (1-based, walk order) into the buffer, empty when there is none; a key
 * longer than the buffer is cut to fit. */
void name_tree_key_at(uint32_t n, char* buffer, uint32_t buffer_size, name_tree_t tree);
void name_tree_entry_at(uint32_t n, char* buffer, uint32_t buffer_size, name_tree_t tree, void** value,
                        uint16_t* value_size);
void name_tree_for_each(char* buffer, uint32_t buffer_size, name_tree_callback_t callback, name_tree_t tree);
ERRORCODE_NODISCARD errorcode_t name_tree_free(name_tree_t* tree);
ERRORCODE_NODISCARD errorcode_t name_tree_free_with_values(name_tree_t* tree);

/* Images. base 0 packs in live form (valid where the image lies). */
ERRORCODE_NODISCARD errorcode_t name_tree_image_create(name_tree_image_t** image, uint32_t base, name_tree_t tree);
ERRORCODE_NODISCARD errorcode_t name_tree_image_repack(name_tree_image_t** image, name_tree_image_t* existing);
/* Checks the CRCs (unless skip_check), makes the image live and hands out its tree. */
ERRORCODE_NODISCARD errorcode_t name_tree_image_open(name_tree_image_t* image, name_tree_t* tree, int skip_check);
ERRORCODE_NODISCARD errorcode_t name_tree_image_relocate(name_tree_image_t* image);
ERRORCODE_NODISCARD errorcode_t name_tree_image_free(name_tree_image_t** image);
ERRORCODE_NODISCARD errorcode_t name_tree_image_close(name_tree_image_t** image);
ERRORCODE_NODISCARD errorcode_t name_tree_image_close_and_free_values(name_tree_image_t** image);

#ifdef __cplusplus
}
#endif

#endif
