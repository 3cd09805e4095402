# SPDX-License-Identifier: MIT
# The shipped plug-ins' own libraries.
get_property(audio_only_ffmpeg GLOBAL PROPERTY QUELMAR_AUDIO_ONLY_FFMPEG)
if(audio_only_ffmpeg)
  # Built on the audio-only FFmpeg: the first file decoded loads no library of
  # the system's FFmpeg, nor the many that those pull in.
  add_test(NAME plugin_ffmpeg_needs_no_system_ffmpeg COMMAND sh -c
    "! objdump -p \"$1\" | grep -E 'NEEDED.*(libav|libsw)'" sh $<TARGET_FILE:quelmar-ffmpeg>)
endif()
