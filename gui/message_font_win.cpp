#include "gui/message_font.h"

#include "gui/dpi_scale.h"

// Windows before 10 1607 tell the metrics for the system's DPI only; the
// font's height is then scaled from there.
static bool messageFontFor(unsigned dpi, LOGFONTW& font) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (procSystemParametersInfoForDpi.available()) {
        if (!procSystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return false;
        font = metrics.lfMessageFont;
        return true;
    }
    if (!procSystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
    font = metrics.lfMessageFont;
    unsigned system = systemDpi();
    // A height of -12 at system DPI 96 becomes -12 * 144 / 96 = -18 for DPI 144. The widening
    // keeps the negative height signed when multiplied by the unsigned dpi.
    font.lfHeight = static_cast<LONG>(static_cast<long long>(font.lfHeight) * dpi / system);
    return true;
}

// The station's fonts: the message font's face, this much higher, bold.
static void scaleForRole(LOGFONTW& font, FontRole role) {
    if (role == FontRole::Message) return;
    const int tenths = role == FontRole::Verdict ? 24 : 14;
    font.lfHeight = static_cast<LONG>(static_cast<long long>(font.lfHeight) * tenths / 10);
    font.lfWidth = 0;
    font.lfWeight = FW_BOLD;
}

HFONT MessageFonts::forDpi(unsigned dpi, FontRole role) {
    for (const Made& m : fonts_)
        if (m.dpi == dpi && m.role == role) return m.font;
    LOGFONTW logFont{};
    if (!messageFontFor(dpi, logFont)) return nullptr;
    scaleForRole(logFont, role);
    HFONT font = procCreateFontIndirectW(&logFont);
    if (font) fonts_.push_back({dpi, role, font});
    return font;
}

void MessageFonts::release() {
    for (const Made& m : fonts_) procDeleteObject(m.font);
    fonts_.clear();
}

unsigned windowDpi(HWND hwnd) {
    if (procGetDpiForWindow.available()) return usableDpi(procGetDpiForWindow(hwnd));
    return systemDpi();
}

unsigned systemDpi() {
    if (procGetDpiForSystem.available()) return usableDpi(procGetDpiForSystem());
    HDC screen = procGetDC(nullptr);
    if (!screen) return kLayoutDpi;
    int dpi = procGetDeviceCaps(screen, LOGPIXELSY);
    procReleaseDC(nullptr, screen);
    return usableDpi(static_cast<unsigned>(dpi));
}
