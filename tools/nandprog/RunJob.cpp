/*
 * Takes one job from its file to an exit status: load, prepare the output directory, run,
 * summarize, write the results, then judge. Problems found before or at the start of the run end
 * it with status 2 and no summary. Once there is a summary, it is printed and the files are
 * written before the outcome is judged, so a job that failed still leaves its report. Status 0
 * means no active socket missed its pass, 1 that one did, and 2 that the job gave no verdict to
 * rely on.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "tools/nandprog/Commands.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Names.h"
#include "tools/nandprog/Report.h"
#include "tools/nandprog/Sha256.h"

namespace nandprog {

namespace {

// The event-log entries shown with a module error: the ones that lead up to it.
constexpr size_t kErrorContextEntries = 8;

// The result is always 20 characters, such as 2024-01-31T08:05:09Z, for years of four digits, so
// it fits the buffer with its terminator.
std::string UtcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// With 100 image pages and 28 padded ones the line ends in "(100 pages; the last block is
// completed with 28 erased pages)". A first block of 0 adds nothing.
std::string ImageLine(const JobFile& job) {
    std::string line = "image: " + job.imageDescription;
    if (job.jobDesc.imageFirstBlock) line += ", held from device block " + std::to_string(job.jobDesc.imageFirstBlock);
    if (job.paddedPages)
        line += " (" + std::to_string(job.imagePages) + " pages; the last block is completed with " +
                std::to_string(job.paddedPages) + " erased pages)";
    return line;
}

// A feature of the job that the module did not take as given, with the name it may have meant.
std::string FeatureMessage(const JobFile& job, const sim::FeatureProblem& p, const sim::JobResult& result) {
    std::string msg = job.path + ": features." + p.name + ": ";
    switch (p.why) {
    case sim::FeatureProblem::kWantsNumber: return msg + "given as a string; the module reads it as a number";
    case sim::FeatureProblem::kWantsString: return msg + "given as a number; the module reads it as a string";
    case sim::FeatureProblem::kNeverAsked: break;
    }
    // Only kNeverAsked gets here; the two type mismatches have returned.
    msg += "the module never asks for this feature";
    const auto& top = TopLevelKeys();
    // In TOML a key written below the [features] header belongs to that table, so a misplaced
    // top-level key turns up as a feature. This is tested before any spelling suggestion, as the
    // name itself is right.
    if (std::find(top.begin(), top.end(), p.name) != top.end())
        return msg + " (\"" + p.name + "\" is a top-level key: write it before [features])";
    std::vector<std::string> names = sim::JobRunner::FeaturesReadLater();
    for (const auto& f : result.featuresRead) names.push_back(f.name);
    return msg + DidYouMean(p.name, names);
}

// Dereferences result.error, so call it only when an error is set.
void PrintModuleError(const sim::JobResult& result, const std::string& outDir, std::ostream& err) {
    const auto& e = *result.error;
    err << "nandprog: module error " << e.code << " in " << result.errorStage << " at " << e.file << " line " << e.line;
    if (e.hasText) err << ": " << e.text;
    err << "\n";
    const auto& log = result.eventLog;
    // The size is unsigned: with 5 entries a plain subtraction of 8 would wrap round, so the start
    // is 0. With 20 entries it is 12.
    const size_t first = log.size() > kErrorContextEntries ? log.size() - kErrorContextEntries : 0;
    err << "nandprog: the event log's last entries" << (outDir.empty() ? "" : " (all of them in " + outDir + "/events.log)")
        << ":\n";
    for (size_t i = first; i < log.size(); ++i) err << "  " << EventLogFileLine(log[i]) << "\n";
}

}  // namespace

int RunJobCommand(const std::string& jobPath, const std::string& outDir, bool fullDump, std::ostream& out,
                  std::ostream& err) {
    JobFile job;
    try {
        job = LoadJobFile(jobPath);
    } catch (const JobFileError& e) {
        err << "nandprog: " << e.what() << "\n";
        return 2;
    }
    RunInfo run;
    run.version = NANDPROG_VERSION;
    run.jobFile = jobPath;
    run.startTime = UtcNow();
    run.imageSource = job.imageDescription;
    run.imageGenerated = job.image.Generated();
    // Widened before multiplying, so the product is formed in 64 bits. The count leaves out padded
    // pages, and the hash below covers just these bytes.
    run.imageBytes = static_cast<u64>(job.imagePages) * job.jobDesc.device.PageBytes();
    run.imageSha256 = Sha256Hex(job.jobDesc.image.data(), run.imageBytes);
    run.paddedPages = job.paddedPages;

    // An output folder that cannot take the results is found out before any device is touched.
    if (!outDir.empty()) {
        try {
            PrepareOutputs(outDir);
        } catch (const std::exception& e) {
            err << "nandprog: --out " << outDir << ": " << e.what() << "\n";
            return 2;
        }
    }

    job.jobDesc.checkFeaturesAsked = true;
    // The progress line rewrites itself with terminal control codes, so it is set only when stderr
    // is a terminal and a redirected log stays free of them.
    if (isatty(STDERR_FILENO))
        job.jobDesc.progress = [](const std::string& what) { std::fprintf(stderr, "\r\033[K%s", what.c_str()); };
    // Its board is read again by Summarize and WriteOutputs, so the runner has to live past the
    // run.
    sim::JobRunner runner;
    const sim::JobResult result = runner.Run(job.jobDesc);
    // Wipes the last progress text, so that the next message starts on an empty line.
    if (job.jobDesc.progress) std::fprintf(stderr, "\r\033[K");
    if (!result.handshake) {
        err << "nandprog: the module did not answer the handshake (no algorithm)\n";
        return 2;
    }
    if (!result.featureProblems.empty()) {
        for (const auto& p : result.featureProblems) err << "nandprog: " << FeatureMessage(job, p, result) << "\n";
        err << "nandprog: nothing was erased or programmed\n";
        return 2;
    }

    const JobSummary summary = Summarize(job.jobDesc, result, runner.GetBoard());
    out << ImageLine(job) << "\n";
    PrintSummary(summary, result, out);
    if (!outDir.empty()) {
        try {
            WriteOutputs(outDir, run, summary, result, job.jobDesc, runner.GetBoard(), fullDump);
        } catch (const std::exception& e) {
            err << "nandprog: --out " << outDir << ": " << e.what() << "\n";
            return 2;
        }
    }
    // Reported only; these do not change the exit status.
    for (const auto& m : result.memoryProblems) err << "nandprog: host memory: " << m << "\n";

    if (result.error) {
        PrintModuleError(result, outDir, err);
        return 2;
    }
    // The devices were driven against their protocol: what they hold and the verdicts may not
    // be what a real part would give.
    if (!result.violations.empty()) {
        err << "nandprog: " << result.violations.size() << " violation" << (result.violations.size() == 1 ? "" : "s")
            << " of the device protocol (listed in the summary); the verdicts cannot be trusted\n";
        return 2;
    }
    // A module error has returned by now, so no socket is judged here on a job that stopped early.
    // Inactive sockets do not count.
    for (const auto& k : summary.sockets)
        if (k.active && !k.passed) return 1;
    return 0;
}

}  // namespace nandprog
