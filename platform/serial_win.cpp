#include "platform/serial.h"

#include <windows.h>

#include "platform/win_text.h"

namespace {

Error sysError(const char* op, const std::string& port, DWORD code) {
    return Error(std::string(op) + " " + port + ": " + windowsErrorText(code));
}

HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

SerialPort::~SerialPort() { close(); }

Error SerialPort::open(const std::string& port) {
    close();
    port_ = port;
    // The device namespace reaches every port, COM10 and above too.
    const std::wstring path = L"\\\\.\\" + widen(port);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        openMayPass_ = code == ERROR_ACCESS_DENIED || code == ERROR_FILE_NOT_FOUND || code == ERROR_GEN_FAILURE;
        return sysError("open", port, code);
    }
    openMayPass_ = false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) {
        DWORD code = GetLastError();
        CloseHandle(h);
        return sysError("configure", port, code);
    }
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // Both lines released, as the upload tool leaves them: a set RTS holds
    // the board in reset.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!SetCommState(h, &dcb)) {
        DWORD code = GetLastError();
        CloseHandle(h);
        return sysError("configure", port, code);
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return Error();
}

Error SerialPort::resetBoard() {
    if (handle_ == kNoHandle) return Error("reset " + port_ + ": port not open");
    HANDLE h = handleOf(handle_);
    // Each RTS change is followed by DTR set again as it is: usbser.sys
    // sends the new line state to the adapter only when DTR is written (the
    // same dummy change esptool makes on Windows).
    const DWORD steps[] = {CLRDTR, SETRTS, CLRDTR, 0, CLRRTS, CLRDTR};
    for (DWORD step : steps) {
        if (step == 0) {
            Sleep(100);  // EN held low
        } else if (!EscapeCommFunction(h, step)) {
            return sysError("reset", port_, GetLastError());
        }
    }
    return Error();
}

Result<std::string> SerialPort::read(int timeoutMs) {
    Result<std::string> r;
    if (handle_ == kNoHandle) {
        r.err = Error("read " + port_ + ": port not open");
        return r;
    }
    HANDLE h = handleOf(handle_);
    // ReadFile returns as soon as a byte is there, or after timeoutMs with none.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 1;
    if (!SetCommTimeouts(h, &t)) {
        r.err = sysError("read", port_, GetLastError());
        return r;
    }
    char buf[4096];
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
        r.err = sysError("read", port_, GetLastError());
        return r;
    }
    r.value.assign(buf, got);
    return r;
}

void SerialPort::close() {
    if (handle_ != kNoHandle) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
}
