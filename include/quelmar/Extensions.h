// SPDX-License-Identifier: MIT
// Interfaces and codes that the library and the plug-ins shipped with it add to
// the system's own: what a host may ask of the manager beyond its own interfaces,
// and what the shipped plug-ins offer. The manager relies on none of the
// plug-ins' ones, though its adapters pass on a few (kReadEnded,
// IConversionReport).
//
// Threads: the rules of Audio.h and Component.h hold here too. Interfaces on
// sources, sinks and conversions belong to the host's one object: one call at a
// time, on any thread. The manager's own interfaces may be called on any thread;
// their notes say what runs beside what.
#ifndef QUELMAR_EXTENSIONS_H
#define QUELMAR_EXTENSIONS_H

#include "Audio.h"
#include "Component.h"
#include "Unknown.h"

namespace quelmar {

// On encoder components (type 4): the sink factory that a host passes to WrapSink.
// The container extensions an encoder writes are offered through IExtensionList.
struct IEncoder : IUnknown {
    static constexpr GUID iid = {0x83CF40E1, 0x8734, 0x486A, {0xA1, 0x19, 0xE0, 0xFE, 0x6C, 0x58, 0xB8, 0x38}};
    // Owned by the encoder (no reference), valid while the component lives.
    // Threads: any thread, several at once.
    virtual ISinkFactory* QUELMAR_CALL GetSinkFactory() = 0;
};

// IAudioStream::Control codes understood by the shipped sinks, sent before Open
// (the adapters pass Control through unchanged).
enum SinkControl : int32_t {
    // data: const char*, the path of the file to write.
    kControlSetOutputPath = 0x5101,
    // data: const char*, the container extension ("wav", "flac", ...).
    kControlSetContainer = 0x5102,
    // data: const char**, receives the text of the sink's last failure (owned by
    // the sink, valid until its next call), or an empty text.
    kControlGetErrorText = 0x5103,
    // data: AudioFormat*, receives the format the sink takes for the container
    // set so far (before Open) or takes now (after it); false when the container
    // is not one it writes. A host can then deliver that format itself.
    kControlGetAcceptedFormat = 0x5104,
    // data: const uint32_t*, the speaker positions of the channels to be written
    // (a channel mask as IChannelLayout gives it; 0: the usual layout of the
    // channel count). False when it does not name as many positions as there are
    // channels; a container that cannot name them writes its own layout.
    kControlSetChannelMask = 0x5105,
    // data: IByteOutput*, where the sink writes the file in place of a path, in
    // order and without going back (standard output, a pipe); the sink keeps a
    // reference until it is closed. Sent after the container, before Open. False
    // when the sink cannot write that container so; the host then writes a file.
    kControlSetOutputStream = 0x5106,
};

// A forward-only byte stream that a host gives a sink (kControlSetOutputStream).
struct IByteOutput : IUnknown {
    static constexpr GUID iid = {0x2E9A4C57, 0x8B13, 0x4D6F, {0xA0, 0x4B, 0x6D, 0x91, 0xF2, 0x38, 0xC5, 0x0E}};
    // Takes the next `size` bytes; false when they could not be written (a
    // closed pipe, a full disk), after which the sink fails.
    virtual bool QUELMAR_CALL WriteBytes(const void* data, int32_t size) = 0;
};

// The settings an encoder may take, each on its own scale. Values are whole
// numbers; new kinds may be added at the end.
enum EncoderSetting : int32_t {
    // The bit rate of a lossy encoder in kb/s (1000 bits a second), for the
    // whole stream: constant, target or nominal, as the encoder says.
    kEncoderBitrate = 1,
    // A variable bit-rate quality on the encoder's own scale.
    kEncoderQuality = 2,
    // The compression level of a lossless encoder: higher is smaller and slower.
    kEncoderCompression = 3,
};

// What a sink says of one of its settings for the container set so far.
struct EncoderSettingRange {
    int32_t lowest;
    int32_t highest;
    // The value the sink uses when it is not set; meaningful when inForce is not
    // 0, or when the host sets this setting without a value of its own.
    int32_t defaultValue;
    // Not 0 when this setting (with defaultValue) applies to a file written
    // without any setting; at most one setting of a container is in force so.
    int32_t inForce;
    // One line on the scale ("LAME VBR quality: 0 best .. 9 smallest"), owned by
    // the sink, valid while it lives.
    const char* text;
};

// Optional on the sink objects of encoders: the encoder's settings (bit rate,
// quality, compression). The container comes first (kControlSetContainer, or
// the output path's extension); settings are then set before Open, and the
// last one set of kEncoderBitrate and kEncoderQuality decides, since one
// excludes the other. A sink without this interface takes no settings. Asked
// through a sink adapter, the query reaches the wrapped sink.
struct IEncoderSettings : IUnknown {
    static constexpr GUID iid = {0x7C2B5E19, 0xD4A3, 0x4B8F, {0x91, 0x6E, 0x3A, 0x58, 0xC0, 0x27, 0xE4, 0xB1}};
    // False when the container (or the sink, for its requested format) does not
    // take `setting` (an EncoderSetting); otherwise *out describes it.
    // Threads: as the sink's IAudioStream::Open.
    virtual bool QUELMAR_CALL DescribeSetting(int32_t setting, EncoderSettingRange* out) = 0;
    // Keeps `value` for the file to write; false, keeping nothing, when the
    // container does not take the setting, the value is outside its range, or
    // the sink is open already.
    // Threads: as the sink's IAudioStream::Open.
    virtual bool QUELMAR_CALL SetSetting(int32_t setting, int32_t value) = 0;
};

// The *status of IAudioReader::Read on the sources of the shipped decoders and on
// the source adapter: the read reached the end of the stream (a converting adapter
// says so once its conversion has handed out everything it held, too). 0 means
// that more may follow.
constexpr int32_t kReadEnded = 1;

// Optional on the source objects of the shipped decoders: which decoder opened the
// source. Asked through an adapter, the query reaches the wrapped source.
struct ISourceInfo : IUnknown {
    static constexpr GUID iid = {0x5E0C2B71, 0x9A4D, 0x4F63, {0xB2, 0x8E, 0x71, 0x0D, 0x3C, 0x55, 0xA9, 0x14}};
    // On true *out holds the decoder component (the pointer that its module's
    // collection handed out, so the manager's GetOrigin finds it) with one
    // reference for the caller.
    // Threads: as the source's IAudioStream::Open.
    virtual bool QUELMAR_CALL GetDecoder(IComponent** out) = 0;
};

// Optional on the source objects of the shipped decoders: what a host should know
// about how the file's audio reaches it. Asked through an adapter, the query
// reaches the wrapped source.
struct ISourceReport : IUnknown {
    static constexpr GUID iid = {0xF498FF02, 0x7EC8, 0x49E2, {0xB6, 0x1F, 0x37, 0x08, 0xE7, 0xA5, 0x23, 0xB9}};
    // What the decoder could not deliver as the file holds it so far (damage at
    // which the stream ended, parts that it does not read), one line each, or an
    // empty text. Owned by the source, valid until its next call.
    // Threads: as the source's IAudioStream::Open.
    virtual const char* QUELMAR_CALL GetWarnings() = 0;
    // True when the file holds floating-point samples, which are delivered as
    // integers.
    // Threads: as GetWarnings.
    virtual bool QUELMAR_CALL IsFloatSource() = 0;
    // Samples (one per channel of a frame) beyond full scale that were clipped to
    // the delivered range so far.
    // Threads: as GetWarnings.
    virtual uint64_t QUELMAR_CALL GetClippedSamples() = 0;
    // True when IAudioLength's length is exact; false while it is an estimate.
    // Threads: as GetWarnings.
    virtual bool QUELMAR_CALL IsLengthExact() = 0;
};

// On the source adapter (OpenSource with kOpenWithAdapter): the format it
// delivers may change until it is first opened, so that a host that chooses its
// format from the source's own opens the file once: it opens it in the source's
// format (a null format), reads that, and sets the one it wants.
struct IDeliveredFormat : IUnknown {
    static constexpr GUID iid = {0x038D9B52, 0xE64B, 0x4361, {0xB5, 0x40, 0x19, 0xEA, 0x27, 0x71, 0xE7, 0x33}};
    // From the adapter's first Open on it delivers `format` (converting when it
    // differs from the source's), and GetFormat gives it at once. False, with
    // nothing changed, for a null format or one without a positive rate, depth
    // and channel count, and once the adapter has been opened.
    // Threads: as IAudioStream::Open.
    virtual bool QUELMAR_CALL SetDeliveredFormat(const AudioFormat* format) = 0;
};

// Optional on the source objects of the shipped decoders, and on a converting
// source adapter while it is open (then it is its conversion's): the speaker
// positions of the channels as they are delivered.
struct IChannelLayout : IUnknown {
    static constexpr GUID iid = {0x7C2E51A8, 0x3D90, 0x4B6F, {0x9E, 0x14, 0xA5, 0x6B, 0x02, 0xD8, 0x3F, 0x71}};
    // A WAVE_FORMAT_EXTENSIBLE channel mask whose set bits, lowest first, name the
    // channels in turn; 0 when the positions are not known (the usual layout of
    // the channel count is then assumed).
    // Threads: as the source's IAudioStream::Open; the adapter asks the source's
    // when it opens.
    virtual uint32_t QUELMAR_CALL GetChannelMask() = 0;
};

// Optional on the conversions of the shipped converter: the speaker positions
// that its channel mixes follow. A source adapter that wraps a source with
// IChannelLayout passes the source's positions on when it opens.
struct IChannelMix : IUnknown {
    static constexpr GUID iid = {0xB05D8E3C, 0x61A2, 0x4F47, {0x8B, 0x39, 0xD2, 0x7A, 0x14, 0xC6, 0x5E, 0x0B}};
    // Channel masks of the input and the output (as IChannelLayout's; 0: the
    // usual layout of the channel count), before the first Convert. False, and
    // nothing changes, when a mask names another number of positions than its
    // format has channels, when Convert has run, or when no mix can be made.
    // Threads: as IConversion::Convert (the adapter's Open).
    virtual bool QUELMAR_CALL SetChannelMasks(uint32_t from, uint32_t to) = 0;
};

// Optional on the source objects of the shipped decoders: how the file holds
// its audio. Asked through an adapter, the query reaches the wrapped source.
struct ISourceCodec : IUnknown {
    static constexpr GUID iid = {0x0B7D3E62, 0x4F19, 0x4A85, {0x9E, 0x2C, 0x58, 0xA1, 0x6D, 0xF3, 0x07, 0xC4}};
    // Short lower-case names, owned by the source, valid while it lives; empty
    // when unknown. The codec as FFmpeg names it ("flac", "mp3", "vorbis",
    // "opus", "aac", "pcm_s16le", ...); the container as its usual file
    // extension ("flac", "ogg", "wav", "mp4", ...).
    virtual const char* QUELMAR_CALL GetCodecName() = 0;
    virtual const char* QUELMAR_CALL GetContainerName() = 0;
    // The audio's average bit rate in bits a second (what the file states, or
    // its size over its duration), 0 when unknown.
    virtual uint32_t QUELMAR_CALL GetBitrate() = 0;
};

// Optional on the source objects of the shipped decoders: the depth of the
// samples as the file stores them, which may differ from the delivered one
// (64-bit floating-point samples are delivered as 32-bit integers, 20-bit ones
// as 24-bit). ISourceReport::IsFloatSource says whether they are floating
// point. Asked through an adapter, the query reaches the wrapped source.
struct IStoredDepth : IUnknown {
    static constexpr GUID iid = {0x5B79E64F, 0xA283, 0x4B1B, {0x85, 0x5D, 0xD8, 0x9D, 0x66, 0xAC, 0xEF, 0x9C}};
    // Bits of one stored sample; 0 where the file stores none of a fixed depth
    // (lossy and companded codings) or the decoder does not know it.
    // Threads: as the source's IAudioStream::Open.
    virtual int32_t QUELMAR_CALL GetStoredBits() = 0;
};

// The tags that the shipped plug-ins carry from a source to a sink.
enum TagKind : int32_t {
    kTagTitle = 1,
    kTagArtist = 2,
    kTagAlbum = 3,
    kTagTrackNumber = 4,  // as the file holds it ("3" or "3/12")
    kTagYear = 5,         // or a whole date
    kTagGenre = 6,        // a name
    kTagComment = 7,
};

// Optional on the source objects of the shipped decoders: the file's own tags.
// Asked through an adapter, the query reaches the wrapped source, whose
// interface the host releases before its last reference on the adapter.
struct ITrackTags : IUnknown {
    static constexpr GUID iid = {0x95E486E0, 0x6EF9, 0x4CB1, {0x87, 0x6C, 0xCF, 0x2A, 0xD6, 0xC0, 0x7D, 0x83}};
    // The text of a tag (TagKind), or null when the file has none. Owned by the
    // source, valid until its next call.
    // Threads: as the source's IAudioStream::Open.
    virtual const char* QUELMAR_CALL GetTag(int32_t kind) = 0;
};

// Optional on the sink objects of the shipped encoders: tags to write with the
// file, set before Open.
struct ITagWriter : IUnknown {
    static constexpr GUID iid = {0x1D06CC80, 0x5ABB, 0x4799, {0xA2, 0xC2, 0x72, 0xEA, 0xF7, 0x8D, 0xD7, 0x5C}};
    // Keeps `text` for the tag (TagKind); false when the sink is open already or
    // writes no tags of that kind for its container. The sink copies the text.
    // Threads: as the sink's IAudioStream::Open.
    virtual bool QUELMAR_CALL SetTag(int32_t kind, const char* text) = 0;
};

// The kinds of embedded pictures, as the tag formats number them (ID3v2 APIC,
// FLAC PICTURE, METADATA_BLOCK_PICTURE); MP4 covers have no kind and are read
// as front covers.
enum PictureKind : int32_t {
    kPictureOther = 0,
    kPictureFrontCover = 3,
    kPictureBackCover = 4,
};

// The largest embedded picture that the shipped plug-ins carry, in bytes.
// Larger ones are left out; a FLAC metadata block cannot hold more either.
constexpr int32_t kLargestPicture = 16 * 1024 * 1024 - 64 * 1024;

// Optional on the source objects of the shipped decoders: every text tag of the
// file and its embedded pictures. Tags are (name, value) pairs in UTF-8 under
// their standard names, the same for every container: upper case, such as
// "ARTIST", "ALBUMARTIST", "COMPOSER", "DISCNUMBER", "DATE", "TRACKNUMBER",
// "REPLAYGAIN_TRACK_GAIN", "MUSICBRAINZ_TRACKID"; a custom field (an ID3v2
// TXXX frame, a free Vorbis comment, an MP4 freeform atom) goes by its own name.
// A name may come more than once, for tags with several values. Asked through
// an adapter, the query reaches the wrapped source, whose interface the host
// releases before its last reference on the adapter.
//
// Texts and data are owned by the source and valid while it lives. The source
// reads the tags on the first call, not when it opens.
struct ITagList : IUnknown {
    static constexpr GUID iid = {0x84E3F297, 0x622E, 0x4F39, {0x81, 0xC2, 0x27, 0x05, 0x8A, 0xED, 0x49, 0x44}};
    virtual int32_t QUELMAR_CALL GetTagCount() = 0;
    // Name and value of pair `index`; null out of range.
    virtual const char* QUELMAR_CALL GetTagName(int32_t index) = 0;
    virtual const char* QUELMAR_CALL GetTagValue(int32_t index) = 0;

