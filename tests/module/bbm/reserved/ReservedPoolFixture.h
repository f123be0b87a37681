// Common ground of the reserved-pool scheme tests: the scheme built by its ID and initialised
// as the algorithm does, an image window over block 0, the relocation table as the target
// reads it, and the page data a socket receives.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bbm/schemes/reserved/BBMgr_MonahansCore.h"
#include "byteorder.h"
#include "support/MonahansTable.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

namespace pooltest {

using zonetest::kNoBlock;
using zonetest::Layout;
using zonetest::SchemePtr;
using Bytes = std::vector<u8>;

constexpr u32 kMonahans = 0x6C;
constexpr u32 kAtmel = 0xC9;
constexpr u32 kInternal = 0xE6;
constexpr u32 kInternalV2 = 0xE9;
constexpr u32 kBootRom = 0xE1;

using montable::Entry;
using montable::Spare;
using montable::TableBytes;

class ReservedPoolTest : public zonetest::SchemeTest {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    }
    // The 8-bit large-page device of 4096 blocks the format's examples are given for.
    void EightBitDevice() {
        params.devBlocks = 4096;
        params.imageBlocks = 4096;
        params.blkBadMax = 80;
        params.dataWidth = 8;
        params.mainWords = 2048;
        params.spareWords = 64;
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    }
    u32 PageBytes() const { return (params.mainWords + params.spareWords) * params.dataWidth / 8; }
    u32 MainBytes() const { return params.mainWords * params.dataWidth / 8; }
    // Image block 0 of random bytes.
    void ImageMake(u32 seed = 7) {
        std::mt19937 rng(seed);
        image.assign(static_cast<size_t>(PageBytes()) * params.pagesPerBlock, 0);
        for (u8& b : image) b = static_cast<u8>(rng());
        window.buf_p = image.data();
        window.bufEnd_p = image.data() + image.size() - 1;
        window.imageOffset = 0;
        window.startBlk = 0;
        window.numBlks = 1;
    }
    Bytes ImagePage(u32 page) {
        if (image.empty()) ImageMake();
        const auto first = image.begin() + static_cast<std::ptrdiff_t>(page) * PageBytes();
        return Bytes(first, first + PageBytes());
    }
    // The scheme built and initialised, or the host error its Initialize raised.
    SchemePtr Built(u32 id) {
        host.SetFeature("Bad block handling type", id);
        return SchemePtr(BadBlockMgr::Construct(&params, nullptr));
    }
    // Builds the scheme and runs its Initialize, which must pass when text is null and else
    // stop with 553, the text and the scheme's file.
    void ExpectInitialize(u32 id, const char* text, const std::string& file) {
        SchemePtr s = Built(id);
        if (!text) {
            s->Initialize();
            return;
        }
        const ProgApiError e = testsupport::ExpectHostError([&] { s->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), text);
        EXPECT_EQ(e.File(), file);
    }
    // What PageDataGet hands socket s for page (0, page): the bytes, or nothing (null).
    std::array<Bytes, 4> PageData(BadBlockMgr* s, u32 page, BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
        if (image.empty()) ImageMake();
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_IMAGE;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(0, page, mode, data, window);
        if (modeOut) *modeOut = mode;
        std::array<Bytes, 4> out;
        for (u32 i = 0; i < 4; ++i) {
            u8* d = mode == BadBlockMgr::DATA_MODE_IMAGE ? data[0] : data[i];
            if (d) out[i] = Bytes(d, d + PageBytes());
        }
        return out;
    }
    // The table page a socket with these entries receives.
    Bytes TablePage(u32 reserved, const std::vector<Entry>& entries, Spare form = Spare::None) {
        if (image.empty()) ImageMake();
        return montable::TablePage(ImagePage(params.pagesPerBlock - 1), MainBytes(), reserved, entries,
                                   params.dataWidth == 16, form);
    }

    // Per socket: where image blocks go and the relocation table it is given.
    struct SocketCase {
        std::vector<std::pair<u32, u32>> moves;  // image block, physical block (kNoBlock: left out)
        std::vector<Entry> entries;
        bool tableNull;  // the socket gets no table page
    };
    void CheckSockets(BadBlockMgr* s, const std::array<SocketCase, 4>& cases, u32 reserved) {
        const std::array<Bytes, 4> pages = PageData(s, params.pagesPerBlock - 1);
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE("socket " + std::to_string(i));
            for (const auto& mv : cases[i].moves) EXPECT_EQ(Translate(s, mv.first)[i], mv.second) << mv.first;
            if (cases[i].tableNull) {
                EXPECT_TRUE(pages[i].empty()) << "a socket left out gets no table page";
                continue;
            }
            const Bytes want = TableBytes(reserved, cases[i].entries, params.dataWidth == 16);
            ASSERT_FALSE(pages[i].empty());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pages[i].begin()));
        }
    }
    // Clears the keys a case may have set, and puts every socket back into the job.
    void Reset(const std::vector<const char*>& keys) {
        for (const char* k : keys) host.ClearFeature(k);
        host.SetSocketsInJob(0xF);
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
    }

    Bytes image;
    ImagePageInfo window{};
};

}  // namespace pooltest
