# Helpers shared by every folder's CMakeLists.txt.

set(ZEVOR_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# Debug information of the test and benchmark executables: line tables only, unless a Debug build
# asks for all of it.
set(ZEVOR_TEST_DEBUG $<$<NOT:$<CONFIG:Debug>>:-g1>)

# zevor_library(NAME [SHARED] [TESTING] [FOLDERS <dirs...>] [WITH_UNCLAIMED] [DEPS <targets...>]
#               [PRIVATE_DEPS <targets...>])
# Builds the static library zevor_NAME from the .cpp/.h/.qrc files (except main.cpp, but for TESTING) of the
# calling folder and all its subfolders, or, with FOLDERS, of the listed subfolders only
# ("." is the calling folder's own files without its subfolders). WITH_UNCLAIMED adds every
# subfolder that no library declared before it in the same folder lists, so a new subfolder
# builds without a CMake edit. src/ is on the include path, so headers are included as
# "folder/Header.h". A folder may declare several libraries; every one is recorded in the
# global property ZEVOR_LIBRARIES. SHARED builds a shared library instead. TESTING marks code
# only the tests and benchmarks use: tests/ joins the include path and the library stays out of
# ZEVOR_LIBRARIES (the probe and benchmarks link every library listed there).
function(zevor_library name)
  cmake_parse_arguments(ZL "WITH_UNCLAIMED;SHARED;TESTING" "" "FOLDERS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ZL_WITH_UNCLAIMED)
    get_property(_claimed DIRECTORY PROPERTY ZEVOR_CLAIMED_FOLDERS)
    file(GLOB _entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(_entry IN LISTS _entries)
      get_filename_component(_entry_name ${_entry} NAME)
      if(IS_DIRECTORY ${_entry} AND NOT _entry_name IN_LIST _claimed AND NOT _entry_name IN_LIST ZL_FOLDERS)
        list(APPEND ZL_FOLDERS ${_entry_name})
      endif()
    endforeach()
  endif()
  set(_srcs)
  if(NOT ZL_FOLDERS)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  foreach(_folder IN LISTS ZL_FOLDERS)
    if(_folder STREQUAL ".")
      file(GLOB _found CONFIGURE_DEPENDS
           ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
           ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    else()
      set(_dir ${CMAKE_CURRENT_SOURCE_DIR}/${_folder})
      if(NOT IS_DIRECTORY ${_dir})
        message(FATAL_ERROR "zevor_library(${name}): no folder ${_dir}")
      endif()
      file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.h ${_dir}/*.qrc)
    endif()
    list(APPEND _srcs ${_found})
    set_property(DIRECTORY APPEND PROPERTY ZEVOR_CLAIMED_FOLDERS ${_folder})
  endforeach()
  if(NOT ZL_TESTING)
    list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  endif()
  if(ZL_SHARED)
    add_library(zevor_${name} SHARED ${_srcs})
  else()
    add_library(zevor_${name} STATIC ${_srcs})
  endif()
  target_include_directories(zevor_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ZL_TESTING)
    target_include_directories(zevor_${name} PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  endif()
  target_compile_options(zevor_${name} PRIVATE ${ZEVOR_WARNINGS})
  target_link_libraries(zevor_${name} PUBLIC ${ZL_DEPS} PRIVATE ${ZL_PRIVATE_DEPS})
  target_compile_definitions(zevor_${name} PUBLIC ZEVOR_VERSION="${PROJECT_VERSION}")
  if(NOT ZL_TESTING)
    set_property(GLOBAL APPEND PROPERTY ZEVOR_LIBRARIES zevor_${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZEVOR_ALL_LIBRARIES zevor_${name})
endfunction()

# zevor_all_folders_claimed()
# After the zevor_library calls of a folder that lists FOLDERS: fails the configuration when a
# subfolder holding sources belongs to none of them (its files would silently not be built).
function(zevor_all_folders_claimed)
  get_property(_claimed DIRECTORY PROPERTY ZEVOR_CLAIMED_FOLDERS)
  file(GLOB _entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_entry IN LISTS _entries)
    if(NOT IS_DIRECTORY ${_entry})
      continue()
    endif()
    get_filename_component(_name ${_entry} NAME)
    file(GLOB_RECURSE _sources ${_entry}/*.cpp ${_entry}/*.h)
    if(_sources AND NOT _name IN_LIST _claimed)
      file(RELATIVE_PATH _shown ${CMAKE_SOURCE_DIR} ${_entry})
      message(FATAL_ERROR "${_shown} belongs to no library: add it to the FOLDERS of one in "
                          "${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()

# The gtest filter that selects the tests the files define: each suite a file defines with TEST or
# TEST_F ("Suite.*"), or test by test ("Suite.Name") a suite that files of OTHER_FILES define too,
# and each instantiation of a parameterized suite ("Prefix/Suite.*").
function(_zevor_test_filter out)
  cmake_parse_arguments(ZF "" "" "FILES;OTHER_FILES" ${ARGN})
  set(_id "[A-Za-z0-9_]+")
  set(_sp "[ \t\r\n]*")
  set(_test_re "(^|[^A-Za-z0-9_])TEST(_F)?${_sp}\\(${_sp}(${_id})${_sp},${_sp}(${_id})")
  set(_inst_re "INSTANTIATE_TEST_SUITE_P${_sp}\\(${_sp}(${_id})${_sp},${_sp}(${_id})")
  set(_others)
  foreach(_f IN LISTS ZF_OTHER_FILES)
    file(READ ${_f} _text)
    string(REGEX MATCHALL "${_test_re}" _found "${_text}")
    foreach(_m IN LISTS _found)
      string(REGEX REPLACE ".*${_test_re}" "\\3" _suite "${_m}")
      list(APPEND _others ${_suite})
    endforeach()
  endforeach()
  set(_patterns)
  foreach(_f IN LISTS ZF_FILES)
    file(READ ${_f} _text)
    string(REGEX MATCHALL "${_test_re}" _found "${_text}")
    foreach(_m IN LISTS _found)
      string(REGEX REPLACE ".*${_test_re}" "\\3" _suite "${_m}")
      string(REGEX REPLACE ".*${_test_re}" "\\4" _name "${_m}")
      if(_suite IN_LIST _others)
        list(APPEND _patterns "${_suite}.${_name}")
      else()
        list(APPEND _patterns "${_suite}.*")
      endif()
    endforeach()
    string(REGEX MATCHALL "${_inst_re}" _found "${_text}")
    foreach(_m IN LISTS _found)
      string(REGEX REPLACE "${_inst_re}" "\\1/\\2.*" _pattern "${_m}")
      list(APPEND _patterns "${_pattern}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _patterns)
  list(JOIN _patterns ":" _filter)
  set(${out} "${_filter}" PARENT_SCOPE)
endfunction()

# zevor_tests(FOLDER LIBS <targets...>)
# One executable, FOLDER_tests, holds the tests of tests/FOLDER. Each file's name gives its tests
# their ctest label and Qt platform:
#   *_test.cpp        unit    offscreen
#   *_guitest.cpp     gui     offscreen
#   *_rendertest.cpp  render  xcb (X and OpenGL: under xvfb-run)
#   *_slowtest.cpp    slow    offscreen (not built with the sanitizers, which run no slow test)
# Other .cpp files in the folder are helpers compiled into it. ctest lists each label's tests with
# a gtest filter made of the suites its files define; FOLDER.every_test_has_one_label fails when a
# test of the executable falls in no label's filter or in two.
function(zevor_tests folder)
  cmake_parse_arguments(ZT "" "" "LIBS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_kinds test guitest rendertest slowtest)
  if(ZEVOR_SANITIZE)
    list(FILTER _all EXCLUDE REGEX "_slowtest\\.cpp$")
    list(REMOVE_ITEM _kinds slowtest)
  endif()
  set(_kind_files ${_all})
  list(FILTER _kind_files INCLUDE REGEX "_(test|guitest|rendertest|slowtest)\\.cpp$")
  if(NOT _kind_files)
    return()
  endif()
  set(_exe ${folder}_tests)
  add_executable(${_exe} ${_all})
  # Line tables are enough for a test's backtrace; full debug information of every test file
  # doubles the objects and slows the links.
  target_compile_options(${_exe} PRIVATE ${ZEVOR_WARNINGS} ${ZEVOR_TEST_DEBUG})
  target_include_directories(${_exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${_exe} PRIVATE ${ZT_LIBS} zevor_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${_exe} PRIVATE
    ZEVOR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    ZEVOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZEVOR_PROBE="$<TARGET_FILE:zevor-probe>")
  add_dependencies(${_exe} zevor-probe)
  set(_filters)
  foreach(kind IN LISTS _kinds)
    set(_srcs ${_kind_files})
    list(FILTER _srcs INCLUDE REGEX "_${kind}\\.cpp$")
    if(NOT _srcs)
      continue()
    endif()
    set(_others ${_kind_files})
    list(REMOVE_ITEM _others ${_srcs})
    _zevor_test_filter(_filter FILES ${_srcs} OTHER_FILES ${_others})
    list(APPEND _filters "${_filter}")
    if(kind STREQUAL "test")
      set(_label unit)
    elseif(kind STREQUAL "guitest")
      set(_label gui)
    elseif(kind STREQUAL "rendertest")
      set(_label render)
    else()
      set(_label slow)
    endif()
    if(kind STREQUAL "rendertest")
      set(_env QT_QPA_PLATFORM=xcb)
    else()
      set(_env QT_QPA_PLATFORM=offscreen)
    endif()
    gtest_discover_tests(${_exe}
      TEST_FILTER "${_filter}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${_label} ENVIRONMENT ${_env})
  endforeach()
  list(JOIN _filters "|" _filters)
  add_test(NAME ${folder}.every_test_has_one_label
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${_exe}> "-DFILTERS=${_filters}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/TestLabels.cmake)
  set_tests_properties(${folder}.every_test_has_one_label
                       PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# AddressSanitizer + UndefinedBehaviorSanitizer build of everything (scripts/build.sh with
# ZEVOR_SANITIZE=1 turns it on in its own build folder).
option(ZEVOR_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(ZEVOR_SANITIZE)
  # -O1 keeps stacks readable and compiles faster; the sanitizers cost more than it does.
  # GCC 12's vptr check loads a wrong `this` in a lambda nested in a lambda that captured it.
  # Line tables (-g1) are all a sanitizer's report reads.
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_subdirectory(${CMAKE_SOURCE_DIR}/scripts/sanitizers ${CMAKE_BINARY_DIR}/sanitizers)
  link_libraries(-Wl,--no-as-needed zevor_keep_loaded)
endif()

