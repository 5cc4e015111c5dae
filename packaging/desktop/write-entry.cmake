# Writes and installs the desktop entry for the UTF-8 edition as an install puts it: under the
# prefix the install is given (cmake --install --prefix, or the package's), which is known only
# then, in FOLDER (relative to it), with no staging folder (DESTDIR) in what the entry names.
# Run by the install with TEMPLATE, ENTRY (where to write it first), FOLDER, DATAROOTDIR and
# APP_ID set.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
cmake_path(APPEND prefix "${FOLDER}" "1a2b-utf8" OUTPUT_VARIABLE program)

# An entry's values hold no control character, and a line end would end the value: such a path
# cannot be named. Nor can one that is not UTF-8, the only encoding of an entry: GLib loads the
# entry, puts it in the menu, and drops its Exec, so that it starts nothing. The programs are
# installed all the same; only the menu goes without.
string(ASCII 1 first_control)
string(ASCII 31 last_control)
string(ASCII 127 delete)
# UTF-8 as its bytes in hex: a byte of ASCII, or a lead byte and its continuation bytes (c), none
# longer than needed, none a surrogate, none past U+10FFFF.
set(c "[89ab][0-9a-f]")
string(CONCAT utf8 "^([0-7][0-9a-f]|(c[2-9a-f]|d[0-9a-f])${c}|e0[ab][0-9a-f]${c}"
    "|(e[1-9a-c]|e[ef])${c}${c}|ed[89][0-9a-f]${c}"
    "|f0[9ab][0-9a-f]${c}${c}|f[1-3]${c}${c}${c}|f48[0-9a-f]${c}${c})*$")
string(HEX "${program}" program_bytes)
unset(fault)
if(program MATCHES "[${first_control}-${last_control}${delete}]")
    set(fault "holds a control character (a tab or a line end)")
elseif(NOT program_bytes MATCHES "${utf8}")
    set(fault "is not UTF-8")
endif()
if(DEFINED fault)
    message(WARNING "No menu entry is installed: a desktop entry cannot name the program "
        "${program}, for its path ${fault}. The programs are installed; install to a prefix "
        "without one for an entry in the menu.")
    return()
endif()

# append_argument(LINE VALUE): VALUE added to the command line LINE as one argument, as desktops
# read Exec: quoted where it holds a blank or another of the characters Exec reserves, and in
# quotes ", `, $ and \ take a backslash.
function(append_argument line value)
    if(value MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" value "${value}")
        set(value "\"${value}\"")
    endif()
    if(${line} STREQUAL "")
        set(${line} "${value}" PARENT_SCOPE)
    else()
        set(${line} "${${line}} ${value}" PARENT_SCOPE)
    endif()
endfunction()

# GLib looks for Exec's program before it reads %% as %, finds no such file and drops the entry
# (GNOME's and Xfce's menus with it): a program whose path holds a % is started by the shell,
# which GLib finds, and is given to it as an argument.
set(command "")
if(program MATCHES "%")
    append_argument(command /bin/sh)
    append_argument(command -c)
    append_argument(command "exec \"$0\"")
endif()
append_argument(command "${program}")

# Then, as in any value, a backslash is written twice; and in Exec a % is written twice.
string(REPLACE "\\" "\\\\" EXEC "${command}")
string(REPLACE "%" "%%" EXEC "${EXEC}")
string(REPLACE "\\" "\\\\" TRY_EXEC "${program}")

configure_file("${TEMPLATE}" "${ENTRY}" @ONLY)
file(INSTALL "${ENTRY}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DATAROOTDIR}/applications")

# Desktops read entries from the applications folder of XDG_DATA_HOME (~/.local/share) and of
# each folder XDG_DATA_DIRS names (/usr/local/share and /usr/share), and from nowhere else: an
# install to another prefix, such as /opt/1a2b, is in no menu, and says so. One staged for a
# package is not put in place here.
if("$ENV{DESTDIR}" STREQUAL "")
    cmake_path(APPEND prefix "${DATAROOTDIR}" OUTPUT_VARIABLE data)
    set(data_home "$ENV{XDG_DATA_HOME}")
    if(data_home STREQUAL "")
        set(data_home "$ENV{HOME}/.local/share")
    endif()
    set(data_dirs "$ENV{XDG_DATA_DIRS}")
    if(data_dirs STREQUAL "")
        set(data_dirs /usr/local/share:/usr/share)
    endif()
    string(REGEX REPLACE "/+:" ":" looked_in ":${data_home}:${data_dirs}:")
    string(FIND "${looked_in}" ":${data}:" found)
    if(found EQUAL -1)
        message(WARNING "The menu entry is installed in ${data}/applications, where desktops "
            "do not look: they read ${data_home}/applications and the applications folder of "
            "each folder in XDG_DATA_DIRS (${data_dirs}). For the game in the menu, add ${data} "
            "to XDG_DATA_DIRS, or install to ~/.local or /usr/local.")
    endif()
endif()
