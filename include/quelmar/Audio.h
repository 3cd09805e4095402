// Audio sources, sinks and the decoder interfaces that source resolution uses.
#ifndef QUELMAR_AUDIO_H
#define QUELMAR_AUDIO_H

#include "Error.h"
#include "Unknown.h"

namespace quelmar {

struct IAudioStream;

// Offered by decoders. Its pointer addresses an object with two tables: this one,
// without counting slots, and one sizeof(void*) further on an ISourceKinds table
// (query-interface, add-reference, release, GetSourceKinds). The reference that
// query-interface gave is released through the second table (see CountedTableOf).
// A plug-in gets this layout by deriving first from ISourceFactory and directly
// after it from ISourceKinds.
struct ISourceFactory {
    static constexpr GUID iid = {0xC69677F6, 0x15F4, 0x4555, {0xB5, 0x5E, 0x4F, 0xF3, 0xE0, 0xEE, 0x84, 0x77}};
    // Tested against the caller's required and excluded flag words.
    virtual uint32_t QUELMAR_CALL GetOpenFlags() = 0;
    // Opens the local file `path`. On true *out holds an interface pointer of the
    // decoder's source object with one reference for the caller. On false an error
    // object may be stored in *error, owned by the caller.
    virtual bool QUELMAR_CALL OpenPath(const char* path, void** out, uint32_t required,
                                       uint32_t excluded, IErrorObject** error) = 0;
};

// The counted second table of an ISourceFactory object.
struct ISourceKinds : IUnknown {
    // kSourceLocalFile says that the decoder opens local files.
    virtual uint32_t QUELMAR_CALL GetSourceKinds() = 0;
};

inline ISourceKinds* CountedTableOf(ISourceFactory* factory) {
    return reinterpret_cast<ISourceKinds*>(reinterpret_cast<char*>(factory) + sizeof(void*));
}

// The extensions (without dot) that a decoder reads, or an encoder writes.
struct IExtensionList : IUnknown {
    static constexpr GUID iid = {0x243C1749, 0x490A, 0x492E, {0x8F, 0x84, 0x01, 0xC3, 0x02, 0xD1, 0x25, 0x2D}};
    virtual int32_t QUELMAR_CALL GetCount() = 0;
    // Valid at least until the next call on the list.
    virtual const char* QUELMAR_CALL GetExtension(int32_t index) = 0;
};

// The audio object as a whole, through which an adapter binds to it. The count
// that AddObjectRef and ReleaseObjectRef change is the object's one reference
// count, the same one that every interface of the object counts on.
struct IAudioObject : IUnknown {
    static constexpr GUID iid = {0xBD8395AF, 0x39ED, 0x4DDC, {0x95, 0xCF, 0x5D, 0xFF, 0x46, 0x20, 0xE2, 0x79}};
    // Called once when an adapter is built, with the adapter's IAudioStream entry;
    // false makes the wrap fail.
    virtual bool QUELMAR_CALL Attach(IAudioStream* adapter) = 0;
    // Placeholder slot, never called by the system.
    virtual bool QUELMAR_CALL ReservedObjectSlot() = 0;
    // Query-interface of the wrapped object itself.
    virtual int32_t QUELMAR_CALL QueryObject(const GUID* iid, void** out) = 0;
    virtual uint32_t QUELMAR_CALL AddObjectRef() = 0;
    virtual uint32_t QUELMAR_CALL ReleaseObjectRef() = 0;
};

// Opening and closing a source (for reading) or a sink (for writing).
struct IAudioStream : IUnknown {
    static constexpr GUID iid = {0xB388F5E3, 0x94B2, 0x40FF, {0xBC, 0xE9, 0x0A, 0xC8, 0xDB, 0xF5, 0x51, 0xCB}};
    virtual bool QUELMAR_CALL Open(int32_t mode) = 0;
    virtual bool QUELMAR_CALL Close(int32_t mode) = 0;
    // Passed through unchanged by the adapters; the meaning is the plug-in's own
    // (the codes our plug-ins understand are in Extensions.h).
    virtual bool QUELMAR_CALL Control(int32_t code, void* data) = 0;
};

// Format and data of a source.
struct IAudioReader : IUnknown {
    static constexpr GUID iid = {0x3F1BCD1C, 0x90E7, 0x467B, {0x9F, 0x75, 0xE8, 0xD8, 0xE5, 0xD6, 0x1B, 0xDA}};
    // Fills *out with the format that Read delivers and returns out.
    virtual AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) = 0;
    // Reads at most size bytes into buffer and stores the number read in
    // *bytesRead. *status is the reader's own out-value, cleared to 0 beforehand.
    virtual bool QUELMAR_CALL Read(void* buffer, int32_t size, int32_t* bytesRead,
                                   int32_t* status, IErrorObject** error) = 0;
    // A byte count of the source's data.
    virtual uint32_t QUELMAR_CALL GetDataSize() = 0;
};

