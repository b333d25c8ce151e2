#include "gui/dpi_scale.h"

#include <cstdint>

int scaleToDpi(int v, unsigned dpi) {
    int64_t scaled = static_cast<int64_t>(v) * dpi;
    int64_t half = kLayoutDpi / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kLayoutDpi : -((-scaled + half) / kLayoutDpi));
}

LayoutRect scaleToDpi(const LayoutRect& r, unsigned dpi) {
    return {scaleToDpi(r.x, dpi), scaleToDpi(r.y, dpi), scaleToDpi(r.w, dpi), scaleToDpi(r.h, dpi)};
}

unsigned usableDpi(unsigned dpi) {
    // Windows allows scaling from 100 to 500 %; anything else is a failed call.
    return dpi >= 48 && dpi <= 960 ? dpi : kLayoutDpi;
}
