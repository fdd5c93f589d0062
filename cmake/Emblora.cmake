# Shared build helpers. Every target gets the same warnings; each folder lists its own sources.

function(emblora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
endfunction()

# Ninja's automoc step reruns only for the files its last run read, so a header or a source with its own
# .moc added to a folder (by a rebase or a new class) would go unmocced until a known file changed. When the
# target's list of files changes, its automoc stamp is removed so the step runs again.
function(emblora_autogen_follows_sources target)
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.(h|cpp)$")
  list(SORT _sources)
  get_target_property(_bin ${target} BINARY_DIR)
  set(_list "${_bin}/${target}_autogen_files.txt")
  string(JOIN "\n" _now ${_sources})
  set(_before "")
  if(EXISTS "${_list}")
    file(READ "${_list}" _before)
  endif()
  if(NOT _now STREQUAL _before)
    file(WRITE "${_list}" "${_now}")
    file(REMOVE "${_bin}/${target}_autogen/timestamp")
  endif()
endfunction()

# Collects the sources of one folder (non-recursive) into a variable, so each module folder owns its files.
function(emblora_glob out dir)
  file(GLOB _files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# emblora_test(NAME core-foundation-undo SOURCES a.cpp LIBS emblora_core)
# One Qt Test executable per name, run under the offscreen platform with private settings and data.
function(emblora_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} emblora_testsupport Qt6::Test)
  target_compile_definitions(${T_NAME} PRIVATE EMBLORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                               EMBLORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               EMBLORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  emblora_warnings(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(EMBLORA_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 5")  # sanitized code runs several times slower
  endif()
  # A home of its own for every test, so a test that writes settings before (or without) isolating itself
  # never writes the user's; EmbloraTest::isolateEnvironment() then gives each run a fresh one.
  set(_home ${CMAKE_BINARY_DIR}/test-homes/${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;EMBLORA_LANGUAGE=en;EMBLORA_STRICT_KEYS=1;QT_LOGGING_RULES=emblora.*.debug=false;HOME=${_home};XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache")
endfunction()
