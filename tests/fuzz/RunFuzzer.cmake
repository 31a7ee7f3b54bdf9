# Runs one fuzz target for a bounded time on a fresh copy of its seed corpus.
#   cmake -DFUZZER=... -DCORPUS=... -DDICTIONARY=... -DWORK=... -DSECONDS=... -P RunFuzzer.cmake
# An empty DICTIONARY runs without one.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(GLOB seeds "${CORPUS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")

set(dictionaryOption)
if(DICTIONARY)
    set(dictionaryOption "-dict=${DICTIONARY}")
endif()

# -close_fd_mask=3 hides the target's own output (JUCE's debug assertions on odd input);
# libFuzzer's and the sanitizers' reports still come through. -seed keeps runs repeatable.
execute_process(
    COMMAND "${FUZZER}"
        -max_total_time=${SECONDS}
        -rss_limit_mb=2048
        -timeout=60
        -seed=1
        -close_fd_mask=3
        -print_final_stats=1
        ${dictionaryOption}
        "-artifact_prefix=${WORK}/artifacts/"
        "${WORK}/corpus"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    file(GLOB artifacts "${WORK}/artifacts/*")
    message(FATAL_ERROR "${FUZZER} failed (${result}); inputs kept: ${artifacts}")
endif()
