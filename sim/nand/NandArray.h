// Sparse cell array of a NAND device: a block takes memory only once one of its cells holds
// something other than the erased value, and an erase gives the memory back (the last block
// erased is kept for the next block to be programmed, the usual erase-then-program cycle).
#pragma once
#include <unordered_map>
#include <vector>

#include "basetypes.h"

namespace sim {

class NandArray {
public:
    NandArray(u32 pageWords, u32 pagesPerBlock, u32 blocks, u16 erased);

    u32 PageWords() const { return pageWords_; }
    u32 PagesPerBlock() const { return pagesPerBlock_; }
    u32 Blocks() const { return blocks_; }

    // Cell `col` of a page; the erased value past the page end. Throws std::out_of_range for
    // a block or page outside the array.
    u16 Word(u32 block, u32 page, u32 col) const;
    // The whole page into out[0 .. PageWords()).
    void ReadPage(u32 block, u32 page, u16* out) const;
    // Programs words[0 .. count) from cell col on: each cell becomes old AND new.
    void Program(u32 block, u32 page, u32 col, const u16* words, u32 count);
    // Stores words[0 .. count) from cell col on as they are (preloading, factory marks).
    void Write(u32 block, u32 page, u32 col, const u16* words, u32 count);
    void Erase(u32 block);
    // One page back to the erased value (an erase cut off half-way).
    void ErasePage(u32 block, u32 page);
    void EraseAll() { blocks_map_.clear(); }

    bool IsErased(u32 block) const;
    // Blocks that are not erased, in ascending order.
    std::vector<u32> ProgrammedBlocks() const;

private:
    using Cells = std::vector<u16>;
    enum class Store { And, Overwrite };
    void Put(u32 block, u32 page, u32 col, const u16* words, u32 count, Store how);
    void Check(u32 block, u32 page) const;
    size_t BlockCells() const { return static_cast<size_t>(pagesPerBlock_) * pageWords_; }

    u32 pageWords_;
    u32 pagesPerBlock_;
    u32 blocks_;
    u16 erased_;
    std::unordered_map<u32, Cells> blocks_map_;
    Cells spare_;  // an erased block's memory, not yet handed out again
};

}  // namespace sim
