// Bit vectors, digit vectors and table element access.
#include "operators/vectors.h"

#include <cstring>

namespace {

kcg_int BoolsToInt(const kcg_bool *v, int n) {
  kcg_int r = 0;
  // The first element is the most significant bit: {true, false, true} runs through 1, 2 and 5.
  for (int i = 0; i < n; ++i) r = 2 * r + (v[i] ? 1 : 0);
  return r;
}

void IntToBools(kcg_int x, kcg_bool *out, int n) {
  // Bits least significant first, written from the end of the vector.
  for (int i = n - 1; i >= 0; --i) {
    // The quotient goes back into x for the next bit. 6 in three places gives {true, true, false};
    // bits that do not fit are dropped, so 9 in three places gives {false, false, true}.
    Int2BoolVectElt_digital(x, &x, &out[i]);
  }
}

// The last element receives the lowest digit: 123 to base 10 in three places gives {1, 2, 3}.
// Higher digits that do not fit are lost, and a negative x gives digits that are negative or 0, as
// integer division truncates toward zero.
void IntToDigits(kcg_int x, kcg_int base, kcg_int *out, int n) {
  for (int i = n - 1; i >= 0; --i) {
    Int2BaseVectElt_pkVect(x, base, &x, &out[i]);
  }
}

template <typename T>
void MapElem(const T *table, kcg_int index, T *copy, T *value) {
  constexpr kcg_int kSize = 27;
  // An index outside 0 to 26 yields 0 or false instead of reading past the table. The element is
  // read before the copy, so a copy area overlapping the table cannot change the result.
  const T v = (index >= 0 && index < kSize) ? table[index] : T{0};
  // A caller may pass the table itself as the copy, which then needs no move; memmove also allows
  // a partial overlap.
  if (copy != table) std::memmove(copy, table, sizeof(T) * kSize);
  *value = v;
}

}  // namespace

extern "C" {

kcg_int BoolVect2Int_digital_2(const kcg_bool v[2]) { return BoolsToInt(v, 2); }
kcg_int BoolVect2Int_digital_3(const kcg_bool v[3]) { return BoolsToInt(v, 3); }
kcg_int BoolVect2Int_digital_4(const kcg_bool v[4]) { return BoolsToInt(v, 4); }
kcg_int BoolVect2Int_digital_6(const kcg_bool v[6]) { return BoolsToInt(v, 6); }
kcg_int BoolVect2Int_digital_7(const kcg_bool v[7]) { return BoolsToInt(v, 7); }
kcg_int BoolVect2Int_digital_8(const kcg_bool v[8]) { return BoolsToInt(v, 8); }

void Int2BoolVectElt_digital(kcg_int x, kcg_int *quotient, kcg_bool *bit) {
  const kcg_int q = x / 2;
  *quotient = q;
  *bit = (x - 2 * q) == 1;  // a negative odd x leaves -1: bit false
}

void Int2BoolVect_digital_2(kcg_int x, kcg_bool out[2]) { IntToBools(x, out, 2); }
void Int2BoolVect_digital_3(kcg_int x, kcg_bool out[3]) { IntToBools(x, out, 3); }
void Int2BoolVect_digital_7(kcg_int x, kcg_bool out[7]) { IntToBools(x, out, 7); }
void Int2BoolVect_digital_8(kcg_int x, kcg_bool out[8]) { IntToBools(x, out, 8); }

void Int2BaseVectElt_pkVect(kcg_int x, kcg_int base, kcg_int *quotient, kcg_int *digit) {
  // Bases below 2 are taken as 2: base 0 would divide by zero, and with base 1 the quotient would
  // never shrink.
  const kcg_int b = base > 2 ? base : 2;
  const kcg_int q = x / b;
  *quotient = q;
  *digit = x - q * b;
}

void Int2BaseVect_pkVect_2(kcg_int x, kcg_int base, kcg_int out[2]) { IntToDigits(x, base, out, 2); }
void Int2BaseVect_pkVect_3(kcg_int x, kcg_int base, kcg_int out[3]) { IntToDigits(x, base, out, 3); }
void Int2BaseVect_pkVect_4(kcg_int x, kcg_int base, kcg_int out[4]) { IntToDigits(x, base, out, 4); }
void Int2BaseVect_pkVect_5(kcg_int x, kcg_int base, kcg_int out[5]) { IntToDigits(x, base, out, 5); }
void Int2BaseVect_pkVect_6(kcg_int x, kcg_int base, kcg_int out[6]) { IntToDigits(x, base, out, 6); }
void Int2BaseVect_pkVect_8(kcg_int x, kcg_int base, kcg_int out[8]) { IntToDigits(x, base, out, 8); }

void MapIntElem_ValidatedFunctions_27(const kcg_int table[27], kcg_int index, kcg_int copy[27], kcg_int *value) {
  MapElem(table, index, copy, value);
}

void MapBoolElem_ValidatedFunctions_27(const kcg_bool table[27], kcg_int index, kcg_bool copy[27],
                                       kcg_bool *value) {
  MapElem(table, index, copy, value);
}

}  // extern "C"

