# The library is built stage by stage, in pipeline order. A stage's files see
# only the headers of their own stage and the stages below it, so a file that
# includes a higher stage fails to compile. Every header is also compiled on its
# own in its stage, so headers are checked too (and must be self-contained).
#
#   kestan_stage(read SOURCES ProteinHolder.cpp ... HEADERS ProteinHolder.h ...)
#
# Call it once per stage, lowest first. The stage's object library is
# kestan_stage_<name>; KESTAN_STAGE_DIRS collects the include folders so far.
set(KESTAN_STAGE_DIRS "")
set(KESTAN_STAGES "")

function(kestan_stage name)
  cmake_parse_arguments(S "" "" "SOURCES;HEADERS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/shared/${name})
  set(dirs ${KESTAN_STAGE_DIRS} ${dir})
  list(TRANSFORM S_SOURCES PREPEND ${dir}/)

  add_library(kestan_stage_${name} OBJECT ${S_SOURCES})
  target_include_directories(kestan_stage_${name} PRIVATE ${dirs})
  target_compile_options(kestan_stage_${name} PRIVATE ${KESTAN_WARNINGS} ${KESTAN_CORE_FLAGS})
  target_compile_features(kestan_stage_${name} PRIVATE cxx_std_17)
  target_link_libraries(kestan_stage_${name} PRIVATE kestan::deps)

  set(checks "")
  foreach(h ${S_HEADERS})
    if(NOT EXISTS ${dir}/${h})
      message(FATAL_ERROR "kestan_stage(${name}): no header ${h}")
    endif()
    set(check ${CMAKE_BINARY_DIR}/stage-checks/${name}/${h}.cpp)
    file(GENERATE OUTPUT ${check} CONTENT "#include \"${h}\"\n")
    list(APPEND checks ${check})
  endforeach()
  if(checks)
    add_library(kestan_stage_${name}_headers OBJECT ${checks})
    target_include_directories(kestan_stage_${name}_headers PRIVATE ${dirs})
    target_compile_options(kestan_stage_${name}_headers PRIVATE ${KESTAN_WARNINGS})
    target_compile_features(kestan_stage_${name}_headers PRIVATE cxx_std_17)
    target_link_libraries(kestan_stage_${name}_headers PRIVATE kestan::deps)
  endif()

  set(KESTAN_STAGE_DIRS ${dirs} PARENT_SCOPE)
  set(KESTAN_STAGES ${KESTAN_STAGES} ${name} PARENT_SCOPE)
endfunction()

# The object files of the given stages, for linking them directly.
function(kestan_stage_objects out)
  set(objs "")
  foreach(s ${ARGN})
    list(APPEND objs $<TARGET_OBJECTS:kestan_stage_${s}>)
  endforeach()
  set(${out} ${objs} PARENT_SCOPE)
endfunction()
