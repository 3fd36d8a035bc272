# oxt_add_test(NAME tst_foo SOURCES tst_foo.cpp [LIBS ...] [ENV VAR=value ...] [ARGS ...] [TIMEOUT s])
# One QtTest executable, registered with CTest, run offscreen with a pinned time zone.
# ARGS are passed to it (test function names, for instance).
function(oxt_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;ARGS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE OXTCore OXTTestSupport Qt5::Test ${T_LIBS})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin
        OXT_TEST_PROGRAM TRUE)
    # A unity build includes the test file in a unit, and GCC then takes it
    # for a header and says so of each test class that holds one of the
    # file's own types (as in a batch, below).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
    endif()
    # Tests that run the real service program find it here; every test builds
    # after it, so that none can start before the program it may run exists.
    target_compile_definitions(${T_NAME} PRIVATE OXT_SERVICE_BINARY="$<TARGET_FILE:OXTService>")
    add_dependencies(${T_NAME} OXTService)
    oxt_add_test_run(NAME ${T_NAME} TARGET ${T_NAME} TIMEOUT "${T_TIMEOUT}" ENV ${T_ENV} ARGS ${T_ARGS})
endfunction()

# oxt_add_test_run(NAME name TARGET tst_foo [ARGS ...] [ENV ...] [TIMEOUT s]): a CTest run of a test
# executable, with the environment every test gets; a second run of one executable gives test
# functions that need a process of their own one.
set(OXT_TEST_TIMEOUT_FACTOR 1 CACHE STRING "Every test's time bound is multiplied by this")

# On a fresh build folder CTest has no record of how long each test takes and
# starts them in the order they were declared: a test of minutes started last
# sets the end of the whole run. The tests that take more than about 15 s
# (their seconds in a run of the whole suite on two cores) start first.
set(OXT_TEST_COSTS
    tst_clientcosts 216  tst_simrecorder 139  tst_exportwholeservice 93  tst_oracleexportpostgres 87
    tst_managerprintdialog 74  tst_clientconnection 70  tst_formusers 68  tst_mainformuploads 52
    tst_kernelmanager 37  tst_largetransfers 31  tst_listeners 29  tst_mainform 27
    tst_deviceconnectionswidget 23  tst_accountedits 23  tst_mainformcommands 23
    tst_deviceconnectionsteardown_memcheck 22  tst_model7channels 22  tst_mainformdock 21
    tst_peerfaults 21  tst_trendcontainers 20  tst_formarchive 17  tst_formarchivecommands 16
    tst_mediaplayerwidget 16  tst_deviceactionsfunctions 15)

