// Reads a job file (TOML) into what the job runner needs. Every key is checked: unknown keys,
// wrong types and out-of-range values are rejected with the key's name and nothing runs.
#pragma once
#include <stdexcept>
#include <string>

#include "sim/job/JobRunner.h"

namespace nandprog {

class JobFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JobFile {
    sim::JobDescription jobDesc;
    std::string imageDescription;  // the path, or the generated pattern
};

// Throws JobFileError with a message naming the file and the key.
JobFile LoadJobFile(const std::string& path);

// The image a pattern table asks for: `blocks` blocks of this device, main bytes from the
// pattern, spare bytes 0xFF so the image carries no bad-block marks.
std::vector<u8> GenerateImage(const sim::NandDescription& dev, u32 blocks, const std::string& pattern, u32 seed);

}  // namespace nandprog
