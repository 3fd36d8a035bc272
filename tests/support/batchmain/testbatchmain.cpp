// The main of a batch program: it runs the test whose name it was started
// under (tests/bin/tst_account, a hard link to the program), or the test its
// first argument names.

#include "testbatchregistry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, OXTTestBatch::Entry> &entries()
{
    static std::map<std::string, OXTTestBatch::Entry> registered;
    return registered;
}

// "/a/b/tst_account.cpp" -> "tst_account"; "build/tests/bin/tst_account" -> "tst_account".
std::string testName(const char *path)
{
    std::string name(path);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

OXTTestBatch::Registration::Registration(const char *file, Entry entry)
{
    entries()[testName(file)] = entry;
}

int main(int argc, char *argv[])
{
    const auto &tests = entries();
    auto found = tests.find(testName(argv[0]));
    if (found != tests.end())
        return found->second(argc, argv);
    if (argc > 1 && (found = tests.find(argv[1])) != tests.end()) {
        // The test's arguments follow its name; the program's own name stays first.
        argv[1] = argv[0];
        return found->second(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "%s holds the tests below: run one under its own name (tests/bin/<test>), or name it "
                         "first (%s <test> [arguments]).\n", argv[0], argv[0]);
    for (const auto &test : tests)
        std::fprintf(stderr, "  %s\n", test.first.c_str());
    return 2;
}
