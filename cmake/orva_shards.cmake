# Writes the CTest tests of one test program (cmake -P, after each build):
# its cases, as the program lists them, dealt into shards of about PER_SHARD.
#   PROGRAM  the test program      NAME   its target name
#   OUT      the file to write     TIMES  where the cases record their times
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc})")
endif()
# Case lines are indented by two spaces, suite lines are not.
string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listing}")
list(LENGTH cases count)
set(content "")
if(count GREATER 0)
  math(EXPR shards "(${count} + ${PER_SHARD} - 1) / ${PER_SHARD}")
  math(EXPR last "${shards} - 1")
  foreach(k RANGE ${last})
    # Round-robin: shard k holds cases k, k + shards, ...
    math(EXPR size "(${count} - ${k} + ${shards} - 1) / ${shards}")
    string(APPEND content
      "add_test([==[${NAME}.shard${k}]==] [==[${PROGRAM}]==] [==[--orva_shard=${k}/${shards}]==])\n"
      "set_tests_properties([==[${NAME}.shard${k}]==] PROPERTIES COST ${size} TIMEOUT 3600 "
      "ENVIRONMENT [==[ASAN_OPTIONS=detect_leaks=1;ORVA_CASE_TIMES=${TIMES}]==])\n")
  endforeach()
endif()
file(WRITE "${OUT}" "${content}")