// 64-bit byte measures of a source.
struct IAudioLength : IUnknown {
    static constexpr GUID iid = {0xC29CD009, 0x7187, 0x498F, {0x8F, 0x07, 0x30, 0xE2, 0x2F, 0xEE, 0x39, 0x2B}};
    virtual uint64_t QUELMAR_CALL GetBytePosition() = 0;
    // Bytes per sample frame.
    virtual int64_t QUELMAR_CALL GetBlockSize() = 0;
    virtual uint64_t QUELMAR_CALL GetByteLength() = 0;
};

// Optional on sources.
struct IAudioTiming : IUnknown {
    static constexpr GUID iid = {0x8F35FB99, 0x2152, 0x4606, {0x99, 0x51, 0x81, 0xB7, 0x38, 0xE0, 0xAE, 0xD9}};
    virtual int32_t QUELMAR_CALL GetTimingValue() = 0;
    // A sample-frame position for `which`, or -1 when there is none.
    virtual int32_t QUELMAR_CALL GetSamplePosition(int32_t which) = 0;
};

// Optional on sources: the information block (tags) of a track.
struct ITrackInfo : IUnknown {
    static constexpr GUID iid = {0xD5741427, 0x89F9, 0x409B, {0x93, 0x49, 0x5B, 0x82, 0xE5, 0x20, 0x57, 0x1F}};
    // Null or a text owned by the object.
    virtual const char* QUELMAR_CALL GetTitle() = 0;
    virtual const char* QUELMAR_CALL GetArtist() = 0;
    virtual int32_t QUELMAR_CALL GetTrackNumber() = 0;
    virtual int32_t QUELMAR_CALL GetYear() = 0;
    virtual int32_t QUELMAR_CALL GetGenre() = 0;
};

// Optional on sources.
struct IAudioSeek : IUnknown {
    static constexpr GUID iid = {0xBEC79707, 0x7BAC, 0x415B, {0x9F, 0x90, 0x48, 0xF9, 0xD8, 0x75, 0xB4, 0x0C}};
    virtual bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t mode) = 0;
};

// Optional on sources read from a file.
struct IFileSource : IUnknown {
    static constexpr GUID iid = {0xFA6A3CF1, 0xE837, 0x42C2, {0xAD, 0xDC, 0x8B, 0x50, 0x44, 0xD6, 0x84, 0x8E}};
    // Placeholder slot, never called by the system.
    virtual bool QUELMAR_CALL ReservedFileSlot() = 0;
    // The path of the file that the source reads, or null. Owned by the source.
    virtual const char* QUELMAR_CALL GetFilePath() = 0;
};

// On sink objects.
struct IAudioWriter : IUnknown {
    static constexpr GUID iid = {0xB011FB4D, 0x3A88, 0x4A32, {0xBC, 0xD6, 0xDB, 0xF0, 0xDD, 0xBF, 0xCF, 0xC0}};
    // Takes size bytes in the writer's format; param passes through unchanged.
    virtual bool QUELMAR_CALL Write(const void* data, int32_t size, uint32_t param,
                                    IErrorObject** error) = 0;
    // Fills *out with the format that Write expects and returns out.
    virtual AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) = 0;
};

// What the host passes to WrapSink; no GUID and no counting: the system uses only
// entry 2. Owned by the encoder that handed it out.
struct ISinkFactory {
    virtual bool QUELMAR_CALL ReservedSinkSlot0() = 0;
    virtual bool QUELMAR_CALL ReservedSinkSlot1() = 0;
    // Creates a sink that receives audio written in `format`; on true *out holds an
    // interface pointer of the new sink with one reference for the caller.
    virtual bool QUELMAR_CALL CreateSink(void** out, const AudioFormat* format, int32_t mode) = 0;
};

}  // namespace quelmar

#endif
