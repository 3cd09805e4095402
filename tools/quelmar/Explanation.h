// SPDX-License-Identifier: MIT
// Why an input opened the way it did: what the library's observer of one
// OpenSource call saw (how the path was read, the downloads, each decoder of each
// pass with its verdict, the conversion), kept in plain fields for the text and
// JSON forms of `quelmar info --explain` and for the reasons of a failed open.
#ifndef QUELMAR_TOOLS_QUELMAR_EXPLANATION_H
#define QUELMAR_TOOLS_QUELMAR_EXPLANATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "Host.h"

namespace quelmar::tool {

// The kind of a path that this program fetched itself (https) before the
// library saw its local copy.
constexpr uint32_t kPathFetchedByHost = 0x100;

struct Explanation {
    struct Path {
        std::string text;
        uint32_t kind = 0;  // kSourceLocalFile, kSourceHttp, kSourceFtp, or 0: rejected
        std::string error;  // why it was rejected
    };
    struct Download {
        std::string name, module;
        bool fetched = false;
        std::string localPath, error;
    };
    struct Decoder {
        int32_t pass = 0;  // 0: by extension, 1: any decoder
        std::string name, module;
        int32_t verdict = 0;  // DecoderVerdict
        std::string error;    // the decoder's reason, or what the fault guard caught
    };
    struct Conversion {
        bool present = false;  // the call wrapped the source in an adapter
        AudioFormat source{}, target{};
        std::string converter;  // empty: none needed, or none available
        bool needed = false;    // the formats differ
    };

    std::vector<Path> paths;
    std::vector<Download> downloads;
    std::vector<Decoder> decoders;
    Conversion conversion;
};

// An observer that records into `into` (which must outlive it), naming
// components and error objects through `host`.
Ptr<IOpenObserver> RecordingObserver(const Host& host, Explanation* into);

// The kind of a path for people ("local file", "http", "ftp", "rejected") and as
// its JSON id ("local-file", ...); a decoder's verdict likewise ("skipped: does
// not list the extension" and "skipped-extension").
std::string KindText(uint32_t kind);
std::string KindId(uint32_t kind);
std::string VerdictText(int32_t verdict);
std::string VerdictId(int32_t verdict);
std::string FormatText(const AudioFormat& format);

// The explanation for people, as `info --explain` prints it.
void PrintExplanation(const Explanation& explanation);

// One line for each decoder that was asked and did not open the file, with its
// reason, each line starting with "  "; empty when none was asked.
std::string DecoderReasons(const Explanation& explanation);

}  // namespace quelmar::tool

#endif
