// Builds the special bad-block-mark tables that schemes hand to the NAND algorithm: one code per
// spare-area word, ended by BBMARK_END.
//
// Settings and the bus width are checked before the table is taken from the host, so a refused
// setting never leaves a half-built table behind that a later Initialize would keep.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "platform/LM_Phapi.h"

const char kBBMarkWidthText[] = "device data width specified niether 16 nor 8!?";

namespace {
const char* const kKeyMarkValid = "Special BB Mark Valid";
const char* const kKeyMarkOffset = "Bad Block Marker Offset";
const char* const kKeyMarkMasks = "Bad Block Mark Masks";

// The fixed marks of the configurable forms sit at entries 0 and 5, before the end marker.
constexpr u32 kFixedMarkEntry = 5;
constexpr u32 kMinEntries = kFixedMarkEntry + 2;
// A 512-byte main area: 512 words on an 8-bit bus, 256 on a 16-bit bus.
constexpr u32 kSmallPage8 = 512;
constexpr u32 kSmallPage16 = 256;
}  // namespace

bool BadBlockMgr::MarkTableStart(u16*& table, u32 entries) {
    table = static_cast<u16*>(m_api_p->MemAlloc(2 * entries));
    if (!table) return false;
    for (u32 j = 0; j + 1 < entries; ++j) table[j] = BBMARK_NONE;
    table[entries - 1] = BBMARK_END;
    return true;
}

BadBlockMgr::BBMARK_SETTINGS BadBlockMgr::MarkSettingsGet(u32 entries, SPECIAL_BBMARK_FORM_E form,
                                                         const char* widthText, u16 line, const char* file) {
    BBMARK_SETTINGS s{};
    if (form == BBMARK_FORM_SKIP_BBMARK) {
        SFValueGetPrivate(kKeyMarkOffset, &s.offset, line, file);
        s.valid = 1;  // the extra entry is always marked
    } else {
        m_api_p->SFValueGet(kKeyMarkValid, &s.valid);
        m_api_p->SFValueGet(kKeyMarkOffset, &s.offset);
    }
    if (form != BBMARK_FORM_NO_MASKS) m_api_p->SFValueGet(kKeyMarkMasks, &s.masks);

    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, line, file, widthText ? widthText : kBBMarkWidthText);
    // The offset names a spare-area word, and must leave the end marker where it is.
    const u32 limit = m_spare_size < entries - 1 ? m_spare_size : entries - 1;
    if (s.valid && s.offset >= limit) {
        char text[120];
        std::snprintf(text, sizeof text, "Bad Block Marker Offset %u is outside the spare area (words 0 to %u)",
                      s.offset, limit ? limit - 1 : 0);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, line, file, text);
    }
    return s;
}

bool BadBlockMgr::SpecialBBmarkTableGenerate(u16*& table, u32 entries, SPECIAL_BBMARK_FORM_E form,
                                             const char* widthText, u16 line, const char* file) {
    if (table) return true;  // built once per scheme object
    if (entries < kMinEntries) {
        ExcErrorMsg(ERR_ASSERT, line, file, "assert failed: mark table entries >= 7");
        return false;
    }
    const BBMARK_SETTINGS s = MarkSettingsGet(entries, form, widthText, line, file);
    if (!MarkTableStart(table, entries)) return false;
    MarkTableCode(table, form, s);
    return true;
}

void BadBlockMgr::SpecialBBmarkTableCode(u16* table, u32 entries, SPECIAL_BBMARK_FORM_E form, const char* widthText,
                                         u16 line, const char* file) {
    if (!table) return;
    if (entries < kMinEntries) {
        ExcErrorMsg(ERR_ASSERT, line, file, "assert failed: mark table entries >= 7");
        return;
    }
    MarkTableCode(table, form, MarkSettingsGet(entries, form, widthText, line, file));
}

void BadBlockMgr::MarkTableCode(u16* table, SPECIAL_BBMARK_FORM_E form, const BBMARK_SETTINGS& s) {
    const u32 valid = s.valid, offset = s.offset, masks = s.masks;
    if (form == BBMARK_FORM_SKIP_BBMARK) {
        u16 code = BBMARK_LOW_AND;
        if (m_dev_word_size == 2)
            code = masks == 0 ? BBMARK_WORD_AND : masks == 1 ? BBMARK_LOW_AND : masks == 2 ? BBMARK_HIGH_AND : BBMARK_NONE;
        table[0] = code;
        table[kFixedMarkEntry] = code;
        table[offset] = code;
        // On a 16-bit bus entries 1..4 stay unmarked even when the offset names one of them.
        if (m_dev_word_size == 2)
            for (u32 j = 1; j < kFixedMarkEntry; ++j) table[j] = BBMARK_NONE;
        return;
    }

    if (m_dev_word_size == 1) {
        const bool small = m_page_size == kSmallPage8;
        if (form == BBMARK_FORM_ONE_OF_8BIT) {
            table[small ? kFixedMarkEntry : 0] = BBMARK_LOW_AND;
        } else {
            table[0] = BBMARK_LOW_AND;
            if (small) table[kFixedMarkEntry] = BBMARK_LOW_AND;
        }
        if (valid) table[offset] = BBMARK_LOW_AND;
        return;
    }

    const bool small = m_page_size == kSmallPage16;
    table[0] = BBMARK_WORD_AND;
    if (small) table[kFixedMarkEntry] = BBMARK_WORD_AND;
    if (valid) {
        table[offset] = BBMARK_WORD_AND;
        // The masks choose the compared byte only together with the extra entry.
        if (form != BBMARK_FORM_NO_MASKS && (masks == 1 || masks == 2)) {
            const u16 code = masks == 1 ? BBMARK_LOW_AND : BBMARK_HIGH_AND;
            table[offset] = code;
            table[0] = code;
            if (small) table[kFixedMarkEntry] = code;
        }
    }
}

bool BadBlockMgr::SpecialBBmarkTableFixed(u16*& table, u32 entries, const SPECIAL_BBMARK_POS* marks8, u32 count8,
                                          const SPECIAL_BBMARK_POS* marks16, u32 count16, u32 endEntry,
                                          const char* widthText, u16 line, const char* file) {
    if (table) return true;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, line, file, widthText ? widthText : kBBMarkWidthText);
    const SPECIAL_BBMARK_POS* marks = m_dev_word_size == 1 ? marks8 : marks16;
    const u32 count = m_dev_word_size == 1 ? count8 : count16;
    // Positions come from the scheme, some derived from the geometry: all must lie in the table.
    bool inside = endEntry < entries;
    for (u32 k = 0; k < count; ++k) inside = inside && marks[k].entry < entries;
    if (!inside) {
        ExcErrorMsg(ERR_ASSERT, line, file, "assert failed: mark entry < table entries");
        return false;
    }

    if (!MarkTableStart(table, entries)) return false;
    for (u32 k = 0; k < count; ++k) table[marks[k].entry] = marks[k].code;
    table[endEntry] = BBMARK_END;
    return true;
}
