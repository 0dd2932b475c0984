// The display module's process image: lamps to channels by layout, gauges, and the character
// fields as ASCII codes.
#include "ctl_rt/cell_access.h"
#include "display/privDisplayCAN.h"
#include "operators/vectors.h"

namespace {

// The position is the character code: 13 is D, 36 the space, 50 the last one. Text codes
// elsewhere, such as the unit letters, rely on this order.
constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $*+-./:<>[]\\_|";
// The size counts the terminating zero as well, hence 52. Text2ASCII tests against 50, the last
// index, so a longer table needs both numbers changed.
static_assert(sizeof kCharacters == 52, "51 display characters");

// Channel -> lamp index per layout; -1: the channel is always off. Channels 40 and 41 of type 4
// are set apart.
struct Route {
  // channel indexes the digital outputs, the two layout fields index the lamp array x.
  int channel, layout_a, layout_b;
};
// Each row is used as an index without a test, so a channel that has to stay off is left out, as
// 14, 15, 27 to 31 and 39 are. Channel 10 shows lamp 3 in layout a and lamp 24 in layout b.
constexpr Route kRoutes[] = {
    {0, 0, 0},    {1, 1, 1},    {2, 13, 13},  {3, 8, 3},    {4, 16, 16},  {5, 17, 17},  {6, 7, 7},
    {7, 26, 26},  {8, 12, 12},  {9, 11, 11},  {10, 3, 24},  {11, 22, 22}, {12, 2, 2},   {13, 25, 25},
    {16, 4, 4},   {17, 5, 5},   {18, 9, 9},   {19, 15, 15}, {20, 20, 20}, {21, 21, 21}, {22, 31, 31},
    {23, 32, 32}, {24, 33, 33}, {25, 34, 34}, {26, 35, 35}, {32, 24, 27}, {33, 19, 29}, {34, 18, 28},
    {35, 14, 19}, {36, 10, 14}, {37, 6, 10},  {38, 23, 30}, {40, 36, 36}, {41, 37, 37}, {42, 38, 38},
    {43, 39, 39}, {44, 40, 40}, {45, 41, 41}, {46, 42, 42},
};

template <int N>
void FieldToAscii(kcg_int value, kcg_int base, const kcg_tag_tEnumText *text, kcg_int mode, kcg_int *out) {
  // base counts in this mode only; the other modes may leave it at 0.
  if (mode == DISP_FIELD_NUMERIC) {
    kcg_int digits[N];
    if (N == 5) {
      Int2BaseVect_pkVect_5(value, base, digits);
    } else {
      Int2BaseVect_pkVect_2(value, base, digits);
    }
    kcg_bool seen = kcg_false;
    // Leading zeros are not suppressed here: 950 in base 10 fills five characters as 00950.
    for (int i = 0; i < N; ++i) opSetDigitsElt_privDisplayCAN(seen, digits[i], kcg_false, 0, kcg_true, &seen, &out[i]);
  } else if (mode == DISP_FIELD_TEXT) {
    for (int i = 0; i < N; ++i) out[i] = Text2ASCII_privDisplayCAN(text[i]);
  } else {
    for (int i = 0; i < N; ++i) out[i] = ' ';
  }
}

}  // namespace

extern "C" {

// Packs the image without gaps: one byte per digital channel, then four bytes per analog value,
// then four per character. The caller provides MONCAN_DIGITAL + 4 * (MONCAN_ANALOG + MONCAN_CHARS)
// bytes.
void StoreMoncanImage_privDisplayCAN(const kcg_tag_tMoncanOutChann *c, uint8_t *image) {
  for (int i = 0; i < MONCAN_DIGITAL; ++i) ctl_rt::StoreU8(image + i, c->digital[i]);
  for (int i = 0; i < MONCAN_ANALOG; ++i) ctl_rt::StoreReal(image + MONCAN_DIGITAL + 4 * i, c->analog[i]);
  for (int i = 0; i < MONCAN_CHARS; ++i)
    ctl_rt::StoreU32(image + MONCAN_DIGITAL + 4 * MONCAN_ANALOG + 4 * i, static_cast<uint32_t>(c->chars[i]));
}

kcg_int Text2ASCII_privDisplayCAN(kcg_tag_tEnumText c) {
  // A code outside the table becomes a space, so the table is never read past its ends.
  return c >= 0 && c <= 50 ? static_cast<kcg_int>(kCharacters[c]) : ' ';
}

void opMoncanAsciiR_privDisplayCAN(const kcg_tag_tMoncanASCIIR *r, kcg_int *c1, kcg_int *c2, kcg_int *c3, kcg_int *c4,
                                   kcg_int *c5) {
  kcg_int out[5];
  FieldToAscii<5>(r->value, r->base, r->text, r->mode, out);
  *c1 = out[0];
  *c2 = out[1];
  *c3 = out[2];
  *c4 = out[3];
  *c5 = out[4];
}

void opMoncanAsciiM_privDisplayCAN(const kcg_tag_tMoncanASCIIM *r, kcg_int *c1, kcg_int *c2) {
  kcg_int out[2];
  FieldToAscii<2>(r->value, r->base, r->text, r->mode, out);
  *c1 = out[0];
  *c2 = out[1];
}

void opMoncanMapping_privDisplayCAN(kcg_bool /*type0*/, kcg_bool layout_b, kcg_bool type4,
                                    const kcg_bool x[MONCAN_LAMPS], const kcg_tag_tMoncanASCIIM *two,
                                    const kcg_tag_tMoncanASCIIR *five, const kcg_real a[5], kcg_bool t0, kcg_bool t1,
                                    kcg_real a5, kcg_tag_tMoncanOutChann *out) {
  // The routes do not cover each channel, so the rest must be cleared first.
  for (kcg_bool &d : out->digital) d = kcg_false;
  for (const Route &r : kRoutes) out->digital[r.channel] = x[layout_b ? r.layout_b : r.layout_a];
  // Has to follow the route loop, which has just written lamps 36 and 37 to these channels. The
  // two inputs cross over: t1 goes to 40, t0 to 41.
  if (type4) {
    out->digital[40] = t1;
    out->digital[41] = t0;
  }
  // a: backlight, then the sweep outputs 0 to 3 (g0, g1, g2, speed); a5: sweep output 4 (g4).
  out->analog[0] = a[4];
  out->analog[1] = a[2];
  // With type 4 this channel carries g4 in place of g0.
  out->analog[2] = type4 ? a5 : a[1];
  out->analog[3] = a[3];
  out->analog[4] = a[0];
  opMoncanAsciiM_privDisplayCAN(two, &out->chars[0], &out->chars[1]);
  // The characters lie in one row: two from the short field, five from the long one, and a last
  // one fixed at 0.
  opMoncanAsciiR_privDisplayCAN(five, &out->chars[2], &out->chars[3], &out->chars[4], &out->chars[5], &out->chars[6]);
  out->chars[7] = 0;
}

}  // extern "C"
