// SPDX-License-Identifier: MIT
// Resolving a path or URL to an opened source by trying the decoders in the
// user's order; URLs are first fetched into a local file by a downloader.
#include "audio/SourceResolver.h"

#include <cstring>
#include <string>

#include "core/ErrorObject.h"
#include "core/PluginCall.h"
#include "core/platform/Platform.h"
#include "quelmar/Ptr.h"
#include "quelmar/Text.h"

namespace quelmar::audio {

using core::CErrorObject;
using core::PluginCall;
using core::PluginRelease;
using core::PluginValue;
using core::StoreError;

namespace {

// path begins with prefix (compared without regard to case) and has at least one
// character more.
bool HasPrefix(std::string_view path, std::string_view prefix) {
    return path.size() > prefix.size() && text::StartsWithNoCase(path, prefix);
}

// The kind of a path: kSourceHttp, kSourceFtp, kSourceLocalFile, or 0 for none.
uint32_t PathKind(const char* path) {
    if (!path || !*path) return 0;
    if (HasPrefix(path, "http://")) return kSourceHttp;
    if (HasPrefix(path, "ftp://")) return kSourceFtp;
    if (platform::IsLocalFilePath(path)) return kSourceLocalFile;
    return 0;
}

// The extension as _splitpath gives it, without its dot: from the last dot of
// the file-name part on; empty when the file name has no dot.
std::string FileExtension(const char* path) {
    const char* dot = std::strrchr(platform::FileNamePart(path), '.');
    return dot ? std::string(dot + 1) : std::string();
}

// The list's entries are compared under the guard (on behalf of `owner`): an
// entry may point anywhere. A list longer than any list is faulty, like one that
// faults, and is not walked.
bool ListsExtension(IComponent* owner, IExtensionList* list, const std::string& extension) {
    const int32_t count = PluginValue(owner, "the extension list's GetCount", int32_t(0), [list] { return list->GetCount(); });
    if (count > kMaxExtensionCount) {
        core::SetAside(owner, "the extension list's GetCount: " + std::to_string(count) + " entries, more than the " +
                                  std::to_string(kMaxExtensionCount) + " a list may hold");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        bool listed = false;
        if (!PluginCall(owner, "the extension list's GetExtension", [&] {
                const char* entry = list->GetExtension(i);
                listed = entry && text::EqualNoCase(entry, extension);
            }))
            return false;
        if (listed) return true;
    }
    return false;
}

// A reference that query-interface gave on behalf of `owner`, released under the
// guard when it goes.
template <class I>
class Held {
public:
    Held(IComponent* owner, const GUID& iid) : owner_(owner) {
        void* entry = nullptr;
        PluginCall(owner, "QueryInterface", [&] { owner->QueryInterface(&iid, &entry); });
        object_ = static_cast<I*>(entry);
    }
    ~Held() { PluginRelease(owner_, object_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    I* Get() const { return object_; }

private:
    IComponent* owner_;
    I* object_ = nullptr;
};

// Tells the observer how a path was read; a rejected one comes with the error
// object that the call gives for it.
void ObservePath(IOpenObserver* observer, const char* path, uint32_t kind, uint32_t rejection) {
    Ptr<IErrorObject> error;
    if (kind == 0) error = Ptr<IErrorObject>::Adopt(CErrorObject::FromCode(rejection));
    observer->OnPath(path, kind, error.Get());
}

}  // namespace

bool CSourceResolver::ResolveSource(const char* path, void** out, int32_t pass, uint32_t required,
                                      uint32_t excluded, IErrorObject** error, IOpenObserver* observer,
                                      IComponent** decoder) {
    if (!out) {
        StoreError(error, err::InvalidParameter);
        return false;
    }
    const uint32_t kind = PathKind(path);
    if (observer) ObservePath(observer, path, kind, err::BadPathName);
    if (kind == 0) {
        StoreError(error, err::BadPathName);
        return false;
    }
    if (kind == kSourceLocalFile)
        return ResolveLocalFile(path, out, pass, required, excluded, error, observer, decoder);

    // A URL: the first downloader, in discovery order, that handles its kind and
    // fetches it decides the result. When none fetches it, the reason that the
    // last failing downloader gave is reported; earlier reasons are released.
    Ptr<IErrorObject> downloadError;
    Ptr<IComponentCollection> all = Ptr<IComponentCollection>::Retain(components_);
    const int32_t count = all->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        core::PluginRef<IComponent> component;
        if (!all->GetItem(i, component.Out()) || !component) continue;
        IComponent* const owner = component.Get();
        if (PluginValue(owner, "GetType", int32_t(-1), [owner] { return owner->GetType(); }) != kTypeDownloader)
            continue;
        Held<IDownloader> downloader(owner, IDownloader::iid);
        if (!downloader.Get()) continue;
        IDownloader* const d = downloader.Get();
        if (!(PluginValue(owner, "GetSourceKinds", 0u, [d] { return d->GetSourceKinds(); }) & 0xFF & kind)) continue;

        char local[kMaxPath] = {};
        IErrorObject* reason = nullptr;
        bool fetched = false;
        // A download waits on the network for as long as it takes: a process
        // stopped inside one is not held against the downloader, and the stop
        // signals go to what the host had, so that the downloader's own handlers
        // (which remove its partial file) pass them on to the default action.
        bool returned = false;
        {
            const platform::StopSignalsToHost hostsSignals;
            returned = core::PluginCallNoted(owner, "Download", 0, [&] {
                fetched = d->Download(path, local, 0, error ? &reason : nullptr);
            });
        }
        if (!returned) {
            reason = nullptr;  // what it stored before the fault is not trusted
            fetched = false;
        }
        if (observer) {
            local[kMaxPath - 1] = '\0';
            observer->OnDownload(component.Get(), fetched, fetched ? local : nullptr, fetched ? nullptr : reason);
        }
        if (!fetched) {
            if (reason) downloadError = Ptr<IErrorObject>::Adopt(reason);
            continue;
        }
        // A downloader that succeeds has nothing to say; anything it stored anyway
        // is released.
        if (reason) reason->Release();
        local[kMaxPath - 1] = '\0';
        // Only a local file is resolved after a download, so a downloader that
        // answers with another URL cannot send the resolution round in circles.
        const bool isLocal = platform::IsLocalFilePath(local);
        if (observer) ObservePath(observer, local, isLocal ? uint32_t(kSourceLocalFile) : 0u, err::BadPathName);
        if (!isLocal) {
            StoreError(error, err::BadPathName);
            *out = nullptr;
            return false;
        }
        return ResolveLocalFile(local, out, pass, required, excluded, error, observer, decoder);
    }
    *out = nullptr;
    if (error && downloadError)
        *error = downloadError.Detach();
    else
        StoreError(error, err::FileInvalid);
    return false;
}

bool CSourceResolver::ResolveLocalFile(const char* path, void** out, int32_t pass, uint32_t required,
                                         uint32_t excluded, IErrorObject** error, IOpenObserver* observer,
                                         IComponent** chosen) {
    const std::string extension = FileExtension(path);
    // The error of the last decoder that lists the extension and failed with one.
    Ptr<IErrorObject> kept;

    Ptr<IComponentCollection> decoders;
    if (order_->GetComponents(kTypeDecoder, decoders.Out()) && decoders) {
        // -1 runs the extension pass (0) and then the open pass; any other value
        // runs that one pass once, whatever its number (counting up to it could
        // overflow).
        const int32_t passes[2] = {pass == -1 ? 0 : pass, 1};
        const int passCount = pass == -1 ? 2 : 1;
        const int32_t count = decoders->GetCount();
        for (int n = 0; n < passCount; ++n) {
            const int32_t p = passes[n];
            for (int32_t i = 0; i < count; ++i) {
                core::PluginRef<IComponent> decoder;
                if (!decoders->GetItem(i, decoder.Out()) || !decoder) continue;
                IComponent* const owner = decoder.Get();
                void* entry = nullptr;
                int32_t found = kNoInterface;
                PluginCall(owner, "QueryInterface",
                           [&] { found = owner->QueryInterface(&ISourceFactory::iid, &entry); });
                if (found != kOk || !entry) continue;
                auto* factory = static_cast<ISourceFactory*>(entry);
                // The reference that query-interface gave goes back through the
                // counted second table.
                struct KindsRef {
                    IComponent* owner;
                    ISourceKinds* kinds;
                    ~KindsRef() { PluginRelease(owner, kinds); }
                } kinds{owner, CountedTableOf(factory)};
                ISourceKinds* const k = kinds.kinds;
                if (!(PluginValue(owner, "GetSourceKinds", 0u, [k] { return k->GetSourceKinds(); }) & 0xFF &
                      kSourceLocalFile)) {
                    if (observer) observer->OnDecoder(p, decoder.Get(), kDecoderSkippedKind, nullptr, nullptr);
                    continue;
                }

                bool marked = false;
                if (p == 0) {
                    Held<IExtensionList> list(owner, IExtensionList::iid);
                    marked = list.Get() && ListsExtension(owner, list.Get(), extension);
                    if (!marked) {
                        if (observer)
                            observer->OnDecoder(p, decoder.Get(), kDecoderSkippedExtension, nullptr, nullptr);
                        continue;
                    }
                }
                if (core::IsSetAside(owner)) continue;
                const uint32_t flags = PluginValue(owner, "GetOpenFlags", 0u, [factory] { return factory->GetOpenFlags(); });
                if (core::IsSetAside(owner)) continue;
                if ((required && (flags & required) != required) || (excluded && (flags & excluded))) {
                    if (observer) observer->OnDecoder(p, decoder.Get(), kDecoderSkippedFlags, nullptr, nullptr);
                    continue;
                }

                void* opened = nullptr;
                Ptr<IErrorObject> decoderError;
                std::string fault;
                bool ok = false;
                {
                    const platform::NotedCall noted(core::NoteOf(owner), "OpenPath");
                    ok = platform::Guarded(
                        [&] { return factory->OpenPath(path, &opened, required, excluded, decoderError.Out()); },
                        &fault);
                }
                // A fault here counts as a refusal and no more: the decoder is tried
                // again in the next pass and the next time (unlike a fault in the
                // calls around it, which sets it aside). What it stored before the
                // fault is not trusted, nor released.
                if (!fault.empty()) {
                    opened = nullptr;
                    (void)decoderError.Detach();
                }
                // A decoder that reports success without an object has opened nothing.
                if (ok && opened) {
                    if (observer) observer->OnDecoder(p, decoder.Get(), kDecoderChosen, nullptr, nullptr);
                    *out = opened;
                    if (chosen) *chosen = owner;
                    return true;
                }
                if (observer) {
                    if (!fault.empty())
                        observer->OnDecoder(p, decoder.Get(), kDecoderFaulted, decoderError.Get(), fault.c_str());
                    else
                        observer->OnDecoder(p, decoder.Get(), kDecoderRefused, decoderError.Get(), nullptr);
                }
                if (decoderError && marked) kept = std::move(decoderError);
            }
        }
    }

    *out = nullptr;
    if (error) *error = kept ? kept.Detach() : CErrorObject::FromCode(err::FileInvalid);
    return false;
}

}  // namespace quelmar::audio
