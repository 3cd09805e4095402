// SPDX-License-Identifier: MIT
// Plain types and numbers shared by the library, hosts and plug-ins.
#ifndef QUELMAR_TYPES_H
#define QUELMAR_TYPES_H

#include <cstdint>
#include <cstring>

namespace quelmar {

// 16 bytes: a 32-bit number, two 16-bit numbers and eight bytes, each number
// stored least significant byte first on the platforms we build for.
struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

// Byte-for-byte equality, compared as four 32-bit words.
inline bool IsEqualGuid(const GUID& a, const GUID& b) {
    uint32_t wa[4];
    uint32_t wb[4];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[3] == wb[3];
}
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGuid(a, b); }
inline bool operator!=(const GUID& a, const GUID& b) { return !IsEqualGuid(a, b); }

// Sample format: rate in frames per second, bits per sample, channel count.
struct AudioFormat {
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t channels;
};
static_assert(sizeof(AudioFormat) == 12, "AudioFormat is three 32-bit integers");

// Bits per sample / 8 (truncating) x channels x rate, in 64-bit arithmetic, so
// that no format of 32-bit fields overflows it.
inline int64_t ByteRate(const AudioFormat& f) {
    return int64_t(f.bitsPerSample / 8) * int64_t(f.channels) * int64_t(f.sampleRate);
}

inline bool SameFormat(const AudioFormat& a, const AudioFormat& b) {
    return a.bitsPerSample == b.bitsPerSample && a.channels == b.channels &&
           a.sampleRate == b.sampleRate;
}

// Where a component came from: its module's file name (no folder, cut at 255
// characters, zero-terminated) and its position in the collection that held it.
struct ComponentOrigin {
    char moduleFileName[256];
    int32_t index;
};
static_assert(sizeof(ComponentOrigin) == 260, "ComponentOrigin layout");

// Results of query-interface (bit patterns of the usual HRESULT values).
constexpr int32_t kOk = 0;
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);

// Component type codes (IComponent::GetType).
enum ComponentType : int32_t {
    kTypeCollection = 2,
    kTypeDecoder = 3,
    kTypeEncoder = 4,
    kTypeConverter = 5,
    kTypeDownloader = 6,
};

// SourceKind bits; only the low byte of a reported value is looked at.
enum SourceKind : uint32_t {
    kSourceLocalFile = 1,
    kSourceHttp = 2,
    kSourceFtp = 4,
};

// Bit of OpenSource's `required` word that asks for a converting adapter. It takes
// part in the choice of decoder like any other bit.
constexpr uint32_t kOpenWithAdapter = 0x1000;

// Size of the buffer a downloader writes the local file's path into.
constexpr int32_t kMaxPath = 260;

// Error codes carried by error objects (IErrorObject::GetCode).
namespace err {
constexpr uint32_t Failure = 0x80000000u;
constexpr uint32_t InvalidParameter = 0x80000001u;
constexpr uint32_t InsufficientBuffer = 0x80000002u;
constexpr uint32_t BadPathName = 0x80000003u;
constexpr uint32_t FileInvalid = 0x80000004u;
constexpr uint32_t CallNotImplemented = 0x80000005u;
constexpr uint32_t EndOfFile = 0x80000006u;
constexpr uint32_t OpenFailed = 0x80000007u;
constexpr uint32_t SeekFailed = 0x80000008u;
constexpr uint32_t BadFormat = 0x80000009u;
constexpr uint32_t ServiceNotActive = 0x80000010u;
constexpr uint32_t ReadFault = 0x80000011u;
constexpr uint32_t WriteFault = 0x80000012u;
constexpr uint32_t WrongCall = 0x80000013u;
constexpr uint32_t FileNotFound = 0x80000014u;
}  // namespace err

// Change events that the manager raises itself (sender: its main interface).
enum ChangeEvent : int32_t {
    kEventHostText = 300,
    kEventHostNumber = 301,
    kEventHostText2 = 302,
    kEventLanguage = 400,
};

}  // namespace quelmar

#endif
