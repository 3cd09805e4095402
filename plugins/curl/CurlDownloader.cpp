// SPDX-License-Identifier: MIT
// The libcurl downloader component.
//
// Every download goes into its own folder with an unpredictable name inside the
// downloader's private folder, as a file that only the user can read (created
// exclusively, never following a link; DownloadFile.h). Only http, https and
// ftp are spoken, also after redirects; redirects, time, and size are limited. A
// failed download removes its file and folder and reports why. The private
// folder and everything in it goes when the component is finished, and what a
// dead process left behind goes when the next one makes its folder
// (DownloadFiles.h).
#include "CurlDownloader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <filesystem>

#include "AboutBox.h"
#include "DownloadFile.h"
#include "DownloadFiles.h"
#include "LibraryOnDemand.h"
#include "quelmar/Plugin.h"
#include "quelmar/Text.h"
#include "core/platform/UrlText.h"

namespace quelmar::curl {

namespace {

// Fetches one URL per Download call into a fresh subfolder of a private folder and hands back the
// local path. The URL is checked, the transfer function looked up, the folders made and the file
// created, in that order, so a step that fails has only the earlier ones to undo. The private
// folder is made by the first download that gets that far and kept in folder_ and folderLock_,
// guarded by lock_, until OnFinish or the destructor removes it. Download refuses to work before
// OnInitialize has run.
const kit::ComponentDescription kDescription = {
    "libcurl downloader", kTypeDownloader, "Quelmar project (libcurl)",
    "libcurl downloader\nFetches http, https and ftp URLs into a private temporary folder.", kDownloaderId};

using text::StartsWithNoCase;

int64_t EnvironmentNumber(const char* name, int64_t fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    long long parsed = std::strtoll(value, &end, 10);
    // The whole value has to be a positive decimal number: "500" is taken, while "500MB", "0" and
    // "-1" give the fallback.
    return (end && *end == '\0' && parsed > 0) ? parsed : fallback;
}

const plugins::LibraryOnDemand& Transfers() {
    static const plugins::LibraryOnDemand library(kTransferLibrary);
    return library;
}

}  // namespace

DownloadLimits LimitsFromEnvironment() {
    DownloadLimits limits;
    limits.maxBytes = EnvironmentNumber("QUELMAR_DOWNLOAD_MAX_BYTES", limits.maxBytes);
    limits.totalTimeout = static_cast<long>(EnvironmentNumber("QUELMAR_DOWNLOAD_TIMEOUT", limits.totalTimeout));
    // No partial limit may outlast the whole transfer: with a total of 10 seconds, the defaults of
    // 15 to connect and 30 for a stall both become 10.
    if (limits.connectTimeout > limits.totalTimeout) limits.connectTimeout = limits.totalTimeout;
    if (limits.stallTime > limits.totalTimeout) limits.stallTime = limits.totalTimeout;
    return limits;
}

std::string FileNameForUrl(const std::string& url) {
    std::string rest = url;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    std::string last = slash == std::string::npos ? std::string() : rest.substr(rest.find_last_of('/') + 1);
    std::string name = text::DecodeUrlName(last);
    // Cutting from the front keeps the extension of a long name.
    if (name.size() > 120) name = name.substr(name.size() - 120);
    return name.empty() ? "download" : LocalFileName(name);
}

CCurlDownloader::CCurlDownloader() : Component(kDescription) {}

// After OnFinish this finds folder_ empty and does nothing.
CCurlDownloader::~CCurlDownloader() { RemovePrivateFolder(); }

bool CCurlDownloader::OnInitialize(IErrorObject**) {
    initialized_ = true;
    return true;
}

void CCurlDownloader::OnFinish() { RemovePrivateFolder(); }

bool CCurlDownloader::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

bool CCurlDownloader::PrivateFolder(std::string* folder, std::string* problem) {
    // Held while the folder is made, so that downloads starting together share one folder instead
    // of each making its own.
    plugins::LockGuard guard(lock_);
    if (folder_.empty()) {
        if (!MakePrivateFolder(TemporaryFolder(), &folder_, &folderLock_, problem)) return false;
    }
    *folder = folder_;
    return true;
}

void CCurlDownloader::RemovePrivateFolder() {
    plugins::LockGuard guard(lock_);
    if (folder_.empty()) return;
    // The namespace is needed: the bare name would find this member, which takes no arguments.
    curl::RemovePrivateFolder(folder_, folderLock_);
    // An empty folder_ means that there is no folder, so a second removal returns early.
    folder_.clear();
    folderLock_ = -1;
}

bool CCurlDownloader::Download(const char* url, char* localPath, uint32_t, IErrorObject** error) {
    if (!url || !*url || !localPath) {
        kit::ErrorObject::Store(error, "No URL to download.", err::InvalidParameter);
        return false;
    }
    const std::string address = url;
    // Failure messages quote this form of the URL; the transfer itself gets the full one.
    const std::string shown = UrlWithoutUserInfo(address);
    auto fail = [&](const std::string& why, uint32_t code) {
        kit::ErrorObject::Store(error, "Download of " + shown + " failed: " + why, code);
        return false;
    };
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://") &&
        !StartsWithNoCase(address, "ftp://"))
        return fail("only http, https and ftp URLs can be downloaded", err::BadPathName);
    if (!initialized_) return fail("the downloader is not initialized", err::WrongCall);
    std::string problem;
    const auto transfer = Transfers().Find<TransferFunction>(kTransferFunction, &problem);
    if (!transfer) return fail("cannot load libcurl: " + problem, err::Failure);

