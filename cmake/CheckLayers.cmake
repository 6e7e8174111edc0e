# Checks that every source file under src/ includes only headers of its own folder and of the
# folders below it. Run as: cmake -DSRC=<src dir> -P CheckLayers.cmake
# The build already refuses such includes in every file it compiles (each target sees only the
# folders it links); this also covers headers that no target of their own folder compiles, and
# paths that climb out with "..".

# Bottom to top. Folders of one tier (options, archive and search; the dialog folders
# options/dialog and archive/dialog) may not include each other. platform/wayland, the Wayland
# clipboard client, has no toolkit; platform/linux, the Qt side of the host services, lies below
# every other Qt folder.
set(tiers "base" "store" "options,archive,search" "platform" "platform/wayland" "platform/linux"
    "options/dialog,archive/dialog" "window" "commands" "launcher" "cli" "app")

set(rank 0)
foreach(tier IN LISTS tiers)
  string(REPLACE "," ";" folders "${tier}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The layer folder of a path relative to src/: platform/linux/X.h is platform/linux.
function(layer_of path out)
  if(path MATCHES "^(platform/linux|platform/wayland|options/dialog|archive/dialog)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/.*" "" first "${path}")
    set(${out} "${first}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(problems "")
foreach(file IN LISTS files)
  layer_of(${file} own)
  if(NOT DEFINED rank_${own})
    string(APPEND problems "${file}: folder ${own} has no place in the layer order\n")
    continue()
  endif()
  file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "\\.\\.")
      string(APPEND problems "${file}: \"${header}\" climbs out of its folder\n")
      continue()
    endif()
    if(NOT header MATCHES "/")
      string(APPEND problems "${file}: \"${header}\" is not named by its folder\n")
      continue()
    endif()
    layer_of(${header} target)
    if(NOT DEFINED rank_${target})
      string(APPEND problems "${file}: \"${header}\" is in no layer folder\n")
    elseif(NOT target STREQUAL own AND NOT rank_${target} LESS rank_${own})
      string(APPEND problems "${file}: \"${header}\" points upward (${own} may not use ${target})\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layer order:\n${problems}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of src/ include only their own and lower layers")
