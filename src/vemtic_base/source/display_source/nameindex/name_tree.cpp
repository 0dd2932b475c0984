/*
 * Keeps string keys in a heap tree whose nodes hold shared pieces of keys, and converts such trees
 * to and from packed blocks. Inserts and lookups walk down from the dummy first node, using up the
 * key one fragment at a time. Packing measures the tree, copies nodes and values with offsets as
 * links, then shifts the offsets to addresses. Opening a block checks its structure and builds
 * heap copies of the nodes, whose values still point into the block, so the block must outlive the
 * use of that tree. The mutex-guarded list g_open ties such a tree to its block.
 */
#include "nameindex/name_tree.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vemtic_crc/crc.h"

namespace {

// Layout of a node inside an image.
constexpr uint32_t kSibling = 0;
constexpr uint32_t kChild = 4;
constexpr uint32_t kFragmentLength = 8;
constexpr uint32_t kValue = 12;
constexpr uint32_t kValueSize = 16;
constexpr uint32_t kEnd = 18;
// The fragment follows the end byte at an odd offset. That works because image fields are read and
// written byte by byte, not through a struct.
constexpr uint32_t kFragment = 19;
constexpr uint32_t kHeader = NAME_TREE_IMAGE_HEADER_SIZE;

// Rounds up to a multiple of 4, so 21 becomes 24 and 20 stays 20. The 64-bit argument keeps the
// addition from wrapping before the division.
uint32_t Round4(uint64_t n) { return static_cast<uint32_t>((n + 3) / 4 * 4); }

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more would
// otherwise reach the sign bit of int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint8_t* Bytes(name_tree_image_t* image) { return reinterpret_cast<uint8_t*>(image); }

// The address an image has for itself: its own address cut to the 32 bits of an image
// field. Image addresses are this value plus the offset inside the block.
uint32_t Own(const name_tree_image_t* image) {
  // Cutting the upper bits loses nothing: readers subtract the origin from a stored address and
  // add the resulting offset to the real block pointer.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image));
}

uint32_t Crc(const uint8_t* data, uint32_t n) { return crc32_close(crc32_memory(data, n, crc32_init())); }

// The range covers the body checksum at byte 16 as well, so SealBody and all writes to header
// fields have to come first.
void SealHeader(name_tree_image_t* image) {
  uint8_t* b = Bytes(image);
  Put32(b, Crc(b + 4, kHeader - 4));
}

// Takes the length from the size field at byte 4, which must be set before the call.
void SealBody(name_tree_image_t* image) {
  uint8_t* b = Bytes(image);
  const uint32_t size = Get32(b + 4);
  Put32(b + 16, Crc(b + kHeader, size - kHeader));
}

// Copies exactly length bytes and adds the NUL itself, so a caller can pass the middle of a longer
// string. calloc leaves links, value and end at zero for the caller to fill in. Returns null when
// memory runs out.
name_tree_node_t* NewNode(const char* fragment, uint32_t length) {
  auto* node = static_cast<name_tree_node_t*>(std::calloc(1, offsetof(name_tree_node_t, fragment) + length + 1));
  if (node == nullptr) return nullptr;
  node->fragment_length = length;
  std::memcpy(node->fragment, fragment, length);
  node->fragment[length] = '\0';
  return node;
}

// Images whose trees have been handed out by open: their nodes stand in heap copies,
// their values stay in the block.
struct OpenImage {
  const name_tree_image_t* image;
  name_tree_node_t* tree;
};
// Guards the list only; the nodes of the listed trees are not covered by it.
std::mutex g_open_mutex;
std::vector<OpenImage> g_open;

// Reads the size of each listed block from its header, so a block must leave the list before its
// memory is freed.
bool InsideAnyOpenImage(const void* p) {
  std::lock_guard<std::mutex> lock(g_open_mutex);
  for (const OpenImage& o : g_open) {
    const auto* start = reinterpret_cast<const uint8_t*>(o.image);
    const auto* q = static_cast<const uint8_t*>(p);
    if (q >= start && q < start + Get32(start + 4)) return true;
  }
  return false;
}

bool Inside(const name_tree_image_t* image, const void* p) {
  if (image == nullptr || p == nullptr) return false;
  const auto* start = reinterpret_cast<const uint8_t*>(image);
  const auto* q = static_cast<const uint8_t*>(p);
  return q >= start && q < start + Get32(start + 4);
}

// Null means that the image has no tree handed out at the moment.
name_tree_node_t* OpenTreeOf(const name_tree_image_t* image) {
  std::lock_guard<std::mutex> lock(g_open_mutex);
  for (const OpenImage& o : g_open) {
    if (o.image == image) return o.tree;
  }
  return nullptr;
}

// A tree that is not in the list changes nothing, which lets the free functions call this for
// ordinary heap trees too.
void ForgetTree(const name_tree_node_t* tree) {
  std::lock_guard<std::mutex> lock(g_open_mutex);
  for (size_t i = 0; i < g_open.size(); ++i) {
    if (g_open[i].tree == tree) {
      g_open.erase(g_open.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Frees a level and everything below it, iteratively along the siblings.
void FreeLevel(name_tree_node_t* node, bool with_values) {
  // Recursion goes down the levels only, so its depth follows the fragments in a key path and not
  // the number of siblings. The sibling is read before the node is freed.
  while (node != nullptr) {
    name_tree_node_t* next = node->sibling;
    FreeLevel(node->child, with_values);
    // A value inside a listed block is part of that block's single allocation and must not be
    // freed on its own.
    if (with_values && node->value != nullptr && !InsideAnyOpenImage(node->value)) std::free(node->value);
    std::free(node);
    node = next;
  }
}

// Length of the common start of key and fragment. Key "Colour" against fragment "Column" gives 3.
// The NUL test stops the comparison at the end of a shorter key.
uint32_t Matching(const name_tree_node_t* node, const char* key) {
  uint32_t m = 0;
  while (m < node->fragment_length && key[m] != '\0' && key[m] == node->fragment[m]) ++m;
  return m;
}

// Finds the node whose path spells the key exactly; its predecessor at its level (or
// null) and its parent (or null at the top level) on request.
name_tree_node_t* FindNode(const char* key, name_tree_node_t* tree, name_tree_node_t** previous,
                           name_tree_node_t** parent) {
  // With the keys "tab", "tax" and "table", the top level holds "ta", below it are "b" and "x",
  // and "le" is below "b". Looking up "table" uses up "ta", then "b", then "le". Looking up "t"
  // matches one of the two characters of "ta" and gives null. A node found here may be a mere
  // inner node, such as "ta", so callers must test its end flag.
  name_tree_node_t* level = tree;
  name_tree_node_t* up = nullptr;
  bool top = true;
  while (level != nullptr && *key != '\0') {
    name_tree_node_t* prev = nullptr;
    name_tree_node_t* node = level;
    for (; node != nullptr; prev = node, node = node->sibling) {
      // The continue still runs the loop step, so the dummy becomes prev. The first real node of
      // the top level therefore has a predecessor to unlink it from.
      if (top && node == tree) continue;  // the dummy never matches
      if (node->fragment[0] != *key) continue;
      if (Matching(node, key) == node->fragment_length) break;
      return nullptr;  // siblings start with different characters
    }
    if (node == nullptr) return nullptr;
    key += node->fragment_length;
    if (*key == '\0') {
      if (previous != nullptr) *previous = prev;
      if (parent != nullptr) *parent = up;
      return node;
    }
    up = node;
    level = node->child;
    top = false;
  }
  return nullptr;
}

// Returns 1 when the key was present and 0 otherwise. The node is unlinked only when nothing hangs
// below it, and neighbours are not merged: removing "tab" from "tab" and "tax" leaves "ta" with
// the child "x".
int Remove(const char* key, name_tree_node_t* tree, const name_tree_image_t* image, bool free_value) {
  if (tree == nullptr || key == nullptr || *key == '\0') return 0;
  name_tree_node_t* previous = nullptr;
  name_tree_node_t* parent = nullptr;
  name_tree_node_t* node = FindNode(key, tree, &previous, &parent);
  if (node == nullptr || !node->end) return 0;
  // Only a value with its own heap allocation is freed; one lying in the given image or in a
  // listed block belongs to that block.
  if (free_value && node->value != nullptr && !Inside(image, node->value) && !InsideAnyOpenImage(node->value)) {
    std::free(node->value);
  }
  node->value = nullptr;
  node->value_size = 0;
  node->end = 0;
  if (node->child != nullptr) return 1;  // stays as an inner node
  if (previous != nullptr) {
    // At the top level this branch is the one taken, because the dummy precedes each real node.
    // The tree handle thus stays the same after any removal.
    previous->sibling = node->sibling;
  } else if (parent != nullptr) {
    parent->child = node->sibling;
  }
  std::free(node);
  return 1;
}

// Walk in the documented order; the callback returns false to stop.
template <typename Visit>
bool Walk(const name_tree_node_t* node, std::string* path, uint32_t* n, Visit& visit) {
  // A node's own key comes before the keys below it, and those before its siblings. Inserting
  // "tab", "tax" and "table" in that order gives 1 "tab", 2 "table", 3 "tax". The order follows
  // the chains and is not alphabetical.
  for (; node != nullptr; node = node->sibling) {
    const size_t mark = path->size();
    path->append(node->fragment, node->fragment_length);
    if (node->end) {
      ++*n;
      if (!visit(*n, *path, node)) return false;
    }
    if (!Walk(node->child, path, n, visit)) return false;
    // Cuts the path back to the parent's part, so the next sibling does not inherit this node's
    // characters.
    path->resize(mark);
  }
  return true;
}

// The dummy's fragment is one NUL: it adds nothing to the keys below it.
template <typename Visit>
void WalkTree(const name_tree_node_t* tree, Visit visit) {
  std::string path;
  uint32_t n = 0;
  for (const name_tree_node_t* node = tree; node != nullptr; node = node->sibling) {
    if (node == tree) {
      Walk(node->child, &path, &n, visit);
      continue;
    }
    const size_t mark = path.size();
    path.append(node->fragment, node->fragment_length);
    if (node->end) {
      ++n;
      if (!visit(n, path, node)) return;
    }
    if (!Walk(node->child, &path, &n, visit)) return;
    path.resize(mark);
  }
}

// Cuts to size - 1 characters and terminates the result: "table" into 4 bytes gives "tab". A null
// buffer or size 0 writes nothing.
void CopyKey(const std::string& key, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  const size_t n = key.size() < size - 1 ? key.size() : size - 1;
  std::memcpy(buffer, key.data(), n);
  buffer[n] = '\0';
}

// ----- packing -----

struct Packer {
  uint8_t* block;
  // Starts right behind the header, while next_value starts behind the last node. The two regions
  // meet without overlap only if Measure and CopyChain compute the same sizes.
  uint32_t next_node;   // offset of the next node
  uint32_t next_value;  // offset of the next value
};

// The image holds no NUL after a fragment, since the length field delimits it. A fragment of 2
// characters takes 19 + 2 = 21 bytes, rounded to 24.
uint32_t NodeBytes(const name_tree_node_t* node) { return Round4(uint64_t{kFragment} + node->fragment_length); }

// Sums in 64 bits, so a tree too large for the 32-bit size field is noticed by the caller instead
// of wrapping.
void Measure(const name_tree_node_t* node, uint64_t* nodes, uint64_t* values) {
  for (; node != nullptr; node = node->sibling) {
    *nodes += NodeBytes(node);
    if (node->value != nullptr) *values += Round4(node->value_size);
    Measure(node->child, nodes, values);
  }
}

// Copies a sibling chain one node after another, then the level below each node of the
// chain behind everything copied so far. Links are written as offsets here and turned
// into addresses afterwards. Returns the offset of the chain's first node.
uint32_t CopyChain(Packer* p, const name_tree_node_t* first) {
  const uint32_t start = p->next_node;
  std::vector<std::pair<uint32_t, const name_tree_node_t*>> copies;
  // For "tab", "tax" and "table" the nodes land at 24 (dummy), 44 ("ta"), 68 ("b"), 88 ("x") and
  // 108 ("le"), and the values start at 132.
  for (const name_tree_node_t* node = first; node != nullptr; node = node->sibling) {
    const uint32_t at = p->next_node;
    uint8_t* n = p->block + at;
    p->next_node += NodeBytes(node);
    // next_node has already moved past this node, and the following sibling is copied there next.
    // This holds only because the levels below wait until the whole chain is copied.
    Put32(n + kSibling, node->sibling != nullptr ? p->next_node : 0);
    Put32(n + kChild, 0);
    Put32(n + kFragmentLength, node->fragment_length);
    // A null value takes no space and keeps a zero link, whatever its value_size. A non-null value
    // of size 0 gets a link but no bytes, so its original pointer is not preserved.
    if (node->value != nullptr) {
      Put32(n + kValue, p->next_value);
      std::memcpy(p->block + p->next_value, node->value, node->value_size);
      p->next_value += Round4(node->value_size);
    } else {
      Put32(n + kValue, 0);
    }
    n[kValueSize] = static_cast<uint8_t>(node->value_size);
    n[kValueSize + 1] = static_cast<uint8_t>(node->value_size >> 8);
    n[kEnd] = node->end;
    std::memcpy(n + kFragment, node->fragment, node->fragment_length);
    copies.emplace_back(at, node);
  }
  for (const auto& [at, node] : copies) {
    if (node->child != nullptr) Put32(p->block + at + kChild, CopyChain(p, node->child));
  }
  return start;
}

// ----- walking an image -----

// Visits every node of an image reached from its root, checking that each one lies
// inside the block and that no node is reached twice. `origin` is the address that
// offset 0 has in the image's current form.
class ImageWalker {
 public:
  ImageWalker(name_tree_image_t* image, uint32_t origin)
      : b_(Bytes(image)), size_(Get32(b_ + 4)), origin_(origin), seen_(size_ / 4 + 1, false) {}

  // Offset of a node address, or 0 when it does not point at a node inside the block.
  uint32_t NodeAt(uint32_t address) const {
    // Unsigned subtraction turns an address just below the origin into a huge offset, which then
    // fails the size test: 8 below gives 4294967288. The multiple of 4 also gives each node start
    // its own slot in seen_.
    const uint32_t off = address - origin_;
    if (off < kHeader || off % 4 != 0 || uint64_t{off} + kFragment > size_) return 0;
    const uint32_t length = Get32(b_ + off + kFragmentLength);
    if (uint64_t{off} + kFragment + length > size_) return 0;
    return off;
  }
  bool ValueOk(uint32_t address, uint16_t n) const {
    const uint32_t off = address - origin_;
    // An offset equal to the block size passes when n is 0, which is what packing produces for an
    // empty value at the very end.
    return off >= kHeader && uint64_t{off} + n <= size_;
  }
  // Marks a node visited; false when it was visited before (a cycle).
  bool Visit(uint32_t off) {
    if (seen_[off / 4]) return false;
    seen_[off / 4] = true;
    return true;
  }
  uint8_t* Node(uint32_t off) const { return b_ + off; }
  // Does no range check, so the address must come from links that CheckLevel accepted or that
  // packing just wrote.
  uint8_t* At(uint32_t address) const { return b_ + (address - origin_); }

 private:
  uint8_t* b_;
  uint32_t size_;
  uint32_t origin_;
  std::vector<bool> seen_;
};

// Checks the structure reached from the root: every link inside the block, no cycles.
bool CheckLevel(ImageWalker* w, uint32_t address, int depth) {
  // Depth counts child links only; siblings are followed in the loop.
  if (depth > 100000) return false;
  while (address != 0) {
    const uint32_t off = w->NodeAt(address);
    // Marking before descending stops a link that leads back to an ancestor, as well as two links
    // to the same node.
    if (off == 0 || !w->Visit(off)) return false;
    const uint8_t* n = w->Node(off);
    const uint32_t value = Get32(n + kValue);
    const uint16_t value_size = static_cast<uint16_t>(n[kValueSize] | (n[kValueSize + 1] << 8));
    if (value != 0 && !w->ValueOk(value, value_size)) return false;
    const uint32_t child = Get32(n + kChild);
    if (child != 0 && !CheckLevel(w, child, depth + 1)) return false;
    address = Get32(n + kSibling);
  }
  return true;
}

// Adds delta to every non-null link of the level, following the links as they were.
void ShiftLevel(const ImageWalker& w, uint32_t address, uint32_t delta) {
  while (address != 0) {
    uint8_t* n = w.At(address);
    // The old links are read before they are overwritten, because the walker's origin still
    // belongs to the old addresses. Zero means no link and stays zero. The delta wraps modulo
    // 2^32, so moving down from 0x5000 to 0x1000 adds 0xFFFFC000.
    const uint32_t sibling = Get32(n + kSibling);
    const uint32_t child = Get32(n + kChild);
    const uint32_t value = Get32(n + kValue);
    if (sibling != 0) Put32(n + kSibling, sibling + delta);
    if (child != 0) Put32(n + kChild, child + delta);
    if (value != 0) Put32(n + kValue, value + delta);
    if (child != 0) ShiftLevel(w, child, delta);
    address = sibling;
  }
}

bool IsStored(const name_tree_image_t* image) {
  // An image is live when its root field equals its own address plus the header size. Any other
  // value counts as stored form.
  return Get32(reinterpret_cast<const uint8_t*>(image) + 20) != Own(image) + kHeader;
}

// The address that offset 0 of the image has in its current form.
uint32_t Origin(const name_tree_image_t* image) {
  // Relies on the first node directly following the header: a root of 0x1018 means the origin
  // 0x1000.
  return Get32(reinterpret_cast<const uint8_t*>(image) + 20) - kHeader;
}

// Works in both directions. A stored image is shifted to the place where it lies; a live one is
// shifted to the address in its base field if that differs from its own.
errorcode_t Relocate(name_tree_image_t* image) {
  uint8_t* b = Bytes(image);
  const uint32_t size = Get32(b + 4);
  if (size < kHeader) return NAME_TREE_ERR_IMAGE_CRC;
  const uint32_t root = Get32(b + 20);
  // The whole structure is checked before any link changes, because ShiftLevel writes through the
  // links without range checks.
  ImageWalker check(image, Origin(image));
  if (root != 0 && !CheckLevel(&check, root, 0)) return NAME_TREE_ERR_IMAGE_CRC;
  const uint32_t own = Own(image);
  if (IsStored(image)) {
    // An image stored for 0x1000 and lying at 0x5000 has the root 0x1018, so the delta is 0x5018 -
    // 0x1018 = 0x4000.
    const uint32_t delta = own + kHeader - root;
    ShiftLevel(ImageWalker(image, Origin(image)), root, delta);
    Put32(b + 20, own + kHeader);
    // The previous base is overwritten, so another call while the block stays in place finds base
    // equal to own and changes nothing.
    Put32(b + 12, own);
    SealBody(image);
    SealHeader(image);
    return 0;
  }
  const uint32_t base = Get32(b + 12);
  if (base == own) return 0;
  const uint32_t delta = base - own;
  ShiftLevel(ImageWalker(image, Origin(image)), root, delta);
  SealBody(image);
  Put32(b + 20, root + delta);
  SealHeader(image);
  return 0;
}

// Heap copies of an image's nodes; the values stay in the block.
name_tree_node_t* MirrorLevel(const ImageWalker& w, uint32_t address, bool* ok) {
  // Reads links without range checks, so Mirror runs CheckLevel first. Nodes are appended in chain
  // order, which keeps the dummy in front and the walk order unchanged.
  name_tree_node_t* first = nullptr;
  name_tree_node_t* last = nullptr;
  while (address != 0 && *ok) {
    const uint8_t* n = w.At(address);
    name_tree_node_t* node = NewNode(reinterpret_cast<const char*>(n + kFragment), Get32(n + kFragmentLength));
    if (node == nullptr) {
      *ok = false;
      break;
    }
    const uint32_t value = Get32(n + kValue);
    // Points into the block and is not copied, so it becomes invalid once the block is freed.
    node->value = value != 0 ? w.At(value) : nullptr;
    node->value_size = static_cast<uint16_t>(n[kValueSize] | (n[kValueSize + 1] << 8));
    node->end = n[kEnd];
    (last != nullptr ? last->sibling : first) = node;
    last = node;
    node->child = MirrorLevel(w, Get32(n + kChild), ok);
    address = Get32(n + kSibling);
  }
  // On failure each level frees its own chain. A failed level below has already freed itself and
  // returned null, so no node is freed twice.
  if (!*ok) FreeLevel(first, false);
  return *ok ? first : nullptr;
}

errorcode_t Mirror(name_tree_image_t* image, name_tree_node_t** tree) {
  const uint32_t root = Get32(Bytes(image) + 20);
  ImageWalker check(image, Origin(image));
  if (root == 0 || !CheckLevel(&check, root, 0)) return NAME_TREE_ERR_IMAGE_CRC;
  bool ok = true;
  *tree = MirrorLevel(ImageWalker(image, Origin(image)), root, &ok);
  return ok ? 0 : NAME_TREE_ERR_IMAGE_MEMORY;
}

errorcode_t Close(name_tree_image_t** image, bool free_values) {
  if (image == nullptr || *image == nullptr) return NAME_TREE_ERR_IMAGE_NULL;
  name_tree_image_t* block = *image;
  if (!IsStored(block) && Get32(Bytes(block) + 12) != Own(block)) Relocate(block);
  name_tree_node_t* tree = OpenTreeOf(block);
  if (tree != nullptr) {
    ForgetTree(tree);
    // Values in the block go with it; heap values only on request.
    struct Sweep {
      static void Level(name_tree_node_t* node, const name_tree_image_t* image, bool values) {
        while (node != nullptr) {
          name_tree_node_t* next = node->sibling;
          Level(node->child, image, values);
          // Tested against the block directly, because its list entry is already gone at this
          // point.
          if (values && node->value != nullptr && !Inside(image, node->value)) std::free(node->value);
          std::free(node);
          node = next;
        }
      }
    };
    Sweep::Level(tree, block, free_values);
  }
  // Comes after the sweep, since Inside reads the size from the block's header. The image must be
  // the start of a heap allocation for this call.
  std::free(block);
  *image = nullptr;
  return 0;
}

}  // namespace

extern "C" {

errorcode_t name_tree_create(name_tree_t* tree) {
  if (tree == nullptr) return NAME_TREE_ERR_TREE_MEMORY;
  // The dummy: fragment length 1, an empty fragment text, no value, no key.
  name_tree_node_t* dummy = NewNode("", 1);
  *tree = dummy;
  return dummy != nullptr ? 0 : NAME_TREE_ERR_TREE_MEMORY;
}

// Copies the key's characters but stores the value pointer as given, so the caller keeps the value
// alive while it is in the tree. When memory runs out the tree is left as it was.
errorcode_t name_tree_insert(const char* key, name_tree_t tree, void* value, uint16_t value_size) {
  if (tree == nullptr) return NAME_TREE_ERR_NODE_MEMORY;
  if (key == nullptr || *key == '\0') return NAME_TREE_ERR_KEY_EMPTY;
  name_tree_node_t* level = tree;
  name_tree_node_t* parent = nullptr;
  bool top = true;
  for (;;) {
    name_tree_node_t* node = nullptr;
    name_tree_node_t* last = nullptr;
    for (name_tree_node_t* n = level; n != nullptr; n = n->sibling) {
      last = n;
      if (top && n == tree) continue;
      // Siblings start with different characters, so at most one node can share a beginning with
      // the key. The loop still runs to the end of the chain to find where a new node is appended.
      if (node == nullptr && n->fragment[0] == *key) node = n;
    }
    if (node == nullptr) {
      name_tree_node_t* fresh = NewNode(key, static_cast<uint32_t>(std::strlen(key)));
      if (fresh == nullptr) return NAME_TREE_ERR_NODE_MEMORY;
      fresh->end = 1;
      fresh->value = value;
      fresh->value_size = value_size;
      if (last != nullptr) {
        last->sibling = fresh;
      } else {
        parent->child = fresh;
      }
      return 0;
    }
    // At least 1, because the first character already matched; a split therefore leaves no empty
    // fragment.
    const uint32_t m = Matching(node, key);
    if (m == node->fragment_length) {
      key += m;
      if (*key == '\0') {
        // A key that is already present keeps its old value. Without the flag, the node was only
        // an inner node and now becomes a key as well.
        if (node->end) return NAME_TREE_ERR_KEY_PRESENT;
        node->end = 1;
        node->value = value;
        node->value_size = value_size;
        return 0;
      }
      // Reached at a leaf key, such as "tab" when "table" is added, or at an inner node whose
      // children have all been removed.
      if (node->child == nullptr) {
        name_tree_node_t* fresh = NewNode(key, static_cast<uint32_t>(std::strlen(key)));
        if (fresh == nullptr) return NAME_TREE_ERR_NODE_MEMORY;
        fresh->end = 1;
        fresh->value = value;
        fresh->value_size = value_size;
        node->child = fresh;
        return 0;
      }
      parent = node;
      level = node->child;
      top = false;
      continue;
    }
    // Split: the tail of the fragment moves into a new child with everything the node held.
    name_tree_node_t* tail = NewNode(node->fragment + m, node->fragment_length - m);
    if (tail == nullptr) return NAME_TREE_ERR_NODE_MEMORY;
    name_tree_node_t* rest = nullptr;
    // Adding "tax" to "tab" splits at 2: the node becomes "ta" with the children "b" and "x".
    // Adding "ta" instead leaves no rest, and the shortened node itself ends the key.
    if (key[m] != '\0') {
      rest = NewNode(key + m, static_cast<uint32_t>(std::strlen(key + m)));
      if (rest == nullptr) {
        std::free(tail);
        return NAME_TREE_ERR_NODE_MEMORY;
      }
      rest->end = 1;
      rest->value = value;
      rest->value_size = value_size;
    }
    // Both allocations have succeeded before the existing node is touched. It shrinks in place, so
    // links from its predecessor or parent stay valid, and its children move below the tail.
    tail->end = node->end;
    tail->value = node->value;
    tail->value_size = node->value_size;
    tail->child = node->child;
    tail->sibling = rest;
    node->fragment_length = m;
    node->fragment[m] = '\0';
    node->child = tail;
    if (rest == nullptr) {
      node->end = 1;
      node->value = value;
      node->value_size = value_size;
    } else {
      node->end = 0;
      node->value = nullptr;
      node->value_size = 0;
    }
    return 0;
  }
}

errorcode_t name_tree_add(const char* key, name_tree_t tree, void* value, uint16_t value_size) {
  if (tree == nullptr) return NAME_TREE_ERR_NODE_MEMORY;
  if (key == nullptr) return NAME_TREE_ERR_KEY_EMPTY;
  return name_tree_insert(key, tree, value, value_size);
}

// A hit returns 1 even when the stored value is null, so the result and not the value tells
// whether the key exists. On a miss the outputs are left untouched.
int name_tree_find(const char* key, name_tree_t tree, void** value, uint16_t* value_size) {
  if (tree == nullptr || key == nullptr || *key == '\0') return 0;
  const name_tree_node_t* node = FindNode(key, tree, nullptr, nullptr);
  if (node == nullptr || !node->end) return 0;
  if (value != nullptr) *value = node->value;
  if (value_size != nullptr) *value_size = node->value_size;
  return 1;
}

int name_tree_contains(const char* key, name_tree_t tree) { return name_tree_find(key, tree, nullptr, nullptr); }

// Drops the value pointer without freeing it, so an owner needs its own copy of the pointer. The
// image matters only to the variant that frees.
int name_tree_remove(const char* key, name_tree_t tree, const name_tree_image_t* image) {
  return Remove(key, tree, image, false);
}

int name_tree_remove_and_free_value(const char* key, name_tree_t tree, const name_tree_image_t* image) {
  return Remove(key, tree, image, true);
}

uint32_t name_tree_count_keys(name_tree_t tree) {
  uint32_t count = 0;
  WalkTree(tree, [&](uint32_t, const std::string&, const name_tree_node_t*) {
    ++count;
    return true;
  });
  return count;
}

namespace {
// Includes the dummy: "tab", "tax" and "table" give 5 nodes for 3 keys.
uint32_t CountNodes(const name_tree_node_t* node) {
  uint32_t n = 0;
  for (; node != nullptr; node = node->sibling) n += 1 + CountNodes(node->child);
  return n;
}
// Adds one for each node that has children, so the result is the number of sibling chains and not
// the depth. Two top-level nodes with children each make 3 chains in all, though the tree is only
// 2 deep.
uint32_t CountLevels(const name_tree_node_t* node) {
  uint32_t n = 0;
  for (; node != nullptr; node = node->sibling) {
    if (node->child != nullptr) n += 1 + CountLevels(node->child);
  }
  return n;
}
}  // namespace

uint32_t name_tree_count_nodes(name_tree_t tree) { return CountNodes(tree); }

uint32_t name_tree_count_levels(name_tree_t tree) { return tree == nullptr ? 0 : 1 + CountLevels(tree); }

void name_tree_key_at(uint32_t n, char* buffer, uint32_t buffer_size, name_tree_t tree) {
  name_tree_entry_at(n, buffer, buffer_size, tree, nullptr, nullptr);
}

void name_tree_entry_at(uint32_t n, char* buffer, uint32_t buffer_size, name_tree_t tree, void** value,
                        uint16_t* value_size) {
  CopyKey("", buffer, buffer_size);
  if (value != nullptr) *value = nullptr;
  if (value_size != nullptr) *value_size = 0;
  if (n == 0) return;
  // Walks from the first key on each call and stops at the n-th, so the cost grows with n.
  // Inserting or removing a key can change the numbers of others.
  WalkTree(tree, [&](uint32_t i, const std::string& key, const name_tree_node_t* node) {
    if (i != n) return true;
    CopyKey(key, buffer, buffer_size);
    if (value != nullptr) *value = node->value;
    if (value_size != nullptr) *value_size = node->value_size;
    return false;
  });
}

void name_tree_for_each(char* buffer, uint32_t buffer_size, name_tree_callback_t callback, name_tree_t tree) {
  if (callback == nullptr) return;
  WalkTree(tree, [&](uint32_t i, const std::string& key, const name_tree_node_t* node) {
    CopyKey(key, buffer, buffer_size);
    // Without a buffer the key points into the walk's own string and is valid only during the
    // call. The callback must not remove keys, because the walk reads the node's child and sibling
    // links afterwards.
    callback(i, buffer != nullptr ? buffer : key.c_str(), node->value, node->value_size);
    return true;
  });
}

errorcode_t name_tree_free(name_tree_t* tree) {
  if (tree == nullptr || *tree == nullptr) return NAME_TREE_ERR_FREE_NULL;
  // Without this, opening the same image again would hand out the freed nodes.
  ForgetTree(*tree);
  FreeLevel(*tree, false);
  *tree = nullptr;
  return 0;
}

// A value freed here must be a heap allocation of its own and be held by one key only, since
// FreeLevel frees it once per node.
errorcode_t name_tree_free_with_values(name_tree_t* tree) {
  if (tree == nullptr || *tree == nullptr) return NAME_TREE_ERR_FREE_NULL;
  ForgetTree(*tree);
  FreeLevel(*tree, true);
  *tree = nullptr;
  return 0;
}

errorcode_t name_tree_image_create(name_tree_image_t** image, uint32_t base, name_tree_t tree) {
  if (image != nullptr) *image = nullptr;
  if (tree == nullptr) return TRIE_ERR_NULL;
  if (image == nullptr) return NAME_TREE_ERR_IMAGE_MEMORY;
  uint64_t node_bytes = 0, value_bytes = 0;
  Measure(tree, &node_bytes, &value_bytes);
  const uint64_t total = kHeader + node_bytes + value_bytes;
  // The size field and all links have 32 bits, so a larger total cannot be represented.
  if (total > 0xFFFFFFFFu) return NAME_TREE_ERR_IMAGE_MEMORY;
  // Zeroed, so that the rounding bytes give every image of one tree the same checksums.
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
  if (block == nullptr) return NAME_TREE_ERR_IMAGE_MEMORY;
  Packer p{block, kHeader, static_cast<uint32_t>(kHeader + node_bytes)};
  // The dummy is copied too, so a tree opened from the image again starts with a node that lookups
  // can skip.
  CopyChain(&p, tree);
  auto* img = reinterpret_cast<name_tree_image_t*>(block);
  Put32(block + 4, static_cast<uint32_t>(total));
  Put32(block + 8, NAME_TREE_IMAGE_FORMAT);
  // The copy holds offsets: addresses are the origin plus the offset.
  const uint32_t origin = base == 0 ? Own(img) : base;
  Put32(block + 20, kHeader);
  ShiftLevel(ImageWalker(img, 0), kHeader, origin);
  Put32(block + 20, origin + kHeader);
  Put32(block + 12, origin);
  SealBody(img);
  SealHeader(img);
  *image = img;
  return 0;
}

errorcode_t name_tree_image_repack(name_tree_image_t** image, name_tree_image_t* existing) {
  if (image == nullptr || existing == nullptr || Get32(Bytes(existing) + 20) == 0) return NAME_TREE_ERR_REPACK_NULL;
  *image = nullptr;
  // An open image is repacked from its heap tree, which includes keys added or removed since it
  // was opened. Otherwise a temporary mirror is read.
  name_tree_node_t* source = OpenTreeOf(existing);
  name_tree_node_t* mirror = nullptr;
  if (source == nullptr) {
    const errorcode_t rc = Mirror(existing, &mirror);
    if (rc != 0) return rc;
    source = mirror;
  }
  name_tree_t temp = nullptr;
  errorcode_t rc = name_tree_create(&temp);
  const uint32_t keys = name_tree_count_keys(source);
  char key[1024];
  for (uint32_t i = 1; rc == 0 && i <= keys; ++i) {
    void* value = nullptr;
    uint16_t size = 0;
    name_tree_entry_at(i, key, sizeof(key), source, &value, &size);
    // Inserting key by key builds a compact tree: a leftover "ta" with the single child "x"
    // becomes one node "tax". Value pointers still lead into the source, so it must stay allocated
    // until the new image has copied them.
    rc = name_tree_insert(key, temp, value, size);
  }
  if (rc == 0) rc = name_tree_image_create(image, 0, temp);
  // A tree made here and not null: freeing it cannot be refused.
  if (temp != nullptr) (void)name_tree_free(&temp);
  // The nodes were made here, but their values lie in the existing block and stay there.
  if (mirror != nullptr) FreeLevel(mirror, false);
  return rc;
}

errorcode_t name_tree_image_open(name_tree_image_t* image, name_tree_t* tree, int skip_check) {
  if (image == nullptr) return NAME_TREE_ERR_IMAGE_OPEN_NULL;
  if (tree != nullptr) *tree = nullptr;
  uint8_t* b = Bytes(image);
  if (!skip_check) {
    const uint32_t size = Get32(b + 4);
    const uint32_t format = Get32(b + 8);
    // The header comes first because its size field sets how many bytes the body check reads.
    if (Crc(b + 4, kHeader - 4) != Get32(b)) {
      if (format == 1) {
        // Format 1 has its checksum over byte 8 to the end. A match reports the format as the
        // reason for refusal instead of a damaged image.
        if (size < 8 || Crc(b + 8, size - 8) != Get32(b)) return NAME_TREE_ERR_IMAGE_CRC;
        return NAME_TREE_ERR_IMAGE_FORMAT;
      }
      return NAME_TREE_ERR_IMAGE_CRC;
    }
    if (format == 2) return NAME_TREE_ERR_IMAGE_FORMAT;
    if (size < kHeader || Crc(b + kHeader, size - kHeader) != Get32(b + 16)) return NAME_TREE_ERR_IMAGE_CRC;
  }
  // Checks the links even when the checksums were skipped.
  errorcode_t rc = Relocate(image);
  if (rc != 0) return rc;
  // Opening a block again hands out the same tree without counting the opens, so a single close
  // ends all its handles.
  name_tree_node_t* open = OpenTreeOf(image);
  if (open == nullptr) {
    rc = Mirror(image, &open);
    if (rc != 0) return rc;
    std::lock_guard<std::mutex> lock(g_open_mutex);
    // Listed only once the mirror is complete, so a failed open leaves no entry behind.
    g_open.push_back(OpenImage{image, open});
  }
  if (tree != nullptr) *tree = open;
  return 0;
}

errorcode_t name_tree_image_relocate(name_tree_image_t* image) {
  if (image == nullptr) return NAME_TREE_ERR_IMAGE_OPEN_NULL;
  return Relocate(image);
}

errorcode_t name_tree_image_free(name_tree_image_t** image) {
  if (image == nullptr || *image == nullptr) return NAME_TREE_ERR_IMAGE_NULL;
  // The heap copies of the block's nodes go with it.
  name_tree_node_t* tree = OpenTreeOf(*image);
  if (tree != nullptr) {
    // The entry goes before the block is freed, because searches of the list read the headers of
    // the listed blocks.
    ForgetTree(tree);
    FreeLevel(tree, false);
  }
  std::free(*image);
  *image = nullptr;
  return 0;
}

errorcode_t name_tree_image_close(name_tree_image_t** image) { return Close(image, false); }

errorcode_t name_tree_image_close_and_free_values(name_tree_image_t** image) { return Close(image, true); }

}  // extern "C"
