# Installs the built engine into a fresh prefix, checks what its library exports, then configures,
# builds and runs a consumer of it. Called with -DBUILD_DIR, -DSOURCE_DIR, -DWORK_DIR and -DNM.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/build)

# Each step runs in the consumer's build folder, where its build copies the installed shaders.
function(step)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}/build RESULT_VARIABLE result
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)

# The library holds nothing of the demo, and every strong symbol it exports is kelo's own: a
# program that links its own copy of a dependency (stb_image, say) must not meet a second one.
file(GLOB_RECURSE library ${WORK_DIR}/prefix/libkelo.a)
step(${NM} -C ${library})
string(REGEX MATCHALL "[^\n]*(ColouredMap|Floor|to_screen_coordinate)[^\n]*" demo "${out}")
if(demo)
    message(FATAL_ERROR "libkelo.a holds the demo's symbols:\n${demo}")
endif()
step(${NM} -C --defined-only --extern-only ${library})
string(REPLACE ";" "," out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(foreign "")
foreach(line IN LISTS lines)
    if(line MATCHES "stbi_" OR (line MATCHES " [TDBR] " AND NOT line MATCHES " [TDBR] kelo::"))
        string(APPEND foreign "${line}\n")
    endif()
endforeach()
if(foreign)
    message(FATAL_ERROR "libkelo.a exports symbols that are not kelo's:\n${foreign}")
endif()

step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/build
     -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DPICTURE=${SOURCE_DIR}/assets/textures/Cube_Red.png)
step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
step(${WORK_DIR}/build/consumer)
