// Fuzz target: the input is the source of "vemprj.ps"; every library it runs reads the same
// bytes, so includes, cycles and nesting are reached too. The same bytes also go to the two
// byte-form readers (line mapping and name trie).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "pscompiler/PostscriptToBytecodeMapping.h"
#include "pscompiler/pscomp.h"
#include "trieAdapter.h"

namespace {

const uint8_t* g_data = nullptr;
std::size_t g_size = 0;
const char kBlank[] = " ";

FILE* OpenInput(const char* path, const char*) {
  // Only plain ".ps" names exist; folder forms are missing, like on a project without folders.
  if (std::strchr(path, '\\') || std::strchr(path, '/')) return nullptr;
  if (g_size == 0) return fmemopen(const_cast<char*>(kBlank), 1, "rb");
  return fmemopen(const_cast<uint8_t*>(g_data), g_size, "rb");
}

int CloseInput(FILE* f) { return std::fclose(f); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  g_data = data;
  g_size = size;
  auto ctx = std::make_unique<pscomp_context>();
  PostScript::PostscriptToBytecodeMapping mapping;
  pscomp_open_source(ctx.get(), "vemprj.ps", OpenInput, CloseInput, 1, 1024);
  ctx->mapping = &mapping;
  ctx->progress_step = 0;
  ctx->on_progress = [](void*, uint32_t, const std::string&) {};
  pscomp_compile(ctx.get());
  if (ctx->table) {
    const int words = ctx->table->GetWordCount();
    mapping.findSourceLocation(static_cast<uint32_t>(words / 2));
    std::vector<uint8_t> bytes(mapping.serializedSize());
    mapping.serialize(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  pscomp_reset(ctx.get());

  PostScript::PostscriptToBytecodeMapping loaded;
  loaded.deserialize(data, static_cast<uint32_t>(size));
  loaded.findSourceLocation(100);

  trie_buffer_t buffer{static_cast<uint32_t>(size), const_cast<uint8_t*>(data)};
  trie_adapter_t* trie = nullptr;
  trie_deserialize(&buffer, &trie);
  if (trie) trie_destroy(&trie, 1);
  return 0;
}
