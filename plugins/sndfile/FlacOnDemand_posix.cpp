// SPDX-License-Identifier: MIT
// libFLAC, opened the first time the plug-in decodes FLAC that libsndfile does
// not read (FlacSource.cpp), as SndfileOnDemand_posix.cpp opens libsndfile. (The
// Windows build links a static libFLAC into the module.)
#include <FLAC/stream_decoder.h>

#include "SystemLibrary_posix.h"

namespace {

// Routes the stream decoder calls of libFLAC through one shared library object, so that decoding
// code can keep using the names and types of the FLAC header. Flac() supplies that object, and the
// forwarding lines below pair a libFLAC function with its signature, its argument list and a
// fallback result. A further libFLAC function needs its own line here to go the same way.
const quelmar::plugins::SystemLibrary& Flac() {
    // A function-local static is built on the first call, not at program start, and C++ makes
    // threads that arrive together wait for that one construction. Later calls return the same
    // object.
    static const quelmar::plugins::SystemLibrary library(QUELMAR_FLAC_SONAME, "libFLAC");
    return library;
}

}  // namespace

// `params` and `args` carry their own parentheses so that the commas inside them do not split the
// macro's arguments: `(decoder, sample)` counts as one argument, not two.
#define QUELMAR_FLAC_FORWARD(result, name, params, args, fallback) QUELMAR_FORWARD(Flac, result, name, params, args, fallback)

// The last argument has to fit the function's result type, hence `void()` where nothing is
// returned. The others are values that libFLAC's callers already treat as failure: a null decoder,
// false, the aborted state or an init status other than OK.
QUELMAR_FLAC_FORWARD(FLAC__StreamDecoder*, FLAC__stream_decoder_new, (void), (), nullptr)
QUELMAR_FLAC_FORWARD(void, FLAC__stream_decoder_delete, (FLAC__StreamDecoder * decoder), (decoder), void())
// The two ways to start decoding (FLAC's own container, Ogg) take the same calls.
#define QUELMAR_FLAC_INIT_PARAMS                                                                                \
    (FLAC__StreamDecoder * decoder, FLAC__StreamDecoderReadCallback read, FLAC__StreamDecoderSeekCallback seek, \
     FLAC__StreamDecoderTellCallback tell, FLAC__StreamDecoderLengthCallback length,                            \
     FLAC__StreamDecoderEofCallback eof, FLAC__StreamDecoderWriteCallback write,                                \
     FLAC__StreamDecoderMetadataCallback metadata, FLAC__StreamDecoderErrorCallback error, void* data)
#define QUELMAR_FLAC_INIT_ARGS (decoder, read, seek, tell, length, eof, write, metadata, error, data)
QUELMAR_FLAC_FORWARD(FLAC__StreamDecoderInitStatus, FLAC__stream_decoder_init_stream, QUELMAR_FLAC_INIT_PARAMS,
                     QUELMAR_FLAC_INIT_ARGS, FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE)
QUELMAR_FLAC_FORWARD(FLAC__StreamDecoderInitStatus, FLAC__stream_decoder_init_ogg_stream, QUELMAR_FLAC_INIT_PARAMS,
                     QUELMAR_FLAC_INIT_ARGS, FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE)
QUELMAR_FLAC_FORWARD(FLAC__bool, FLAC__stream_decoder_process_until_end_of_metadata, (FLAC__StreamDecoder * decoder),
                     (decoder), false)
QUELMAR_FLAC_FORWARD(FLAC__bool, FLAC__stream_decoder_process_single, (FLAC__StreamDecoder * decoder), (decoder),
                     false)
QUELMAR_FLAC_FORWARD(FLAC__StreamDecoderState, FLAC__stream_decoder_get_state, (const FLAC__StreamDecoder* decoder),
                     (decoder), FLAC__STREAM_DECODER_ABORTED)
QUELMAR_FLAC_FORWARD(FLAC__bool, FLAC__stream_decoder_reset, (FLAC__StreamDecoder * decoder), (decoder), false)
QUELMAR_FLAC_FORWARD(FLAC__bool, FLAC__stream_decoder_flush, (FLAC__StreamDecoder * decoder), (decoder), false)
QUELMAR_FLAC_FORWARD(FLAC__bool, FLAC__stream_decoder_seek_absolute,
                     (FLAC__StreamDecoder * decoder, FLAC__uint64 sample), (decoder, sample), false)
