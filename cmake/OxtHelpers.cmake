# oxt_add_test(NAME tst_foo SOURCES tst_foo.cpp [LIBS ...] [ENV VAR=value ...] [ARGS ...] [TIMEOUT s])
# One QtTest executable, registered with CTest, run offscreen with a pinned time zone.
# ARGS are passed to it (test function names, for instance).
function(oxt_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;ARGS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE OXTCore OXTTestSupport Qt5::Test ${T_LIBS})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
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
    set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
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
        endif()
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
