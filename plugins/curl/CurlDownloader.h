// SPDX-License-Identifier: MIT
// The libcurl downloader: fetches http, https and ftp URLs into files of a
// private temporary folder. Loading the plug-in loads no libcurl: the first
// download opens the library that transfers.
#ifndef QUELMAR_PLUGINS_CURL_CURLDOWNLOADER_H
#define QUELMAR_PLUGINS_CURL_CURLDOWNLOADER_H

#include <cstdint>
#include <string>

#include "Lock.h"
#include "quelmar/PluginKit.h"

namespace quelmar::curl {

constexpr GUID kDownloaderId = {0x124AEEDE, 0x0DB0, 0x4CFC, {0xBD, 0xE5, 0xD4, 0xFD, 0x25, 0x9E, 0x99, 0x29}};

// Limits of one download. The defaults can be changed through the environment
// variables QUELMAR_DOWNLOAD_MAX_BYTES and QUELMAR_DOWNLOAD_TIMEOUT (seconds).
struct DownloadLimits {
    int64_t maxBytes = int64_t(1) << 30;  // 1 GiB
    long connectTimeout = 15;             // seconds to connect
    long stallTime = 30;                  // seconds below 1 byte/s before giving up
    long totalTimeout = 3600;             // seconds for the whole transfer
    long maxRedirects = 5;
};
DownloadLimits LimitsFromEnvironment();

// A safe local file name for the last path element of a URL: percent-decoded,
// without folders, control characters or a leading dot; "download" when nothing
// usable is left.
std::string FileNameForUrl(const std::string& url);

// The transfer half of the plug-in lives in a library of its own, opened on the
// first download (LibraryOnDemand.h), with TransferFunction as its one function:
// it fetches `url` into the open `file` within `limits` and fills `outcome`.
struct TransferOutcome {
    enum Status : int32_t { kDone, kCannotStart, kTooLarge, kWriteFailed, kNotFound, kFailed };
    Status status = kFailed;
    char reason[256] = {0};  // libcurl's own words, for kCannotStart, kNotFound and kFailed
};
constexpr const char* kTransferLibrary = "libquelmar-curl";
constexpr const char* kTransferFunction = "QuelmarCurlTransfer";
class DownloadFile;
using TransferFunction = void (*)(const char* url, DownloadFile* file, const DownloadLimits* limits,
                                 TransferOutcome* outcome);

class CCurlDownloader final : public kit::Component<IDownloader> {
public:
    CCurlDownloader();
    ~CCurlDownloader() override;

    uint32_t QUELMAR_CALL GetSourceKinds() override { return kSourceHttp | kSourceFtp; }
    bool QUELMAR_CALL Download(const char* url, char* localPath, uint32_t reserved, IErrorObject** error) override;

protected:
    bool OnInitialize(IErrorObject** error) override;
    void OnFinish() override;
    bool OnShowAbout(const char* text) override;

private:
    // The private folder (created on first use, readable only by the user).
    bool PrivateFolder(std::string* folder, std::string* problem);
    void RemovePrivateFolder();

    plugins::Lock lock_;
    std::string folder_;
    intptr_t folderLock_ = -1;
    bool initialized_ = false;
};

}  // namespace quelmar::curl

#endif
