# How every target compiles and links: Debian's hardening flags, targets
# compiled a batch of files at a time, a fast linker when there is one, and
# the Qt headers precompiled once for all targets. The tests' build and the
# packages' build are one and the same build (debian/rules may install the
# tree the tests ran on), so nothing here depends on who builds.

# Debian's hardening (dpkg-buildflags with hardening=+all, and the stack clash
# protection newer releases add): the programs the packages ship are these
# objects. A fuzz or sanitizer build goes without (fortified calls would pass
# the sanitizers by).
option(OXT_HARDENING "Compile and link with Debian's hardening flags" ON)
if(OXT_HARDENING AND NOT OXT_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
    # Fortification needs the optimiser.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# CI compiles with every warning an error, so that a new warning fails CI
# rather than going unseen in the log; elsewhere (another compiler, newer
# warnings) a warning stays a warning.
option(OXT_WERROR "Treat compiler warnings as errors" OFF)
if(OXT_WERROR)
    add_compile_options(-Werror)
endif()

# Debug information at -O2 without GCC's variable tracking by assignments:
# that pass alone costs about a tenth of the shipped programs' compile (seven
# of their units, each timed twice on one core: 105 s -> 94 s of CPU). The
# debug files keep the whole of -g's types, lines and inlined calls, and gdb
# still shows a crashed program's frames with file:line and the arguments it
# finds, but it finds fewer: the older tracking follows a variable only while
# it stays where it was put, so the callers' arguments (their `this` too) and
# the locals kept in registers read <optimized out> more often (one unit's
# location descriptions: 28 872 -> 2 290). -fno-var-tracking drops the location
# lists altogether and is no faster. -DOXT_DEBUG_VARIABLE_TRACKING=ON keeps the pass for a
# build whose crashes must be read to the last variable. Only an optimised
# build with debug information runs it.
option(OXT_DEBUG_VARIABLE_TRACKING "Track variables by assignments in optimised code with debug information (slower to compile)" OFF)
if(NOT OXT_DEBUG_VARIABLE_TRACKING)
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-fno-var-tracking-assignments>)
endif()

