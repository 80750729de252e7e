# The browser build (emcmake cmake): emscripten brings OpenGL ES 3.0 as WebGL2, its own GLFW and
# GLEW's header; the header-only libraries come from the host, linked into the dependency prefix
# (scripts/web.sh), whose other libraries were built with emscripten.
add_library(OpenGL::GL INTERFACE IMPORTED)
target_link_options(OpenGL::GL INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
add_library(OpenGL::EGL INTERFACE IMPORTED)
add_library(GLEW::GLEW INTERFACE IMPORTED)
add_library(glfw INTERFACE IMPORTED)
target_link_options(glfw INTERFACE -sUSE_GLFW=3)

find_path(KELO_GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${KELO_GLM_INCLUDE_DIR})
find_path(KELO_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${KELO_JSON_INCLUDE_DIR})

find_package(zstd REQUIRED)
# The static FreeType reads the colour emoji's PNG bitmaps.
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(Freetype::Freetype INTERFACE PNG::PNG)
add_library(zstd::libzstd_shared ALIAS zstd::libzstd_static) # one static library for both

# The engine's classes that are held by value keep non-virtual destructors on purpose; the
# browser's compiler also says so where a unique_ptr deletes one.
# wasm32's 32-bit sizes make each std::uint32_t index of an iterator change sign and each file's
# 64-bit size narrow: the desktop build checks those conversions.
set(KELO_WEB_WARNINGS -Wno-delete-non-abstract-non-virtual-dtor -Wno-sign-conversion
                      -Wno-shorten-64-to-32)
# What the browser's C++ library lacks of C++20, given to every C++ source.
include_directories(SYSTEM ${PROJECT_SOURCE_DIR}/web/include)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/web/include/library_gaps.hpp>")

# Exceptions carry the engine's errors, so they are caught in the browser too; the heap grows with
# the scene; a program that returns from main exits, as on the desktop, while one in its frame
# loop stays; the page reads the files a program writes.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sEXPORTED_RUNTIME_METHODS=FS)

# A program of the browser build: a .js beside its .wasm and its .data, the assets preloaded at
# the paths the desktop reads them from, with the files FROM@TO given, and the project's page for
# it. A changed asset packages it again.
function(kelo_web_program target)
    file(GLOB_RECURSE assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
    set(preloads "--preload-file=${PROJECT_SOURCE_DIR}/assets@assets")
    foreach(file IN LISTS ARGN)
        list(APPEND preloads "--preload-file=${file}")
        string(REGEX REPLACE "@.*" "" from ${file})
        list(APPEND assets ${from})
    endforeach()
    target_link_options(${target} PRIVATE ${preloads})
    set_target_properties(${target} PROPERTIES SUFFIX .js LINK_DEPENDS "${assets}")
    configure_file(${PROJECT_SOURCE_DIR}/web/program.html ${CMAKE_CURRENT_BINARY_DIR}/${target}.html
                   @ONLY)
endfunction()

# The fonts the text example reads, from the host or cut down to what its page shows.
set(KELO_WEB_FONTS /usr/share/fonts CACHE PATH "Where the browser's text example takes its fonts")
