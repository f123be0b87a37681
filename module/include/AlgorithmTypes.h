// Type tags and operation codes of the algorithm interface the host calls.
#pragma once
#include "basetypes.h"

class AlgorithmTypes {
public:
    // Operation codes of socket failure reports; the host shows them with each failure.
    enum DEV_OP_E {
        ID_CHECK = 0,
        BLANK_CHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BAD_BLOCK_CHECK = 7,
    };
    enum ALGO_TYPE_E {
        ALGO_TYPE_BASIC = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_3 = 3,
        ALGO_TYPE_4 = 4,
        ALGO_TYPE_FLASH64 = 5,
        ALGO_TYPE_6 = 6,
        ALGO_TYPE_8 = 8,
        ALGO_TYPE_9 = 9,
    };
    // Marks an algorithm object that lives in the platform's aligned object buffer.
    static constexpr u32 ALGO_TYPE_IN_ALIGNED_BUF = 0x80000000u;
    enum ALG_SUPPORT_QUERY_E { ALG_SUPPORT_DEFAULT = 0 };
    // Oscillator frequency codes; the board defines their meaning, nothing here relies on one.
    enum OSC_FREQ_E { OSC_FREQ_0 = 0 };
};

enum PROG_API_TYPE_E { PROG_API_BASIC = 1, PROG_API_FLASH = 2 };

// Result codes of the job operations returned to the host.
enum {
    RES_OK = 0,
    RES_ABORT = 1,
    RES_ADDR_TIMEOUT = 2,
    RES_BLANK_FAIL = 3,
    RES_PROGRAM_FAIL = 6,
    RES_ERASE_FAIL = 10,
    RES_VERIFY_FAIL = 11,
    RES_READ_FAIL = 12,
};

// Error codes passed to the host's ErrorThrow.
enum : u32 {
    ERR_ALIGNED_BUF = 31,
    ERR_ASSERT = 32,
    ERR_NOT_SUPPORTED = 33,
    ERR_BOARD_TYPE = 37,
    ERR_PARAM_RANGE = 39,
    ERR_BLOCK_RANGE = 40,
    ERR_IMAGE_SIZE = 41,
    ERR_WORKSPACE_SIZE = 545,
    ERR_ALGO_INTERNAL = 552,
    ERR_ALGO_JOB = 553,
};
