// SPDX-License-Identifier: MIT
// Components and the interfaces that several parts of the system share.
//
// Threads. A component is shared by every host thread from its Initialize to its
// Finish: what it answers there may be asked on any thread, several at once (its
// name and type must not change). The library holds a lock while it calls
// plug-in code only where a note says so. See Audio.h for source and sink objects.
#ifndef QUELMAR_COMPONENT_H
#define QUELMAR_COMPONENT_H

#include "Error.h"
#include "Unknown.h"

namespace quelmar {

struct IComponentManager;
struct IConversion;

// The interface of every component; no GUID of its own. It is what a module's
// primary-object export and every collection's GetItem hand out; all other
// interfaces of a component are reached from it by query-interface.
struct IComponent : IUnknown {
    // Display name, owned by the component.
    // Threads: any thread, several at once; also under the process lock while the
    // manager loads and finishes its components.
    virtual const char* QUELMAR_CALL GetName() = 0;
    // ComponentType code, constant for the component's life.
    // Threads: as GetName.
    virtual int32_t QUELMAR_CALL GetType() = 0;
    // Called once after loading, under the manager's process-wide lock, with the
    // plug-in folder as current directory. The manager pointer may be kept for the
    // component's life; no reference is added for it. False drops the component;
    // an error object stored in *error is released unread.
    // Threads: on the thread of the host's first Initialize, with the process lock
    // held; the component may call the manager back on that thread (the lock is
    // re-entrant), but must not wait for another thread that calls Initialize,
    // CanFinish, Finish or GetQuelmar.
    virtual bool QUELMAR_CALL Initialize(IComponentManager* manager, IErrorObject** error) = 0;
    // Called once by the manager's last Finish, just before it releases the
    // component. The result is not used.
    // Threads: on the thread of the host's last Finish, with the process lock
    // held, once no adapter lives; as Initialize for calls back.
    virtual bool QUELMAR_CALL Finish() = 0;
};

// An ordered, indexed set of components.
struct IComponentCollection : IUnknown {
    static constexpr GUID iid = {0xFC2E77B1, 0x6278, 0x452B, {0x97, 0x56, 0x7A, 0xC2, 0x4E, 0x80, 0x77, 0x78}};
    // Callers read the count once and then ask indexes 0 to count-1.
    // Threads: a module's collection is asked once, under the process lock, while
    // the manager loads it; the manager's own and GetComponents' lists on any
    // thread, several at once (they do not change).
    virtual int32_t QUELMAR_CALL GetCount() = 0;
    // On true *out holds the item with one reference for the caller, or null
    // (callers skip a null item).
    // Threads: as GetCount.
    virtual bool QUELMAR_CALL GetItem(int32_t index, IComponent** out) = 0;
};

// An object with a configuration dialog of its own, shown modally.
struct IConfigurable : IUnknown {
    static constexpr GUID iid = {0xF50907A0, 0xC032, 0x4935, {0xA3, 0xE0, 0x83, 0x20, 0x03, 0xE4, 0x4F, 0x06}};
    // Returns once the dialog is closed.
    // Threads: on the thread that shows dialogs: the host's, or that of the
    // manager's Configure for the settings dialog's buttons; without a lock.
    virtual bool QUELMAR_CALL Configure() = 0;
};

// Vendor text and about box of a component.
struct IComponentInfo : IUnknown {
    static constexpr GUID iid = {0x1446D8C0, 0x3989, 0x4143, {0x86, 0xB4, 0xD5, 0x85, 0xA9, 0x6E, 0xF8, 0xAE}};
    // Owned by the component; may be null.
    // Threads: as IComponent::GetName.
    virtual const char* QUELMAR_CALL GetVendor() = 0;
    // Threads: as IComponent::GetName.
    virtual bool QUELMAR_CALL HasAbout() = 0;
    // Shows the about box modally and returns once it is closed.
    // Threads: as IConfigurable::Configure.
    virtual bool QUELMAR_CALL ShowAbout() = 0;
};

// A stable identifier that keeps a component's place in the user's decoder order
// from one run to the next.
struct IComponentIdentity : IUnknown {
    static constexpr GUID iid = {0x4B524062, 0xC262, 0x4DF4, {0x9A, 0x78, 0xA4, 0x48, 0x98, 0xD7, 0x5F, 0x4C}};
    // Fills all 16 bytes at out. The result is not used.
    // Threads: any thread, several at once; also with the decoder order's lock
    // held (GetComponents) and under the process lock (Initialize). It must not
    // wait for another thread that uses the manager's decoder order.
    virtual bool QUELMAR_CALL GetId(GUID* out) = 0;
};

// On downloader components (type 6).
struct IDownloader : IUnknown {
    static constexpr GUID iid = {0xD83B6937, 0xF179, 0x43CE, {0x9A, 0x24, 0x7A, 0xA1, 0x22, 0x10, 0xDB, 0xF4}};
    // kSourceHttp and/or kSourceFtp; only the low byte is looked at.
    // Threads: on the thread of OpenSource, beside other OpenSource calls.
    virtual uint32_t QUELMAR_CALL GetSourceKinds() = 0;
    // Fetches url into a local file. localPath is the caller's buffer of kMaxPath
    // characters; on true it holds the zero-terminated path of the file, which the
    // caller then opens (the manager never deletes it). reserved is always 0. On
    // false an error object may be stored in *error, owned by the caller.
    // Threads: on the thread of OpenSource, beside other OpenSource calls, which
    // may fetch other URLs through the same downloader at the same time.
    virtual bool QUELMAR_CALL Download(const char* url, char* localPath, uint32_t reserved,
                                       IErrorObject** error) = 0;
};

// On converter components (type 5).
struct IFormatConverter : IUnknown {
    static constexpr GUID iid = {0xAB16A32C, 0xF6B0, 0x4C31, {0x98, 0x93, 0x36, 0x94, 0x2D, 0x66, 0x05, 0x71}};
    // Placeholder slot, never called by the system.
    virtual bool QUELMAR_CALL ReservedConverterSlot() = 0;
    // On true *out holds a new conversion with one reference for the caller. mode
    // comes unchanged from the adapter's Open.
    // Threads: on the thread of an adapter's Open, beside other adapters' Opens,
    // which may use the same converter at the same time.
    virtual bool QUELMAR_CALL CreateConversion(const AudioFormat* from, const AudioFormat* to,
                                               IConversion** out, int32_t mode) = 0;
};

// One conversion between two sample formats; no GUID, only from CreateConversion.
struct IConversion : IUnknown {
    // Converts size bytes in the `from` format; flags is always 0. Result unused.
    // Threads: a conversion belongs to one adapter: on the thread of the host's
    // call on it (Read or Write), never beside another call on the conversion.
    virtual bool QUELMAR_CALL Convert(const void* data, int32_t size, int32_t flags) = 0;
    // Bytes produced by the last Convert; a count beyond what the host's buffer
    // takes fails the adapter's read.
    // Threads: as Convert.
    virtual int32_t QUELMAR_CALL GetOutputSize() = 0;
    // Owned by the conversion, valid until its next Convert or its release.
    // Threads: as Convert.
    virtual const void* QUELMAR_CALL GetOutput() = 0;
};

// Optional on a converter (asked of its IFormatConverter object). The sink adapter
// calls SetOption(1) before it creates a conversion; the meaning is the converter's.
struct IConversionOptions : IUnknown {
    static constexpr GUID iid = {0xE4BCA11F, 0x3166, 0x48A4, {0x9F, 0xDA, 0xFB, 0x48, 0x95, 0xC9, 0x3C, 0x0F}};
    // Threads: as IFormatConverter::CreateConversion.
    virtual bool QUELMAR_CALL SetOption(int32_t value) = 0;
};

}  // namespace quelmar

#endif
