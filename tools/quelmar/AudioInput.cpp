// SPDX-License-Identifier: MIT
#include "AudioInput.h"

#include <cctype>

#include "ToolPlatform.h"
#include "quelmar/Text.h"
#include "core/platform/UrlText.h"

namespace quelmar::tool {

namespace {

using text::StartsWithNoCase;

// Fetches a URL through the first downloader for its kind. Source resolution
// knows http and ftp; https goes to a downloader directly.
bool Fetch(Host& host, const std::string& url, std::string* local, std::string* error, Explanation* explanation) {
    const uint32_t kind = StartsWithNoCase(url, "ftp://") ? kSourceFtp : kSourceHttp;
    for (const Ptr<IComponent>& component : host.Components(kTypeDownloader)) {
        auto downloader = Query<IDownloader>(component);
        if (!downloader || !(downloader->GetSourceKinds() & kind)) continue;
        char buffer[kMaxPath] = {0};
        IErrorObject* failure = nullptr;
        const bool fetched = downloader->Download(url.c_str(), buffer, 0, &failure);
        buffer[kMaxPath - 1] = '\0';
        Explanation::Download step;
        step.name = component->GetName() ? component->GetName() : "";
        step.module = host.ModuleOf(component.Get());
        step.fetched = fetched;
        if (fetched) {
            *local = buffer;
            step.localPath = buffer;
        } else {
            *error = host.ErrorText(failure);
            step.error = *error;
        }
        explanation->downloads.push_back(step);
        if (failure) failure->Release();
        return fetched;
    }
    *error = "no downloader is installed for this kind of URL";
    return false;
}

// Why OpenSource found nothing to open when it names no reason of its own: a
// failed download reports the downloader's reason, so what is left for a URL is a
// missing downloader or a downloaded file that no decoder reads.
std::string Explain(Host& host, const std::string& argument) {
    if (!IsUrl(argument)) return "no decoder reads this file (unknown or damaged format)";
    const uint32_t kind = StartsWithNoCase(argument, "ftp://") ? kSourceFtp : kSourceHttp;
    for (const Ptr<IComponent>& component : host.Components(kTypeDownloader)) {
        auto downloader = Query<IDownloader>(component);
        if (downloader && (downloader->GetSourceKinds() & kind))
            return "the downloaded file is not audio that any decoder reads";
    }
    return "no downloader is installed for this kind of URL";
}

// A URL as typed, with the characters that may not stand in one (spaces,
// controls, bytes above 127) percent-encoded; what is encoded already stays.
std::string EncodeUrl(const std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            encoded += '%';
            encoded += kHex[u >> 4];
            encoded += kHex[u & 15];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace

// ':' too, which a Windows file name cannot hold.
std::string DecodeUrlName(const std::string& element) { return text::DecodeUrlName(element, ":"); }

void AudioInput::Close() {
    length.Reset();
    reader.Reset();
    stream.Reset();
}

bool IsUrl(const std::string& argument) {
    return StartsWithNoCase(argument, "http://") || StartsWithNoCase(argument, "ftp://") ||
           StartsWithNoCase(argument, "https://");
}

bool OpenInput(Host& host, const std::string& argument, const AudioFormat* format, AudioInput* input,
               std::string* error, Explanation* explanation) {
    Explanation own;
    if (!explanation) explanation = &own;
    std::string path = argument;
    if (StartsWithNoCase(argument, "https://")) {
        explanation->paths.push_back({UrlWithoutUserInfo(argument), kPathFetchedByHost, std::string()});
        if (!Fetch(host, EncodeUrl(argument), &path, error, explanation)) return false;
    } else if (IsUrl(argument)) {
        path = EncodeUrl(argument);
    } else {
        // A file: URL names a local file.
        const bool fileUrl = StartsWithNoCase(argument, "file://");
        path = AbsolutePath(fileUrl ? text::DecodePercent(argument.substr(7)) : argument);
        if (path.empty()) {
            *error = "cannot make an absolute path of " + argument;
            return false;
        }
        // One look at what the path names; a name that leads nowhere (a dangling
        // link) is no regular file either.
        const platform::FileKind kind = platform::KindOfFile(path);
        if (kind == platform::FileKind::kFolder) {
            *error = "it is a folder, not a file";
            return false;
        }
        if (kind == platform::FileKind::kOther || (kind == platform::FileKind::kMissing && FileExists(path))) {
            *error = "it is not a regular file (a pipe, socket or device)";
            return false;
        }
        if (kind == platform::FileKind::kRegular && platform::SizeOfFile(path) == 0) {
            *error = "the file is empty";
            return false;
        }
    }
    void* opened = nullptr;
    IErrorObject* failure = nullptr;
    // Through the observer when the library has one, so that a failure can name
    // every decoder's reason.
    bool ok = false;
    if (auto observed = Query<IObservedOpen>(host.Manager())) {
        Ptr<IOpenObserver> observer = RecordingObserver(host, explanation);
        ok = observed->OpenSourceObserved(path.c_str(), format, &opened, -1, kOpenWithAdapter, 0, &failure,
                                          observer.Get());
    } else {
        ok = host.Manager()->OpenSource(path.c_str(), format, &opened, -1, kOpenWithAdapter, 0, &failure);
    }
    if (!ok) {
        *error = failure && failure->GetCode() == err::FileInvalid ? Explain(host, argument) : host.ErrorText(failure);
        // Each decoder's reason, not only the one that the call kept.
        const std::string reasons = DecoderReasons(*explanation);
        if (!reasons.empty()) *error += ":\n" + reasons.substr(0, reasons.size() - 1);
        if (failure) failure->Release();
        if (opened) static_cast<IUnknown*>(opened)->Release();
        return false;
    }
    if (failure) failure->Release();
    input->stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(opened));
    input->reader = Query<IAudioReader>(input->stream);
    input->length = Query<IAudioLength>(input->stream);
    if (!input->reader || !input->length) {
        input->Close();
        *error = "the decoder's source lacks the audio interfaces";
        return false;
    }
    input->reader->GetFormat(&input->format);
    input->localPath = path;
    if (auto file = Query<IFileSource>(input->stream)) {
        if (const char* local = file->GetFilePath(); local && *local) input->localPath = local;
    }
    if (auto info = Query<ISourceInfo>(input->stream)) {
        Ptr<IComponent> decoder;
        if (info->GetDecoder(decoder.Out()) && decoder) {
            input->decoderName = decoder->GetName() ? decoder->GetName() : "";
            input->decoderFile = host.ModuleOf(decoder.Get());
        }
    }
    return true;
}

}  // namespace quelmar::tool
