// nandprog: runs NAND programming jobs on the stand-in programmer through the load module.
#include <CLI/CLI.hpp>

#include <cstdio>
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
    run->add_option("--out", outDir, "directory for report.json, events.log and device dumps");
    run->add_flag("--full-dump", fullDump, "dump every block, erased ones too");

    CLI::App* schemes = app.add_subcommand("schemes", "list every bad-block scheme the module carries");

    CLI11_PARSE(app, argc, argv);

    if (run->parsed()) return nandprog::RunJobCommand(jobPath, outDir, fullDump, std::cout, std::cerr);
    if (schemes->parsed()) return nandprog::ListSchemesCommand(std::cout);
    return 2;
}
