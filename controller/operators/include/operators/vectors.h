/* Conversions between integers and fixed-length bool or digit vectors, and
 * element access into 27-entry tables. Element 0 of a vector is the most
 * significant bit or digit. */
#ifndef CTL_OPERATORS_VECTORS_H
#define CTL_OPERATORS_VECTORS_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

kcg_int BoolVect2Int_digital_2(const kcg_bool v[2]);
kcg_int BoolVect2Int_digital_3(const kcg_bool v[3]);
kcg_int BoolVect2Int_digital_4(const kcg_bool v[4]);
kcg_int BoolVect2Int_digital_6(const kcg_bool v[6]);
kcg_int BoolVect2Int_digital_7(const kcg_bool v[7]);
kcg_int BoolVect2Int_digital_8(const kcg_bool v[8]);

void Int2BoolVectElt_digital(kcg_int x, kcg_int *quotient, kcg_bool *bit);
void Int2BoolVect_digital_2(kcg_int x, kcg_bool out[2]);
void Int2BoolVect_digital_3(kcg_int x, kcg_bool out[3]);
void Int2BoolVect_digital_7(kcg_int x, kcg_bool out[7]);
void Int2BoolVect_digital_8(kcg_int x, kcg_bool out[8]);

/* A base below 2 counts as 2. */
void Int2BaseVectElt_pkVect(kcg_int x, kcg_int base, kcg_int *quotient, kcg_int *digit);
void Int2BaseVect_pkVect_2(kcg_int x, kcg_int base, kcg_int out[2]);
void Int2BaseVect_pkVect_3(kcg_int x, kcg_int base, kcg_int out[3]);
void Int2BaseVect_pkVect_4(kcg_int x, kcg_int base, kcg_int out[4]);
void Int2BaseVect_pkVect_5(kcg_int x, kcg_int base, kcg_int out[5]);
void Int2BaseVect_pkVect_6(kcg_int x, kcg_int base, kcg_int out[6]);
void Int2BaseVect_pkVect_8(kcg_int x, kcg_int base, kcg_int out[8]);

/* Copies the table and reads one entry; an index outside 0..26 reads 0. */
void MapIntElem_ValidatedFunctions_27(const kcg_int table[27], kcg_int index, kcg_int copy[27], kcg_int *value);
void MapBoolElem_ValidatedFunctions_27(const kcg_bool table[27], kcg_int index, kcg_bool copy[27],
                                       kcg_bool *value);

CTL_EXTERN_C_END

#endif