    std::string folder;
    if (!PrivateFolder(&folder, &problem)) return fail(problem, err::OpenFailed);
    std::string subfolder;
    if (!MakeDownloadFolder(folder, &subfolder, &problem))
        return fail("cannot create a folder: " + problem, err::OpenFailed);
    std::string path = JoinPath(subfolder, FileNameForUrl(address));
    // Equal is already too long, because the terminating zero needs a place: the longest path that
    // fits has kMaxPath - 1 characters.
    if (path.size() >= static_cast<size_t>(kMaxPath)) {
        // The caller's buffer holds kMaxPath characters; keep the extension.
        const std::string extension = kit::ExtensionOf(path);
        path = JoinPath(subfolder, "download" + (extension.empty() || extension.size() > 16 ? "" : "." + extension));
        if (path.size() >= static_cast<size_t>(kMaxPath)) {
            RemoveFolder(subfolder);
            return fail("the temporary folder's path is too long", err::InsufficientBuffer);
        }
    }
    auto removeAll = [&]() {
        RemoveFile(path);
        RemoveFolder(subfolder);
    };

    DownloadFile file;
    const DownloadLimits limits = LimitsFromEnvironment();
    TransferOutcome outcome;
    bool created = false;
    {
        // In the stop handler's table before the file exists: a stop signal from
        // here on removes whatever of it there is.
        TransferInProgress inProgress(path, subfolder);
        created = file.Create(path, &problem);
        if (created) {
            inProgress.Opened(file.Handle());
            transfer(url, &file, &limits, &outcome);
        }
    }
    if (!created) {
        RemoveFolder(subfolder);
        return fail("cannot create the local file: " + problem, err::OpenFailed);
    }
    // Closed before the outcome is looked at, so the file is no longer open when removeAll deletes
    // it. A failed close spoils even a finished transfer, since the last data may not have reached
    // the disk.
    const bool closed = file.Close();

    if (outcome.status != TransferOutcome::kDone || !closed) {
        removeAll();
        switch (outcome.status) {
            case TransferOutcome::kTooLarge:
                return fail("the file is larger than the limit of " + std::to_string(limits.maxBytes) + " bytes",
                            err::ReadFault);
            case TransferOutcome::kCannotStart:
                return fail(outcome.reason, err::Failure);
            case TransferOutcome::kNotFound:
                return fail(outcome.reason, err::FileNotFound);
            case TransferOutcome::kFailed:
                return fail(outcome.reason, err::ReadFault);
            // Reached by kWriteFailed, and by kDone when closing the file failed.
            default:
                return fail("cannot write the local file", err::WriteFault);
        }
    }
    // The length check above guarantees room for the path and its zero. The caller's buffer is
    // written only here, so a failed download leaves it untouched.
    std::memcpy(localPath, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace quelmar::curl

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    return quelmar::kit::NewPrimaryObject<quelmar::curl::CCurlDownloader>(out);
}

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return true; }
