#pragma once
// The master's messages as the project reads them: a cache of 500 messages (text, active and
// acknowledged flag) and the five message-state words, filled through the PS-online terminal
// (flags and words as external variables of its list, texts as queries, acknowledgements as
// writes). Every call answers at once from the cache and requests what is missing.
#include <cstdint>

#include "display_osal/base_types.h"

class psonline;

constexpr uint32_t kMessageCacheEntries = 500;
constexpr uint32_t kMessageTextSize = 640;

// The PS-online terminal of the program while PS online mode runs (null: none).
void psonline_register_terminal(psonline* terminal);
psonline* psonline_registered_terminal();

// Words 20, 24, 23, 21, 22 in this order.
errorcode_t psonline_getmessagestate(uint32_t state[5]);
// text holds kMessageTextSize bytes (written when copy_text is 1, else only cleared).
errorcode_t psonline_getmessage(int32_t number, char* text, uint32_t* acknowledged, uint32_t* active,
                                uint32_t* valid, uint32_t* known, int32_t copy_text);
errorcode_t psonline_setmessageack(int32_t number);
// Empties the cache (every list rebuild).
void message_cache_clear();
