// libFuzzer target over the job-file reader: any text is either a job or a JobFileError, never
// a crash, an overrun, a hang or a job that breaks what the runner relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/nandprog/JobFile.h"

namespace {

// Images the job file asks for are generated in full; a bound keeps each input fast.
constexpr unsigned kMaxGeneratedBlocks = 2;

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        nandprog::JobFile job = nandprog::ParseJobText(text, "fuzz.toml");
        const sim::JobDescription& d = job.jobDesc;
        Require(d.sockets != 0 && d.sockets <= 0xF && ((d.sockets >> d.readSocket) & 1));
        Require(d.windowBlocks >= 1 && d.windowBlocks <= d.device.blocks);
        for (const auto& s : d.socketSetups) {
            for (const auto& b : s.faults.badBlocks) Require(b.block < d.device.blocks);
            for (const auto& f : s.faults.programFailures) Require(f.block < d.device.blocks && f.page < d.device.pagesPerBlock);
            for (const auto& f : s.faults.bitFlips) Require(f.block < d.device.blocks && f.word < d.device.mainWords);
        }
        // Only what the text alone decides: no image file or device contents are read.
        bool readsFiles = !job.image.Generated();
        for (const auto& c : job.contents) readsFiles = readsFiles || !c.empty();
        if (readsFiles || job.image.blocks > kMaxGeneratedBlocks) return 0;
        nandprog::LoadJobInputs(job);
        Require(d.image.size() == static_cast<size_t>(job.image.blocks) * d.device.BlockBytes());
        Require(!d.programBlocks || d.programBlocks->second < job.image.blocks);
    } catch (const nandprog::JobFileError&) {
    }
    return 0;
}
