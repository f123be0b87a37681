// Common ground of the GBBM family's scheme tests: a scheme built through the factory with its
// reserved-area keys, the power-up's calls with a bad-block layout per socket, and the page data
// a control block answers, per socket, as bytes.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/reserved/BBMgr_GBBMCore.h"
#include "byteorder.h"
#include "support/BbmFixture.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

namespace gbbmtest {

constexpr u32 kNoBlock = 0xFFFFFFFFu;
using Layout = std::array<std::vector<u32>, 4>;
using Bytes = std::vector<u8>;
using SchemePtr = testsupport::SchemePtr<BBMgr_GBBMCore>;

inline std::vector<u32> Blocks(u32 first, u32 count) {
    std::vector<u32> out;
    for (u32 b = first; b < first + count; ++b) out.push_back(b);
    return out;
}

// Bytes with each 16-bit pair swapped: what a page built for the target's byte stream holds on
// a 16-bit bus when the host's image words are not swapped (host flag 8 = 0).
inline Bytes Swapped(Bytes b) {
    for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
    return b;
}

inline Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The header bytes a control page starts with: 8 characters, 01 00, the block, 8 x 00.
inline Bytes Header(const char* signature, u32 block) {
    Bytes b(20, 0x00);
    std::memcpy(b.data(), signature, 8);
    b[8] = 0x01;
    Le16Store(&b[10], static_cast<u16>(block));
    return b;
}

// A map sector's head and its entries (bad block, replacement - R).
inline Bytes Map(const std::vector<std::pair<u32, u32>>& entries, u32 rbaStart) {
    Bytes b(4 + 4 * entries.size());
    b[0] = 0xFE;
    b[1] = 0xFC;
    b[2] = 0x01;
    b[3] = 0x00;
    for (size_t j = 0; j < entries.size(); ++j) {
        Le16Store(&b[4 + 4 * j], static_cast<u16>(entries[j].first));
        Le16Store(&b[6 + 4 * j], static_cast<u16>(entries[j].second - rbaStart));
    }
    return b;
}

inline std::string PartitionKey(u32 p, const char* field) {
    return "Partition " + std::to_string(p) + " " + field;
}

inline Bytes Slice(const Bytes& b, size_t from, size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// True when every byte of b[from .. from + n - 1] is 0xFF.
inline bool Erased(const Bytes& b, size_t from, size_t n) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n),
                       [](u8 v) { return v == 0xFF; });
}

