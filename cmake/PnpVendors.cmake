# Monitor vendors' names by their three-letter EDID code, from hwdata's pnp.ids (the table the
# desktops themselves name vendors from), compiled into the program: a run reads no data file
# that no switch names.
find_file(PNP_IDS pnp.ids PATHS /usr/share/hwdata /usr/share/misc NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT PNP_IDS)
  message(FATAL_ERROR "pnp.ids not found (Debian: hwdata)")
endif()
set(PNP_VENDORS_INC ${CMAKE_BINARY_DIR}/generated/PnpVendors.inc)
file(STRINGS ${PNP_IDS} PNP_LINES ENCODING UTF-8 REGEX "^[A-Z@][A-Z@][A-Z@]\t")
list(SORT PNP_LINES)
# One text of every name, each ended by a NUL, and the codes with where their names start: a
# table of offsets needs no relocation when the program starts, as a table of pointers would.
set(PNP_NAMES "")
set(PNP_CODES "")
set(PNP_OFFSET 0)
foreach(line IN LISTS PNP_LINES)
  string(SUBSTRING "${line}" 0 3 code)
  string(SUBSTRING "${line}" 4 -1 name)
  string(LENGTH "${name}" bytes)
  string(REPLACE "\\" "\\\\" name "${name}")
  string(REPLACE "\"" "\\\"" name "${name}")
  string(APPEND PNP_NAMES "    \"${name}\\0\"\n")
  string(APPEND PNP_CODES "    {\"${code}\", ${PNP_OFFSET}},\n")
  math(EXPR PNP_OFFSET "${PNP_OFFSET} + ${bytes} + 1")
endforeach()
set(PNP_TABLE "// Generated from ${PNP_IDS}; do not edit.\nconstexpr char VendorNameText[] =\n${PNP_NAMES};\nconstexpr Vendor Vendors[] = {\n${PNP_CODES}};\n")
file(CONFIGURE OUTPUT ${PNP_VENDORS_INC} CONTENT "${PNP_TABLE}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PNP_IDS})
