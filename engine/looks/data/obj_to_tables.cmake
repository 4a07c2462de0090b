# Turns the canonical face model (.obj) into constant C++ tables so nothing parses it at run time.
# cmake -DOBJ=<model.obj> -DOUT=<tables.cpp> -P obj_to_tables.cmake
file(STRINGS "${OBJ}" _lines)
set(_vertices "")
set(_triangles "")
set(_nv 0)
set(_nf 0)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^v +([-0-9.eE+]+) +([-0-9.eE+]+) +([-0-9.eE+]+)")
    string(APPEND _vertices "    {${CMAKE_MATCH_1}f, ${CMAKE_MATCH_2}f, ${CMAKE_MATCH_3}f},\n")
    math(EXPR _nv "${_nv} + 1")
  elseif(_line MATCHES "^f +([0-9]+)[^ ]* +([0-9]+)[^ ]* +([0-9]+)")
    # The file counts from 1.
    math(EXPR _a "${CMAKE_MATCH_1} - 1")
    math(EXPR _b "${CMAKE_MATCH_2} - 1")
    math(EXPR _c "${CMAKE_MATCH_3} - 1")
    string(APPEND _triangles "    {${_a}, ${_b}, ${_c}},\n")
    math(EXPR _nf "${_nf} + 1")
  endif()
endforeach()
if(NOT _nv EQUAL 468 OR NOT _nf EQUAL 898)
  message(FATAL_ERROR "${OBJ}: expected 468 vertices and 898 triangles, read ${_nv} and ${_nf}")
endif()
file(WRITE "${OUT}.tmp"
"// Generated from canonical_face_model.obj by obj_to_tables.cmake; do not edit.
#include \"engine/looks/canonical_face_mesh_data.h\"

namespace lumora::looks::mesh_data {

const float kVertices[kVertexCount][3] = {
${_vertices}};

const std::uint16_t kTriangles[kTriangleCount][3] = {
${_triangles}};

}  // namespace lumora::looks::mesh_data
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
