// Small functions of the driver profiles: one place of a key removal, and a key number split for
// the display's two number fields.
#include "machine/opDriverProfile.h"

extern "C" {

void opCopyKeyNr_pkDriverProfile(kcg_bool found_so_far, kcg_int key, kcg_int element, kcg_int next_element,
                                 kcg_bool *found, kcg_int *result) {
  *found = found_so_far || element == key;
  *result = *found ? next_element : element;
}

void ConvSNIntto2Int_pkInitFunctions(kcg_int number, kcg_int *high, kcg_int *low) {
  *high = number / 1000000;
  *low = number % 1000000;
}

}  // extern "C"