# A folder's files compile a batch at a time (one translation unit includes
# eight of them): the headers are read once per batch instead of once per
# file. A file that cannot share a batch (two files' file-local names that
# clash) says so with SKIP_UNITY_BUILD_INCLUSION beside its target.
option(OXT_UNITY_BUILD "Compile each target's files in batches" ON)
set(CMAKE_UNITY_BUILD ${OXT_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Files of a target compiled in one translation unit")

# lld links the many test programs several times faster than ld.bfd; without
# it the default linker serves.
include(CheckCXXSourceCompiles)
option(OXT_USE_LLD "Link with lld when it is installed" ON)
if(OXT_USE_LLD AND NOT DEFINED OXT_HAVE_LLD)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld)
    check_cxx_source_compiles("int main() { return 0; }" OXT_HAVE_LLD)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()
if(OXT_USE_LLD AND OXT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers: the Qt and standard headers nearly every file includes,
# compiled once for the whole build and reused by every target (Qt has every
# target that links it compile position-independent code, -fPIC, programs
# too, so that one compile fits them all). GCC takes a precompiled header
# only when the macros defined at its compile are defined alike where it is
# used: its target defines no more than any target does (Qt Core's macros,
# the build's own), and the headers leave out QtTest, whose headers depend on
# the Qt modules a target links. Where a target's flags do not fit, GCC says
# so (-Winvalid-pch) and reads the headers themselves.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT OXT_FUZZ)
    set(oxt_pch_default ON)
else()
    set(oxt_pch_default OFF)
endif()
option(OXT_PRECOMPILED_HEADERS "Precompile the Qt headers once for all targets" ${oxt_pch_default})

set(OXT_PRECOMPILED_HEADERS_LIST
    <algorithm> <atomic> <cmath> <functional> <map> <memory> <vector>
    <QtCore/QBuffer> <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDataStream> <QtCore/QDateTime>
    <QtCore/QDebug> <QtCore/QDir> <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash>
    <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QJsonValue> <QtCore/QList>
    <QtCore/QLocale> <QtCore/QMap> <QtCore/QMetaObject> <QtCore/QMetaType> <QtCore/QMutex> <QtCore/QObject>
    <QtCore/QPointer> <QtCore/QProcess> <QtCore/QReadWriteLock> <QtCore/QRegularExpression> <QtCore/QSet>
    <QtCore/QSettings> <QtCore/QSharedPointer> <QtCore/QSortFilterProxyModel> <QtCore/QString>
    <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QTextStream> <QtCore/QThread> <QtCore/QTimer>
    <QtCore/QUuid> <QtCore/QVariant> <QtCore/QVector>
    <QtNetwork/QHostAddress> <QtNetwork/QTcpServer> <QtNetwork/QTcpSocket>
    <QtSql/QSqlDatabase> <QtSql/QSqlError> <QtSql/QSqlQuery> <QtSql/QSqlRecord>
    <QtGui/QColor> <QtGui/QFont> <QtGui/QIcon> <QtGui/QImage> <QtGui/QPainter> <QtGui/QPixmap>
    <QtGui/QStandardItemModel>
    <QtWidgets/QAction> <QtWidgets/QApplication> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
    <QtWidgets/QDialog> <QtWidgets/QGridLayout> <QtWidgets/QHBoxLayout> <QtWidgets/QHeaderView>
    <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QMenu> <QtWidgets/QMessageBox>
    <QtWidgets/QPushButton> <QtWidgets/QSpinBox> <QtWidgets/QSplitter> <QtWidgets/QStyledItemDelegate>
    <QtWidgets/QTableView> <QtWidgets/QToolButton> <QtWidgets/QTreeView> <QtWidgets/QVBoxLayout>
    <QtWidgets/QWidget>)

# What the packages do not ship (the tests, benches, the simulator and the
# other tools, and everything only they link) compiles for the build's speed:
# without debug information, which makes a compile a fifth slower and its
# objects many times larger to link, and at -O1; its programs are linked
# without the debug information of the shipped static libraries they hold (a
# test program with the manager's libraries is 4 MB instead of 53, and links
# in a third of the time). The shipped programs and every library they link
# keep the build type's flags: their debug files go into the debug symbols
# packages. A debug or sanitizer build keeps its flags everywhere (a
# sanitizer's report needs the lines).
# The test programs themselves compile at -O0, a third faster than at -O1:
# their own code waits on services, sockets and timers far more than it
# computes, and what they exercise (the shipped libraries) keeps its flags;
# the simulator, the test support library and the other tools stay at -O1.
# Without the optimiser there is no fortification (glibc warns of it), so
# the test programs go without.
option(OXT_LEAN_TESTS "Compile what the packages do not ship without debug information and at -O1 (tests at -O0)" ON)
option(OXT_LEAN_TESTS_O0 "Compile the test programs at -O0 (otherwise at -O1, as the rest of the lean targets)" ON)
set(OXT_LEAN_COMPILE_OPTIONS "")
set(OXT_LEAN_TEST_COMPILE_OPTIONS "")
set(OXT_LEAN_LINK_OPTIONS "")
if(OXT_LEAN_TESTS AND NOT OXT_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(OXT_LEAN_COMPILE_OPTIONS
        $<$<CONFIG:RelWithDebInfo>:-g0>
        $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:-O1>)
    set(OXT_LEAN_TEST_COMPILE_OPTIONS ${OXT_LEAN_COMPILE_OPTIONS})
    if(OXT_LEAN_TESTS_O0)
        set(OXT_LEAN_TEST_COMPILE_OPTIONS
            $<$<CONFIG:RelWithDebInfo>:-g0>
            $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:-O0>
            $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:-U_FORTIFY_SOURCE>)
    endif()
    set(OXT_LEAN_LINK_OPTIONS $<$<CONFIG:RelWithDebInfo>:-Wl,--strip-debug>)
endif()

if(OXT_PRECOMPILED_HEADERS)
    # ccache caches compiles that use a precompiled header, and the header's
    # own compile, only when told that the header's macros and __TIME__ may be
    # taken as they are. The header's compile must come from the cache too:
    # GCC does not write the same file twice, and a new one would miss the
    # cache for every file that uses it.
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
    find_package(Qt5 5.15 REQUIRED COMPONENTS Sql)
    set(OXT_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
    # oxt_add_precompiled(<target> <header>...): the headers compiled once
    # into <target>, which other targets reuse.
    function(oxt_add_precompiled target)
        add_library(${target} OBJECT ${OXT_CMAKE_DIR}/precompiled.cpp)
        # Qt Core's macros (QT_NO_DEBUG among them, which its headers read);
        # the other modules' headers without their macros, which only QtTest
        # reads.
        target_link_libraries(${target} PRIVATE Qt5::Core)
        foreach(module Gui Widgets Network Sql)
            target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Qt5::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        endforeach()
        target_precompile_headers(${target} PRIVATE ${ARGN})
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
    endfunction()
    oxt_add_precompiled(oxt_precompiled ${OXT_PRECOMPILED_HEADERS_LIST})
    # The lean targets' own, compiled with their flags (GCC takes a header
    # only where __OPTIMIZE__ is alike, and one without debug information is
    # smaller to load). It holds the whole of Qt Core too: every test's
    # <QtTest> includes it, and it halves a small test's compile. The test
    # programs' own are made by oxt_test_precompiled below.
    if(OXT_LEAN_COMPILE_OPTIONS)
        oxt_add_precompiled(oxt_precompiled_lean ${OXT_PRECOMPILED_HEADERS_LIST} <QtCore/QtCore>)
        target_compile_options(oxt_precompiled_lean PRIVATE ${OXT_LEAN_COMPILE_OPTIONS})
    endif()
endif()

# The Qt modules among those QtTest's headers look for (QT_GUI_LIB,
# QT_WIDGETS_LIB, QT_NETWORK_LIB) whose macros $target is compiled with: the
# Qt libraries it links, and those that the libraries it links pass on to it.
function(oxt_test_qt_modules out target)
    set(found "")
    set(seen "")
    get_target_property(pending ${target} LINK_LIBRARIES)
    if(NOT pending)
        set(pending "")
    endif()
    while(pending)
        list(POP_FRONT pending lib)
        # Linked for the link alone ($<LINK_ONLY:...>) or only in some builds:
        # no macros of it reach the target.
        if(lib MATCHES "^\\$<")
            continue()
        endif()
        string(REGEX REPLACE "::@.*$" "" lib "${lib}")
        if(NOT TARGET ${lib} OR lib IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${lib})
        if(lib MATCHES "^Qt5::(Gui|Widgets|Network)$")
            string(TOLOWER ${CMAKE_MATCH_1} module)
            list(APPEND found ${module})
        endif()
        get_target_property(passed ${lib} INTERFACE_LINK_LIBRARIES)
        if(passed)
            list(APPEND pending ${passed})
        endif()
    endwhile()
    list(SORT found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The test programs' precompiled headers: the lean ones with QtTest too, at
# the test programs' flags. QtTest's headers read the macros of the Qt
# modules a test links, and GCC takes a header only where they are defined
# as at its compile: one header for each set of those modules that a test
# links, made when the first test needs it. Returns its target in $out.
function(oxt_test_precompiled out target)
    oxt_test_qt_modules(modules ${target})
    set(name oxt_precompiled_test)
    set(libraries Qt5::Core Qt5::Test)
    foreach(module ${modules})
        string(APPEND name _${module})
        if(module STREQUAL "gui")
            list(APPEND libraries Qt5::Gui)
        elseif(module STREQUAL "widgets")
            list(APPEND libraries Qt5::Widgets)
        else()
            list(APPEND libraries Qt5::Network)
        endif()
    endforeach()
    if(NOT TARGET ${name})
        oxt_add_precompiled(${name} ${OXT_PRECOMPILED_HEADERS_LIST} <QtCore/QtCore> <QtTest/QtTest>)
        target_link_libraries(${name} PRIVATE ${libraries})
        target_compile_options(${name} PRIVATE ${OXT_LEAN_TEST_COMPILE_OPTIONS})
    endif()
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# Collects the build's own targets of the folder $dir and its subfolders into $out.
function(oxt_collect_targets out dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        oxt_collect_targets(more ${subdir})
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Collects into $out the targets of this build that $target links, and theirs.
function(oxt_linked_targets out target)
    set(found "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        get_target_property(libs ${current} LINK_LIBRARIES)
        if(NOT libs)
            continue()
        endif()
        foreach(lib ${libs})
            # A library linked from another folder carries that folder's tag.
            string(REGEX REPLACE "::@.*$" "" lib "${lib}")
            if(TARGET ${lib} AND NOT lib IN_LIST found)
                get_target_property(imported ${lib} IMPORTED)
                if(NOT imported)
                    list(APPEND found ${lib})
                    list(APPEND pending ${lib})
                endif()
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once every target is declared: the targets the packages do not ship
# (OXT_SHIPPED_TARGETS and what they link) take the lean flags, but those
# that set OXT_BUILD_TYPE_FLAGS (the benches, whose own reference code is
# timed beside the shipped code: at -O1 it would run slower than the code it
# is compared with and flatter every ratio); each compiled
# target reuses the precompiled headers made with its flags, unless it has
# headers of its own or sets OXT_NO_PRECOMPILED_HEADERS.
function(oxt_finish_targets)
    oxt_collect_targets(targets ${CMAKE_SOURCE_DIR})
    set(shipped ${OXT_SHIPPED_TARGETS})
    foreach(target ${OXT_SHIPPED_TARGETS})
        oxt_linked_targets(linked ${target})
        list(APPEND shipped ${linked})
    endforeach()
    foreach(target ${targets})
        if(target MATCHES "^oxt_precompiled")
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        set(precompiled oxt_precompiled)
        get_target_property(build_type_flags ${target} OXT_BUILD_TYPE_FLAGS)
        if(OXT_LEAN_COMPILE_OPTIONS AND NOT target IN_LIST shipped AND NOT build_type_flags)
            # A test program (OXT_TEST_PROGRAM, set by oxt_add_test) at -O0.
            get_target_property(test_program ${target} OXT_TEST_PROGRAM)
            if(test_program)
                target_compile_options(${target} PRIVATE ${OXT_LEAN_TEST_COMPILE_OPTIONS})
                if(OXT_PRECOMPILED_HEADERS)
                    oxt_test_precompiled(precompiled ${target})
                endif()
            else()
                target_compile_options(${target} PRIVATE ${OXT_LEAN_COMPILE_OPTIONS})
                set(precompiled oxt_precompiled_lean)
            endif()
            if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
                target_link_options(${target} PRIVATE ${OXT_LEAN_LINK_OPTIONS})
            endif()
        elseif(OXT_LEAN_COMPILE_OPTIONS AND NOT target IN_LIST shipped)
            # A bench: the build type's optimisation, but no debug information,
            # which no figure depends on (GCC takes a header precompiled with
            # it where none is written).
            target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>)
            if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
                target_link_options(${target} PRIVATE ${OXT_LEAN_LINK_OPTIONS})
            endif()
        endif()
        if(NOT OXT_PRECOMPILED_HEADERS)
            continue()
        endif()
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(opt_out ${target} OXT_NO_PRECOMPILED_HEADERS)
        if(own OR opt_out)
            continue()
        endif()
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${precompiled})
        # A target without headers (a test: its own file includes its moc
        # output) gets an empty moc file, which loading the headers would
        # only slow down.
        get_target_property(automoc ${target} AUTOMOC)
        get_target_property(sources ${target} SOURCES)
        if(automoc AND NOT sources MATCHES "\\.(h|hpp|hxx)(;|$)")
            get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
            if(NOT autogen_dir)
                get_target_property(binary_dir ${target} BINARY_DIR)
                set(autogen_dir ${binary_dir}/${target}_autogen)
            endif()
            set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()
