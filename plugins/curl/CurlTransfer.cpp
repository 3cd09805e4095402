// SPDX-License-Identifier: MIT
// The transfer library of the libcurl downloader (libquelmar-curl), which the
// downloader opens on its first download: one URL into one open file, spoken
// only in http, https and ftp (also after redirects), within the limits given.
#include <curl/curl.h>

#include <cstring>

#include "CurlDownloader.h"
#include "DownloadFile.h"
#include "PeerCheck.h"

namespace quelmar::curl {

namespace {

// Downloads one URL with libcurl and sorts each ending into one status. QuelmarCurlTransfer fills
// a Transfer from the limits and gives its address to libcurl, which passes it back to WriteBody
// with each block of the body. WriteBody can stop the transfer only through its return value, so
// it leaves the cause in the Transfer's flags. Once curl_easy_perform returns, those flags are
// read before the certificate check's refusal and libcurl's own error text.
struct Transfer {
    DownloadFile* file = nullptr;
    int64_t written = 0;
    int64_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

// Takes a block whole or not at all. libcurl reports a short return as a general write error, so
// the flag set here is what tells an exceeded limit from a failed disk write.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before the write, so an oversized block adds nothing to the file. With maxBytes 1000
    // and 900 written, a block of 100 still passes and one of 101 stops the transfer.
    if (transfer->written + static_cast<int64_t>(bytes) > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;  // aborts the transfer
    }
    if (!transfer->file->Write(data, bytes)) {
        transfer->writeFailed = true;
        return 0;
    }
    transfer->written += static_cast<int64_t>(bytes);
    return bytes;
}

void SetReason(TransferOutcome* outcome, const char* text) {
    std::strncpy(outcome->reason, text, sizeof outcome->reason - 1);
    // strncpy adds no terminator when the text fills the space, so a longer text is cut and ended
    // here.
    outcome->reason[sizeof outcome->reason - 1] = '\0';
}

// libcurl's global state, set up on the first transfer and cleaned up when the
// library is unloaded.
class Global {
public:
    Global() : ready_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~Global() {
        if (ready_) curl_global_cleanup();
    }
    bool Ready() const { return ready_; }

private:
    bool ready_;
};

}  // namespace

}  // namespace quelmar::curl

QUELMAR_EXTERN_C QUELMAR_EXPORT void QuelmarCurlTransfer(const char* url, quelmar::curl::DownloadFile* file,
                                                        const quelmar::curl::DownloadLimits* limits,
                                                        quelmar::curl::TransferOutcome* outcome) {
    using namespace quelmar::curl;
    // Initialized once even if several threads arrive together; a failure is remembered and
    // reported to each later call.
    static const Global global;
    if (!global.Ready()) {
        outcome->status = TransferOutcome::kCannotStart;
        SetReason(outcome, "libcurl could not be initialized");
        return;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        outcome->status = TransferOutcome::kCannotStart;
        SetReason(outcome, "libcurl could not start a transfer");
        return;
    }
    Transfer transfer;
    transfer.file = file;
    transfer.maxBytes = limits->maxBytes;
    // Starts empty so that the last branch below can tell whether libcurl wrote a message.
    char curlError[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits->maxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits->connectTimeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, limits->totalTimeout);
    // Together with the next option: less than 1 byte per second for stallTime seconds ends the
    // transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits->stallTime);
    // Stops early when the server announces too large a size; WriteBody's count covers sizes that
    // are not announced.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits->maxBytes));
    // An HTTP status of 400 or above becomes an error, so an error page is not kept as the
    // download.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "quelmar/1.0");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    PeerCheck peerCheck;
    peerCheck.Attach(easy);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);

    if (result == CURLE_OK) {
        outcome->status = TransferOutcome::kDone;
    } else if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        outcome->status = TransferOutcome::kTooLarge;
    } else if (transfer.writeFailed) {
        outcome->status = TransferOutcome::kWriteFailed;
    } else if (!peerCheck.Refusal().empty()) {
        outcome->status = TransferOutcome::kFailed;
        // libcurl only knows that a callback aborted the transfer; the useful reason is the one
        // the check recorded.
        SetReason(outcome, peerCheck.Refusal().c_str());
    } else {
        outcome->status = result == CURLE_REMOTE_FILE_NOT_FOUND ? TransferOutcome::kNotFound : TransferOutcome::kFailed;
        SetReason(outcome, curlError[0] ? curlError : curl_easy_strerror(result));
    }
}