function(oxt_add_test_run)
    cmake_parse_arguments(R "" "NAME;TARGET;TIMEOUT" "ENV;ARGS" ${ARGN})
    add_test(NAME ${R_NAME} COMMAND ${R_TARGET} ${R_ARGS})
    if(NOT R_TIMEOUT)
        set(R_TIMEOUT 120)
    endif()
    # A sanitizer build runs each test several times slower.
    math(EXPR R_TIMEOUT "${R_TIMEOUT} * ${OXT_TEST_TIMEOUT_FACTOR}")
    set_tests_properties(${R_NAME} PROPERTIES TIMEOUT ${R_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Moscow;OXT_SOURCE_DIR=${CMAKE_SOURCE_DIR};OXT_BINARY_DIR=${CMAKE_BINARY_DIR};${R_ENV}")
    list(FIND OXT_TEST_COSTS ${R_NAME} at)
    if(at GREATER_EQUAL 0)
        math(EXPR at "${at} + 1")
        list(GET OXT_TEST_COSTS ${at} cost)
        set_tests_properties(${R_NAME} PROPERTIES COST ${cost})
    endif()
endfunction()

# oxt_add_bench(NAME bench_foo SOURCES bench_foo.cpp [LIBS ...])
function(oxt_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE OXTCore ${B_LIBS})
    # A bench times references of its own (a raw ping-pong, a walk of the
    # samples) beside the shipped code: it compiles with the build type's
    # flags, as the code it is compared with (see oxt_finish_targets).
    set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
        OXT_BUILD_TYPE_FLAGS ON)
endfunction()

# oxt_add_test_folder([LIBS ...] [EXCLUDE tst_foo ...]): one test per tst_*.cpp of the calling
# folder, but those the folder registers itself.
function(oxt_add_test_folder)
    cmake_parse_arguments(F "" "" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(source ${tests})
        get_filename_component(name ${source} NAME_WE)
        if(NOT name IN_LIST F_EXCLUDE)
            oxt_add_test(NAME ${name} SOURCES ${source} LIBS ${F_LIBS})
            if(OXT_TEST_BATCHES)
                oxt_test_build_signature(signature ${name})
                set_target_properties(${name} PROPERTIES OXT_BATCH_SIGNATURE "${signature}")
                set_property(DIRECTORY APPEND PROPERTY OXT_BATCH_CANDIDATES ${name})
            endif()
        endif()
    endforeach()
    get_property(deferred DIRECTORY PROPERTY OXT_BATCH_DEFERRED)
    if(OXT_TEST_BATCHES AND NOT deferred)
        set_property(DIRECTORY PROPERTY OXT_BATCH_DEFERRED TRUE)
        # Once the folder has said what each of its tests needs beyond the folder's own.
        cmake_language(DEFER CALL oxt_make_test_batches)
    endif()
endfunction()

# Test programs in batches. Most of a test program's compile is the headers
# it reads and the Qt templates it instantiates, again for every test: the
# tests of a folder that are built alike (the same libraries, include folders,
# definitions, options and dependencies) compile instead as one program, a few
# test files to a translation unit. Each test stays a CTest test of its own
# and runs alone in a process of its own: tests/bin/<test> is a hard link to
# its batch program, whose main runs the test it was started as (a hard link,
# not a symbolic one: a test that starts its own program again finds it under
# its own name). A test that its folder builds apart from the others (a
# library, a definition or a dependency of its own) joins the tests built
# exactly like it, or stays a program of its own. Each test keeps its own
# target too (not built by default): `cmake --build build --target tst_foo`
# builds that test alone, in place of its link.
option(OXT_TEST_BATCHES "Compile the tests of a folder that are built alike as one program" ON)
# Twelve: each unit fewer saves about 5 s of CPU (the headers and the
# instantiations the files of a unit share). Some folders' packs are bound
# sooner by the names their files share than by this count.
set(OXT_TEST_BATCH_SIZE 12 CACHE STRING "Test files compiled in one translation unit of a batch program")

# What decides how a test target is built, as one string.
function(oxt_test_build_signature out target)
    set(signature "")
    foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
                     LINK_OPTIONS LINK_DIRECTORIES MANUALLY_ADDED_DEPENDENCIES RUNTIME_OUTPUT_DIRECTORY
                     OUTPUT_NAME PRECOMPILE_HEADERS OXT_NO_PRECOMPILED_HEADERS)
        get_target_property(value ${target} ${property})
        string(APPEND signature "${property}=${value}|")
    endforeach()
    set(${out} "${signature}" PARENT_SCOPE)
endfunction()

# The names a file defines at file scope (functions, classes, variables,
# macros, metatypes), roughly: two test files that define one of them cannot
# share a translation unit, nor can a test file that defines a name and one
# that includes a test header defining it (its `using namespace` would make
# the name ambiguous). A name found where there is none only costs a unit.
function(oxt_test_file_names out file)
    file(STRINGS ${file} lines REGEX "^([A-Za-z_#]|Q_DECLARE_METATYPE)")
    set(names "")
    foreach(line ${lines})
        if(line MATCHES "^(namespace|using|QTEST_|template|extern|#include|#pragma|#if|#endif|#else|#elif|#undef)")
            continue()
        endif()
        if(line MATCHES "^#define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
            list(APPEND names "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^Q_DECLARE_METATYPE\\((.*)\\)")
            string(REGEX REPLACE "[^A-Za-z0-9_]" "_" type "${CMAKE_MATCH_1}")
            list(APPEND names "metatype_${type}")
        elseif(line MATCHES "^(class|struct|union|enum class|enum struct|enum)[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
            list(APPEND names "${CMAKE_MATCH_2}")
        elseif(line MATCHES "(^|[^:A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)[ \t]*(\\(|=|\\{|\\[|;)")
            list(APPEND names "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# The names the test headers a test file includes define (the headers beside
# it and the tests' shared ones, and the test headers they include).
function(oxt_test_header_names out file)
    set(names "")
    set(seen "")
    set(pending ${file})
    while(pending)
        list(POP_FRONT pending current)
        get_filename_component(dir ${current} DIRECTORY)
        file(STRINGS ${current} includes REGEX "^#include \"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
            foreach(candidate ${dir}/${header} ${CMAKE_SOURCE_DIR}/tests/support/${header}
                              ${CMAKE_SOURCE_DIR}/tests/${header})
                get_filename_component(candidate ${candidate} ABSOLUTE)
                if(EXISTS ${candidate} AND candidate MATCHES "^${CMAKE_SOURCE_DIR}/tests/"
                   AND NOT candidate IN_LIST seen)
                    list(APPEND seen ${candidate})
                    list(APPEND pending ${candidate})
                    oxt_test_file_names(found ${candidate})
                    list(APPEND names ${found})
                    break()
                endif()
            endforeach()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES names)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# Deferred to the end of a folder that called oxt_add_test_folder: its tests
# built alike become batch programs.
function(oxt_make_test_batches)
    get_property(candidates DIRECTORY PROPERTY OXT_BATCH_CANDIDATES)
    # Tests built as they were made, or changed alike, share a program.
    set(kinds "")
    foreach(test ${candidates})
        oxt_test_build_signature(signature ${test})
        string(MD5 kind "${signature}")
        if(NOT kind IN_LIST kinds)
            list(APPEND kinds ${kind})
            set(members_${kind} "")
        endif()
        list(APPEND members_${kind} ${test})
    endforeach()
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" folder "${folder}")
    set(number 0)
    foreach(kind ${kinds})
        list(LENGTH members_${kind} count)
        if(count LESS 2)
            continue()
        endif()
        math(EXPR number "${number} + 1")
        set(batch tst_batch_${folder})
        if(number GREATER 1)
            set(batch ${batch}_${number})
        endif()
        oxt_add_test_batch(${batch} ${members_${kind}})
    endforeach()
endfunction()

# oxt_add_test_batch(<program> <test>...): one program for tests built alike.
function(oxt_add_test_batch batch)
    set(tests ${ARGN})
    list(GET tests 0 first)
    # Files packed into translation units in turn, each joining the first unit
    # that has room and none of its names. A constant of its own (kWaitMs) is
    # no hindrance: each file that shares one with another file of its unit
    # has it renamed, for its own lines only, by a macro around its include.
    set(units 0)
    foreach(test ${tests})
        get_target_property(source ${test} SOURCES)
        get_filename_component(source ${source} ABSOLUTE)
        oxt_test_file_names(names ${source})
        oxt_test_header_names(header_names ${source})
        set(constants ${names})
        list(FILTER constants INCLUDE REGEX "^k[A-Z]")
        list(FILTER names EXCLUDE REGEX "^k[A-Z]")
        set(unit 0)
        while(TRUE)
            if(unit EQUAL units)
                math(EXPR units "${units} + 1")
                foreach(list names header_names constants files)
                    set(unit_${list}_${unit} "")
                endforeach()
                set(unit_count_${unit} 0)
            endif()
            set(clash FALSE)
            if(unit_count_${unit} GREATER_EQUAL OXT_TEST_BATCH_SIZE)
                set(clash TRUE)
            else()
                foreach(name ${names} ${constants})
                    if(name IN_LIST unit_names_${unit} OR name IN_LIST unit_header_names_${unit})
                        set(clash TRUE)
                        break()
                    endif()
                endforeach()
                foreach(name ${header_names})
                    if(name IN_LIST unit_names_${unit} OR name IN_LIST unit_constants_${unit})
                        set(clash TRUE)
                        break()
                    endif()
                endforeach()
            endif()
            if(NOT clash)
                break()
            endif()
            math(EXPR unit "${unit} + 1")
        endwhile()
        list(APPEND unit_names_${unit} ${names})
        list(APPEND unit_header_names_${unit} ${header_names})
        list(APPEND unit_constants_${unit} ${constants})
        list(APPEND unit_files_${unit} ${test})
        set(file_${test} ${source})
        set(constants_${test} ${constants})
        math(EXPR unit_count_${unit} "${unit_count_${unit}} + 1")
    endforeach()

    # The units' sources, written where their content changed only. The
    # batch program runs moc once for all its tests: their files are its
    # sources too, only to be read by moc (the units compile them).
    set(sources "")
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${batch}_units)
    math(EXPR last "${units} - 1")
    foreach(unit RANGE ${last})
        set(shared ${unit_constants_${unit}})
        set(once ${shared})
        list(REMOVE_DUPLICATES once)
        # What is left once each name is taken away once: the names that two
        # files of the unit define.
        foreach(name ${once})
            list(FIND shared ${name} at)
            list(REMOVE_AT shared ${at})
        endforeach()
        set(content "/* Generated by oxt_add_test_batch: a unit of ${batch}. */\n")
        foreach(test ${unit_files_${unit}})
            set(renamed "")
            foreach(name ${constants_${test}})
                if(name IN_LIST shared)
                    list(APPEND renamed ${name})
                endif()
            endforeach()
            string(APPEND content "\n#include \"testbatch.h\"\n")
            foreach(name ${renamed})
                string(APPEND content "#define ${name} ${name}_${test}\n")
            endforeach()
            string(APPEND content "#include \"${file_${test}}\"\n")
            foreach(name ${renamed})
                string(APPEND content "#undef ${name}\n")
            endforeach()
        endforeach()
        file(CONFIGURE OUTPUT ${generated}/unit_${unit}.cpp CONTENT "${content}")
        list(APPEND sources ${generated}/unit_${unit}.cpp)
    endforeach()

    # A test's own target (built only when named) compiles its file through
    # a unit of its own that includes it, as the batch's units do, so that
    # the file itself is left to moc in both targets.
    set(test_files "")
    foreach(test ${tests})
        list(APPEND test_files ${file_${test}})
        file(CONFIGURE OUTPUT ${generated}/alone_${test}.cpp
            CONTENT "/* Generated by oxt_add_test_batch: ${test} as a program of its own. */\n#include \"${file_${test}}\"\n")
        set_property(TARGET ${test} PROPERTY SOURCES ${generated}/alone_${test}.cpp ${file_${test}})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${test} PRIVATE -Wno-subobject-linkage)
        endif()
    endforeach()
    set_source_files_properties(${test_files} PROPERTIES HEADER_FILE_ONLY ON)
    add_executable(${batch} ${sources} ${test_files})
    foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
                     LINK_OPTIONS LINK_DIRECTORIES)
        get_target_property(value ${first} ${property})
        if(value)
            set_target_properties(${batch} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
    target_link_libraries(${batch} PRIVATE OXTTestBatchMain)
    # GCC takes a test file included by a unit for a header, and says so of
    # each test class that holds one of its file's own types.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${batch} PRIVATE -Wno-subobject-linkage)
    endif()
    get_target_property(dependencies ${first} MANUALLY_ADDED_DEPENDENCIES)
    if(dependencies)
        add_dependencies(${batch} ${dependencies})
    endif()
    set_target_properties(${batch} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/batches
        UNITY_BUILD OFF AUTOMOC ON OXT_TEST_PROGRAM TRUE)
    foreach(test ${tests})
        # The test's own program (and its own moc step) is built only when asked for by name; its
        # place is the link to the batch program.
        set_target_properties(${test} PROPERTIES EXCLUDE_FROM_ALL TRUE OXT_TEST_BATCH ${batch})
        # The test's place by path: naming its target would build it too.
        add_custom_command(TARGET ${batch} POST_BUILD
            COMMAND ln -f $<TARGET_FILE:${batch}> ${CMAKE_BINARY_DIR}/tests/bin/${test} VERBATIM)
    endforeach()
endfunction()

# oxt_side_file(SOURCE <file> DESTINATION <path> [ALSO_IN <folder> ...] [GENERATED])
# A data file that the programs read from beside themselves (dictionaries, the
# web map page, the manual). It is copied to <path> under the build's bin/
# (and under each ALSO_IN folder, for tests and benches that read it beside
# themselves); a GENERATED file is one that a build rule already writes
# there. Every side file is listed in the global property OXT_SIDE_FILES as
# "<file>|<path>", so that one loop can install them all:
#   get_property(files GLOBAL PROPERTY OXT_SIDE_FILES)
function(oxt_side_file)
    cmake_parse_arguments(S "GENERATED" "SOURCE;DESTINATION" "ALSO_IN" ${ARGN})
    get_filename_component(source ${S_SOURCE} ABSOLUTE)
    if(NOT S_GENERATED)
        foreach(folder ${OXT_OUTPUT_DIR} ${S_ALSO_IN})
            configure_file(${source} ${folder}/${S_DESTINATION} COPYONLY)
        endforeach()
    endif()
    set_property(GLOBAL APPEND PROPERTY OXT_SIDE_FILES "${source}|${S_DESTINATION}")
endfunction()

# oxt_moc_own_files(<dir>): the targets of <dir> and its subfolders run moc
# without their include folders (cmake/moc-own-file.sh.in). For each file
# the output is the same, and its moc no longer reads all of Qt and the
# project's headers: it suits files whose classes take nothing from a header
# that moc must see, such as a macro that declares members or a QObject class
# that a signal's argument points to (moc registers the argument's type for
# queued connections only when it has read that class). The tests' own moc
# went from 312 s to 4 s of one core for their 464 files, each output the
# same byte for byte. The depfile of a file's moc then names only the file,
# so a change to a header no longer runs it again.
function(oxt_moc_own_files dir)
    get_target_property(moc Qt5::moc IMPORTED_LOCATION)
    set(OXT_MOC_EXECUTABLE ${moc})
    set(wrapper ${CMAKE_BINARY_DIR}/moc-own-file.sh)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/moc-own-file.sh.in ${wrapper} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    oxt_collect_targets(targets ${dir})
    foreach(target ${targets})
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
        endif()
    endforeach()
endfunction()
