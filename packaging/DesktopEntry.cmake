# Run at install time, when the prefix is known (it may be given with --prefix): writes the
# manager's desktop entry with Exec naming the installed executable by its full path, so the
# menu starts it from any prefix, also one that is not in PATH.
#   KESTRIX_ENTRY_TEMPLATE  the .desktop.in file
#   KESTRIX_ENTRY_OUTPUT    where to write the entry before it is installed
#   KESTRIX_MANAGER_PATH    the installed manager
set(exec "${KESTRIX_MANAGER_PATH}")
if(exec MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix cannot be named in a desktop entry: ${exec}")
endif()
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[^A-Za-z0-9/._+-]")
  # An argument with reserved characters is quoted, and ", `, $ and \ in it are escaped; the
  # key's string escaping then doubles every backslash.
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
set(KESTRIX_DESKTOP_EXEC "${exec}")
configure_file("${KESTRIX_ENTRY_TEMPLATE}" "${KESTRIX_ENTRY_OUTPUT}" @ONLY)
