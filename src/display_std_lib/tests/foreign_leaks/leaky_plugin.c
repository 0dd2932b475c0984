// A stand-in for a driver that a program loads with dlopen: its one-time initialisation
// keeps 128 bytes in a global, then the program closes it again.
#include <pthread.h>
#include <stdlib.h>

static pthread_once_t once = PTHREAD_ONCE_INIT;
static void* kept;

static void initialise(void) { kept = malloc(128); }

void plugin_start(void) { pthread_once(&once, initialise); }
