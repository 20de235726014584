# Helpers shared by every folder's CMakeLists.txt.

set(ZEVOR_WARNINGS -Wall -Wextra -Wno-unused-parameter)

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

# zevor_tests(FOLDER LIBS <targets...>)
# tests/FOLDER/*_test.cpp        -> FOLDER_tests         (label unit, offscreen Qt)
# tests/FOLDER/*_guitest.cpp     -> FOLDER_gui_tests     (label gui, offscreen Qt)
# tests/FOLDER/*_rendertest.cpp  -> FOLDER_render_tests  (label render, needs X + OpenGL)
# tests/FOLDER/*_slowtest.cpp    -> FOLDER_slow_tests    (label slow)
# Other .cpp files in the folder are shared helpers linked into each executable.
function(zevor_tests folder)
  cmake_parse_arguments(ZT "" "" "LIBS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_helpers ${_all})
  list(FILTER _helpers EXCLUDE REGEX "_(test|guitest|rendertest|slowtest)\\.cpp$")
  foreach(kind test guitest rendertest slowtest)
    set(_srcs ${_all})
    list(FILTER _srcs INCLUDE REGEX "_${kind}\\.cpp$")
    if(NOT _srcs)
      continue()
    endif()
    if(kind STREQUAL "test")
      set(_exe ${folder}_tests)
      set(_label unit)
      set(_env QT_QPA_PLATFORM=offscreen)
    elseif(kind STREQUAL "guitest")
      set(_exe ${folder}_gui_tests)
      set(_label gui)
      set(_env QT_QPA_PLATFORM=offscreen)
    elseif(kind STREQUAL "rendertest")
      set(_exe ${folder}_render_tests)
      set(_label render)
      set(_env QT_QPA_PLATFORM=xcb)
    else()
      set(_exe ${folder}_slow_tests)
      set(_label slow)
      set(_env QT_QPA_PLATFORM=offscreen)
    endif()
    add_executable(${_exe} ${_srcs} ${_helpers})
    target_compile_options(${_exe} PRIVATE ${ZEVOR_WARNINGS})
    target_include_directories(${_exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${_exe} PRIVATE ${ZT_LIBS} zevor_testsupport GTest::gtest GTest::gmock)
    target_compile_definitions(${_exe} PRIVATE
      ZEVOR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
      ZEVOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZEVOR_PROBE="$<TARGET_FILE:zevor-probe>")
    add_dependencies(${_exe} zevor-probe)
    gtest_discover_tests(${_exe}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${_label} ENVIRONMENT ${_env})
  endforeach()
endfunction()

# AddressSanitizer + UndefinedBehaviorSanitizer build of everything (scripts/build.sh with
# ZEVOR_SANITIZE=1 turns it on in its own build folder).
option(ZEVOR_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(ZEVOR_SANITIZE)
  # -O1 keeps stacks readable and compiles faster; the sanitizers cost more than it does.
  # GCC 12's vptr check loads a wrong `this` in a lambda nested in a lambda that captured it.
  add_compile_options(-O1 -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_subdirectory(${CMAKE_SOURCE_DIR}/scripts/sanitizers ${CMAKE_BINARY_DIR}/sanitizers)
  link_libraries(-Wl,--no-as-needed zevor_keep_loaded)
endif()

