# SPDX-License-Identifier: MIT
# The audio path: decoder order, source resolution, the source and sink adapters
# and track info, tested against fixture modules built here.
quelmar_fixture_plugin(fx_dec_open AudioDecoder.cpp FX_NAME="open" FX_ID=1)
quelmar_fixture_plugin(fx_dec_any AudioDecoder.cpp FX_NAME="any" FX_ID=2 FX_NO_EXTENSION_LIST)
quelmar_fixture_plugin(fx_dec_plain AudioDecoder.cpp FX_NAME="plain" FX_ID=3 FX_OPEN_FLAGS=0)
quelmar_fixture_plugin(fx_dec_fail AudioDecoder.cpp FX_NAME="fail" FX_ID=4 FX_BEHAVIOUR=1)
quelmar_fixture_plugin(fx_dec_fail_a AudioDecoder.cpp FX_NAME="failA" FX_ID=5 FX_BEHAVIOUR=2
  FX_ERROR_CODE=0x8000A001)
quelmar_fixture_plugin(fx_dec_fail_b AudioDecoder.cpp FX_NAME="failB" FX_ID=6 FX_BEHAVIOUR=2
  FX_ERROR_CODE=0x8000B002)
quelmar_fixture_plugin(fx_dec_fail_other AudioDecoder.cpp FX_NAME="failOther" FX_ID=7 FX_BEHAVIOUR=2
  FX_ERROR_CODE=0x8000C003 FX_EXTENSIONS="wav,ogg")
quelmar_fixture_plugin(fx_dec_throw AudioDecoder.cpp FX_NAME="throw" FX_ID=8 FX_BEHAVIOUR=3)
quelmar_fixture_plugin(fx_dec_abort AudioDecoder.cpp FX_NAME="abort" FX_ID=16 FX_BEHAVIOUR=5)
quelmar_fixture_plugin(fx_dec_fault AudioDecoder.cpp FX_NAME="fault" FX_ID=9 FX_BEHAVIOUR=4)
quelmar_fixture_plugin(fx_dec_noext AudioDecoder.cpp FX_NAME="noext" FX_ID=10 FX_EXTENSIONS="")
quelmar_fixture_plugin(fx_dec_remote AudioDecoder.cpp FX_NAME="remote" FX_ID=11 FX_SOURCE_KINDS=2)
quelmar_fixture_plugin(fx_dec_nofactory AudioDecoder.cpp FX_NAME="nofactory" FX_ID=12 FX_NO_FACTORY)
# Its identifier is {00112233-4455-6677-8899-AABBCCDDEEFF}, given as it lies in memory.
quelmar_fixture_plugin(fx_dec_identity AudioDecoder.cpp FX_NAME="ident" FX_ID=13
  "FX_IDENTITY=0x33,0x22,0x11,0x00,0x55,0x44,0x77,0x66,0x88,0x99,0xAA,0xBB,0xCC,0xDD,0xEE,0xFF")
quelmar_fixture_plugin(fx_dec_multi AudioDecoder.cpp FX_NAME="multi" FX_ID=14 FX_COUNT=3 FX_EXTRA_ENCODER)
quelmar_fixture_plugin(fx_dec_fifty AudioDecoder.cpp FX_NAME="dec" FX_ID=15 FX_COUNT=50 FX_EXTENSIONS="wav")
quelmar_fixture_plugin(fx_dl_write AudioDownloader.cpp FX_NAME="fetch")
quelmar_fixture_plugin(fx_dl_ftp AudioDownloader.cpp FX_NAME="ftponly" FX_KINDS=4)
quelmar_fixture_plugin(fx_dl_fail AudioDownloader.cpp FX_NAME="refuse" FX_BEHAVIOUR=1)
quelmar_fixture_plugin(fx_dl_quiet AudioDownloader.cpp FX_NAME="quiet" FX_BEHAVIOUR=2)
quelmar_fixture_plugin(fx_dl_url AudioDownloader.cpp FX_NAME="bounce" FX_BEHAVIOUR=3)
quelmar_fixture_plugin(fx_converter AudioConverter.cpp FX_WITH_OPTIONS)
quelmar_fixture_plugin(fx_converter_plain AudioConverter.cpp)
quelmar_fixture_plugin(fx_encoder AudioEncoder.cpp)

quelmar_test(audio_tests
  audio/AudioHost.cpp
  audio/SourceOrderTest.cpp
  audio/SourceResolverTest.cpp
  audio/SourceAdapterTest.cpp
  audio/ObservedOpenTest.cpp
  audio/SinkAdapterTest.cpp
  audio/TrackInfoTest.cpp
  audio/FaultTest.cpp
  audio/ConcurrencyTest.cpp)
