# SPDX-License-Identifier: MIT
# Converts a tone file with the example plug-ins through `quelmar convert` and
# checks the WAV it writes, that nothing else is left in the output folder, and
# that an existing output is kept unless --force is given, and the same bytes
# on standard output with -o -.
#   cmake -DQUELMAR=exe -DEMULATOR=wine-or-empty -DPLUGINS=dir -DINPUT=file -DOUTDIR=dir -P ConvertExample.cmake
file(REMOVE_RECURSE ${OUTDIR})
file(MAKE_DIRECTORY ${OUTDIR})
set(output "${OUTDIR}/Tone Band - Tone Song.wav")

function(run expected_zero)
  execute_process(COMMAND ${EMULATOR} ${QUELMAR} --plugins ${PLUGINS} convert ${ARGN} -d ${OUTDIR} ${INPUT}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected_zero AND NOT status EQUAL 0)
    message(FATAL_ERROR "convert failed (${status}): ${out} ${err}")
  elseif(NOT expected_zero AND status EQUAL 0)
    message(FATAL_ERROR "convert succeeded where it must fail: ${out} ${err}")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_files count)
  file(GLOB left "${OUTDIR}/*" "${OUTDIR}/.*")
  list(LENGTH left n)
  if(NOT n EQUAL count)
    message(FATAL_ERROR "the output folder holds ${n} files, not ${count}: ${left}")
  endif()
endfunction()

# Without a converter plug-in another bit depth fails, leaving nothing behind.
run(FALSE -b 24)
if(NOT err MATCHES "no converter delivers 44100 Hz/24 bits/1 channels")
  message(FATAL_ERROR "unclear message: ${err}")
endif()
expect_files(0)

run(TRUE)
file(SIZE ${output} size)
# 44-byte header, 1.5 s of 44100 Hz mono at 16 bits.
if(NOT size EQUAL 132344)
  message(FATAL_ERROR "unexpected size ${size} of ${output}")
endif()
expect_files(1)

file(WRITE ${output} "keep")
run(FALSE)
file(READ ${output} kept)
if(NOT kept STREQUAL "keep")
  message(FATAL_ERROR "an existing output was changed")
endif()
run(TRUE --force)
file(SIZE ${output} size)
if(NOT size EQUAL 132344)
  message(FATAL_ERROR "unexpected size ${size} after --force")
endif()

# "-o -": the same bytes on standard output (binary on Windows: a line end that
# became CR LF would show here), nothing beside them in the output folder.
execute_process(COMMAND ${EMULATOR} ${QUELMAR} --plugins ${PLUGINS} convert -q -o - ${INPUT}
  RESULT_VARIABLE status OUTPUT_FILE ${OUTDIR}.stdout.wav ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "convert -o - failed (${status}): ${err}")
endif()
file(SHA256 ${output} expected)
file(SHA256 ${OUTDIR}.stdout.wav written)
if(NOT written STREQUAL expected)
  file(SIZE ${OUTDIR}.stdout.wav size)
  message(FATAL_ERROR "standard output holds other bytes (${size}) than the file the same conversion writes")
endif()
expect_files(1)
