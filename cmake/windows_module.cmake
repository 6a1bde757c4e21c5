# The module as the host loads it: Modules/Plugin/Dovrane.dll with the five
# entry points and GetModuleVersion exported, the dialogs compiled in, every
# host operation imported from orbiter.exe under the name the host's MSVC
# build gives it, and the module glue that has the host initialise it.
enable_language(RC)

# The state-dump diagnostic belongs to the simulated host only.
list(REMOVE_ITEM DOVRANE_PLUGIN_SOURCES ${CMAKE_SOURCE_DIR}/host/state_dump.cpp)

add_library(dovrane_module SHARED ${DOVRANE_PLUGIN_SOURCES} ${CMAKE_SOURCE_DIR}/resources/dovrane.rc)
target_include_directories(dovrane_module PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/resources)
target_compile_definitions(dovrane_module PRIVATE DOVRANE_MODULE_EXPORT=1)
# The generator expression keeps Visual Studio from adding a Release/ folder.
set_target_properties(dovrane_module PROPERTIES OUTPUT_NAME "Dovrane" PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Modules/Plugin$<0:>
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Modules/Plugin$<0:>
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib$<0:>)
target_link_libraries(dovrane_module PRIVATE user32 gdi32)

if(DOVRANE_HOST_SDK)
  # The SDK's own declarations in place of host/orbiter_api.h's.
  if(EXISTS ${DOVRANE_HOST_SDK}/include/OrbiterAPI.h)
    set(DOVRANE_HOST_SDK_INCLUDE ${DOVRANE_HOST_SDK}/include)
  else()
    set(DOVRANE_HOST_SDK_INCLUDE ${DOVRANE_HOST_SDK})
  endif()
  if(NOT EXISTS ${DOVRANE_HOST_SDK_INCLUDE}/OrbiterAPI.h OR NOT EXISTS ${DOVRANE_HOST_SDK_INCLUDE}/VesselAPI.h)
    message(FATAL_ERROR "DOVRANE_HOST_SDK=${DOVRANE_HOST_SDK} holds no OrbiterAPI.h and VesselAPI.h")
  endif()
  # As system headers: their own style is not held to our warnings.
  target_include_directories(dovrane_module SYSTEM PRIVATE ${DOVRANE_HOST_SDK_INCLUDE})
  target_compile_definitions(dovrane_module PRIVATE DOVRANE_HOST_SDK=1)
endif()

if(MSVC)
  # The SDK's import library of orbiter.exe carries the host's own names.
  if(NOT DOVRANE_HOST_SDK)
    message(FATAL_ERROR "An MSVC build binds to orbiter.exe through the SDK's orbiter.lib: set DOVRANE_HOST_SDK")
  endif()
  find_library(DOVRANE_ORBITER_LIB NAMES orbiter
    HINTS ${DOVRANE_HOST_SDK}/lib ${DOVRANE_HOST_SDK} ${DOVRANE_HOST_SDK_INCLUDE}/../lib NO_DEFAULT_PATH)
  if(NOT DOVRANE_ORBITER_LIB)
    message(FATAL_ERROR "No orbiter.lib in ${DOVRANE_HOST_SDK}, its lib/ or ../lib")
  endif()
  # The kit every add-on links: its DllMain hands the module to the host's
  # InitLib (which calls opcDLLInit) and calls opcDLLExit at unload, so the
  # module brings no glue of its own here.
  get_filename_component(DOVRANE_ORBITER_LIB_DIR ${DOVRANE_ORBITER_LIB} DIRECTORY)
  find_library(DOVRANE_ORBITER_KIT_LIB NAMES Orbitersdk HINTS ${DOVRANE_ORBITER_LIB_DIR} NO_DEFAULT_PATH)
  if(NOT DOVRANE_ORBITER_KIT_LIB)
    message(FATAL_ERROR "No Orbitersdk.lib beside ${DOVRANE_ORBITER_LIB}: without it the host never calls opcDLLInit")
  endif()
  target_link_libraries(dovrane_module PRIVATE ${DOVRANE_ORBITER_LIB} ${DOVRANE_ORBITER_KIT_LIB})
elseif(MINGW)
  # No kit links here: our own glue does what its DllMain and
  # GetModuleVersion do (see host/windows/module_glue.cpp).
  target_sources(dovrane_module PRIVATE ${CMAKE_SOURCE_DIR}/host/windows/module_glue.cpp)
  # MinGW names C++ functions its own way; the import library made from this
  # .def file maps each name the module asks for to the MSVC-decorated name
  # orbiter.exe exports (same x64 calling convention, same arguments).
  set(DOVRANE_ORBITER_DEF ${CMAKE_SOURCE_DIR}/host/windows/orbiter_imports.def)
  set(DOVRANE_ORBITER_IMPLIB ${CMAKE_BINARY_DIR}/lib/liborbiter_exe.a)
  add_custom_command(OUTPUT ${DOVRANE_ORBITER_IMPLIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${CMAKE_DLLTOOL} --input-def ${DOVRANE_ORBITER_DEF} --dllname orbiter.exe --output-lib ${DOVRANE_ORBITER_IMPLIB}
    DEPENDS ${DOVRANE_ORBITER_DEF}
    COMMENT "Import library of orbiter.exe under the host's decorated names")
  add_custom_target(dovrane_orbiter_imports DEPENDS ${DOVRANE_ORBITER_IMPLIB})
  add_dependencies(dovrane_module dovrane_orbiter_imports)
  set_property(TARGET dovrane_module APPEND PROPERTY LINK_DEPENDS ${DOVRANE_ORBITER_IMPLIB})
  target_link_libraries(dovrane_module PRIVATE ${DOVRANE_ORBITER_IMPLIB})
  # The C++ and GCC run-time libraries linked in: the DLL needs only Windows' own.
  # Nothing leaves the DLL but what the source marks for export.
  target_link_options(dovrane_module PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--exclude-all-symbols)
  if(DOVRANE_BUILD_TESTS)
    enable_testing()
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
  endif()
endif()
