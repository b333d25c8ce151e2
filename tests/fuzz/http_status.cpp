// The status of a download's answer on its way to the operator: the raw
// status line (as libcurl hands it over) or the code and reason phrase (as
// WinHTTP does) become the status text, and a failure status the error
// "download failed: <text>" that the worker writes into the job log and the
// status file. The text is one line: the code, then the reason phrase
// without control characters or blanks around it.
#include "engine/toolchain/provision.h"
#include "fuzz_target.h"
#include "launcher/job_files.h"
#include "launcher/json_form.h"
#include "platform/http.h"

namespace {

void checkStatusText(int code, const std::string& text, std::string_view reason) {
    std::string number = std::to_string(code);
    FUZZ_CHECK(text.compare(0, number.size(), number) == 0);
    if (text.size() > number.size()) {
        FUZZ_CHECK(text[number.size()] == ' ');
        std::string_view phrase = std::string_view(text).substr(number.size() + 1);
        FUZZ_CHECK(!phrase.empty() && phrase.front() != ' ' && phrase.front() != '\t');
        FUZZ_CHECK(phrase.back() != ' ' && phrase.back() != '\t');
        FUZZ_CHECK(phrase.size() <= reason.size());
    }
    for (char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);

    HttpStatus status{code, text};
    Error err = downloadStatusError(status);
    FUZZ_CHECK(err.failed() == (code < 200 || code > 299));
    if (!err) return;
    FUZZ_CHECK(err.text() == "download failed: " + text);
    // The message as the front end reads it back from the status file.
    WorkerStatus st = decodeWorkerStatus(encodeWorkerStatus({"failed", err.text(), 1}));
    FUZZ_CHECK(st.Message == toValidUtf8(err.text()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    int code = (in.byte() << 8 | in.byte()) - 1000;  // -1000 to 64535
    std::string_view line = in.rest();

    std::optional<std::string_view> reason = httpReasonPhrase(line);
    FUZZ_CHECK(reason.has_value() == (line.substr(0, 5) == "HTTP/"));
    if (reason) {
        FUZZ_CHECK(line.find(*reason) != std::string_view::npos);
        FUZZ_CHECK(reason->empty() || (reason->back() != '\n' && reason->back() != '\r'));
        checkStatusText(code, httpStatusText(code, *reason), *reason);
    }
    checkStatusText(code, httpStatusText(code, line), line);
    return 0;
}
