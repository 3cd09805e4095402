# SPDX-License-Identifier: MIT
# The shipped plug-ins' own libraries.
get_property(audio_only_ffmpeg GLOBAL PROPERTY QUELMAR_AUDIO_ONLY_FFMPEG)
if(audio_only_ffmpeg)
  # Built on the audio-only FFmpeg: the first file decoded loads no library of
  # the system's FFmpeg, nor the many that those pull in.
  foreach(library quelmar-ffmpeg quelmar-ffmpeg-pcm)
    if(TARGET ${library})
      add_test(NAME plugin_${library}_needs_no_system_ffmpeg COMMAND sh -c
        "! objdump -p \"$1\" | grep -E 'NEEDED.*(libav|libsw)'" sh $<TARGET_FILE:${library}>)
    endif()
  endforeach()
endif()
