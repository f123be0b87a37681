// The module's process, device entry point and the records the host reads from the module.
#pragma once
#include <array>

#include "FlashAlg.h"
#include "ose.h"

void lm_alg_main();
void LmAlgInit();
KSAlgorithm* AlgoCreate();

extern const OseStaticProcess lm_alg_main_process;

constexpr u32 kLmConfigurationBytes = 4164;
constexpr u32 kLmConfigMagic = 0x2BAD4ADA;
constexpr u32 kLmSettingsAreaBytes = 4096;
constexpr u32 kAlgoSignatureBytes = 1040;
constexpr u32 kAlgoSignatureSectionBytes = kAlgoSignatureBytes + 12;

extern const std::array<u8, kLmConfigurationBytes> lm_configuration;
extern const std::array<u8, kAlgoSignatureSectionBytes> algo_signature;
