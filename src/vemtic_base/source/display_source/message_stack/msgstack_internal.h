#pragma once
// Shared between the ring, the pool files and the text layouts of the message stack.
#include <string>

#include "message_stack/msgstack.h"

namespace msgstack_internal {

// The wording of a code in the pool file of a language, converted to UTF-8 (at most 800
// bytes). *found tells whether there was one, *file_exists whether the file is there;
// language_code gets the file's 3-letter language.
errorcode_t PoolLookup(const std::string& language, uint32_t code, uint32_t group, uint32_t subgroup,
                       bool deactivated, std::string* wording, bool* found, bool* file_exists,
                       char language_code[4]);
bool PoolEnabled();

}  // namespace msgstack_internal
