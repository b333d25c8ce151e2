// The job file as the worker reads it: any text either fails to decode or
// gives a record that the launcher writes back in the file form and that
// reads back unchanged.
#include "fuzz_target.h"
#include "job_files_check.h"
#include "launcher/job_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Result<FlashConfig> cfg = decodeFlashConfig(asText(data, size));
    if (cfg.err) {
        FUZZ_CHECK(cfg.err.text().rfind("job file", 0) == 0);
        return 0;
    }
    for (const FlashConfigField& f : kFlashConfigFields) FUZZ_CHECK(toValidUtf8(cfg.value.*f.member) == cfg.value.*f.member);

    std::string encoded = encodeFlashConfig(cfg.value);
    checkFileForm(encoded);
    Result<FlashConfig> again = decodeFlashConfig(encoded);
    FUZZ_CHECK(!again.err);
    for (const FlashConfigField& f : kFlashConfigFields) FUZZ_CHECK(again.value.*f.member == cfg.value.*f.member);
    return 0;
}
