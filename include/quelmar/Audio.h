// SPDX-License-Identifier: MIT
// Audio sources, sinks and the decoder interfaces that source resolution uses.
//
// Threads. The library calls plug-in code only on the thread of the host's call
// that leads to it, and holds none of its locks while it does unless the note at
// the method says so (Component.h: the process lock, the decoder order's). A
// decoder's or encoder's factory is shared: several threads may open sources or
// sinks through it at once. A source or sink object belongs to the host that got
// it: the adapters take no lock, and the host makes one call at a time on one
// object and what it wraps, from any thread. Reference counts change on any
// thread and must be atomic.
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
    // Threads: on the thread of OpenSource, beside other OpenSource calls.
    virtual uint32_t QUELMAR_CALL GetOpenFlags() = 0;
    // Opens the local file `path`. On true *out holds an interface pointer of the
    // decoder's source object with one reference for the caller. On false an error
    // object may be stored in *error, owned by the caller.
    // Threads: on the thread of OpenSource, beside other OpenSource calls, which
    // may open other files through the same decoder at the same time.
    virtual bool QUELMAR_CALL OpenPath(const char* path, void** out, uint32_t required,
                                       uint32_t excluded, IErrorObject** error) = 0;
};

// The counted second table of an ISourceFactory object.
struct ISourceKinds : IUnknown {
    // kSourceLocalFile says that the decoder opens local files.
    // Threads: as GetOpenFlags.
    virtual uint32_t QUELMAR_CALL GetSourceKinds() = 0;
};

inline ISourceKinds* CountedTableOf(ISourceFactory* factory) {
    return reinterpret_cast<ISourceKinds*>(reinterpret_cast<char*>(factory) + sizeof(void*));
}

// The most entries an extension list may hold. A list whose GetCount says more
// is faulty: the library sets its component aside without reading the list, and
// a host should read none of it either (a walk of two billion entries takes
// minutes).
constexpr int32_t kMaxExtensionCount = 4096;

// The extensions (without dot) that a decoder reads, or an encoder writes.
struct IExtensionList : IUnknown {
    static constexpr GUID iid = {0x243C1749, 0x490A, 0x492E, {0x8F, 0x84, 0x01, 0xC3, 0x02, 0xD1, 0x25, 0x2D}};
    // Threads: on the thread of OpenSource (the extension pass), beside other
    // OpenSource calls, and on a host's or the settings dialog's thread.
    virtual int32_t QUELMAR_CALL GetCount() = 0;
    // Valid at least until the next call on the list.
    // Threads: as GetCount.
    virtual const char* QUELMAR_CALL GetExtension(int32_t index) = 0;
};

// The audio object as a whole, through which an adapter binds to it. The count
// that AddObjectRef and ReleaseObjectRef change is the object's one reference
// count, the same one that every interface of the object counts on.
struct IAudioObject : IUnknown {
    static constexpr GUID iid = {0xBD8395AF, 0x39ED, 0x4DDC, {0x95, 0xCF, 0x5D, 0xFF, 0x46, 0x20, 0xE2, 0x79}};
    // Called once when an adapter is built, with the adapter's IAudioStream entry
    // (no reference is added for it: the adapter lives on this object's count);
    // false makes the wrap fail.
    // Threads: on the thread of OpenSource or WrapSink, before the host has the
    // adapter.
    virtual bool QUELMAR_CALL Attach(IAudioStream* adapter) = 0;
    // Placeholder slot, never called by the system.
    virtual bool QUELMAR_CALL ReservedObjectSlot() = 0;
    // Query-interface of the wrapped object itself: on success *out holds the
    // interface with one reference for the caller.
    // Threads: on the thread of the host's query of the adapter.
    virtual int32_t QUELMAR_CALL QueryObject(const GUID* iid, void** out) = 0;
    // Threads: on any thread that adds or releases a reference on the adapter,
    // several at once: atomic.
    virtual uint32_t QUELMAR_CALL AddObjectRef() = 0;
    // Threads: as AddObjectRef; the release that leaves only the adapter's own
    // references destroys the adapter, which then releases them.
    virtual uint32_t QUELMAR_CALL ReleaseObjectRef() = 0;
};

// Opening and closing a source (for reading) or a sink (for writing).
struct IAudioStream : IUnknown {
    static constexpr GUID iid = {0xB388F5E3, 0x94B2, 0x40FF, {0xBC, 0xE9, 0x0A, 0xC8, 0xDB, 0xF5, 0x51, 0xCB}};
    // Threads: the host's call through the adapter, on its thread; never beside
    // another call on the same object.
    virtual bool QUELMAR_CALL Open(int32_t mode) = 0;
    // Threads: as Open.
    virtual bool QUELMAR_CALL Close(int32_t mode) = 0;
    // Passed through unchanged by the adapters; the meaning is the plug-in's own
    // (the codes our plug-ins understand are in Extensions.h).
    // Threads: as Open.
    virtual bool QUELMAR_CALL Control(int32_t code, void* data) = 0;
};

