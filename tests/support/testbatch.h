#pragma once

// Read first by every test file compiled into a batch program (a program that
// holds the tests of a folder that link alike). A test file's QTEST_MAIN,
// QTEST_GUILESS_MAIN or QTEST_APPLESS_MAIN then defines no main of its own:
// it registers what that main would have done (the same application kind for
// the program's Qt modules, the same initMain, the same main source path for
// QFINDTESTDATA), and the program runs the test it was started as. Each test
// is a hard link to the program under the test's own name.

#include "testbatchregistry.h"

#include <QtTest/QtTest>

#define OXT_TEST_BATCH_ENTRY(TestObject, ...)                                                                   \
    namespace {                                                                                                 \
    int oxtTestBatchEntry_##TestObject(int argc, char *argv[])                                                  \
    {                                                                                                           \
        __VA_ARGS__                                                                                             \
    }                                                                                                           \
    const OXTTestBatch::Registration oxtTestBatchRegistration_##TestObject(__FILE__,                            \
                                                                           oxtTestBatchEntry_##TestObject);     \
    }

#undef QTEST_MAIN
#define QTEST_MAIN(TestObject) OXT_TEST_BATCH_ENTRY(TestObject, QTEST_MAIN_IMPL(TestObject))

#undef QTEST_GUILESS_MAIN
#define QTEST_GUILESS_MAIN(TestObject)                                                                          \
    OXT_TEST_BATCH_ENTRY(TestObject, TESTLIB_SELFCOVERAGE_START(#TestObject)                                    \
                         QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                    \
                         QCoreApplication app(argc, argv); app.setAttribute(Qt::AA_Use96Dpi, true);            \
                         TestObject tc; QTEST_SET_MAIN_SOURCE_PATH return QTest::qExec(&tc, argc, argv);)

#undef QTEST_APPLESS_MAIN
#define QTEST_APPLESS_MAIN(TestObject)                                                                          \
    OXT_TEST_BATCH_ENTRY(TestObject, TESTLIB_SELFCOVERAGE_START(TestObject) TestObject tc;                      \
                         QTEST_SET_MAIN_SOURCE_PATH return QTest::qExec(&tc, argc, argv);)
