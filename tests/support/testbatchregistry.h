#pragma once

// The tests a batch program holds: each test file compiled into it registers
// its test's entry under the file's name (tst_account for tst_account.cpp),
// and the program's main runs the one it was started as (see testbatch.h).

namespace OXTTestBatch {

using Entry = int (*)(int argc, char *argv[]);

struct Registration
{
    // file: the test's source file (__FILE__ where its main macro stands).
    Registration(const char *file, Entry entry);
};

} // namespace OXTTestBatch
