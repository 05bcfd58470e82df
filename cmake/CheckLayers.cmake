# The layering rule: a layer's sources include headers of their own layer and of the layers
# below it only. Run as a script:
#   cmake -DROOT=<tree> -DLAYERS=<folder,folder,...> -P CheckLayers.cmake
# LAYERS lists the layer folders bottom to top, relative to ROOT; a header "a/b/C.h" belongs to
# the layer whose folder, without its leading "src/", is the longest start of "a/b". A source
# belongs to the layer whose folder holds it most closely. Quoted includes without a folder
# (a form's generated header, a neighbour) are the source's own layer's.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" layers "${LAYERS}")

# The index of the layer owning a path (relative to ROOT, or an include path), -1 when none.
function(owning_layer path strip_src out)
  set(best -1)
  set(best_length 0)
  set(index 0)
  foreach(layer ${layers})
    set(prefix ${layer})
    if(strip_src)
      string(REGEX REPLACE "^src/" "" prefix "${layer}")
    endif()
    string(LENGTH "${prefix}" length)
    string(FIND "${path}" "${prefix}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${index})
      set(best_length ${length})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

set(violations "")
set(checked 0)
foreach(layer ${layers})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.h.in)
  foreach(source ${sources})
    owning_layer("${source}" OFF own)
    list(GET layers ${own} own_folder)
    if(NOT own_folder STREQUAL layer)
      continue() # a deeper layer's source, checked with its own layer
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()
      endif()
      owning_layer("${header}" ON target)
      if(target GREATER own)
        list(GET layers ${target} target_folder)
        list(APPEND violations "${source} includes \"${header}\" of ${target_folder}, above ${layer}")
      endif()
    endforeach()
  endforeach()
endforeach()

# A folder of src/ that is in no layer would be neither built nor checked.
file(GLOB_RECURSE all_sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
foreach(source ${all_sources})
  owning_layer("${source}" OFF own)
  if(own EQUAL -1)
    list(APPEND violations "${source} is in no layer")
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "No source found in the layers ${LAYERS} under ${ROOT}")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the layering (a layer includes only its own headers and those of "
                      "the layers below it):\n  ${text}")
endif()
message(STATUS "Layering respected by ${checked} sources.")
