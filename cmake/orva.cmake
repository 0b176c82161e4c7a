# orva_add_library(<target> <dir> [DEPS ...])
# Builds every .cpp below <dir> into a static library. Each source gets
# ORVA_SRC, its base name without folder or extension: the name the library
# logs and records in the error record.
function(orva_set_source_names)
  foreach(src IN LISTS ARGN)
    get_filename_component(name "${src}" NAME_WE)
    set_property(SOURCE "${src}" APPEND PROPERTY COMPILE_DEFINITIONS "ORVA_SRC=\"${name}\"")
  endforeach()
endfunction()

function(orva_sanitize target)
  if(ORVA_SANITIZE)
    target_compile_options(${target} PRIVATE ${ORVA_SAN_FLAGS})
    target_link_options(${target} PRIVATE ${ORVA_SAN_FLAGS})
    # A sanitized position-independent program applies some 400,000
    # relocations at each start (and each page they touch is copied at each
    # fork after); the tests start them thousands of times.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -no-pie)
    endif()
  endif()
endfunction()

function(orva_add_library target dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    # Headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${dir}/include")
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  orva_set_source_names(${srcs})
  add_library(${target} STATIC ${srcs})
  set_property(GLOBAL APPEND PROPERTY ORVA_LIBRARIES ${target})
  target_include_directories(${target} PUBLIC "${dir}/include")
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  orva_sanitize(${target})
endfunction()

# The test framework and harness headers, parsed once per test program instead
# of once per source: parsing them was half of a test source's compile time.
set(ORVA_TEST_PCH <string> <vector> <map> <functional> <gtest/gtest.h>
  ${PROJECT_SOURCE_DIR}/tests/sandbox/harness.h)
function(orva_test_pch target)
  target_precompile_headers(${target} PRIVATE ${ORVA_TEST_PCH})
endfunction()

# orva_add_test(<target> <dir> [DEPS ...] [EXCLUDE <subdir> ...]): one
# GoogleTest program from every .cpp below <dir>, but for the subfolders
# named (those that are programs of their own). Its cases are dealt round-robin into CTest tests of about
# ORVA_CASES_PER_SHARD cases each, "<target>.shard<K>"; each shard starts the
# program once, which forks every case into a fresh appliance root of its own
# and kills a case that runs longer than its limit (see tests/README.md).
set(ORVA_CASES_PER_SHARD 30 CACHE STRING "Test cases per CTest test (shard) of a test program")
set(ORVA_SHARDS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/orva_shards.cmake)
function(orva_add_test target dir)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(sub IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  orva_set_source_names(${srcs})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE orva_testmain ${A_DEPS})
  orva_sanitize(${target})
  orva_test_pch(${target})
  add_dependencies(${target} orva-sandbox fakebin fakekernel)
  # The shards are counted from the built program's own list of cases.
  set(shards_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D NAME=${target}
      -D PER_SHARD=${ORVA_CASES_PER_SHARD} -D OUT=${shards_file}
      -D TIMES=${PROJECT_BINARY_DIR}/Testing/case_times.tsv -P ${ORVA_SHARDS_SCRIPT}
    BYPRODUCTS ${shards_file} VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${shards_file}\")\n  include(\"${shards_file}\")\n"
    "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# The link-layer check (tools/check_link_layers.sh), a test of its own: every
# project library registered in ORVA_LIBRARIES may refer only to the project
# libraries it links, and none may reach itself; each defines every function
# its public headers declare; none includes a header of a library it may not
# link or another library's private header. Deferred to the end of the
# top-level folder so that every library is known.
function(orva_add_link_check)
  get_property(libs GLOBAL PROPERTY ORVA_LIBRARIES)
  set(content "")
  foreach(lib IN LISTS libs)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND content "${lib}|$<TARGET_FILE:${lib}>|$<JOIN:$<TARGET_PROPERTY:${lib},LINK_LIBRARIES>,$<COMMA>>|$<TARGET_PROPERTY:${lib},SOURCE_DIR>|$<JOIN:$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>,$<COMMA>>\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/link_layers.txt CONTENT "${content}")
  # The header declarations are listed by GCC's -aux-info.
  find_program(ORVA_AUX_INFO_CC NAMES gcc REQUIRED)
  set(script ${PROJECT_SOURCE_DIR}/tools/check_link_layers.sh)
  set(check /bin/bash ${script} ${CMAKE_NM} ${ORVA_AUX_INFO_CC} ${PROJECT_BINARY_DIR}/link_layers.txt)
  set(fixtures ${PROJECT_SOURCE_DIR}/tests/linklayers)
  add_test(NAME LinkLayers.LibrariesLinkOnlyDownwards COMMAND ${check})
  # The check itself: each rule fails when broken.
  add_test(NAME LinkLayers.FindsAnUndeclaredReference COMMAND ${check} orva_storage=)
  set_tests_properties(LinkLayers.FindsAnUndeclaredReference PROPERTIES
    PASS_REGULAR_EXPRESSION "orva_storage refers to [A-Za-z_0-9]+ of orva_base, which it may not link")
  add_test(NAME LinkLayers.FindsACycle COMMAND ${check} orva_base=orva_storage)
  set_tests_properties(LinkLayers.FindsACycle PROPERTIES
    PASS_REGULAR_EXPRESSION "cycle: orva_base reaches itself through the libraries it links")
  add_test(NAME LinkLayers.FindsADeclarationDefinedElsewhere COMMAND ${check}
    orva_storage+h=${fixtures}/orva/declared_elsewhere.h)
  set_tests_properties(LinkLayers.FindsADeclarationDefinedElsewhere PROPERTIES
    PASS_REGULAR_EXPRESSION "orva_storage declares OLIBCSzListAlloc in [^ ]*declared_elsewhere.h but does not define it, orva_base does")
  add_test(NAME LinkLayers.FindsADeclarationNeverDefined COMMAND ${check}
    orva_base+h=${fixtures}/orva/declared_elsewhere.h)
  set_tests_properties(LinkLayers.FindsADeclarationNeverDefined PROPERTIES
    PASS_REGULAR_EXPRESSION "orva_base declares OLIBCLinkLayersNeverDefined in [^ ]*declared_elsewhere.h but does not define it\n")
  add_test(NAME LinkLayers.FindsAnIncludeFromAbove COMMAND ${check}
    orva_storage+src=${fixtures}/includes_from_above.h)
  set_tests_properties(LinkLayers.FindsAnIncludeFromAbove PROPERTIES
    PASS_REGULAR_EXPRESSION "orva_storage includes orva/share.h of orva_share, which it may not link")
  add_test(NAME LinkLayers.FindsAnotherLibrarysPrivateHeader COMMAND ${check}
    orva_storage+src=${fixtures}/includes_private.h)
  set_tests_properties(LinkLayers.FindsAnotherLibrarysPrivateHeader PROPERTIES
    PASS_REGULAR_EXPRESSION "orva_storage includes [.][.]/[.][.]/sdk/base/list/list_internal.h, a private header of orva_base")
endfunction()
