// The status file as the front end reads it (readStatus): any content gives
// a record, never a failure; a record written back reads back unchanged; and
// a torn read, any part of a whole record cut short, is the empty record.
#include "fuzz_target.h"
#include "job_files_check.h"
#include "launcher/job_files.h"

namespace {

bool sameStatus(const WorkerStatus& a, const WorkerStatus& b) {
    return a.State == b.State && a.Message == b.Message && a.ExitCode == b.ExitCode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file("status");
    std::string_view text = asText(data, size);

    FUZZ_CHECK(!writeFile(file.path(), text, 0644));
    WorkerStatus st = readStatus(file.path());
    FUZZ_CHECK(sameStatus(st, decodeWorkerStatus(text)));

    std::string encoded = encodeWorkerStatus(st);
    checkFileForm(encoded);
    FUZZ_CHECK(sameStatus(decodeWorkerStatus(encoded), st));

    std::string torn = encoded.substr(0, size % encoded.size());
    FUZZ_CHECK(sameStatus(decodeWorkerStatus(torn), WorkerStatus{}));
    return 0;
}
