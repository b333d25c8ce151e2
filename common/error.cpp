/*
 * Builds wrapping errors: the text is flattened at once, while a shared copy keeps the cause
 * reachable.
 */
#include "common/error.h"

Error Error::wrap(const std::string& prefix, const Error& cause) {
    Error e(prefix + cause.text());
    e.cause_ = std::make_shared<const Error>(cause);
    return e;
}