// Format and data of a source.
struct IAudioReader : IUnknown {
    static constexpr GUID iid = {0x3F1BCD1C, 0x90E7, 0x467B, {0x9F, 0x75, 0xE8, 0xD8, 0xE5, 0xD6, 0x1B, 0xDA}};
    // Fills *out with the format that Read delivers and returns out.
    // Threads: as IAudioStream::Open; the adapter also asks it while it wraps the
    // source and when it opens.
    virtual AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) = 0;
    // Reads at most size bytes into buffer and stores the number read in
    // *bytesRead (0 to size; a count outside that range fails the adapter's read
    // with ReadFault). *status is the reader's own out-value, cleared to 0
    // beforehand. On false an error object may be stored in *error, owned by the
    // caller.
    // Through a source adapter whose formats differ, the host's size is that of
    // the converted data: the adapter asks the source for the bytes that convert
    // to about size - 16 bytes, at most 215040 (its work buffer), cut down to a
    // multiple of 12 bytes (whole frames of 1, 2, 3, 4, 6 and 12 bytes); a size
    // that gives fewer than 16 source bytes fails with InsufficientBuffer. A host
    // that wants n source bytes a read passes about n / (source byte rate /
    // target byte rate) + 16.
    // Threads: as IAudioStream::Open.
    virtual bool QUELMAR_CALL Read(void* buffer, int32_t size, int32_t* bytesRead,
                                   int32_t* status, IErrorObject** error) = 0;
    // A byte count of the source's data.
    // Threads: as IAudioStream::Open.
    virtual uint32_t QUELMAR_CALL GetDataSize() = 0;
};

// 64-bit byte measures of a source.
struct IAudioLength : IUnknown {
    static constexpr GUID iid = {0xC29CD009, 0x7187, 0x498F, {0x8F, 0x07, 0x30, 0xE2, 0x2F, 0xEE, 0x39, 0x2B}};
    // Threads: as IAudioStream::Open.
    virtual uint64_t QUELMAR_CALL GetBytePosition() = 0;
    // Bytes per sample frame.
    // Threads: as IAudioStream::Open.
    virtual int64_t QUELMAR_CALL GetBlockSize() = 0;
    // Threads: as IAudioStream::Open.
    virtual uint64_t QUELMAR_CALL GetByteLength() = 0;
};

// Optional on sources.
struct IAudioTiming : IUnknown {
    static constexpr GUID iid = {0x8F35FB99, 0x2152, 0x4606, {0x99, 0x51, 0x81, 0xB7, 0x38, 0xE0, 0xAE, 0xD9}};
    // Threads: as IAudioStream::Open.
    virtual int32_t QUELMAR_CALL GetTimingValue() = 0;
    // A sample-frame position for `which`, or -1 when there is none.
    // Threads: as IAudioStream::Open.
    virtual int32_t QUELMAR_CALL GetSamplePosition(int32_t which) = 0;
};

// Optional on sources: the information block (tags) of a track.
struct ITrackInfo : IUnknown {
    static constexpr GUID iid = {0xD5741427, 0x89F9, 0x409B, {0x93, 0x49, 0x5B, 0x82, 0xE5, 0x20, 0x57, 0x1F}};
    // Null or a text owned by the object, valid until its next call. A source
    // adapter completes the title and artist from the file name by the manager's
    // artist/title settings, which the settings dialog may change on another
    // thread meanwhile: each call reads a pair that was set together.
    // Threads: as IAudioStream::Open.
    virtual const char* QUELMAR_CALL GetTitle() = 0;
    // As GetTitle. Threads: as IAudioStream::Open.
    virtual const char* QUELMAR_CALL GetArtist() = 0;
    // Threads: as IAudioStream::Open.
    virtual int32_t QUELMAR_CALL GetTrackNumber() = 0;
    // Threads: as IAudioStream::Open.
    virtual int32_t QUELMAR_CALL GetYear() = 0;
    // Threads: as IAudioStream::Open.
    virtual int32_t QUELMAR_CALL GetGenre() = 0;
};

// Optional on sources.
struct IAudioSeek : IUnknown {
    static constexpr GUID iid = {0xBEC79707, 0x7BAC, 0x415B, {0x9F, 0x90, 0x48, 0xF9, 0xD8, 0x75, 0xB4, 0x0C}};
    // Threads: as IAudioStream::Open.
    virtual bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t mode) = 0;
};

// Optional on sources read from a file.
struct IFileSource : IUnknown {
    static constexpr GUID iid = {0xFA6A3CF1, 0xE837, 0x42C2, {0xAD, 0xDC, 0x8B, 0x50, 0x44, 0xD6, 0x84, 0x8E}};
    // Placeholder slot, never called by the system.
    virtual bool QUELMAR_CALL ReservedFileSlot() = 0;
    // The path of the file that the source reads, or null. Owned by the source.
    // Threads: as IAudioStream::Open.
    virtual const char* QUELMAR_CALL GetFilePath() = 0;
};

// On sink objects.
struct IAudioWriter : IUnknown {
    static constexpr GUID iid = {0xB011FB4D, 0x3A88, 0x4A32, {0xBC, 0xD6, 0xDB, 0xF0, 0xDD, 0xBF, 0xCF, 0xC0}};
    // Takes size bytes in the writer's format; param passes through unchanged.
    // On false an error object may be stored in *error, owned by the caller.
    // Threads: as IAudioStream::Open.
    virtual bool QUELMAR_CALL Write(const void* data, int32_t size, uint32_t param,
                                    IErrorObject** error) = 0;
    // Fills *out with the format that Write expects and returns out.
    // Threads: as IAudioStream::Open; the sink adapter also asks it when it opens.
    virtual AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) = 0;
};

// What the host passes to WrapSink; no GUID and no counting: the system uses only
// entry 2. Owned by the encoder that handed it out.
struct ISinkFactory {
    virtual bool QUELMAR_CALL ReservedSinkSlot0() = 0;
    virtual bool QUELMAR_CALL ReservedSinkSlot1() = 0;
    // Creates a sink that receives audio written in `format`; on true *out holds an
    // interface pointer of the new sink with one reference for the caller.
    // Threads: on the thread of WrapSink, beside other WrapSink calls, which may
    // create sinks of the same encoder at the same time.
    virtual bool QUELMAR_CALL CreateSink(void** out, const AudioFormat* format, int32_t mode) = 0;
};

}  // namespace quelmar

#endif
