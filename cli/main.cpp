// kvo: the command-line tool over the string and regular-expression library. This file
// holds the subcommand dispatch, the overall help and the version banner; tested by
// tests/cli/cli_test.cpp.
#include <stdio.h>
#include <string.h>

#include "tool.h"

namespace {

// Dispatches the command line to a subcommand by comparing the first argument exactly with a table
// of names. The same table feeds the help text, so one new entry is both runnable and listed. Help
// and version requests are answered before the table is searched.
struct Subcommand {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

// Help prints entries in this order; a name over nine characters would push its summary out of the
// column.
constexpr Subcommand kSubcommands[] = {
    {"grep", kvo::RunGrep, "print the lines that match a pattern"},
    {"replace", kvo::RunReplace, "replace the first or every match by a template"},
    {"convert", kvo::RunConvert, "convert between UTF-8, UTF-16LE and UTF-16BE"},
    {"case", kvo::RunCase, "change the case of text (ASCII letters or Unicode)"},
    {"hash", kvo::RunHash, "print a 32-bit hash of each file or line"},
    {"trim", kvo::RunTrim, "remove characters of a set from the ends of each line"},
    {"find", kvo::RunFind, "print the byte offsets of a string or of pattern matches"},
};

void Help(FILE* to) {
    fputs("usage: kvo COMMAND [OPTIONS] [ARGUMENTS]\n\nCommands:\n", to);
    for (const Subcommand& c : kSubcommands) fprintf(to, "  %-9s %s\n", c.name, c.summary);
    fputs(
        "\n'kvo COMMAND --help' describes a command's options.\n"
        "'kvo --version' prints the version of the tool and of the library.\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before argv[1] is used: with argc 1 that pointer is null, and strcmp needs a
    // string.
    if (argc < 2) {
        Help(stderr);
        return kvo::ExitError;
    }
    const char* cmd = argv[1];
    if (strcmp(cmd, "--help") == 0 || strcmp(cmd, "-h") == 0 || strcmp(cmd, "help") == 0) {
        Help(stdout);
        return kvo::ExitMatch;
    }
    if (strcmp(cmd, "--version") == 0) {
        const LibVersionRecord* v = kvochGetLibVersion();
        // The precision in %.4s stops after four characters, so cpuCode needs no terminating zero.
        printf("kvo 8.2.3\nlibrary: %s %s, built %s (%d.%d.%d.%d, cpu %.4s)\n", v->libraryName,
               v->versionText, v->buildDateText, v->versionMajor, v->versionMinor, v->releaseNumber,
               v->buildNumber, v->cpuCode);
        return kvo::ExitMatch;
    }
    // The subcommand sees its own name as argv[0]: 'kvo grep -i x' arrives as argc 3, starting at
    // "grep". Its result becomes the exit status.
    for (const Subcommand& c : kSubcommands)
        if (strcmp(cmd, c.name) == 0) return c.run(argc - 1, argv + 1);
    fprintf(stderr, "kvo: unknown command '%s' (see 'kvo --help')\n", cmd);
    return kvo::ExitError;
}
