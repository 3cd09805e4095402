// Components and the interfaces that several parts of the system share.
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
    virtual const char* QUELMAR_CALL GetName() = 0;
    // ComponentType code, constant for the component's life.
    virtual int32_t QUELMAR_CALL GetType() = 0;
    // Called once after loading, under the manager's process-wide lock, with the
    // plug-in folder as current directory. The manager pointer may be kept for the
    // component's life; no reference is added for it. False drops the component;
    // an error object stored in *error is released unread.
    virtual bool QUELMAR_CALL Initialize(IComponentManager* manager, IErrorObject** error) = 0;
    // Called once by the manager's last Finish, just before it releases the
    // component. The result is not used.
    virtual bool QUELMAR_CALL Finish() = 0;
};

// An ordered, indexed set of components.
struct IComponentCollection : IUnknown {
    static constexpr GUID iid = {0xFC2E77B1, 0x6278, 0x452B, {0x97, 0x56, 0x7A, 0xC2, 0x4E, 0x80, 0x77, 0x78}};
    // Callers read the count once and then ask indexes 0 to count-1.
    virtual int32_t QUELMAR_CALL GetCount() = 0;
    // On true *out holds the item with one reference for the caller, or null
    // (callers skip a null item).
    virtual bool QUELMAR_CALL GetItem(int32_t index, IComponent** out) = 0;
};

// An object with a configuration dialog of its own, shown modally.
struct IConfigurable : IUnknown {
    static constexpr GUID iid = {0xF50907A0, 0xC032, 0x4935, {0xA3, 0xE0, 0x83, 0x20, 0x03, 0xE4, 0x4F, 0x06}};
    virtual bool QUELMAR_CALL Configure() = 0;
};

// Vendor text and about box of a component.
struct IComponentInfo : IUnknown {
    static constexpr GUID iid = {0x1446D8C0, 0x3989, 0x4143, {0x86, 0xB4, 0xD5, 0x85, 0xA9, 0x6E, 0xF8, 0xAE}};
    // Owned by the component; may be null.
    virtual const char* QUELMAR_CALL GetVendor() = 0;
    virtual bool QUELMAR_CALL HasAbout() = 0;
    virtual bool QUELMAR_CALL ShowAbout() = 0;
};

// A stable identifier that keeps a component's place in the user's decoder order
// from one run to the next.
struct IComponentIdentity : IUnknown {
    static constexpr GUID iid = {0x4B524062, 0xC262, 0x4DF4, {0x9A, 0x78, 0xA4, 0x48, 0x98, 0xD7, 0x5F, 0x4C}};
    // Fills all 16 bytes at out. The result is not used.
    virtual bool QUELMAR_CALL GetId(GUID* out) = 0;
};

// On downloader components (type 6).
struct IDownloader : IUnknown {
    static constexpr GUID iid = {0xD83B6937, 0xF179, 0x43CE, {0x9A, 0x24, 0x7A, 0xA1, 0x22, 0x10, 0xDB, 0xF4}};
    // kSourceHttp and/or kSourceFtp; only the low byte is looked at.
    virtual uint32_t QUELMAR_CALL GetSourceKinds() = 0;
    // Fetches url into a local file. localPath is the caller's buffer of kMaxPath
    // characters; on true it holds the zero-terminated path of the file, which the
    // caller then opens (the manager never deletes it). reserved is always 0. On
    // false an error object may be stored in *error, owned by the caller.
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
    virtual bool QUELMAR_CALL CreateConversion(const AudioFormat* from, const AudioFormat* to,
                                               IConversion** out, int32_t mode) = 0;
};

// One conversion between two sample formats; no GUID, only from CreateConversion.
struct IConversion : IUnknown {
    // Converts size bytes in the `from` format; flags is always 0. Result unused.
    virtual bool QUELMAR_CALL Convert(const void* data, int32_t size, int32_t flags) = 0;
    // Bytes produced by the last Convert.
    virtual int32_t QUELMAR_CALL GetOutputSize() = 0;
    // Owned by the conversion, valid until its next Convert or its release.
    virtual const void* QUELMAR_CALL GetOutput() = 0;
};

// Optional on a converter (asked of its IFormatConverter object). The sink adapter
// calls SetOption(1) before it creates a conversion; the meaning is the converter's.
struct IConversionOptions : IUnknown {
    static constexpr GUID iid = {0xE4BCA11F, 0x3166, 0x48A4, {0x9F, 0xDA, 0xFB, 0x48, 0x95, 0xC9, 0x3C, 0x0F}};
    virtual bool QUELMAR_CALL SetOption(int32_t value) = 0;
};

}  // namespace quelmar

#endif