    virtual int32_t QUELMAR_CALL GetPictureCount() = 0;
    // Picture `index`: its PictureKind, MIME type ("image/jpeg"), description
    // (often empty) and encoded bytes; false out of range. Null pointers are
    // skipped.
    virtual bool QUELMAR_CALL GetPicture(int32_t index, int32_t* kind, const char** mimeType,
                                         const char** description, const void** data, int32_t* size) = 0;
};

// Optional on the sink objects of the shipped encoders: every text tag and
// picture to write with the file, set before Open, named as in ITagList. A
// name that the container has no field for becomes a custom field. Where a
// sink offers both this and ITagWriter, the two add to one set of tags.
struct ITagListWriter : IUnknown {
    static constexpr GUID iid = {0xB7496AB0, 0xFE64, 0x4853, {0x91, 0xF6, 0x94, 0xC5, 0xC4, 0x97, 0xA8, 0x7D}};
    // Adds a value to the tag `name` (texts are copied); false when the sink is
    // open already, its container holds no tags, or the name is empty.
    virtual bool QUELMAR_CALL AddTag(const char* name, const char* value) = 0;
    // Adds a picture (the bytes are copied); false when the sink is open
    // already, its container holds no pictures, or the picture is empty or
    // larger than kLargestPicture.
    virtual bool QUELMAR_CALL AddPicture(int32_t kind, const char* mimeType, const char* description,
                                         const void* data, int32_t size) = 0;
};

// A message box that the library offers in the manager's service table, under
// IMessageBox::iid, from the moment the manager is made: plug-ins show their
// about box through it and need no user-interface toolkit of their own. On Linux
// it is shown by the library's dialog module. A host that shows messages its own
// way may unregister it and register its own object under the same GUID.
struct IMessageBox : IUnknown {
    static constexpr GUID iid = {0x4B8F2D36, 0x51C7, 0x4E0A, {0x9D, 0x63, 0x2A, 0xE4, 0x70, 0x1B, 0xC8, 0x95}};
    // Shows `text` under the caption `title`, modally, on the calling thread,
    // and returns once the user has dismissed it. False when no message box can
    // be shown (on Linux without a display).
    // Threads: any thread, without a lock; a plug-in calls it from the thread
    // that asked it to show something (ShowAbout, Configure).
    virtual bool QUELMAR_CALL Show(const char* title, const char* text) = 0;
};

// Optional on the conversions of the shipped converter; a source or sink adapter
// answers it for the conversion it holds while open. What the conversion had to
// change in the samples.
struct IConversionReport : IUnknown {
    static constexpr GUID iid = {0x301D6FE5, 0x8BFD, 0x4CD5, {0xAC, 0xAF, 0xEF, 0x4F, 0xAE, 0x12, 0x86, 0xF5}};
    // Output samples (one per channel of a frame) that fell outside the output's
    // range and were clipped to it, since the conversion was created.
    // Threads: as IConversion::Convert.
    virtual uint64_t QUELMAR_CALL GetClippedSamples() = 0;
};

// On the manager: its settings as they are stored for the user, below the company
// and product keys set on the manager (IRegistryLocation). Reads and writes go to
// the store at once, so a host can show and change them while no manager of its
// runs: the manager reads them at its first Initialize and writes its own values
// back at its last Finish, over what was written meanwhile.
struct IStoredSettings : IUnknown {
    static constexpr GUID iid = {0x17A07079, 0x7A2A, 0x479E, {0xA3, 0x40, 0xBC, 0x9E, 0x65, 0xF0, 0x4B, 0x3E}};
    // The texts below are copied like snprintf: at most `size` bytes with the
    // terminating zero (nothing when buffer is null or size is 0); the result is
    // the length of the whole text.
    // Where the user's settings are kept: "HKEY_CURRENT_USER" on Windows, the
    // registry file's path on Linux.
    // Threads: any thread, without a lock.
    virtual int32_t QUELMAR_CALL GetStoreLocation(char* buffer, int32_t size) = 0;
    // The key below it that holds the manager's values ("Software\...\Quelmar").
    // Threads: any thread; it reads the company and product keys, which do not
    // change once the manager is initialized.
    virtual int32_t QUELMAR_CALL GetSettingsKey(char* buffer, int32_t size) = 0;
    // A stored value (StoredSetting); false, leaving *value as it was, when it is
    // not stored or not a number.
    // Threads: as GetSettingsKey; the store takes its own lock (on Linux, the
    // registry file's lock, which other processes share).
    virtual bool QUELMAR_CALL ReadSetting(int32_t which, uint32_t* value) = 0;
    // Threads: as ReadSetting.
    virtual bool QUELMAR_CALL WriteSetting(int32_t which, uint32_t value) = 0;
};

// The values of IStoredSettings. Absent values count as 0.
enum StoredSetting : int32_t {
    // Where artist and title come from: 0 the file's tags, with the file name
    // filling what they lack; 1 always the tags; 2 always the file name.
    kSettingArtistTitleSource = 1,
    // How a file name is laid out: 0 "Artist - Title", 1 "Title - Artist".
    kSettingArtistTitleFormat = 2,
};

// On the manager: the key under which the decoder order remembers a component,
// the text that ISourceOrder::SetOrder saves for it.
struct IOrderKeys : IUnknown {
    static constexpr GUID iid = {0x21B6C1A3, 0x8CA5, 0x4D23, {0xAF, 0x89, 0x03, 0x0B, 0x49, 0x72, 0xAD, 0x70}};
    // Copied like IStoredSettings' texts. A component that is not in the component
    // list and has no identity gets the key of an empty module name and index 0.
    // Threads: any thread, without a lock; it reads the component list (between
    // the first Initialize and the last Finish) and may call the component's
    // IComponentIdentity::GetId.
    virtual int32_t QUELMAR_CALL GetOrderKey(IComponent* component, char* buffer, int32_t size) = 0;
};


// What the manager's last scan of its plug-in folder did with a file, or with a
// component that a module handed out. New steps may be added at the end; a host
// shows an unknown one through ILoadReport::GetStepName. Their texts and ids are
// in LoadSteps.h.
enum LoadStep : int32_t {
    // The module loaded and its primary-object export handed out its components
    // (a component: it initialized and is in the component list).
    kLoadLoaded = 0,
    // Not loaded: its name does not pass the plug-in name filter.
    kLoadSkippedByName = 1,
    // The system would not load it (a file that is not a module, a missing
    // dependency, an undefined symbol); the detail is the system's text.
    kLoadNotAModule = 2,
    // It lacks one of the two exports and was unloaded; the detail names it.
    kLoadEntryMissing = 3,
    // Its primary-object export faulted; the detail says with what signal or
    // exception. The module stays loaded, without components.
    kLoadEntryFaulted = 4,
    // Its primary-object export returned false, or true without a component.
    // The module stays loaded, without components.
    kLoadEntryFailed = 5,
    // A component: its Initialize returned false and it was dropped; the detail
    // is the text of the error object it gave, when it gave one.
    kLoadInitializeFailed = 6,
    // Its own code faulted, threw or aborted while the system loaded it (a static
    // constructor); the detail says with what.
    kLoadFaulted = 7,
    // Not loaded: earlier processes stopped (crashed, were killed or hung) inside
    // a call into this module, two in a row, or its own code ended one (exit, a
    // stop signal it raised); the file has not changed since. The detail names
    // the call and how.
    kLoadStoppedAProcess = 8,
    // Not loaded: users other than its owner and root can write the file, the
    // plug-in folder, or the folder of the file a link leads to; the detail names
    // it (the real file for a link).
    kLoadWritableByOthers = 9,
    // A component (or, for a file, its module's entry point, ready-to-finish
    // export or unloading): its code faulted, threw or aborted in a call that the
    // library made, and it was set aside for the rest of the process; the library
    // calls it no more and it leaves the component list. The detail names the call
    // and what was caught.
    kLoadSetAside = 10,
};

// On the manager: the report of its last plug-in folder scan, kept from the
// scan (the first Initialize) until the next one, Finish included. Files are in
// scan order, each module's components in the order of the component list.
// Texts are copied like IStoredSettings' ones; out-of-range indexes give -1 (or
// an empty text, or false). Threads: every method takes the process lock, so it
// waits while an Initialize or Finish runs on another thread and reads the report
// whole.
struct ILoadReport : IUnknown {
    static constexpr GUID iid = {0x6A3E94C2, 0x1F5B, 0x4D8E, {0x9C, 0x07, 0x52, 0xB1, 0xE8, 0x3D, 0x46, 0xA9}};
    // The plug-in folder as the scan saw it (absolute), and whether it existed.
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetFolder(char* buffer, int32_t size) = 0;
    // Threads: any thread, under the process lock.
    virtual bool QUELMAR_CALL FolderFound() = 0;

    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetFileCount() = 0;
    // The file's name, without folder.
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetFileName(int32_t file, char* buffer, int32_t size) = 0;
    // A LoadStep: kLoadLoaded, or the step at which it was skipped or failed.
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetFileStep(int32_t file) = 0;
    // The system's or the plug-in's own text for a failure; empty otherwise.
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetFileDetail(int32_t file, char* buffer, int32_t size) = 0;

