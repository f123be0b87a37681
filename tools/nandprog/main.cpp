// nandprog: runs NAND programming jobs on the stand-in programmer through the load module.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "tools/nandprog/Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"nandprog: program NAND devices on the simulated programmer through the load module"};
    app.set_version_flag("--version", std::string("nandprog ") + NANDPROG_VERSION);
    app.require_subcommand(1);

    std::string jobPath;
    std::string outDir;
    bool fullDump = false;
    CLI::App* run = app.add_subcommand("run", "run the job a job file describes");
    run->add_option("job", jobPath, "job file (TOML)")->required();
    CLI::Option* out = run->add_option("--out", outDir, "directory for report.json, events.log and device dumps");
    run->add_flag("--full-dump", fullDump, "dump every block, erased ones too");

    CLI::App* schemes = app.add_subcommand("schemes", "list every bad-block scheme the module carries");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        // A mistyped command line is the user's error like a rejected job file: exit status 2.
        std::cerr << "nandprog: " << e.what() << "\n\n" << (run->parsed() ? run->help() : app.help());
        return 2;
    }

    int status = 2;
    if (run->parsed()) {
        if (out->count() && outDir.empty()) {
            std::cerr << "nandprog: --out: names no folder\n";
            return 2;
        }
        status = nandprog::RunJobCommand(jobPath, outDir, fullDump, std::cout, std::cerr);
    } else if (schemes->parsed()) {
        status = nandprog::ListSchemesCommand(std::cout);
    }
    // What was printed is part of the result: a summary that could not be written is a failure.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "nandprog: cannot write standard output\n";
        return 2;
    }
    return status;
}
