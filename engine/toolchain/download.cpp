// downloadFile: one HTTPS GET streamed into a file.
#include "engine/toolchain/provision.h"
#include "platform/fs.h"
#include "platform/http.h"

namespace {

// The file is created only once a 2xx answer has arrived, so an error status
// leaves an archive from an earlier attempt as it was.
class FileReceiver : public HttpReceiver {
public:
    explicit FileReceiver(const std::string& path) : path_(path) {}

    Error begin(const HttpStatus& status) override {
        if (Error err = downloadStatusError(status)) return err;
        return file_.openTruncate(path_, 0666);
    }
    Error write(std::string_view bytes) override { return file_.write(bytes); }
    void close() { (void)file_.close(); }

private:
    std::string path_;
    OutFile file_;
};

}  // namespace

Error downloadStatusError(const HttpStatus& status) {
    if (status.code < 200 || status.code > 299) return Error("download failed: " + status.text);
    return Error();
}

Error downloadFile(const std::string& url, const std::string& out, const LogSink& log) {
    if (log) log("Downloading: " + url);
    FileReceiver receiver(out);
    Error err = httpGet(url, receiver);
    receiver.close();  // a failure to close is not reported
    return err;
}
