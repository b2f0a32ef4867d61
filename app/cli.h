#pragma once
// The command line of the two window programs (keldan, keldan-module):
// nothing but --help, --version and a few flags of their own. It is read
// before the application object exists, so that asking for help needs
// neither a display nor a database, and a mistyped option ends the program
// instead of being passed on to Qt or ignored.

#include <cstdio>
#include <cstring>
#include <initializer_list>

#ifndef KELDAN_VERSION
#error "KELDAN_VERSION comes from the project's version in CMake"
#endif

namespace keldan::cli {

inline constexpr int kUsageError = 2;

inline void printUnknown(const char* program, const char* what, const char* arg)
{
    std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help' for more information.\n", program, what, arg, program);
}

// Reads argv. Returns -1 when the program is to go on (the flags it was
// given are then set in `seen`, in the order of `flags`), otherwise the
// exit status: 0 after --help or --version, kUsageError after anything
// else that is not one of `flags`.
inline int readArguments(int argc, char** argv, const char* program, const char* help,
                         std::initializer_list<const char*> flags = {}, bool* seen = nullptr)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(help, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("%s %s\n", program, KELDAN_VERSION);
            return 0;
        }
        int index = 0;
        bool known = false;
        for (const char* flag : flags) {
            if (std::strcmp(arg, flag) == 0) {
                if (seen)
                    seen[index] = true;
                known = true;
                break;
            }
            ++index;
        }
        if (known)
            continue;
        printUnknown(program, arg[0] == '-' && arg[1] != '\0' ? "unknown option" : "unexpected argument", arg);
        return kUsageError;
    }
    return -1;
}

} // namespace keldan::cli
