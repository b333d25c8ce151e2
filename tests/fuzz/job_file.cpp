// The job file as the worker reads it: any text either fails to decode or
// gives a record that the launcher writes back in the file form and that
// reads back unchanged; a record that makes a job is that job's record.
#include "fuzz_target.h"
#include "job_files_check.h"
#include "launcher/job_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Result<FlashConfig> cfg = decodeFlashConfig(asText(data, size));
    if (cfg.err) {
        FUZZ_CHECK(cfg.err.text().rfind("job file", 0) == 0);
        return 0;
    }
    for (const std::string* text : {&cfg.value.Port, &cfg.value.Board, &cfg.value.LAN, &cfg.value.WorkDir,
                                    &cfg.value.LogPath, &cfg.value.StatusPath})
        FUZZ_CHECK(toValidUtf8(*text) == *text);
    for (const std::string& pin : cfg.value.Pins) FUZZ_CHECK(toValidUtf8(pin) == pin);

    std::string encoded = encodeFlashConfig(cfg.value);
    checkFileForm(encoded);
    Result<FlashConfig> again = decodeFlashConfig(encoded);
    FUZZ_CHECK(!again.err);
    FUZZ_CHECK(again.value == cfg.value);

    // A record with a board and network the program knows is a job, and the
    // job's record is the record again.
    Result<FlashJob> job = jobFromConfig(cfg.value, "");
    if (!job.err) FUZZ_CHECK(configFromJob(job.value) == cfg.value);
    return 0;
}
