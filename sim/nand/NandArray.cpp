/*
 * Cells live in a hash map keyed by block number, and a block with no entry reads as the erased
 * value throughout. Program and Write both go through Put, the one place that adds an entry. Erase
 * hands a block's memory to spare_, where Put looks first when it next needs a block.
 */
#include "sim/nand/NandArray.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sim/nand/NandCells.h"

namespace sim {

NandArray::NandArray(u32 pageWords, u32 pagesPerBlock, u32 blocks, u16 erased)
    : pageWords_(pageWords), pagesPerBlock_(pagesPerBlock), blocks_(blocks), erased_(erased) {}

// The column is not checked here: Word answers a column past the page end with the erased value,
// and Put drops the store.
void NandArray::Check(u32 block, u32 page) const {
    if (block >= blocks_ || page >= pagesPerBlock_)
        throw std::out_of_range("NAND array: block " + std::to_string(block) + " page " +
                                std::to_string(page) + " outside the array");
}

u16 NandArray::Word(u32 block, u32 page, u32 col) const {
    Check(block, page);
    if (col >= pageWords_) return erased_;
    auto it = blocks_map_.find(block);
    if (it == blocks_map_.end()) return erased_;
    return it->second[static_cast<size_t>(page) * pageWords_ + col];
}

void NandArray::ReadPage(u32 block, u32 page, u16* out) const {
    Check(block, page);
    auto it = blocks_map_.find(block);
    if (it == blocks_map_.end()) {
        cells::Fill(out, pageWords_, erased_);
        return;
    }
    const u16* src = it->second.data() + static_cast<size_t>(page) * pageWords_;
    std::copy(src, src + pageWords_, out);
}

void NandArray::Put(u32 block, u32 page, u32 col, const u16* words, u32 count, Store how) {
    Check(block, page);
    if (col >= pageWords_) return;
    // The cut keeps a long store from running into the next page: with 1056-word pages, 10 words
    // at column 1050 store only 6. The subtraction cannot wrap, since col is below pageWords_
    // here.
    count = std::min(count, pageWords_ - col);
    auto it = blocks_map_.find(block);
    if (it == blocks_map_.end()) {
        // An erased block stays unallocated unless a cell really changes.
        // Either way a cell ends up as (new & erased), so only a cleared bit allocates.
        const bool changes = std::any_of(words, words + count,
                                         [&](u16 w) { return static_cast<u16>(w & erased_) != erased_; });
        if (!changes) return;
        Cells cells;
        if (spare_.empty()) {
            cells.assign(BlockCells(), erased_);
        } else {
            // The spare still holds the old block's cells, so it must be refilled before use.
            cells.swap(spare_);
            cells::Fill(cells.data(), static_cast<u32>(cells.size()), erased_);
        }
        it = blocks_map_.emplace(block, std::move(cells)).first;
    }
    u16* dst = it->second.data() + static_cast<size_t>(page) * pageWords_ + col;
    if (how == Store::And) {
        cells::And(dst, words, count);
    } else {
        // The mask keeps bits outside erased_ at 0: with erased_ 0x00FF, 0x1234 is stored as
        // 0x0034. Unlike And, this can turn a 0 bit back to 1.
        for (u32 i = 0; i < count; ++i) dst[i] = static_cast<u16>(words[i] & erased_);
    }
}

void NandArray::Program(u32 block, u32 page, u32 col, const u16* words, u32 count) {
    Put(block, page, col, words, count, Store::And);
}

void NandArray::Write(u32 block, u32 page, u32 col, const u16* words, u32 count) {
    Put(block, page, col, words, count, Store::Overwrite);
}

void NandArray::Erase(u32 block) {
    Check(block, 0);
    auto it = blocks_map_.find(block);
    if (it == blocks_map_.end()) return;
    // The swap leaves any earlier spare in the map entry, which the next line frees, so at most
    // one spare block is held.
    spare_.swap(it->second);
    blocks_map_.erase(it);
}

void NandArray::ErasePage(u32 block, u32 page) {
    Check(block, page);
    auto it = blocks_map_.find(block);
    if (it == blocks_map_.end()) return;
    cells::Fill(it->second.data() + static_cast<size_t>(page) * pageWords_, pageWords_, erased_);
}

bool NandArray::IsErased(u32 block) const {
    Check(block, 0);
    auto it = blocks_map_.find(block);
    if (it == blocks_map_.end()) return true;
    // An allocated block can still be erased, for instance after ErasePage on its pages, so its
    // cells have to be compared.
    return std::all_of(it->second.begin(), it->second.end(), [&](u16 w) { return w == erased_; });
}

std::vector<u32> NandArray::ProgrammedBlocks() const {
    std::vector<u32> out;
    for (const auto& entry : blocks_map_)
        if (!IsErased(entry.first)) out.push_back(entry.first);
    // The hash map yields its blocks in no particular order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace sim
