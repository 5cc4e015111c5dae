# Writes and installs the desktop entry for the UTF-8 edition as an install puts it: under the
# prefix the install is given (cmake --install --prefix, or the package's), which is known only
# then, in FOLDER (relative to it), with no staging folder (DESTDIR) in what the entry names.
# Run by the install with TEMPLATE, ENTRY (where to write it first), FOLDER, DATAROOTDIR and
# APP_ID set.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
cmake_path(APPEND prefix "${FOLDER}" "1a2b-utf8" OUTPUT_VARIABLE program)

# As desktops read the entry: Exec's argument is quoted where it holds a blank or
# another of the characters it reserves, and in quotes ", `, $ and \ take a backslash; then, as
# in any value, a backslash is written twice; and in Exec a % is written twice.
set(argument "${program}")
if(argument MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" argument "${argument}")
    set(argument "\"${argument}\"")
endif()
string(REPLACE "\\" "\\\\" EXEC "${argument}")
string(REPLACE "%" "%%" EXEC "${EXEC}")
string(REPLACE "\\" "\\\\" TRY_EXEC "${program}")

configure_file("${TEMPLATE}" "${ENTRY}" @ONLY)
file(INSTALL "${ENTRY}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DATAROOTDIR}/applications")