    // The components that the module's primary-object export handed out.
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetComponentCount(int32_t file) = 0;
    // The name the component gave after its Initialize.
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetComponentName(int32_t file, int32_t index, char* buffer, int32_t size) = 0;
    // kLoadLoaded or kLoadInitializeFailed.
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetComponentStep(int32_t file, int32_t index) = 0;
    // Threads: any thread, under the process lock.
    virtual int32_t QUELMAR_CALL GetComponentDetail(int32_t file, int32_t index, char* buffer, int32_t size) = 0;
    // The component with one reference for the caller, while it is in the
    // component list; false otherwise.
    // Threads: any thread, under the process lock.
    virtual bool QUELMAR_CALL GetComponent(int32_t file, int32_t index, IComponent** out) = 0;

    // A short text for a step ("loaded", "not a module", ...), owned by the
    // library; "unknown step" for a value it does not know.
    // Threads: any thread, without a lock.
    virtual const char* QUELMAR_CALL GetStepName(int32_t step) = 0;
};

// On the manager: why the user's settings store could not be used.
// Threads: the text is the calling thread's own.
struct IStoreProblem : IUnknown {
    static constexpr GUID iid = {0x067DB572, 0x6B10, 0x40AC, {0x9D, 0xA8, 0xA3, 0x16, 0xF7, 0xF0, 0x10, 0x90}};
    // Why the calling thread's last read or write of the store failed ("the
    // settings path /x is a device, a FIFO or a socket, not a regular file; it is
    // left alone"), copied like IStoredSettings' texts; empty when it did not
    // fail, or when the system gives no reason (Windows).
    virtual int32_t QUELMAR_CALL GetStoreProblem(char* buffer, int32_t size) = 0;
};

// On the manager: the notes by which a module that stopped processes (a crash no
// guard could catch, a kill, a hang that someone ended) inside its calls in two
// runs in a row, or whose own code ended one, is left out of later scans
// (kLoadStoppedAProcess) until its file changes.
// Threads: any thread; ForgetLoadNotes before the first Initialize of a run.
struct ILoadNotes : IUnknown {
    static constexpr GUID iid = {0xF5119738, 0xE691, 0x429E, {0xAF, 0xD1, 0x61, 0x41, 0xF4, 0x09, 0xE0, 0x9B}};
    // Forgets the notes of earlier processes, so that the next scan tries every
    // module again; false when a note could not be removed.
    virtual bool QUELMAR_CALL ForgetLoadNotes() = 0;
    // Why the last scan could keep no notes of its own (their folder cannot be
    // written, so a module that stops the process is loaded again next time),
    // copied like IStoredSettings' texts; empty when it could.
    virtual int32_t QUELMAR_CALL GetLoadNotesProblem(char* buffer, int32_t size) = 0;
};

// How IOpenObserver::OnDecoder found a decoder in one pass.
enum DecoderVerdict : int32_t {
    // Not asked: it does not read local files.
    kDecoderSkippedKind = 1,
    // Not asked in the extension pass: it does not list the file's extension (or
    // lists none).
    kDecoderSkippedExtension = 2,
    // Not asked: its open flags lack what the call required or have what it
    // excluded.
    kDecoderSkippedFlags = 3,
    // Asked, and it did not open the file: OpenPath returned false, or true
    // without a source.
    kDecoderRefused = 4,
    // Asked, and its OpenPath faulted.
    kDecoderFaulted = 5,
    // Asked, and it opened the file: the search ends here.
    kDecoderChosen = 6,
};

// What a host learns of one call of IObservedOpen::OpenSourceObserved, as it
// happens, on the calling thread. The objects passed in are borrowed for the
// length of the callback; AddRef what is kept.
struct IOpenObserver : IUnknown {
    static constexpr GUID iid = {0x8D2F6B14, 0x3C7A, 0x4E59, {0xB6, 0x0E, 0x9A, 0x41, 0xD7, 0x25, 0x8C, 0x63}};
    // How a path was read: kSourceLocalFile, kSourceHttp or kSourceFtp, or 0 when
    // it was rejected, with an error object that says why (null otherwise). Comes
    // first, and again for the local file that a downloader fetched.
    // Threads: on the thread of OpenSourceObserved, without a lock.
    virtual void QUELMAR_CALL OnPath(const char* path, uint32_t kind, IErrorObject* error) = 0;
    // A downloader that handles the URL's kind was asked for it: on success
    // `localPath` is where the data went; otherwise `error` is its reason (null
    // when it gave none, or when the call passed no error pointer).
    // Threads: as OnPath.
    virtual void QUELMAR_CALL OnDownload(IComponent* downloader, bool fetched, const char* localPath,
                                         IErrorObject* error) = 0;
    // A decoder in one pass (0: by extension, 1: any decoder), in the order in
    // which they are tried. `error` is the refusing decoder's error object (or
    // null); `fault` says what the fault guard caught, for kDecoderFaulted.
    // Threads: as OnPath.
    virtual void QUELMAR_CALL OnDecoder(int32_t pass, IComponent* decoder, int32_t verdict, IErrorObject* error,
                                        const char* fault) = 0;
    // The conversion of the adapter that wraps the chosen source: the format the
    // source reports, the format asked for, and the converter the adapter's Open
    // will use (the default converter); null when the two formats are the same
    // or there is no default converter. Only for calls with kOpenWithAdapter.
    // Threads: as OnPath.
    virtual void QUELMAR_CALL OnConversion(const AudioFormat* source, const AudioFormat* target,
                                           IFormatConverter* converter) = 0;
};

// On the manager: OpenSource with an observer for that one call. The plug-ins
// see exactly the calls that OpenSource would make; without an observer (null)
// it is OpenSource.
struct IObservedOpen : IUnknown {
    static constexpr GUID iid = {0xC41E7A90, 0x5B28, 0x4F3D, {0x8A, 0x6C, 0x1D, 0xE3, 0x97, 0x50, 0x2B, 0xF4}};
    // *out, error and the result as OpenSource's (Manager.h).
    // Threads: as OpenSource: any thread, beside other opens, without a lock;
    // the observer is called on this thread only.
    virtual bool QUELMAR_CALL OpenSourceObserved(const char* path, const AudioFormat* format, void** out,
                                                 int32_t pass, uint32_t required, uint32_t excluded,
                                                 IErrorObject** error, IOpenObserver* observer) = 0;
};

}  // namespace quelmar

#endif
