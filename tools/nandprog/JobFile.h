// Reads a job file (TOML) into what the job runner needs. Every key is checked: unknown keys,
// missing required keys, wrong types and out-of-range values are rejected with the key's name
// and nothing runs.
#pragma once
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/job/JobRunner.h"

namespace nandprog {

class JobFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the image comes from: a file, or a pattern generated here.
struct ImageSource {
    std::string path;  // resolved against the job file's folder; empty: generated
    u32 blocks = 0;
    std::string pattern = "random";
    u32 seed = 1;
    bool Generated() const { return path.empty(); }
};

struct JobFile {
    std::string path;
    sim::JobDescription jobDesc;
    ImageSource image;
    std::string imageDescription;
    u32 imagePages = 0;   // pages the image file or pattern holds
    u32 paddedPages = 0;  // erased pages added to complete the image's last block
    // By socket index: the folder of an earlier run's block files the device starts from.
    std::array<std::string, 4> contents;
};

// The top-level keys, so that a setting written after [features] can be recognised there.
const std::vector<std::string>& TopLevelKeys();

// Checks the job file's text; reads no other file (the image and the device contents are
// LoadJobInputs' work). Throws JobFileError naming the file, the line and the key.
JobFile ParseJobText(const std::string& text, const std::string& path);
// Reads or generates the image and reads the device contents, and checks what depends on them.
void LoadJobInputs(JobFile& job);
// ParseJobText of the file, then LoadJobInputs.
JobFile LoadJobFile(const std::string& path);

// The image a pattern asks for: `blocks` blocks of this device, main bytes from the pattern,
// spare bytes 0xFF so the image carries no bad-block marks. "counter" stamps block and page
// number into the first two words of every page, so that no two pages are alike.
std::vector<u8> GenerateImage(const sim::NandDescription& dev, u32 blocks, const std::string& pattern, u32 seed);

// A whole regular file of at most maxBytes; anything else (a folder, a FIFO, a device, a larger
// file) is refused with a JobFileError that begins with `what`.
std::vector<u8> ReadRegularFile(const std::string& path, u64 maxBytes, const std::string& what);

}  // namespace nandprog
