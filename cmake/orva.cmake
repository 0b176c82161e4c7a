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
  target_include_directories(${target} PUBLIC "${dir}/include")
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  orva_sanitize(${target})
endfunction()

# orva_add_test(<target> <dir> [DEPS ...]): one GoogleTest program from every
# .cpp below <dir>; each test case becomes its own CTest test and runs in its
# own appliance root (see tests/README.md).
function(orva_add_test target dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  orva_set_source_names(${srcs})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE orva_testmain ${A_DEPS})
  orva_sanitize(${target})
  add_dependencies(${target} orva-sandbox fakebin fakekernel)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()
