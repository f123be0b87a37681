#include "bbm/schemes/bbt/HlwBootTable.h"

#include <cstring>

const u8 kHlwSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};

bool HlwSignatureAt(const u8* page) { return std::memcmp(page, kHlwSignature, sizeof kHlwSignature) == 0; }