class GbbmTest : public zonetest::SchemeTest {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        Configure();
    }
    // The settings of the test's scheme, set again for each case of a table.
    virtual void Configure() {}
    // A case of its own: this device, every socket in the job and passing, the settings anew.
    void Fresh() {
        params = testsupport::DeviceSchemeParams(&host);
        host.SetSocketsInJob(0xF);
        Configure();
        failuresBefore = host.Failures().size();
    }
    // The layout keys every GBBM-style scheme reads.
    void Layout4(u32 uba, u32 rba, u32 rbaBlocks, u32 unlocked) {
        host.SetFeature("UBA area: Start block", uba);
        host.SetFeature("RBA area: Start block", rba);
        host.SetFeature("RBA area: Number of blocks", rbaBlocks);
        host.SetFeature("Unlocked area: Start block", unlocked);
    }
    // Partition p's four keys: ID p, the attribute, Start and Length as given.
    void PartitionSet(u32 p, u32 attribute, u32 start, u32 length) {
        host.SetFeature(PartitionKey(p, "ID"), p);
        host.SetFeature(PartitionKey(p, "Attribute"), attribute);
        host.SetFeature(PartitionKey(p, "Start"), start);
        host.SetFeature(PartitionKey(p, "Length"), length);
    }
    void PartitionsClear() {
        for (u32 p = 1; p <= 31; ++p)
            for (const char* f : {"ID", "Attribute", "Start", "Length"}) host.ClearFeature(PartitionKey(p, f));
    }
    // A large page holds half a (sector, then its spare group) in sectors 0 and 1, half b in 2 and 3.
    static void ExpectHalves(const Bytes& page, const Bytes& a, const Bytes& b, const std::string& what) {
        for (u32 h = 0; h < 4; ++h) {
            const Bytes& src = h < 2 ? a : b;
            EXPECT_EQ(Slice(page, 512 * h, 512), Slice(src, 0, 512)) << what << ", sector " << h;
            EXPECT_EQ(Slice(page, 2048 + 16 * h, 16), Slice(src, 512, 16)) << what << ", spare group " << h;
        }
    }
    // A geometry other than this device's.
    void Geometry(u32 devBlocks, u32 mainWords, u32 spareWords, u8 dataWidth, u32 pagesPerBlock = 64) {
        params.devBlocks = params.imageBlocks = devBlocks;
        params.mainWords = mainWords;
        params.spareWords = spareWords;
        params.dataWidth = dataWidth;
        params.pagesPerBlock = pagesPerBlock;
    }
    u32 PageBytes() const { return (params.mainWords + params.spareWords) * params.dataWidth / 8; }
    u32 MainBytes() const { return params.mainWords * params.dataWidth / 8; }

    SchemePtr Start(u32 id) {
        host.SetFeature("Bad block handling type", id);
        SchemePtr s(static_cast<BBMgr_GBBMCore*>(BadBlockMgr::Construct(&params, nullptr)));
        s->Initialize();
        s->NewImageDataNotify();
        return s;
    }
    // An image window over image blocks first .. first + count - 1 of a pattern (block b, page p
    // byte k = b + 3p + 7k), kept by the fixture.
    ImagePageInfo Window(u32 first, u32 count) {
        const size_t blockBytes = static_cast<size_t>(params.pagesPerBlock) * PageBytes();
        window.assign(count * blockBytes, 0);
        for (size_t k = 0; k < window.size(); ++k) {
            const size_t b = first + k / blockBytes, p = (k % blockBytes) / PageBytes(), x = k % PageBytes();
            window[k] = static_cast<u8>(b + 3 * p + 7 * x);
        }
        ImagePageInfo w{};
        w.buf_p = window.data();
        w.bufEnd_p = window.data() + window.size() - 1;
        w.imageOffset = static_cast<u32>(first * blockBytes);
        w.startBlk = first;
        w.numBlks = count;
        return w;
    }
    // The bytes of image page (blk, page) of the last window.
    Bytes WindowPage(const ImagePageInfo& w, u32 blk, u32 page) const {
        const size_t off = (static_cast<size_t>(blk) * params.pagesPerBlock + page) * PageBytes() - w.imageOffset;
        return Bytes(window.begin() + static_cast<std::ptrdiff_t>(off),
                     window.begin() + static_cast<std::ptrdiff_t>(off + PageBytes()));
    }
    // What the scheme answers for (blk, page): per socket index the page bytes, empty where the
    // pointer is null; `mode` receives the data mode.
    std::array<Bytes, 4> Page(BadBlockMgr* s, u32 blk, u32 page, ImagePageInfo& w,
                              BadBlockMgr::DATA_MODE_E* mode = nullptr) {
        BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_IMAGE;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(blk, page, m, data, w);
        if (mode) *mode = m;
        std::array<Bytes, 4> out;
        for (u32 i = 0; i < 4; ++i) {
            const u8* p = m == BadBlockMgr::DATA_MODE_IMAGE ? data[0] : data[i];
            if (p) out[i].assign(p, p + PageBytes());
        }
        return out;
    }
    // Socket i's bytes of (blk, page).
    Bytes PageOf(BadBlockMgr* s, u32 blk, u32 page, u32 i, BadBlockMgr::DATA_MODE_E* mode = nullptr) {
        ImagePageInfo w = Window(blk, 1);
        return Page(s, blk, page, w, mode)[i];
    }
    // The socket masks of the scheme's failure reports since the case began.
    std::vector<u8> FailedMasksSince() const {
        const std::vector<u8> all = FailedMasks();
        return std::vector<u8>(all.begin() + static_cast<long>(failuresBefore), all.end());
    }

    Bytes window;
    size_t failuresBefore = 0;
};

}  // namespace gbbmtest
