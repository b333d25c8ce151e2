// The form is laid out in pixels at 96 DPI; at any other DPI every position
// and size, the window's own size included, is that figure times DPI/96.
#pragma once

inline constexpr unsigned kLayoutDpi = 96;

// v at 96 DPI in pixels of dpi, rounded to the nearest pixel, halves away
// from zero (as MulDiv rounds).
int scaleToDpi(int v, unsigned dpi);

struct LayoutRect {
    int x, y, w, h;
};
LayoutRect scaleToDpi(const LayoutRect& r, unsigned dpi);

// A DPI that the system cannot have told: 0, or far outside what any screen
// uses, counts as 96.
unsigned usableDpi(unsigned dpi);
