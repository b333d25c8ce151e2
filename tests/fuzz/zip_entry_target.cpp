// Entry names through the zip path check (see zip_path_check.h).
#include "fuzz_target.h"
#include "zip_path_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkZipEntryTarget(joinPath({"work", "tools"}), std::string(asText(data, size)));
    return 0;
}
