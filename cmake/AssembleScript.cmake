# Writes OUTPUT from INPUT, replacing each line "-- #include NAME" by the
# file NAME from the input's folder. Run with cmake -P.
file(READ "${INPUT}" text)
get_filename_component(folder "${INPUT}" DIRECTORY)
string(REGEX MATCHALL "-- #include [^\n]+" includes "${text}")
foreach(line IN LISTS includes)
  string(REPLACE "-- #include " "" name "${line}")
  string(STRIP "${name}" name)
  file(READ "${folder}/${name}" part)
  string(REPLACE "${line}" "${part}" text "${text}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
