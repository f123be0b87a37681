#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "tools/nandprog/Commands.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Report.h"

namespace nandprog {

int RunJobCommand(const std::string& jobPath, const std::string& outDir, bool fullDump, std::ostream& out,
                  std::ostream& err) {
    JobFile job;
    try {
        job = LoadJobFile(jobPath);
    } catch (const JobFileError& e) {
        err << "nandprog: " << e.what() << "\n";
        return 2;
    }
    if (isatty(STDERR_FILENO))
        job.jobDesc.progress = [](const std::string& what) { std::fprintf(stderr, "\r\033[K%s", what.c_str()); };

    sim::JobRunner runner;
    const sim::JobResult result = runner.Run(job.jobDesc);
    if (job.jobDesc.progress) std::fprintf(stderr, "\r\033[K");
    if (!result.handshake) {
        err << "nandprog: the module did not answer the handshake (no algorithm)\n";
        return 2;
    }
    const JobSummary summary = Summarize(job.jobDesc, result);
    out << "image: " << job.imageDescription << "\n";
    PrintSummary(summary, result, out);
    if (!outDir.empty()) {
        try {
            WriteOutputs(outDir, summary, result, runner.GetBoard(), fullDump);
        } catch (const std::exception& e) {
            err << "nandprog: --out " << outDir << ": " << e.what() << "\n";
            return 2;
        }
    }
    for (const auto& v : result.violations) err << "nandprog: board: " << v << "\n";
    for (const auto& m : result.memoryProblems) err << "nandprog: host memory: " << m << "\n";

    if (result.error) {
        const auto& e = *result.error;
        err << "nandprog: module error " << e.code << " in " << result.errorStage << " at " << e.file << " line "
            << e.line;
        if (e.hasText) err << ": " << e.text;
        err << "\n";
        return 2;
    }
    for (const auto& k : summary.sockets)
        if (k.active && !k.passed) return 1;
    return 0;
}

}  // namespace nandprog
